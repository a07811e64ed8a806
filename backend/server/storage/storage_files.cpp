// A file is flushed under a temporary name and then renamed, so a crash never leaves half an object in place.
#include "storage/storage_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <system_error>

namespace korvane {
namespace {

// Keeps each version's bytes in a file under root_/objects that bears the version as its name.
// Writing, reading and removing all go through path_of, which gives a path only for text shaped
// like a UUID: 36 characters, dashes at indexes 8, 13, 18 and 23, hex digits elsewhere. No slash
// or dot can therefore reach the file system from a version. A refused version makes write return
// false, read return nullopt and remove do nothing.
bool uuid_shaped(const std::string& v) {
  if (v.size() != 36) return false;
  for (std::size_t i = 0; i < v.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? v[i] != '-' : !std::isxdigit(static_cast<unsigned char>(v[i]))) return false;
  }
  return true;
}

}  // namespace

std::optional<std::filesystem::path> StorageFiles::path_of(const std::string& version) const {
  if (!uuid_shaped(version)) return std::nullopt;
  return root_ / "objects" / version;
}

bool StorageFiles::write(const std::string& version, const std::string& data) const {
  auto target = path_of(version);
  if (!target) return false;
  std::error_code ec;
  std::filesystem::create_directories(target->parent_path(), ec);
  if (ec) return false;
  auto temp = *target;
  temp += ".part";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::size_t done = 0;
  bool ok = true;
  while (ok && done < data.size()) {
    auto n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) ok = false;
    else done += static_cast<std::size_t>(n);
  }
  // The flush comes before the rename, so the final name never points at bytes still unwritten. ok
  // stands last in both conditions so that the descriptor is closed even after an earlier failure.
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (ok) {
    std::filesystem::rename(temp, *target, ec);
    ok = !ec;
  }
  if (!ok) std::filesystem::remove(temp, ec);
  return ok;
}

std::optional<std::string> StorageFiles::read(const std::string& version) const {
  auto target = path_of(version);
  if (!target) return std::nullopt;
  std::ifstream in(*target, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void StorageFiles::remove(const std::string& version) const {
  auto target = path_of(version);
  if (!target) return;
  std::error_code ec;
  std::filesystem::remove(*target, ec);
}

}  // namespace korvane
