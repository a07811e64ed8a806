#pragma once
// Every HTTP request's way from its path to the service that answers it.
#include "auth/auth_handler.hpp"
#include "db/db_pool.hpp"
#include "http/fault_switch.hpp"
#include "functions/functions_handler.hpp"
#include "config/gateway_config.hpp"
#include "http/http_types.hpp"
#include "auth/jwt.hpp"
#include "realtime/realtime_hub.hpp"
#include "rest/rest_handler.hpp"
#include "storage/storage_handler.hpp"

#include <memory>

namespace korvane {

// Picks the service for a path, checks keys and tokens, adds CORS and applies injected faults.
class Router {
 public:
  Router(GatewayConfig config, DbPool& pool);
  HttpResponse handle(const HttpRequest& request);
  // A refusal decided from the headers alone (no key, bad token), so the body need not be read.
  std::optional<HttpResponse> screen(const HttpRequest& head) const;
  RealtimeHub& realtime() { return realtime_; }

 private:
  HttpResponse route(const HttpRequest& request);
  std::optional<HttpResponse> screen_headers(const HttpRequest& head) const;
  HttpResponse faults(const HttpRequest& request);
  void add_cors(const HttpRequest& request, HttpResponse& response) const;
  std::optional<HttpResponse> check_api_key(const HttpRequest& request) const;
  std::variant<RequestIdentity, HttpResponse> identity(const HttpRequest& request) const;
  std::optional<HttpResponse> ended_session(const RequestIdentity& who);

  GatewayConfig config_;
  JwtSigner signer_;
  DbPool& pool_;
  AuthHandler auth_;
  RestHandler rest_;
  FaultSwitch faults_;
  StorageHandler storage_;
  FunctionsHandler functions_;
  RealtimeHub realtime_;
};

}  // namespace korvane
