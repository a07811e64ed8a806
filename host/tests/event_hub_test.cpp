/*
 * Checks how EventHub turns events into JavaScript for a window. listen ties a window, an event
 * name and a callback number to an id; emit builds a script for each matching listener and hands
 * it to the delivery function, which here fills a vector. Channel messages go straight to a
 * callback number, with no listener or id.
 */
#include <gtest/gtest.h>

#include "event_hub.h"

namespace {

using korvane::EventHub;

struct Delivered {
  std::string window;
  std::string script;
};

TEST(EventHub, DeliversToEachListenerOfTheEventUntilItUnlistens) {
  std::vector<Delivered> delivered;
  EventHub hub([&](std::string_view window, const std::string& script) {
    delivered.push_back({std::string(window), script});
  });
  auto first = hub.listen("main", "deep-link://new-url", 7);
  // A listener for another event, so the single delivery after the first emit proves that names
  // are matched.
  hub.listen("main", "other", 8);
  nlohmann::ordered_json payload = nlohmann::ordered_json::array({"com.bramblewicks.korvane.gym.desktop://auth/callback?code=x"});

  hub.emit("deep-link://new-url", payload);
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].window, "main");
  EXPECT_EQ(delivered[0].script, EventHub::dispatch_script(7, "deep-link://new-url", first, payload));
  EXPECT_NE(delivered[0].script.find(
                R"(dispatch(7, {"event":"deep-link://new-url","id":)" + std::to_string(first) +
                R"(,"payload":["com.bramblewicks.korvane.gym.desktop://auth/callback?code=x"]});)"),
            std::string::npos)
      << delivered[0].script;

  hub.unlisten("main", "deep-link://new-url", first);
  hub.emit("deep-link://new-url", payload);
  EXPECT_EQ(delivered.size(), 1u);

  // The listener for `other` belongs to `main`, so aiming at another window delivers nothing.
  hub.emit_to("elsewhere", "other", nullptr);
  EXPECT_EQ(delivered.size(), 1u);
  hub.emit_to("main", "other", nullptr);
  EXPECT_EQ(delivered.size(), 2u);

  // Drops the listener that has just received an event, so the count stays at 2.
  hub.forget_window("main");
  hub.emit("other", nullptr);
  EXPECT_EQ(delivered.size(), 2u);
}

TEST(EventHub, PayloadTextCannotBreakOutOfTheScript) {
  std::string script = EventHub::dispatch_script(1, "e", 2, nlohmann::ordered_json::array({"\");alert(1);//\u2028</script>"}));
  // The quote stays escaped inside the JSON string, and U+2028 is written as an ASCII escape
  // because older JavaScript engines take the raw character for a line end.
  EXPECT_NE(script.find(R"(\");alert(1);//\u2028</script>)"), std::string::npos) << script;
}

TEST(EventHub, EventNamesAreRestricted) {
  for (const char* ok : {"deep-link://new-url", "a_b:c/d-e", "X1"}) EXPECT_TRUE(EventHub::is_valid_event_name(ok)) << ok;
  for (const char* bad : {"", "with space", "quote\"", "semi;colon", "dot.name"})
    EXPECT_FALSE(EventHub::is_valid_event_name(bad)) << bad;
}

}  // namespace

namespace {

TEST(EventHub, ChannelMessagesReachTheirCallbackAsTheyStand) {
  // ordered_json keeps the keys in insertion order, which the exact text comparison needs.
  nlohmann::ordered_json message = {{"event", "Progress"}, {"data", {{"chunkLength", 4}}}};
  EXPECT_EQ(EventHub::channel_script(12, message),
            R"(window.__KORVANE_EVENTS__ && window.__KORVANE_EVENTS__.dispatch(12, {"event":"Progress","data":{"chunkLength":4}});)");
}

}  // namespace
