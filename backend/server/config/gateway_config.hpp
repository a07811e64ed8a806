#pragma once
// The settings every service of the gateway is built from, taken at start-up from the flags and the env file.
#include "auth/signup_limit.hpp"

#include <string>
#include <vector>

namespace korvane {

struct GatewayConfig {
  std::string public_url;  // e.g. http://127.0.0.1:54321
  std::string jwt_secret;
  long long access_token_seconds = 3600;
  std::vector<std::string> cors_origins;       // "*" allows any origin
  std::vector<std::string> redirect_prefixes;  // where the sign-in page may send a code
  bool fault_switch_enabled = false;
  std::string database_conninfo;  // the realtime listener opens its own connection
  std::string storage_dir;        // stored files
  SignupLimit::Limits signup_limits;
};

}  // namespace korvane
