/*
 * Feeds client frames to a realtime session as text and checks the frames it returns, with no
 * socket involved. A join carries an access token that decides whether a user's topic opens; after
 * that, broadcast() returns frames for that topic until the client leaves, the token expires or
 * another user's token arrives. Time comes from a field the tests move, so expiry needs no
 * waiting. The last part checks that the hub passes a published event on to its sinks without
 * keeping them alive.
 */
#include "realtime/realtime_hub.hpp"
#include "realtime/realtime_session.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

namespace korvane {
namespace {

const std::string kSecret = "a-test-secret-that-is-long-enough-0123456789";
// In seconds, the unit of the exp claim it is compared with.
constexpr long long kNow = 1'000'000;

class RealtimeSessionTest : public ::testing::Test {
 protected:
  // sodium_init() returns 1 when the library is already set up, so a repeated call passes too;
  // only a negative result is a failure.
  void SetUp() override { ASSERT_GE(sodium_init(), 0); }

  std::string user_token(const std::string& sub, long long exp = kNow + 3600) {
    return signer.sign({{"sub", sub}, {"role", "authenticated"}, {"exp", exp}});
  }
  // A version two frame is an array of join reference, message reference, topic, event and
  // payload. The same ref fills the first two places, and later frames for the channel name the
  // join by it.
  std::string join_frame(const std::string& topic, const std::string& token, bool is_private = true,
                         const std::string& ref = "1") {
    nlohmann::json payload = {{"config",
                               {{"broadcast", {{"ack", false}, {"self", false}}},
                                {"presence", {{"key", ""}, {"enabled", false}}},
                                {"postgres_changes", nlohmann::json::array()},
                                {"private", is_private}}},
                              {"access_token", token}};
    return nlohmann::json::array({ref, ref, topic, "phx_join", payload}).dump();
  }
  static nlohmann::json parse(const std::string& frame) { return nlohmann::json::parse(frame); }

  // Keep signer and now above session: its initialiser signs a token with the one, and its clock
  // reads the other.
  JwtSigner signer{kSecret};
  long long now = kNow;
  RealtimeSession session{signer, RealtimeVsn::v2, signer.sign({{"role", "anon"}}), [this] { return now; }};
};

TEST_F(RealtimeSessionTest, HeartbeatIsAnsweredOnThePhoenixTopic) {
  // The join reference is null because a heartbeat belongs to no channel. The reply repeats the
  // "7", which is how the client matches it to its request.
  auto out = session.receive(R"([null,"7","phoenix","heartbeat",{}])");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(parse(out[0]), nlohmann::json::parse(R"([null,"7","phoenix","phx_reply",{"status":"ok","response":{}}])"));
}

TEST_F(RealtimeSessionTest, OwnPrivateChannelJoinsAndReceivesBroadcasts) {
  auto out = session.receive(join_frame("realtime:user:u1", user_token("u1")));
  ASSERT_EQ(out.size(), 1u);
  auto reply = parse(out[0]);
  EXPECT_EQ(reply[3], "phx_reply");
  EXPECT_EQ(reply[4]["status"], "ok");
  EXPECT_EQ(reply[4]["response"]["postgres_changes"], nlohmann::json::array());

  nlohmann::json payload = {{"id", "n1"}, {"type", "membership_request"}, {"data", {{"gymName", "G"}}}};
  // Topics are given here without the "realtime:" prefix that clients join with and that the
  // delivered frame carries.
  auto delivered = session.broadcast("user:u1", "notification", payload);
  ASSERT_EQ(delivered.size(), 1u);
  auto frame = parse(delivered[0]);
  EXPECT_EQ(frame[2], "realtime:user:u1");
  EXPECT_EQ(frame[3], "broadcast");
  // The frame's own event is always "broadcast" here; the name "notification" and the data sit one
  // level down, inside the payload.
  EXPECT_EQ(frame[4], (nlohmann::json{{"type", "broadcast"}, {"event", "notification"}, {"payload", payload}}));
  EXPECT_TRUE(session.broadcast("user:u2", "notification", payload).empty());
}

TEST_F(RealtimeSessionTest, PrivateChannelsOfOthersAndUnsignedJoinsAreRefused) {
  struct Case {
    const char* name;
    std::string token;
  };
  // Each row breaks one condition. The forged token has the right claims and no exp, so only its
  // signature can betray it. The service role names the right user, so a matching sub is not
  // enough without the role "authenticated".
  std::vector<Case> cases = {
      {"another user's token", user_token("u2")},
      {"the anon key", signer.sign({{"role", "anon"}})},
      {"an expired token", user_token("u1", kNow - 1)},
      {"a forged token", JwtSigner("another-secret-that-is-long-enough-9876543210").sign(
                             {{"sub", "u1"}, {"role", "authenticated"}})},
      {"a service role", signer.sign({{"sub", "u1"}, {"role", "service_role"}})},
  };
  for (const auto& c : cases) {
    auto out = session.receive(join_frame("realtime:user:u1", c.token));
    ASSERT_EQ(out.size(), 1u) << c.name;
    EXPECT_EQ(parse(out[0])[4]["status"], "error") << c.name;
    // An error reply alone would not show that the channel stayed shut, so the session's state and
    // an actual broadcast are checked as well.
    EXPECT_FALSE(session.joined("realtime:user:u1")) << c.name;
    EXPECT_TRUE(session.broadcast("user:u1", "notification", {{"id", "x"}}).empty()) << c.name;
  }
}

TEST_F(RealtimeSessionTest, LeaveStopsDelivery) {
  session.receive(join_frame("realtime:user:u1", user_token("u1")));
  auto out = session.receive(R"(["1","2","realtime:user:u1","phx_leave",{}])");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(parse(out[0])[4]["status"], "ok");
  EXPECT_TRUE(session.broadcast("user:u1", "notification", {{"id", "x"}}).empty());
}

TEST_F(RealtimeSessionTest, ExpiredTokenStopsDeliveryAndTheClientRejoinsWithAFreshOne) {
  session.receive(join_frame("realtime:user:u1", user_token("u1", kNow + 10)));
  // The join token ends at kNow + 10 and this one at kNow + 100. Delivery at kNow + 50 therefore
  // proves that the new token took the old one's place.
  auto refreshed = nlohmann::json::array({"1", "3", "realtime:user:u1", "access_token",
                                          {{"access_token", user_token("u1", kNow + 100)}}});
  EXPECT_EQ(parse(session.receive(refreshed.dump())[0])[4]["status"], "ok");
  now = kNow + 50;
  EXPECT_EQ(session.broadcast("user:u1", "notification", {{"id", "x"}}).size(), 1u);

  now = kNow + 200;
  auto out = session.broadcast("user:u1", "notification", {{"id", "y"}});
  // Expiry comes to light when something is broadcast. The second frame, phx_error, carries the
  // join reference "1", so the client can tell which join has ended.
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(parse(out[1])[3], "phx_error");  // the client's cue to rejoin
  EXPECT_EQ(parse(out[1])[0], "1");
  EXPECT_FALSE(session.joined("realtime:user:u1"));
  EXPECT_TRUE(session.broadcast("user:u1", "notification", {{"id", "z"}}).empty());

  // The new token has to outlast the moved clock, which stands at kNow + 200. The join uses a new
  // reference, "4", as the old one has ended.
  auto rejoin = session.receive(join_frame("realtime:user:u1", user_token("u1", kNow + 4000), true, "4"));
  EXPECT_EQ(parse(rejoin[0])[4]["status"], "ok");
  EXPECT_EQ(session.broadcast("user:u1", "notification", {{"id", "w"}}).size(), 1u);
}

TEST_F(RealtimeSessionTest, AccessTokenForAnotherUserClosesThePrivateChannel) {
  session.receive(join_frame("realtime:user:u1", user_token("u1")));
  auto push = nlohmann::json::array({"1", "3", "realtime:user:u1", "access_token", {{"access_token", user_token("u2")}}});
  auto out = session.receive(push.dump());
  // The push is answered and then the channel is shut. Unlike an expired token, which ends in
  // phx_error, a change of user ends in phx_close.
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(parse(out[1])[3], "phx_close");
  EXPECT_TRUE(session.broadcast("user:u1", "notification", {{"id", "x"}}).empty());
}

TEST_F(RealtimeSessionTest, VersionOneFramesAreObjects) {
  // Opened with an empty token, since a heartbeat needs no rights. In this version the fields are
  // found by name and not by their place in an array.
  RealtimeSession v1(signer, RealtimeVsn::v1, "", [this] { return now; });
  auto out = v1.receive(R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":"5","join_ref":null})");
  ASSERT_EQ(out.size(), 1u);
  auto reply = parse(out[0]);
  EXPECT_EQ(reply["ref"], "5");
  EXPECT_EQ(reply["event"], "phx_reply");
  // Text that does not parse gives no reply and must not throw, as there is no reference to answer
  // to.
  EXPECT_TRUE(v1.receive("[not json").empty());
}

TEST_F(RealtimeSessionTest, UnjoinedTopicsAndDatabaseChangeSubscriptionsAreRefused) {
  auto out = session.receive(R"(["9","9","realtime:other","broadcast",{"type":"broadcast","event":"x","payload":{}}])");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(parse(out[0])[4]["status"], "error");

  // Topic, token and private flag are those of a join that would succeed, so the error can only
  // come from the requested database changes.
  nlohmann::json payload = {{"config", {{"postgres_changes", {{{"event", "*"}, {"schema", "public"}}}}, {"private", true}}},
                            {"access_token", user_token("u1")}};
  auto join = session.receive(nlohmann::json::array({"1", "1", "realtime:user:u1", "phx_join", payload}).dump());
  EXPECT_EQ(parse(join[0])[4]["status"], "error");
}

TEST_F(RealtimeSessionTest, WronglyTypedJoinFieldsGetAnErrorReply) {
  struct Case {
    const char* name;
    nlohmann::json payload;
  };
  // The json library throws when a string, number or null is read as a bool, or a number as a
  // string. Such an exception must not leave receive(); the client gets an ordinary error reply
  // instead. A null flag is present with the wrong type, which is not the same as a missing one.
  std::vector<Case> cases = {
      {"private as a string", {{"config", {{"private", "yes"}}}}},
      {"private as a number", {{"config", {{"private", 1}}}}},
      {"private as null", {{"config", {{"private", nullptr}}}}},
      {"config as an array", {{"config", nlohmann::json::array({1})}}},
      {"access_token as a number", {{"config", {{"private", true}}}, {"access_token", 5}}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> out;
    ASSERT_NO_THROW(out = session.receive(
                        nlohmann::json::array({"1", "1", "realtime:user:u1", "phx_join", c.payload}).dump()))
        << c.name;
    ASSERT_EQ(out.size(), 1u) << c.name;
    EXPECT_EQ(parse(out[0])[4]["status"], "error") << c.name;
    EXPECT_FALSE(session.joined("realtime:user:u1")) << c.name;
  }
}

TEST_F(RealtimeSessionTest, AUsersTopicStaysPrivateWhenJoinedAsPublic) {
  // Tries the user's topic first with no private flag and then with it set to false, both times
  // with an anon token. The topic's name has to decide that it is private, not what the client
  // says about it.
  nlohmann::json without_flag = {{"config", nlohmann::json::object()}, {"access_token", signer.sign({{"role", "anon"}})}};
  session.receive(nlohmann::json::array({"1", "1", "realtime:user:u1", "phx_join", without_flag}).dump());
  session.receive(join_frame("realtime:user:u1", signer.sign({{"role", "anon"}}), false, "2"));
  EXPECT_FALSE(session.joined("realtime:user:u1"));
  EXPECT_TRUE(session.broadcast("user:u1", "notification", {{"id", "n1"}}).empty());

  // The flag is still false, but the token belongs to the topic's user, so the join is accepted:
  // the flag neither opens the topic nor closes it.
  auto own = session.receive(join_frame("realtime:user:u1", user_token("u1"), false, "3"));
  EXPECT_EQ(parse(own[0])[4]["status"], "ok");
  EXPECT_EQ(session.broadcast("user:u1", "notification", {{"id", "n1"}}).size(), 1u);
}

TEST_F(RealtimeSessionTest, FramesNestedTooDeeplyAreIgnored) {
  // The brackets balance, so this is valid JSON, and a shallow heartbeat on this topic would be
  // answered. Code that recursed once for each of the 100,000 levels could run out of stack.
  std::string deep = "[\"1\",\"1\",\"phoenix\",\"heartbeat\"," + std::string(100000, '[') + std::string(100000, ']') + "]";
  EXPECT_TRUE(session.receive(deep).empty());
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// Keeps just the topic of each call, which is enough to show who was reached and how often.
struct RecordingSink : RealtimeSink {
  std::vector<std::string> topics;
  void broadcast(const std::string& topic, const std::string&, const nlohmann::json&) override { topics.push_back(topic); }
};

TEST(RealtimeHub, PublishesToEveryConnectedSocketAndForgetsClosedOnes) {
  JwtSigner signer(kSecret);
  RealtimeHub hub("", signer);  // no database: nothing listens
  auto open = std::make_shared<RecordingSink>();
  auto closed = std::make_shared<RecordingSink>();
  hub.add(open);
  hub.add(closed);
  // A weak pointer watches the sink without owning it. After the reset below, any owning pointer
  // left in the hub would keep the sink alive and fail the last check.
  std::weak_ptr<RecordingSink> gone = closed;
  closed.reset();
  // One of the two added sinks is already gone, so publishing has to pass over it and still reach
  // the other.
  hub.publish("user:u1", "notification", {{"id", "n1"}});
  EXPECT_EQ(open->topics, std::vector<std::string>{"user:u1"});
  EXPECT_TRUE(gone.expired());
}

}  // namespace
}  // namespace korvane
