#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "desktop_services.h"

namespace korvane {
namespace {

// Runs `body` in a child process and answers its exit status.
template <class Body>
int exit_status_of(Body body) {
  pid_t child = ::fork();
  if (child == 0) {
    body();
    ::_exit(99);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ProcessRestart, StartsTheProgramFileAgainWithTheSameArguments) {
  // The program's own first argument (its path) is replaced by the file it starts.
  int status = exit_status_of([] {
    platform::restart_process("/bin/sh", {"/old/path/korvane-gym", "-c", "exit 7"});
  });
  EXPECT_EQ(status, 7);
}

TEST(ProcessRestart, ReportsAProgramFileThatCannotStart) {
  EXPECT_NE(platform::restart_process("/nonexistent/korvane-gym", {"korvane-gym"}).find("/nonexistent/korvane-gym"),
            std::string::npos);
}

TEST(ProcessExit, EndsWithTheGivenCode) {
  EXPECT_EQ(exit_status_of([] { platform::exit_process(3); }), 3);
}

}  // namespace
}  // namespace korvane
