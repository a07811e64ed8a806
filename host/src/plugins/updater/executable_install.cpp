/*
 * Replaces a file on disk by staging the new contents in a hidden file in the same folder and
 * renaming that over the target. The staging object owns both the descriptor and the name, so an
 * exception at a step before the rename closes and deletes the staged file. The order is write,
 * set mode, flush, close, rename, then flush the folder.
 */
#include "updater/executable_install.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane {

namespace {

[[noreturn]] void fail(const std::string& what, int error) {
  throw InstallError("install: " + what + ": " + std::strerror(error));
}

class TemporaryFile {
 public:
  explicit TemporaryFile(const std::filesystem::path& target) {
    // Staging in the target's own folder keeps both names on one file system, which rename needs.
    // For /opt/app/host the pattern is /opt/app/.host.update-XXXXXX, and mkstemp overwrites the
    // X's in path_.
    std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".update-XXXXXX")).string();
    path_.assign(pattern.begin(), pattern.end());
    path_.push_back('\0');
    fd_ = ::mkstemp(path_.data());
    if (fd_ < 0) fail("cannot create a file beside " + target.string(), errno);
  }
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!kept_) ::unlink(path_.data());
  }
  int fd() const { return fd_; }
  const char* path() const { return path_.data(); }
  void close() {
    // Cleared before closing, so the destructor does not close the same descriptor again when fail
    // throws.
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail(std::string("cannot close ") + path(), errno);
  }
  void keep() { kept_ = true; }

 private:
  std::vector<char> path_;
  int fd_ = -1;
  bool kept_ = false;
};

}  // namespace

void install_replacing(const std::string& target, std::string_view contents) {
  struct stat target_status {};
  if (::stat(target.c_str(), &target_status) != 0) fail("cannot read " + target, errno);
  if (!S_ISREG(target_status.st_mode)) throw InstallError("install: " + target + " is not a regular file");

  std::filesystem::path target_path(target);
  TemporaryFile staged(target_path);
  std::size_t written = 0;
  while (written < contents.size()) {
    ssize_t n = ::write(staged.fd(), contents.data() + written, contents.size() - written);
    // A signal can interrupt a write before it has stored anything; the same range is then tried
    // again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(std::string("cannot write ") + staged.path(), errno);
    written += static_cast<std::size_t>(n);
  }
  // mkstemp creates the file readable and writable by its owner only, so without this the new
  // program could not be executed. The mask drops the file type bits.
  if (::fchmod(staged.fd(), target_status.st_mode & 07777) != 0)
    fail(std::string("cannot set the mode of ") + staged.path(), errno);
  if (::fsync(staged.fd()) != 0) fail(std::string("cannot flush ") + staged.path(), errno);
  staged.close();

  if (::rename(staged.path(), target.c_str()) != 0) fail("cannot replace " + target, errno);
  // The staged name is gone after the rename, so the destructor must not unlink it.
  staged.keep();

  // The rename itself reaches the disk only with the folder's entry.
  std::string folder = target_path.parent_path().empty() ? "." : target_path.parent_path().string();
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

}  // namespace korvane
