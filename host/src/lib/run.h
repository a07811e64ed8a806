#pragma once
#include <string>
#include <vector>

#include "app.h"

namespace korvane {

// Builds the application and runs the window event loop until the window closes.
void run();

// The set-up step at ready time: registers the deep-link schemes for the current user.
bool setup_hook(App& app);

// What the running instance does with a later launch's command line.
void on_second_instance(App& app, const std::vector<std::string>& args, const std::string& cwd);

// The command-line flag that lets WebKit's WebDriver server drive the window.
inline constexpr std::string_view kAutomationFlag = "--automation";

}  // namespace korvane
