/*
 * Routes external "_blank" links to the shell's open command: the page script posts the link's
 * address, and the bridge command registered beside it does the opening.
 */
#include "shell_plugin.h"

#include "shell/shell_open_command.h"

namespace korvane {

namespace {

// The listener needs document.body, which may not exist yet when the script runs; attaching then
// waits for DOMContentLoaded.
const char* const kClickScript = R"JS((() => {
  const external = /^(https?:\/\/|mailto:|tel:)/;
  const attach = () => document.body.addEventListener("click", (event) => {
    const link = event.target instanceof Element ? event.target.closest("a") : null;
    if (!link || !link.href || link.target !== "_blank" || !external.test(link.href)) return;
    event.preventDefault();
    window.webkit.messageHandlers.korvane
      .postMessage({ command: "plugin:shell|open", args: { path: link.href } })
      .catch((error) => console.error("[shell]", error));
  });
  if (document.body) attach();
  else document.addEventListener("DOMContentLoaded", attach, { once: true });
})();)JS";

}  // namespace

void ShellPlugin::initialize(App& app) {
  SettingsOnlyPlugin::initialize(app);
  app.add_page_script(kClickScript);
  register_shell_open_command(app);
}

}  // namespace korvane
