/*
 * Offers the SQL plugin to the command bridge as four asynchronous commands. A handler looks up
 * the database name and queues the rest on that database's worker, so statements for one database
 * keep their order while other databases go on. The remaining arguments are checked on the worker,
 * where run_statement() turns whatever they or the plugin throw into a failure outcome. The worker
 * map is shared between calls and guarded by mutex_.
 */
#include "sql_bridge.h"

#include "app_identity.h"
#include "plugins/sql/gym_migrations.hpp"

namespace korvane {

namespace {

std::string string_argument(const CommandRequest& request, const char* name) {
  if (!request.args.contains(name) || !request.args[name].is_string())
    throw CommandError(request.key + ": missing " + name + " (text)");
  return request.args[name].get<std::string>();
}

// A reference, not a copy: a pulled page brings thousands of values.
const Json& values_argument(const CommandRequest& request) {
  static const Json kNoValues = Json::array();
  const auto it = request.args.find("values");
  // An explicit null counts as no values, like a missing field.
  if (it == request.args.end() || it->is_null()) return kNoValues;
  if (!it->is_array()) throw CommandError(request.key + ": values must be an array");
  return *it;
}

// Catches here so that an exception becomes the command's answer and does not leave the queued
// job, which would then end without responding.
template <typename Work>
CommandOutcome run_statement(const Work& work) {
  try {
    return work();
  } catch (const std::exception& error) {
    return CommandOutcome::failure(error.what());
  }
}

}  // namespace

SqlBridgePlugin::SqlBridgePlugin() : sql_(std::make_shared<sql::SqlPlugin>(std::string(kIdentifier))) {
  // Registered before a command can arrive, because load() takes the list as it stands at that
  // moment.
  sql_->add_migrations(std::string(sql::kGymDatabase), sql::gym_desktop_migrations());
}

SqlBridgePlugin::~SqlBridgePlugin() {
  std::lock_guard lock(mutex_);
  workers_.clear();  // each finishes the statements already queued
}

void SqlBridgePlugin::on_worker(const std::string& db, std::function<void()> job) {
  std::lock_guard lock(mutex_);
  // A new name gets an empty slot here, filled on the next line. The close command leaves the
  // queue in place, so a later load of the same database lines up behind it.
  auto& worker = workers_[db];
  if (!worker) worker = std::make_unique<WorkQueue>(1);
  worker->post(std::move(job));
}

void SqlBridgePlugin::initialize(App& app) {
  CommandBridge& bridge = app.bridge();
  // The commands capture this shared pointer by value, so the plugin lives as long as one of them
  // does.
  auto sql = sql_;
  // Each handler validates on the main thread, then queues the statement on the
  // database's own worker.
  auto route = [this, &bridge](const char* key, std::function<CommandOutcome(const CommandRequest&)> work) {
    bridge.add_async(key, [this, work](CommandRequest request, Responder respond) {
      std::string db;
      try {
        // The name is needed before queueing because it picks the worker; without it the failure
        // is answered right away.
        db = string_argument(request, "db");
      } catch (const CommandError& error) {
        return respond(CommandOutcome::failure(error.what()));
      }
      // The job owns the request, since the values are passed on by reference and must last until
      // the statement has run.
      on_worker(db, [request = std::move(request), respond, work] { respond(run_statement([&] { return work(request); })); });
    });
  };
  route("plugin:sql|load", [sql](const CommandRequest& request) {
    return CommandOutcome::success(sql->load(string_argument(request, "db")));
  });
  route("plugin:sql|execute", [sql](const CommandRequest& request) {
    sql::ExecuteResult result =
        sql->execute(string_argument(request, "db"), string_argument(request, "query"), values_argument(request));
    return CommandOutcome::success(Json::array({result.rows_affected, result.last_insert_id}));
  });
  // Column names once and rows as value lists, written straight from the statement.
  route("plugin:sql|select", [sql](const CommandRequest& request) {
    // The rows are JSON text already, so they are handed on as text and not built into a document
    // first.
    return CommandOutcome::success_text(
        sql->select_table(string_argument(request, "db"), string_argument(request, "query"), values_argument(request)));
  });
  route("plugin:sql|close", [sql](const CommandRequest& request) {
    sql->close(string_argument(request, "db"));
    return CommandOutcome::success(true);
  });
}

}  // namespace korvane
