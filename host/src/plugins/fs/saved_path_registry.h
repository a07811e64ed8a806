#pragma once
// The paths the user chose in the save dialog during this run. The text-file write
// may use each one once; the page cannot name a path of its own.
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

namespace korvane {

struct PathNotGrantedError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct PathHeaderError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class SavedPathRegistry {
 public:
  void grant(std::string path);
  // Consumes the grant; throws PathNotGrantedError when the path was never chosen or
  // has been used already.
  void take(std::string_view path);

 private:
  std::mutex mutex_;
  std::multiset<std::string, std::less<>> granted_;
};

// Reverses encodeURIComponent; throws PathHeaderError on a malformed escape, an
// invalid UTF-8 result or a NUL byte.
std::string decode_path_header(std::string_view encoded);

}  // namespace korvane
