/*
 * Turns the JSON text of an update manifest into a release record for one platform. Small helpers
 * fetch the fields and check their type, and each problem found becomes a ManifestError that names
 * the field. The package address and signature come either from the platform's own entry or from
 * the top level, never from a mix of the two.
 */
#include "updater/update_manifest.h"

#include <nlohmann/json.hpp>

namespace korvane {

namespace {

using nlohmann::json;

// A JSON null counts as missing, and an empty string is refused too. The where text is put
// straight after the quoted field name, so it is either empty or starts with a space.
std::string required_text(const json& object, const char* field, const std::string& where) {
  auto found = object.find(field);
  if (found == object.end() || found->is_null())
    throw ManifestError("update manifest: missing \"" + std::string(field) + "\"" + where);
  if (!found->is_string())
    throw ManifestError("update manifest: \"" + std::string(field) + "\"" + where + " must be a string");
  std::string value = found->get<std::string>();
  if (value.empty()) throw ManifestError("update manifest: \"" + std::string(field) + "\"" + where + " is empty");
  return value;
}

// Absent and null both give no value, but a wrong type still throws, and an empty string passes
// through as a value.
std::optional<std::string> optional_text(const json& object, const char* field) {
  auto found = object.find(field);
  if (found == object.end() || found->is_null()) return std::nullopt;
  if (!found->is_string()) throw ManifestError("update manifest: \"" + std::string(field) + "\" must be a string");
  return found->get<std::string>();
}

void require_web_address(const std::string& url, const std::string& where) {
  if (!url.starts_with("https://") && !url.starts_with("http://"))
    throw ManifestError("update manifest: \"url\"" + where + " must be an http or https address");
}

}  // namespace

// Chosen at compile time from the target architecture, so a 32-bit x86 build reports linux-i686
// even on a 64-bit machine.
std::string_view current_platform_key() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__i386__)
  return "linux-i686";
#elif defined(__arm__)
  return "linux-armv7";
#else
  return "linux-unknown";
#endif
}

UpdateRelease parse_update_manifest(std::string_view json_text, std::string_view platform_key) {
  // The last argument turns off parse exceptions; malformed text then yields a discarded value,
  // which the next line tests.
  json manifest = json::parse(json_text, nullptr, false);
  if (manifest.is_discarded()) throw ManifestError("update manifest: not valid JSON");
  if (!manifest.is_object()) throw ManifestError("update manifest: expected a JSON object");

  UpdateRelease release;
  release.version_text = required_text(manifest, "version", "");
  try {
    release.version = SemanticVersion::parse(release.version_text);
  } catch (const VersionError& error) {
    // Rethrown as ManifestError so that callers need to catch only one type.
    throw ManifestError(std::string("update manifest: ") + error.what());
  }
  release.notes = optional_text(manifest, "notes").value_or("");
  release.pub_date = optional_text(manifest, "pub_date");

  auto platforms = manifest.find("platforms");
  // A non-null "platforms" settles the choice: if it lacks this platform the manifest is refused,
  // even when a top-level "url" exists.
  if (platforms != manifest.end() && !platforms->is_null()) {
    if (!platforms->is_object()) throw ManifestError("update manifest: \"platforms\" must be an object");
    std::string where = " for platform \"" + std::string(platform_key) + "\"";
    auto entry = platforms->find(std::string(platform_key));
    if (entry == platforms->end()) throw ManifestError("update manifest: no release" + where + " in \"platforms\"");
    if (!entry->is_object()) throw ManifestError("update manifest: the entry" + where + " must be an object");
    release.url = required_text(*entry, "url", where);
    release.signature = required_text(*entry, "signature", where);
    require_web_address(release.url, where);
  } else {
    release.url = required_text(manifest, "url", "");
    release.signature = required_text(manifest, "signature", "");
    require_web_address(release.url, "");
  }
  return release;
}

}  // namespace korvane
