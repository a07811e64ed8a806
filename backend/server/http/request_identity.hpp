#pragma once
// The caller a data request runs as, decided by the router from its key or token.
#include <string>

namespace korvane {

// Who a data request runs as: the database role and the claims that auth.uid() reads.
struct RequestIdentity {
  std::string role = "anon";
  std::string claims_json = "{}";
  std::string sub;
  std::string session_id;  // the sign-in the token came from; empty for the anon key
  bool anonymous() const { return role == "anon"; }
  // Whose share of the database connections the request draws on.
  std::string caller() const { return anonymous() ? std::string("anon") : "user:" + sub; }
};

}  // namespace korvane
