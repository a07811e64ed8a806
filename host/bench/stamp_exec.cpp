// Writes the wall-clock time (milliseconds since the epoch) and its process id to a file,
// then becomes the given program. The benchmark puts it in front of each window it starts, so that the
// page's paint time (performance.timeOrigin based) can be set against the moment of exec.
//
//   stamp-exec <stamp file> <program> [args...]
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <stamp file> <program> [args...]\n", argv[0]);
    return 2;
  }
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::FILE* stamp = std::fopen(argv[1], "w");
  if (!stamp) {
    std::fprintf(stderr, "stamp-exec: %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  std::fprintf(stamp, "%.3f %d\n", static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6,
               static_cast<int>(getpid()));
  std::fclose(stamp);
  execv(argv[2], argv + 2);
  std::fprintf(stderr, "stamp-exec: %s: %s\n", argv[2], std::strerror(errno));
  return 127;
}
