#pragma once
// The release description served at the update endpoint.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "updater/semantic_version.h"

namespace korvane {

struct ManifestError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct UpdateRelease {
  SemanticVersion version;
  std::string version_text;       // as the manifest wrote it
  std::string notes;              // empty when absent
  std::optional<std::string> pub_date;
  std::string url;                // the package for this platform
  std::string signature;          // its minisign signature, as given
};

// The key of this build in a manifest's "platforms" object, e.g. "linux-x86_64".
std::string_view current_platform_key();

// Accepts "platforms" (an object keyed by platform, each with "url" and "signature")
// or "url" and "signature" at the top level. Throws ManifestError saying which field
// is missing or wrong.
UpdateRelease parse_update_manifest(std::string_view json_text, std::string_view platform_key);

}  // namespace korvane
