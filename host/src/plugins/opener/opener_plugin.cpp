/*
 * Sends chosen link clicks out of the web view: a page script catches them and posts the open_url
 * command, which the same initialize registers on the bridge.
 */
#include "opener_plugin.h"

#include "opener/open_url_command.h"

namespace korvane {

namespace {

// Listens on window, so page handlers on inner elements run first and can keep a click by calling
// preventDefault. A plain click needs target "_blank"; with Ctrl or Shift the target does not
// matter.
const char* const kClickScript = R"JS((() => {
  const open = /^(https?:|mailto:|tel:)$/;
  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.target instanceof Element ? event.target.closest("a") : null;
    if (!link || !link.href) return;
    if (link.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    let protocol;
    try { protocol = new URL(link.href, location.href).protocol; } catch { return; }
    if (!open.test(protocol)) return;
    event.preventDefault();
    window.webkit.messageHandlers.korvane
      .postMessage({ command: "plugin:opener|open_url", args: { url: link.href } })
      .catch((error) => console.error("[opener]", error));
  });
})();)JS";

}  // namespace

void OpenerPlugin::initialize(App& app) {
  SettingsOnlyPlugin::initialize(app);
  app.add_page_script(kClickScript);
  register_open_url_command(app);
}

}  // namespace korvane
