#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app.h"
#include "single_instance.h"

namespace korvane {

using SecondInstanceHandler =
    std::function<void(App& app, const std::vector<std::string>& args, const std::string& cwd)>;

// Keeps one instance per user: a later launch hands over its command line and ends.
class SingleInstancePlugin final : public Plugin {
 public:
  explicit SingleInstancePlugin(SecondInstanceHandler handler);
  ~SingleInstancePlugin() override;
  std::string_view name() const override { return "single-instance"; }
  void initialize(App& app) override;

 private:
  SecondInstanceHandler handler_;
  std::shared_ptr<std::atomic<bool>> closing_;
  std::unique_ptr<platform::InstanceLock> lock_;
};

}  // namespace korvane
