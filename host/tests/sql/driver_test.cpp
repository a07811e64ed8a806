/*
 * Runs the SQL driver as a real child process and checks its line protocol: one JSON request per
 * line on stdin, one JSON answer per line on stdout. DriverProcess owns the pipes and the child; a
 * test either asks and waits, or sends many lines ahead and reads the answers later. Closing stdin
 * is what tells the driver to end, so finish comes last in a test. The child inherits the
 * environment, and so works in the fixture's temporary config folder.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "temp_config_home.hpp"

// POSIX leaves this declaration to the program. Handing it to posix_spawn lets the child see the
// same config folder variables as the test.
extern char** environ;

namespace korvane::sql {
namespace {

using Json = nlohmann::ordered_json;

// korvane-sql as a child process, talked to over its stdin and stdout.
class DriverProcess {
 public:
  DriverProcess() {
    int to_child[2];
    int from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
    // If the child kept the write end of its own stdin pipe, it would never see end of file, and
    // waiting for it to exit would hang.
    posix_spawn_file_actions_addclose(&actions, to_child[1]);
    posix_spawn_file_actions_addclose(&actions, from_child[0]);
    char* argv[] = {const_cast<char*>(KORVANE_SQL_DRIVER), nullptr};
    const int rc = posix_spawn(&pid_, KORVANE_SQL_DRIVER, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent gives up the child's ends. With the write end of the answer pipe still open here,
    // read_line would block instead of seeing end of file once the child is gone.
    close(to_child[0]);
    close(from_child[1]);
    if (rc != 0) throw std::runtime_error("cannot start " KORVANE_SQL_DRIVER);
    in_ = fdopen(to_child[1], "w");
    out_ = fdopen(from_child[0], "r");
  }

  ~DriverProcess() {
    // Stdin is closed before waitpid because the driver runs until its input ends. After finish,
    // in_ is null and pid_ is -1, so neither step is repeated.
    if (in_ != nullptr) fclose(in_);
    if (out_ != nullptr) fclose(out_);
    if (pid_ > 0) {
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }

  // Sends one line and returns the one line of answer, without its newline.
  std::string ask(const std::string& line) {
    fputs((line + "\n").c_str(), in_);
    // A stream on a pipe is fully buffered. Without the flush the request could stay in this
    // process while read_line waits for its answer.
    fflush(in_);
    return read_line();
  }

  // Does not wait for an answer, so requests can pile up in the driver; the caller collects the
  // answers with read_line.
  void send(const std::string& line) {
    fputs((line + "\n").c_str(), in_);
    fflush(in_);
  }

  std::string read_line() {
    std::string answer;
    char buffer[4096];
    // fgets takes at most 4095 characters at a time, so a longer answer is joined over several
    // rounds until its newline arrives. If the driver's output ends first, whatever was read so
    // far is returned, possibly nothing.
    while (fgets(buffer, sizeof buffer, out_) != nullptr) {
      answer += buffer;
      if (!answer.empty() && answer.back() == '\n') {
        answer.pop_back();
        return answer;
      }
    }
    return answer;
  }

  // Closes stdin and returns the exit status.
  int finish() {
    fclose(in_);
    in_ = nullptr;
    int status = 0;
    waitpid(pid_, &status, 0);
    // The child has been reaped, so the destructor must not wait for this pid again.
    pid_ = -1;
    // This is the raw waitpid status: 0 means a normal exit with code 0, while exit code 1 would
    // show as 256 on Linux.
    return status;
  }

 private:
  pid_t pid_ = -1;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
};

class DriverTest : public testing::TempConfigHome {};

// Answers are compared as text, so key order and spacing count as part of the protocol.
TEST_F(DriverTest, AnswersEachRequestLineWithTheBridgeResultShapes) {
  DriverProcess driver;
  const std::string db = R"("db":"sqlite:trelnock-gym.db")";

  EXPECT_EQ(driver.ask(R"({"id":1,"cmd":"load",)" + db + "}"),
            R"({"id":1,"result":"sqlite:trelnock-gym.db"})");
  EXPECT_TRUE(std::filesystem::is_regular_file(db_file("trelnock-gym.db")));

  // No request created local_meta; the load above did, through the driver's own migrations.
  EXPECT_EQ(driver.ask(R"({"id":2,"cmd":"execute",)" + db +
                       R"~(,"query":"INSERT INTO local_meta (key, value) VALUES (?, ?)","values":["local_owner_id","u1"]})~"),
            R"({"id":2,"result":[1,1]})");
  // The id comes back in the kind it was sent, here a string, and the columns keep the order of
  // the query rather than being sorted.
  EXPECT_EQ(driver.ask(R"({"id":"three","cmd":"select",)" + db + R"(,"query":"SELECT 3 AS z, 1 AS a, 2 AS m","values":[]})"),
            R"({"id":"three","result":{"columns":["z","a","m"],"rows":[[3,1,2]]}})");
  // A statement that writes may be sent as a select when it has a RETURNING clause; its rows come
  // back as usual.
  EXPECT_EQ(driver.ask(R"({"id":4,"cmd":"select",)" + db +
                       R"(,"query":"UPDATE local_meta SET value = ? RETURNING key, value","values":["u2"]})"),
            R"({"id":4,"result":{"columns":["key","value"],"rows":[["local_owner_id","u2"]]}})");
  // Migrations ran: gyms exists, without the columns the start-up script adds.
  EXPECT_EQ(driver.ask(R"({"id":5,"cmd":"select",)" + db +
                       R"(,"query":"SELECT count(*) AS n FROM pragma_table_info('gyms') WHERE name = 'currency'"})"),
            R"({"id":5,"result":{"columns":["n"],"rows":[[0]]}})");
  EXPECT_EQ(driver.ask(R"({"id":6,"cmd":"close",)" + db + "}"), R"({"id":6,"result":true})");
  EXPECT_EQ(driver.finish(), 0);
}

TEST_F(DriverTest, ErrorsAreAnsweredAndTheDriverCarriesOn) {
  DriverProcess driver;
  const std::string db = R"("db":"sqlite:trelnock-gym.db")";
  driver.ask(R"({"id":1,"cmd":"load",)" + db + "}");

  struct Case {
    const char* name;
    std::string line;
    // The id the answer must carry. It is null for lines that are not a JSON object, since those
    // offer no id to repeat.
    Json id;
    const char* error_part;
  };
  const std::vector<Case> cases = {
      {"unparsable line", "this is not json", nullptr, "not a JSON object"},
      {"not an object", "[1,2]", nullptr, "not a JSON object"},
      {"bad sql", R"({"id":7,"cmd":"execute",)" + db + R"(,"query":"DELETE FROM nope","values":[]})", 7,
       "no such table: nope"},
      {"unknown command", R"({"id":8,"cmd":"drop",)" + db + "}", 8, "unknown command"},
      {"missing query", R"({"id":9,"cmd":"select",)" + db + "}", 9, "\"query\""},
      {"not loaded", R"({"id":10,"cmd":"select","db":"sqlite:other.db","query":"SELECT 1"})", 10, "not loaded"},
      {"unsafe path", R"({"id":11,"cmd":"load","db":"sqlite:../x.db"})", 11, "plain file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json answer = Json::parse(driver.ask(c.line));
    EXPECT_EQ(answer["id"], c.id);
    // This has to stop the test on failure: answer is const, and operator[] on a const JSON object
    // requires the key to exist.
    ASSERT_TRUE(answer.contains("error"));
    EXPECT_FALSE(answer.contains("result"));
    EXPECT_NE(answer["error"].get<std::string>().find(c.error_part), std::string::npos) << answer.dump();
  }

  // Blank lines get no answer; the next request is answered normally.
  driver.send("");
  // This request also leaves out "values", which the driver accepts for a query without
  // parameters.
  EXPECT_EQ(driver.ask(R"({"id":12,"cmd":"select",)" + db + R"(,"query":"SELECT 1 AS one"})"),
            R"({"id":12,"result":{"columns":["one"],"rows":[[1]]}})");
  EXPECT_EQ(driver.finish(), 0);
}

// Order is only promised within one database, so the two may overlap and their answers are
// gathered by id instead of by arrival.
TEST_F(DriverTest, RequestsSentAheadRunInOrderForTheirDatabase) {
  DriverProcess driver;
  const std::string db = R"("db":"sqlite:trelnock-gym.db")";
  const std::string other = R"("db":"sqlite:other.db")";
  // The id is pasted in as raw JSON: a number goes in bare, and a string id has to bring its own
  // quotes.
  const auto request = [](const std::string& id, const std::string& on, const std::string& rest) {
    return R"({"id":)" + id + "," + on + "," + rest + "}";
  };
  constexpr int kWrites = 40;
  // Everything is sent before any answer is read: each write changes what the next one finds.
  driver.send(request("0", db, R"("cmd":"load")"));
  driver.send(request("1", other, R"("cmd":"load")"));
  driver.send(request("2", other, R"~("cmd":"execute","query":"CREATE TABLE t (n INTEGER)","values":[])~"));
  for (int i = 0; i < kWrites; ++i) {
    // Ids run from 100 to 139, clear of the set-up requests 0, 1 and 2. Even i writes to the gym
    // database and odd i to the other, 20 writes each.
    const std::string n = std::to_string(100 + i);
    driver.send(i % 2 ? request(n, other,
                                R"~("cmd":"execute","query":"INSERT INTO t (n) SELECT coalesce(max(n), 0) + 1 FROM t","values":[])~")
                      : request(n, db,
                                R"~("cmd":"execute","query":"INSERT OR REPLACE INTO local_meta (key, value) VALUES ('k', ?)","values":[")~" +
                                    n + R"("])"));
  }
  driver.send(request(R"("last")", db, R"~("cmd":"select","query":"SELECT value FROM local_meta WHERE key = 'k'")~"));
  driver.send(request(R"("count")", other, R"~("cmd":"select","query":"SELECT max(n) AS n, count(*) AS c FROM t")~"));

  std::map<std::string, Json> answers;
  // Five more than the writes: two loads, one CREATE TABLE and two final selects, 45 answers in
  // all.
  for (int i = 0; i < kWrites + 5; ++i) {
    const Json answer = Json::parse(driver.read_line());
    ASSERT_FALSE(answer.contains("error")) << answer.dump();
    // dump keeps the quotes of a string id, so the keys looked up below include them. emplace
    // reports false if an id turns up a second time.
    EXPECT_TRUE(answers.emplace(answer["id"].dump(), answer["result"]).second) << "answered twice: " << answer.dump();
  }
  // The last even i is 38, so the final value stored under 'k' is "138". A write run out of order
  // could leave an earlier number.
  EXPECT_EQ(answers.at(R"("last")"), Json::parse(R"({"columns":["value"],"rows":[["138"]]})"));
  // Each insert adds the current maximum plus one, so 20 inserts in sequence end at 20 with 20
  // rows. An insert that missed its predecessor would repeat a number and leave the maximum below
  // the count.
  EXPECT_EQ(answers.at(R"("count")"), Json::parse(R"({"columns":["n","c"],"rows":[[20,20]]})"));
  EXPECT_EQ(driver.finish(), 0);
}

}  // namespace
}  // namespace korvane::sql
