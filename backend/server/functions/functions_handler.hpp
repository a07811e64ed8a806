#pragma once
// The handler of /functions/v1.
#include "db/db_pool.hpp"
#include "http/http_types.hpp"
#include "http/request_identity.hpp"

namespace korvane {

// /functions/v1: the edge functions. Only send-gym-invite exists; it never sends mail from this machine, so
// the app hands the invitation link over instead.
class FunctionsHandler {
 public:
  explicit FunctionsHandler(DbPool& pool) : pool_(pool) {}
  // `name` is the part after /functions/v1/.
  HttpResponse handle(const HttpRequest& request, const std::string& name, const RequestIdentity& who);

 private:
  HttpResponse send_gym_invite(const HttpRequest& request, const RequestIdentity& who);
  DbPool& pool_;
};

}  // namespace korvane
