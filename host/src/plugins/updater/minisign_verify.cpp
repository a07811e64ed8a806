/*
 * Parses minisign public keys and checks signature texts against them with libsodium. Both inputs
 * go through the same steps: unwrap an optional outer Base64 layer, split into lines, then decode
 * the Base64 line that holds the binary fields. Verification checks the signature over the data
 * first and the signature over the trusted comment second, and returns the comment only when both
 * hold. Failures are reported by throwing SignatureError.
 */
#include "updater/minisign_verify.h"

#include <cstring>
#include <mutex>
#include <vector>

#include <sodium.h>

namespace korvane {

namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::size_t kSignatureBytes = crypto_sign_BYTES;  // 64

void ensure_sodium() {
  static std::once_flag once;
  static bool ready = false;
  // sodium_init returns 0 on the first success, 1 when it was already initialised and -1 on
  // failure, so both non-negative results count as ready.
  std::call_once(once, [] { ready = sodium_init() >= 0; });
  if (!ready) throw SignatureError("minisign: the crypto library failed to initialise");
}

// The output buffer starts as long as the text, which is always enough because four Base64
// characters carry at most three bytes, and is then cut to the decoded length. Blanks and line
// ends inside the text are skipped.
std::vector<unsigned char> base64_bytes(std::string_view text, const char* what) {
  std::vector<unsigned char> out(text.size());
  std::size_t length = 0;
  const char* end = nullptr;
  // With an end pointer given, libsodium stops at the first foreign character and still reports
  // success. Comparing that pointer with the end of the text is what rejects trailing garbage.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \t\r\n", &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    throw SignatureError(std::string("minisign: ") + what + " is not valid Base64");
  out.resize(length);
  return out;
}

// The file's text: given as is, or Base64 of it (the form settings and manifests use).
std::string file_text(std::string_view encoded, const char* what) {
  // Leading blanks would hide the comment prefix and send plain text down the Base64 path.
  while (!encoded.empty() && (encoded.front() == ' ' || encoded.front() == '\n' || encoded.front() == '\r'))
    encoded.remove_prefix(1);
  if (encoded.starts_with(kUntrustedPrefix)) return std::string(encoded);
  std::vector<unsigned char> bytes = base64_bytes(encoded, what);
  return std::string(bytes.begin(), bytes.end());
}

// Accepts both line endings and keeps empty lines, so line positions stay meaningful. A final
// newline adds no extra line: "a\r\n\r\nb\n" gives "a", "" and "b".
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

}  // namespace

// The id is stored least significant byte first, hence the reverse walk: bytes 01 02 03 04 05 06
// 07 08 print as 0807060504030201.
std::string key_id_text(const std::array<unsigned char, 8>& key_id) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (auto byte = key_id.rbegin(); byte != key_id.rend(); ++byte) {
    text.push_back(kHex[*byte >> 4]);
    text.push_back(kHex[*byte & 0x0F]);
  }
  return text;
}

MinisignPublicKey MinisignPublicKey::parse(std::string_view encoded) {
  ensure_sodium();
  std::vector<std::string> lines = lines_of(file_text(encoded, "the public key"));
  if (lines.size() < 2 || !lines[0].starts_with(kUntrustedPrefix))
    throw SignatureError("minisign: the public key must be a comment line followed by the key line");
  std::vector<unsigned char> bytes = base64_bytes(lines[1], "the public key line");
  // The key line decodes to 42 bytes: two for the algorithm, eight for the key id and 32 for the
  // key, which therefore starts at offset 10. The exact size check is what makes the copies below
  // stay in bounds.
  if (bytes.size() != 2 + 8 + 32 || bytes[0] != 'E' || bytes[1] != 'd')
    throw SignatureError("minisign: the public key is not an Ed25519 minisign key");
  MinisignPublicKey key;
  std::memcpy(key.key_id.data(), bytes.data() + 2, 8);
  std::memcpy(key.key.data(), bytes.data() + 10, 32);
  return key;
}

std::string verify_minisign(const MinisignPublicKey& public_key, std::string_view signature,
                            std::string_view data) {
  ensure_sodium();
  std::vector<std::string> lines = lines_of(file_text(signature, "the signature"));
  // Lines after the fourth are ignored. The first line is only tested for its prefix, as no
  // signature covers its text.
  if (lines.size() < 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix))
    throw SignatureError(
        "minisign: the signature must have four lines (untrusted comment, signature, trusted comment, "
        "comment signature)");

  std::vector<unsigned char> sig = base64_bytes(lines[1], "the signature line");
  // 74 bytes in total: algorithm, key id, then the 64-byte signature from offset 10.
  if (sig.size() != 2 + 8 + kSignatureBytes) throw SignatureError("minisign: the signature line has the wrong length");
  bool prehashed;
  if (sig[0] == 'E' && sig[1] == 'd')
    prehashed = false;
  else if (sig[0] == 'E' && sig[1] == 'D')
    prehashed = true;
  else
    throw SignatureError("minisign: unknown signature algorithm");

  std::array<unsigned char, 8> key_id{};
  std::memcpy(key_id.data(), sig.data() + 2, 8);
  // Comparing ids first lets a wrong key be named in the message. A matching id proves nothing by
  // itself; the signature check below decides.
  if (key_id != public_key.key_id)
    throw SignatureError("minisign: the signature was made with key " + key_id_text(key_id) + ", not with key " +
                         key_id_text(public_key.key_id));
  const unsigned char* signature_bytes = sig.data() + 10;

  int verified;
  if (prehashed) {
    // The maximum size is 64 bytes, which makes this BLAKE2b-512, and the null key selects the
    // unkeyed hash. Another digest length would give a different hash and no signature would
    // match.
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                       nullptr, 0);
    verified = crypto_sign_verify_detached(signature_bytes, digest, sizeof digest, public_key.key.data());
  } else {
    verified = crypto_sign_verify_detached(signature_bytes, reinterpret_cast<const unsigned char*>(data.data()),
                                           data.size(), public_key.key.data());
  }
  if (verified != 0) throw SignatureError("minisign: the signature does not match the file");

  std::string trusted_comment = lines[2].substr(kTrustedPrefix.size());
  std::vector<unsigned char> comment_sig = base64_bytes(lines[3], "the comment signature");
  if (comment_sig.size() != kSignatureBytes)
    throw SignatureError("minisign: the comment signature has the wrong length");
  // The second signature covers the 64 raw signature bytes followed by the comment without its
  // prefix. This ties the comment to this one signature, so a comment taken from another signature
  // file fails here.
  std::vector<unsigned char> signed_comment(signature_bytes, signature_bytes + kSignatureBytes);
  signed_comment.insert(signed_comment.end(), trusted_comment.begin(), trusted_comment.end());
  if (crypto_sign_verify_detached(comment_sig.data(), signed_comment.data(), signed_comment.size(),
                                  public_key.key.data()) != 0)
    throw SignatureError("minisign: the trusted comment's signature does not verify");
  return trusted_comment;
}

}  // namespace korvane
