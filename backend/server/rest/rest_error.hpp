#pragma once
// The error shape of every /rest/v1 answer.
#include <nlohmann/json.hpp>

#include <string>

namespace korvane {

// An answer in PostgREST's error shape: {code, message, details, hint}.
struct RestError {
  int status = 400;
  std::string code;
  std::string message;
  std::string details;
  std::string hint;

  nlohmann::json body() const {
    return {{"code", code},
            {"message", message},
            {"details", details.empty() ? nlohmann::json(nullptr) : nlohmann::json(details)},
            {"hint", hint.empty() ? nlohmann::json(nullptr) : nlohmann::json(hint)}};
  }
};

inline RestError parse_error(std::string message, std::string details = {}) {
  return RestError{400, "PGRST100", std::move(message), std::move(details), {}};
}

}  // namespace korvane
