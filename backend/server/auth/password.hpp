#pragma once
// Password hashes for the auth service.
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// argon2id hashes in libsodium's self-describing string form.
std::string hash_password(std::string_view password);
// Whether the password matches; empty when the check was refused a place at the hashing gate (`caller` or
// everyone has too many waiting). Checks for accounts that exist go before those for unknown addresses.
std::optional<bool> verify_password(std::string_view stored_hash, std::string_view password,
                                    const std::string& caller = {}, bool known = true);
// Burns the same work as a real check, so unknown e-mails take as long as wrong passwords; false when refused.
bool verify_password_decoy(std::string_view password, const std::string& caller = {});

}  // namespace korvane
