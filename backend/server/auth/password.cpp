// argon2id at libsodium's interactive limits: slow for a guesser, quick enough for one sign-in.
#include "auth/password.hpp"

#include "auth/hashing_gate.hpp"

#include <sodium.h>

#include <stdexcept>

namespace korvane {

// Waits its turn at the hashing gate before doing the costly work and keeps it until the function
// returns, so the gate bounds how much hashing runs at once. The result carries its own salt and
// limits, so the same password gives a different string each time.
std::string hash_password(std::string_view password) {
  char out[crypto_pwhash_STRBYTES];
  HashingGate::Turn turn(password_hashing_gate(), HashingGate::Kind::create);
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw std::runtime_error("password hashing ran out of memory");
  }
  return out;
}

std::optional<bool> verify_password(std::string_view stored_hash, std::string_view password, const std::string& caller,
                                    bool known) {
  // libsodium reads the hash up to its terminating NUL, which a string_view does not promise,
  // hence the copy.
  std::string hash(stored_hash);
  HashingGate::Turn turn(password_hashing_gate(), HashingGate::Kind::check, caller, known);
  if (!turn) return std::nullopt;
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

bool verify_password_decoy(std::string_view password, const std::string& caller) {
  // Made once, on the first call, with the same limits as real hashes.
  static const std::string decoy = hash_password("decoy-password-for-timing");
  return verify_password(decoy, password, caller, false).has_value();
}

}  // namespace korvane
