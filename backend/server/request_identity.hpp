#pragma once
#include <string>

namespace korvane {

// Who a data request runs as: the database role and the claims that auth.uid() reads.
struct RequestIdentity {
  std::string role = "anon";
  std::string claims_json = "{}";
  std::string sub;
  bool anonymous() const { return role == "anon"; }
};

}  // namespace korvane
