#pragma once
// Checks minisign signatures: Ed25519 over the file ("Ed") or over its BLAKE2b-512
// hash ("ED"), plus the signature over the trusted comment.
#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

namespace korvane {

struct SignatureError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct MinisignPublicKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> key{};

  // Takes the public-key file's text (comment line and key line) or its Base64
  // encoding. Throws SignatureError when it is not a minisign Ed25519 key.
  static MinisignPublicKey parse(std::string_view encoded);
};

// The key id as minisign prints it (hexadecimal, most significant byte first).
std::string key_id_text(const std::array<unsigned char, 8>& key_id);

// Takes the signature file's text or its Base64 encoding. Returns the trusted comment
// when every check passes; throws SignatureError saying which one failed otherwise.
std::string verify_minisign(const MinisignPublicKey& public_key, std::string_view signature,
                            std::string_view data);

}  // namespace korvane
