/*
 * Replaces a file's contents in place and reports success only after flush and close. Opening
 * already truncates, so a later failure leaves the file empty or partly written.
 */
#include "fs/text_file_write.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace korvane {

namespace {

[[noreturn]] void fail(const std::string& path, const char* step, int error) {
  throw FileWriteError("write_text_file: cannot " + std::string(step) + " \"" + path + "\": " + std::strerror(error));
}

}  // namespace

void write_text_file(const std::string& path, std::string_view contents) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) fail(path, "open", errno);
  std::size_t written = 0;
  while (written < contents.size()) {
    // A write may take fewer bytes than asked; the loop continues from `written`.
    ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first because `close` may change errno.
      int error = errno;
      ::close(fd);
      fail(path, "write", error);
    }
    written += static_cast<std::size_t>(n);
  }
  // A full disk may only show at flush or close; the caller must not hear "saved" then.
  if (::fsync(fd) != 0 && errno != EINVAL) {
    int error = errno;
    ::close(fd);
    fail(path, "flush", error);
  }
  if (::close(fd) != 0) fail(path, "close", errno);
}

}  // namespace korvane
