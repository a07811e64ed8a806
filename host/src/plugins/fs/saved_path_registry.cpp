/*
 * Holds the paths that may be written and decodes the path a page sends back. A path is added by
 * `grant` and removed by `take`, both under one mutex, so two threads cannot use the same grant.
 * Decoding yields the exact bytes that `take` compares.
 */
#include "fs/saved_path_registry.h"

namespace korvane {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Checks the encoded form and the resulting code point, so overlong forms and surrogates fail too.
bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    char32_t code = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1, code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, code = lead & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end fails: E2 82 has extra = 2 and size 2, and 0 + 2 >= 2.
    if (i + extra >= text.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Smallest code point for each count of extra bytes. C0 80 decodes to 0, below 0x80, and is
    // refused as overlong.
    static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (code < kMinimum[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace

// Grants are counted, not merged: choosing the same path twice allows two writes.
void SavedPathRegistry::grant(std::string path) {
  std::lock_guard lock(mutex_);
  granted_.insert(std::move(path));
}

void SavedPathRegistry::take(std::string_view path) {
  std::lock_guard lock(mutex_);
  auto found = granted_.find(path);
  if (found == granted_.end())
    throw PathNotGrantedError("write_text_file: \"" + std::string(path) +
                              "\" was not chosen in the save dialog (or was written already); "
                              "only a path the save dialog returned can be written, once");
  granted_.erase(found);
}

std::string decode_path_header(std::string_view encoded) {
  std::string decoded;
  decoded.reserve(encoded.size());
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] != '%') {
      decoded.push_back(encoded[i]);
      continue;
    }
    // "%41" gives 4 * 16 + 1 = 65, "A". "%4" is too short, since 2 < 2 is false, and is refused.
    int high = i + 2 < encoded.size() ? hex_value(encoded[i + 1]) : -1;
    int low = high >= 0 ? hex_value(encoded[i + 2]) : -1;
    if (low < 0) throw PathHeaderError("write_text_file: malformed percent escape in the path header");
    decoded.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  // A NUL would end the path early once it is passed as a C string, so the file opened would
  // differ from the path that was granted.
  if (decoded.find('\0') != std::string::npos)
    throw PathHeaderError("write_text_file: the path header contains a NUL character");
  if (!is_valid_utf8(decoded)) throw PathHeaderError("write_text_file: the path header is not valid UTF-8");
  return decoded;
}

}  // namespace korvane
