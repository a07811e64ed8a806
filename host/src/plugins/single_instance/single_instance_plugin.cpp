/*
 * Lets the first launch keep running, while a later one passes on its arguments and working folder
 * and exits. The claim's callback parses such a message, posts the handler to the main loop and
 * waits for it to finish. The closing_ flag is shared with that callback, so the destructor can
 * end the wait.
 */
#include "single_instance_plugin.h"

#include <chrono>
#include <cstdlib>
#include <future>
#include <iostream>

#include "handoff.h"

namespace korvane {

SingleInstancePlugin::SingleInstancePlugin(SecondInstanceHandler handler)
    : handler_(std::move(handler)), closing_(std::make_shared<std::atomic<bool>>(false)) {}

SingleInstancePlugin::~SingleInstancePlugin() {
  // A hand-off still waiting for the main loop gives up, so the channel can close.
  closing_->store(true);
  lock_.reset();
}

void SingleInstancePlugin::initialize(App& app) {
  platform::UserFolders folders = platform::user_folders();
  std::string message = encode_handoff(platform::current_directory().value_or(""), app.args());
  // The callback captures copies instead of this, so a task that runs late can still read the flag
  // after the plugin is gone.
  auto closing = closing_;
  auto handler = handler_;
  App* target = &app;
  platform::InstanceClaim claim = platform::claim_instance(
      folders.runtime, app.context().identifier, message, [closing, handler, target](const std::string& text) {
        Handoff handoff = parse_handoff(text);
        // Shared because the wait below may give up while the posted task is still queued; that
        // task then still has a live promise to set.
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> finished = done->get_future();
        platform::post_to_main([closing, handler, target, handoff, done] {
          if (!closing->load()) handler(*target, handoff.args, handoff.cwd);
          done->set_value();
        });
        // Waking every 100 ms lets a shutdown be noticed even if the main loop no longer runs the
        // task.
        while (finished.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
          if (closing->load()) return;
      });
  switch (claim.outcome) {
    case platform::InstanceClaim::Outcome::handed_off:
      std::exit(0);
    case platform::InstanceClaim::Outcome::first:
      lock_ = std::move(claim.lock);
      if (!claim.error.empty()) std::cerr << "[single-instance] " << claim.error << "\n";
      break;
    case platform::InstanceClaim::Outcome::unreachable:
      break;  // the other instance is not listening (yet): run on our own
  }
}

}  // namespace korvane
