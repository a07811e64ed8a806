#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "app.h"

namespace korvane {

// Turns an argument list holding a link of the app's scheme into "deep-link://new-url".
class DeepLinkPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "deep-link"; }
  void initialize(App& app) override;

  void handle_args(const std::vector<std::string>& args);
  const std::vector<std::string>& schemes() const { return schemes_; }
  std::vector<std::string> current_links() const;

 private:
  App* app_ = nullptr;
  std::vector<std::string> schemes_;
  mutable std::mutex mutex_;
  std::vector<std::string> current_;
};

}  // namespace korvane
