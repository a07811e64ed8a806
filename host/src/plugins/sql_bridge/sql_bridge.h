#pragma once
#include <map>
#include <memory>
#include <mutex>

#include "app.h"
#include "plugins/sql/sql_plugin.hpp"
#include "work_queue.h"

namespace korvane {

// `plugin:sql|load/execute/select/close` over the SQL library; each database runs its
// statements in order on a worker of its own, never on the main thread.
class SqlBridgePlugin final : public Plugin {
 public:
  SqlBridgePlugin();
  ~SqlBridgePlugin() override;
  std::string_view name() const override { return "sql"; }
  void initialize(App& app) override;

 private:
  void on_worker(const std::string& db, std::function<void()> job);

  std::shared_ptr<sql::SqlPlugin> sql_;
  std::mutex mutex_;
  std::map<std::string, std::unique_ptr<WorkQueue>> workers_;
};

}  // namespace korvane
