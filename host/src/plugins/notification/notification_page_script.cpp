/*
 * Builds the script that replaces the page's `Notification` with one that sends its work to the
 * host as commands. The starting permission is written into the text; after that the page's copy
 * changes only when `requestPermission` gets an answer.
 */
#include "notification/notification_page_script.h"

#include <nlohmann/json.hpp>

namespace korvane {

namespace {

// Replies may arrive as JSON text or as ready values, so `call` accepts both. Only title and body
// go to the host; tag and data stay on the object. "show" and "error" fire from a promise
// callback, after the constructor has returned, so handlers set right after `new` still see them.
const char* const kScript = R"JS((() => {
  const host = () => window.webkit.messageHandlers.korvane;
  const call = (command, args) =>
    host().postMessage({ command, args }).then((reply) => (typeof reply === "string" ? JSON.parse(reply) : reply));
  let permission = __INITIAL_PERMISSION__;
  class Notification extends EventTarget {
    constructor(title, options = {}) {
      super();
      if (arguments.length === 0) throw new TypeError("Notification requires a title");
      this.title = String(title);
      this.body = options.body === undefined ? "" : String(options.body);
      this.tag = options.tag === undefined ? "" : String(options.tag);
      this.data = options.data === undefined ? null : options.data;
      this.onshow = null;
      this.onerror = null;
      this.onclick = null;
      this.onclose = null;
      call("plugin:notification|notify", { options: { title: this.title, body: this.body } }).then(
        () => this.#fire("show"),
        (error) => {
          console.error("[notification]", error);
          this.#fire("error");
        },
      );
    }
    #fire(type) {
      const event = new Event(type);
      this.dispatchEvent(event);
      const handler = this["on" + type];
      if (typeof handler === "function") handler.call(this, event);
    }
    close() {}
    static get permission() { return permission; }
    static requestPermission(callback) {
      return call("plugin:notification|request_permission", {}).then((answer) => {
        permission = answer === "granted" || answer === "denied" ? answer : "default";
        if (typeof callback === "function") callback(permission);
        return permission;
      });
    }
    static get maxActions() { return 0; }
  }
  Object.defineProperty(window, "Notification", { value: Notification, writable: true, configurable: true });
})();)JS";

}  // namespace

std::string notification_page_script(std::string_view initial_permission) {
  std::string script = kScript;
  static constexpr std::string_view kPlaceholder = "__INITIAL_PERMISSION__";
  // Dumping as JSON adds quotes and escapes, so default becomes the literal "default" in the
  // script. The placeholder has to stay in the template: without it `find` returns npos and
  // `replace` throws.
  script.replace(script.find(kPlaceholder), kPlaceholder.size(), nlohmann::json(initial_permission).dump());
  return script;
}

}  // namespace korvane
