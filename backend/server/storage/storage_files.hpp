#pragma once
// Where stored objects' bytes live on disk.
#include <filesystem>
#include <optional>
#include <string>

namespace korvane {

// Object contents on disk, one file per stored version (named by the version's UUID, never by the object name),
// so a replaced object is switched by one database update and an unfinished upload never shows.
class StorageFiles {
 public:
  explicit StorageFiles(std::filesystem::path root) : root_(std::move(root)) {}
  // Writes the version's file completely (flushed, then renamed into place); false on any failure.
  bool write(const std::string& version, const std::string& data) const;
  std::optional<std::string> read(const std::string& version) const;
  void remove(const std::string& version) const;

 private:
  std::optional<std::filesystem::path> path_of(const std::string& version) const;
  std::filesystem::path root_;
};

}  // namespace korvane
