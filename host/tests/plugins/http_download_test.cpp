/*
 * Runs http_get against a LocalHttpServer on the loopback interface and compares the returned
 * body, the order of progress calls and the errors. A test first registers a canned reply under a
 * path, then requests that path through server_.url(). ProgressTrail turns the callbacks into a
 * short list of events, so a test can state the expected sequence in one line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "local_http_server.h"
#include "updater/http_download.h"

namespace korvane {
namespace {

using testing::CannedReply;
using testing::LocalHttpServer;

// The progress calls as one readable trail: "started:<length|none>", "chunks:<sum>", "finished".
struct ProgressTrail {
  // Consecutive chunk calls collapse into one "chunks" entry and their sizes add up in received,
  // so the expected trail does not depend on how the network splits the body. A chunk arriving
  // after "finished" would add a second entry and break the comparison. The callbacks capture
  // this, so a trail must stay where it was built: a copy's callbacks would still write to the
  // original.
  std::vector<std::string> events;
  std::size_t received = 0;
  DownloadProgress progress{
      [this](std::optional<std::uint64_t> length) {
        events.push_back("started:" + (length ? std::to_string(*length) : std::string("none")));
      },
      [this](std::size_t chunk) {
        if (events.empty() || !events.back().starts_with("chunks")) events.push_back("chunks");
        received += chunk;
      },
      [this] { events.push_back("finished"); }};
};

HttpGet get(std::string url) {
  HttpGet request;
  request.url = std::move(url);
  return request;
}

CannedReply reply(int status, std::vector<std::string> pieces) {
  CannedReply r;
  r.status = status;
  r.pieces = std::move(pieces);
  return r;
}

CannedReply without_length(CannedReply r) {
  r.announce_length = false;
  return r;
}

std::vector<std::string> pieces_of(const std::string& body, std::size_t piece) {
  std::vector<std::string> pieces;
  // The last piece may be shorter: 300,000 bytes in pieces of 65,536 give four full ones and one
  // of 37,856.
  for (std::size_t i = 0; i < body.size(); i += piece) pieces.push_back(body.substr(i, piece));
  return pieces;
}

class HttpDownloadTest : public ::testing::Test {
 protected:
  LocalHttpServer server_;
  // Multiplying by 7 walks through each of the 256 byte values before repeating, so the body holds
  // NULs and line breaks that text handling would damage.
  std::string body_ = [] {
    std::string b;
    for (int i = 0; i < 300'000; ++i) b.push_back(static_cast<char>(i * 7));
    return b;
  }();
};

TEST_F(HttpDownloadTest, AnnouncesTheLengthThenChunksThenTheEnd) {
  server_.route("/pkg", reply(200, pieces_of(body_, 65'536)));
  ProgressTrail trail;
  EXPECT_EQ(http_get(get(server_.url("/pkg")), &trail.progress), body_);
  EXPECT_EQ(trail.events, (std::vector<std::string>{"started:300000", "chunks", "finished"}));
  EXPECT_EQ(trail.received, body_.size());
}

TEST_F(HttpDownloadTest, StartsWithoutALengthWhenTheServerGivesNone) {
  server_.route("/pkg", without_length(reply(200, pieces_of(body_, 10'000))));
  ProgressTrail trail;
  EXPECT_EQ(http_get(get(server_.url("/pkg")), &trail.progress), body_);
  EXPECT_EQ(trail.events, (std::vector<std::string>{"started:none", "chunks", "finished"}));
}

TEST_F(HttpDownloadTest, AnEmptyBodyStillStartsAndFinishes) {
  server_.route("/empty", reply(200, {}));
  ProgressTrail trail;
  EXPECT_EQ(http_get(get(server_.url("/empty")), &trail.progress), "");
  // No "chunks" entry may appear here: zero bytes means no chunk call, yet the length 0 is still
  // announced, unlike "none".
  EXPECT_EQ(trail.events, (std::vector<std::string>{"started:0", "finished"}));
}

TEST_F(HttpDownloadTest, FollowsARedirect) {
  server_.route("/pkg", reply(200, {"payload"}));
  CannedReply redirect = reply(302, {});
  redirect.extra_headers = "Location: /pkg\r\n";
  server_.route("/latest", redirect);
  EXPECT_EQ(http_get(get(server_.url("/latest"))), "payload");
}

TEST_F(HttpDownloadTest, FailsOnAnErrorStatusWithoutReportingProgress) {
  ProgressTrail trail;
  try {
    http_get(get(server_.url("/missing")), &trail.progress);
    FAIL() << "expected a DownloadError";
  } catch (const DownloadError& error) {
    EXPECT_NE(std::string(error.what()).find("HTTP status 404"), std::string::npos) << error.what();
  }
  // The 404 reply has a body of its own, which must not reach the callbacks as if it were the
  // package.
  EXPECT_TRUE(trail.events.empty());
}

TEST_F(HttpDownloadTest, FailsWhenTheBodyEndsBeforeItsAnnouncedLength) {
  CannedReply cut = reply(200, {"only part"});
  // Nine bytes are sent but 50,000 announced, so the close comes early. Start and chunk events may
  // already have been reported by then; "finished" may not.
  cut.claimed_length = 50'000;
  server_.route("/cut", cut);
  ProgressTrail trail;
  EXPECT_THROW(http_get(get(server_.url("/cut")), &trail.progress), DownloadError);
  EXPECT_TRUE(trail.events.empty() || trail.events.back() != "finished");
}

TEST_F(HttpDownloadTest, RefusesSchemesOtherThanHttp) {
  for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/x", "gopher://127.0.0.1/"})
    EXPECT_THROW(http_get(get(url)), DownloadError) << url;
}

TEST_F(HttpDownloadTest, AFailingProgressCallbackStopsTheTransferWithItsError) {
  server_.route("/pkg", reply(200, pieces_of(body_, 65'536)));
  // The start and end callbacks are null, so this also needs http_get to cope with callbacks that
  // are not set.
  DownloadProgress progress{nullptr, [](std::size_t) { throw DownloadError("page went away"); }, nullptr};
  try {
    http_get(get(server_.url("/pkg")), &progress);
    FAIL() << "expected the callback's error";
  } catch (const DownloadError& error) {
    EXPECT_STREQ(error.what(), "page went away");
  }
}

}  // namespace
}  // namespace korvane
