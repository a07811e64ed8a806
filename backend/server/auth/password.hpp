#pragma once
// Password hashes for the auth service.
#include <string>
#include <string_view>

namespace korvane {

// argon2id hashes in libsodium's self-describing string form.
std::string hash_password(std::string_view password);
bool verify_password(std::string_view stored_hash, std::string_view password);
// Burns the same work as a real check, so unknown e-mails take as long as wrong passwords.
void verify_password_decoy(std::string_view password);

}  // namespace korvane
