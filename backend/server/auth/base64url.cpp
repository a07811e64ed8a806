// Token helpers over libsodium: its base64 and hex codecs, the system's random bytes and SHA-256.
#include "auth/base64url.hpp"

#include <sodium.h>

#include <vector>

namespace korvane {

// Turns bytes into URL-safe text and back, and builds random tokens and SHA-256 digests on top of
// that. The libsodium encoders write a terminating NUL, so each buffer is sized one larger and
// trimmed before it is returned. The functions keep no state of their own.
std::string base64url_encode(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(out.find('\0'));
  return out;
}

std::optional<std::string> base64url_decode(std::string_view text) {
  // Four characters decode to at most three bytes, so a buffer as long as the text is large
  // enough.
  std::string out(text.size(), '\0');
  size_t len = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium stops at the first character it can't use and may still report
  // success. Comparing that pointer with the end of the text refuses trailing junk and padding:
  // "QQ" decodes to "A", while "QQ==" is rejected.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr, &len,
                        &end, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(len);
  return out;
}

std::string random_token_base64url(std::size_t bytes) {
  std::string raw(bytes, '\0');
  randombytes_buf(raw.data(), raw.size());
  return base64url_encode(raw);
}

std::string random_hex(std::size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  randombytes_buf(raw.data(), raw.size());
  std::string out(bytes * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), raw.data(), raw.size());
  out.pop_back();
  return out;
}

static std::string sha256_raw(std::string_view data) {
  std::string digest(crypto_hash_sha256_BYTES, '\0');
  crypto_hash_sha256(reinterpret_cast<unsigned char*>(digest.data()), reinterpret_cast<const unsigned char*>(data.data()),
                     data.size());
  return digest;
}

std::string sha256_hex(std::string_view data) {
  auto digest = sha256_raw(data);
  std::string out(digest.size() * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), reinterpret_cast<const unsigned char*>(digest.data()), digest.size());
  out.pop_back();
  return out;
}

// Encodes the raw 32-byte digest, not its hex form, which gives 43 characters.
std::string sha256_base64url(std::string_view data) { return base64url_encode(sha256_raw(data)); }

}  // namespace korvane
