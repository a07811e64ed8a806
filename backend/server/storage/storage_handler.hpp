#pragma once
// The handler of /storage/v1.
#include "db/db_pool.hpp"
#include "http/http_types.hpp"
#include "http/request_identity.hpp"
#include "storage/storage_files.hpp"

#include <filesystem>

namespace korvane {

// /storage/v1: uploads (with x-upsert), removal and public reads of the buckets kept in storage.buckets.
// Who may write where is decided by the row-level policies of storage.objects, under the caller's claims.
class StorageHandler {
 public:
  StorageHandler(DbPool& pool, std::filesystem::path root) : pool_(pool), files_(std::move(root)) {}
  static bool is_public_read(const std::string& path);  // `path` is the part after /storage/v1
  HttpResponse public_read(const HttpRequest& request, const std::string& path);
  HttpResponse handle(const HttpRequest& request, const std::string& path, const RequestIdentity& who);

 private:
  HttpResponse upload(const HttpRequest& request, const std::string& bucket, const std::string& name,
                      const RequestIdentity& who);
  HttpResponse remove(const HttpRequest& request, const std::string& bucket, const RequestIdentity& who);
  // Deletes the files of versions the database gave up outside a request (a deleted account's pictures).
  void purge_forgotten(pg_conn* conn);

  DbPool& pool_;
  StorageFiles files_;
};

}  // namespace korvane
