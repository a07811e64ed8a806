/*
 * Pins down the table of permitted commands and the decision made from it. The first test counts
 * the keys by group, so adding or removing one means changing the numbers here. The second asks
 * decide_command about key, page address and window label together: a call passes when all three
 * fit, and a refusal carries a reason.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "permissions.h"

namespace {

using korvane::CallOrigin;
using korvane::decide_command;

const CallOrigin kAppPage{"korvane://app/index.html", "main"};

TEST(Permissions, TableHoldsExactlyThePermittedKeysPerGroup) {
  std::map<std::string, int> per_group;
  std::set<std::string_view> unique;
  for (std::string_view key : korvane::permitted_commands()) {
    ASSERT_TRUE(key.starts_with("plugin:")) << key;
    auto bar = key.find('|');
    ASSERT_NE(bar, std::string_view::npos) << key;
    // `plugin:` is 7 characters long: in `plugin:sql|select` the bar is at 10, so 3 characters
    // from position 7 give `sql`.
    ++per_group[std::string(key.substr(7, bar - 7))];
    unique.insert(key);
  }
  // The group counts below also add up to 124, so a key listed twice cannot go unnoticed.
  EXPECT_EQ(unique.size(), 124u);
  const std::map<std::string, int> expected{
      {"app", 8},   {"dialog", 1}, {"event", 4},  {"fs", 1},     {"image", 5},     {"menu", 22},
      {"notification", 16}, {"opener", 2}, {"path", 8}, {"process", 2}, {"resources", 1}, {"shell", 1},
      {"sql", 4},   {"tray", 12},  {"updater", 4}, {"webview", 4}, {"window", 29}};
  EXPECT_EQ(per_group, expected);
}

TEST(Permissions, DecidesByKeyOriginAndWindow) {
  struct Case {
    const char* key;
    CallOrigin origin;
    bool allowed;
  };
  // Keys match exactly, so a trailing space or upper case fails. The address needs the scheme
  // `korvane` and the whole host `app`; path, query and fragment may vary, but `app.evil`,
  // `application`, a user name or a port are refused. Other window labels than `main`, and an
  // empty one, fail too.
  const Case cases[] = {
      {"plugin:sql|select", kAppPage, true},
      {"plugin:app|identifier", {"korvane://app/members/42?tab=dues#top", "main"}, true},
      {"plugin:window|set_theme", {"korvane://app", "main"}, true},
      {"plugin:shell|execute", kAppPage, false},          // in the front-end's bindings, never permitted
      {"plugin:shell|spawn", kAppPage, false},
      {"plugin:window|set_title", kAppPage, false},        // window setters are not permitted
      {"plugin:deep-link|get_current", kAppPage, false},
      {"plugin:single-instance|anything", kAppPage, false},
      {"plugin:unknown|identifier", kAppPage, false},
      {"plugin:sql|select ", kAppPage, false},
      {"PLUGIN:sql|select", kAppPage, false},
      {"", kAppPage, false},
      {"plugin:sql|select", {"https://evil.example/index.html", "main"}, false},
      {"plugin:sql|select", {"http://127.0.0.1:54321/", "main"}, false},
      {"plugin:sql|select", {"korvane://app.evil/index.html", "main"}, false},
      {"plugin:sql|select", {"korvane://application/index.html", "main"}, false},
      {"plugin:sql|select", {"korvane://user@app/index.html", "main"}, false},
      {"plugin:sql|select", {"korvane://app:80/index.html", "main"}, false},
      {"plugin:sql|select", {"about:blank", "main"}, false},
      {"plugin:sql|select", {"", "main"}, false},
      {"plugin:sql|select", {"korvane://app/index.html", "settings"}, false},
      {"plugin:sql|select", {"korvane://app/index.html", ""}, false},
  };
  for (const Case& c : cases) {
    auto decision = decide_command(c.key, c.origin);
    EXPECT_EQ(decision.allowed, c.allowed) << c.key << " from " << c.origin.page_url << " in " << c.origin.window_label;
    // The reason must be empty exactly when the call is allowed.
    EXPECT_EQ(decision.reason.empty(), c.allowed) << c.key;
  }
}

}  // namespace
