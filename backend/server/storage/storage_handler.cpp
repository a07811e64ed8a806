// An upload writes its row and its file before the commit, so a refused or failed upload leaves neither behind.
#include "storage/storage_handler.hpp"
#include "http/request_json.hpp"

#include "http/query_string.hpp"
#include "storage/storage_multipart.hpp"
#include "storage/storage_names.hpp"

#include <libpq-fe.h>
#include <nlohmann/json.hpp>

#include <iostream>
#include <set>
#include <string_view>

namespace korvane {
namespace {

// Answers uploads, deletions and public downloads by pairing rows of storage.objects with files
// named after each row's version. Apart from the purge, database work runs in a
// RequestTransaction, under the caller's role and claims or as anon for public reads, and the rows
// it returns decide which files are touched. A new file is written before the commit that makes
// its row visible; replaced or deleted files go only after the commit. Refusals return early,
// before that commit, as JSON errors.
constexpr const char* kObject = "/object/";
constexpr const char* kPublic = "/object/public/";

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

HttpResponse storage_error(int status, const std::string& error, const std::string& message) {
  HttpResponse r;
  r.status = status;
  r.set("Content-Type", "application/json; charset=utf-8");
  r.body = nlohmann::json{{"statusCode", std::to_string(status)}, {"error", error}, {"message", message}}.dump();
  return r;
}

HttpResponse json_answer(int status, const nlohmann::json& body) {
  HttpResponse r;
  r.status = status;
  r.set("Content-Type", "application/json; charset=utf-8");
  r.body = body.dump();
  return r;
}

// A missing result or a missing field gives an empty string, which matches none of the codes
// database_refusal looks for and so ends as a 500.
std::string sqlstate(const PgResult& result) {
  const char* v = result.get() ? PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
  return v ? v : "";
}

// Two SQLSTATE codes are the caller's doing and get their own status: 42501 (insufficient
// privilege) becomes 403 and 23505 (unique violation) becomes 409. For anything else the
// database's message goes to the log and the client gets only a general 500.
HttpResponse database_refusal(const PgResult& result, const char* what) {
  auto code = sqlstate(result);
  if (code == "42501") return storage_error(403, "Unauthorized", "new row violates row-level security policy");
  if (code == "23505") return storage_error(409, "Duplicate", "The resource already exists");
  std::cerr << "[storage] " << what << " failed: " << (result.get() ? PQresultErrorMessage(result.get()) : "no result")
            << "\n";
  return storage_error(500, "internal", "The storage request could not be completed");
}

// Splits "<bucket>/<name>" and checks both; the name is percent-decoded first.
bool split_object(const std::string& rest, std::string& bucket, std::string& name) {
  // The split is made at the first slash of the still encoded text, so an encoded slash cannot
  // move the border: "pics/a%2Fb.png" gives bucket "pics" and name "a/b.png". The name is
  // validated after decoding, in the form the queries will use.
  auto slash = rest.find('/');
  if (slash == std::string::npos) return false;
  bucket = rest.substr(0, slash);
  auto decoded = percent_decode(rest.substr(slash + 1));
  if (!decoded) return false;
  name = *decoded;
  return valid_bucket_id(bucket) && valid_object_name(name);
}

struct Upload {
  std::string data;
  std::string content_type;
};

std::optional<Upload> upload_body(const HttpRequest& request) {
  auto header = request.header("content-type");
  // Without a multipart boundary in the header, the whole request body is the file and the header
  // gives its type.
  if (auto boundary = multipart_boundary(header)) {
    auto parts = parse_multipart(request.body, *boundary);
    if (!parts) return std::nullopt;
    for (auto& part : *parts) {
      // The storage client sends the file as the part named "" (other fields: cacheControl, metadata).
      if (part.name.empty() || part.filename) {
        // The first matching part wins and later ones are ignored. A plain field such as
        // cacheControl has a name and no filename, so it is passed over; a form with no file part
        // is refused below.
        return Upload{std::move(part.data), media_type(part.content_type)};
      }
    }
    return std::nullopt;
  }
  return Upload{request.body, media_type(header)};
}

// The image type the bytes begin with, or "" when they start like none we know.
std::string image_type_of(const std::string& data) {
  auto at = [&](std::size_t offset, std::string_view expected) {
    // The length is tested first, so data shorter than the signature simply does not match and
    // substr is never given an offset past the end.
    return data.size() >= offset + expected.size() && std::string_view(data).substr(offset, expected.size()) == expected;
  };
  if (at(0, std::string_view("\x89PNG\r\n\x1a\n", 8))) return "image/png";
  if (at(0, "\xff\xd8\xff")) return "image/jpeg";
  // RIFF is a container that other formats use too, so the tag at offset 8, after the four size
  // bytes, is needed to tell WebP apart.
  if (at(0, "RIFF") && at(8, "WEBP")) return "image/webp";
  return "";
}

// These are the same three types image_type_of can return. A type added here without a signature
// there would have all its uploads refused with 415.
bool is_checked_image_type(const std::string& content_type) {
  return content_type == "image/png" || content_type == "image/jpeg" || content_type == "image/webp";
}

}  // namespace

bool StorageHandler::is_public_read(const std::string& path) { return starts_with(path, kPublic); }

HttpResponse StorageHandler::public_read(const HttpRequest& request, const std::string& path) {
  if (request.method != "GET" && request.method != "HEAD") {
    return storage_error(405, "invalid_method", "Use GET to read a public object");
  }
  std::string bucket, name;
  if (!split_object(path.substr(std::string(kPublic).size()), bucket, name)) {
    return storage_error(400, "InvalidKey", "Invalid key");
  }
  auto lease = pool_.acquire("public");
  // The read runs as anon with empty claims, whoever sent the request, so its result does not
  // depend on a login.
  RequestTransaction tx(lease.get(), "anon", "{}", "");
  if (!tx.started()) return database_refusal(tx.start_result(), "public read");
  // The join on b.public makes an object in a private bucket look the same as one that does not
  // exist: both give no row and a 404.
  auto found = tx.run({"SELECT o.version::text, o.content_type FROM storage.objects o "
                       "JOIN storage.buckets b ON b.id = o.bucket_id "
                       "WHERE b.public AND o.bucket_id = $1 AND o.name = $2",
                       {bucket, name}});
  if (!found.ok()) return database_refusal(found, "public read");
  tx.commit();
  if (found.rows() != 1) return storage_error(404, "not_found", "Object not found");
  auto data = files_.read(found.value(0, 0));
  if (!data) {
    std::cerr << "[storage] the file of " << bucket << "/" << name << " is missing\n";
    return storage_error(404, "not_found", "Object not found");
  }
  HttpResponse r;
  r.set("Content-Type", found.value(0, 1));
  // no-cache lets a browser keep a copy but makes it ask again before using it, because the same
  // name can point to a new version after a replacement.
  r.set("Cache-Control", "no-cache");
  r.set("X-Content-Type-Options", "nosniff");
  // HEAD takes the same path up to here, so it reports a missing file with the same 404 and
  // differs only in leaving the body empty.
  if (request.method == "GET") r.body = std::move(*data);
  return r;
}

HttpResponse StorageHandler::handle(const HttpRequest& request, const std::string& path, const RequestIdentity& who) {
  // Public paths start with this prefix too, so callers have to test is_public_read first; a
  // public GET that came here would end in the 405 below.
  if (!starts_with(path, kObject)) return storage_error(404, "not_found", "No such storage route");
  auto rest = path.substr(std::string(kObject).size());
  // A DELETE names only the bucket in its path and lists the objects in its body. With a slash in
  // the rest, it falls through to the 405.
  if (request.method == "DELETE" && rest.find('/') == std::string::npos) {
    if (!valid_bucket_id(rest)) return storage_error(400, "InvalidBucketName", "Invalid bucket name");
    return remove(request, rest, who);
  }
  if (request.method != "POST" && request.method != "PUT") {
    return storage_error(405, "invalid_method", "Unsupported method on an object");
  }
  std::string bucket, name;
  if (!split_object(rest, bucket, name)) return storage_error(400, "InvalidKey", "Invalid key");
  return upload(request, bucket, name, who);
}

void StorageHandler::purge_forgotten(pg_conn* conn) {
  // DELETE with RETURNING reads and empties the list in one statement, so two requests at the same
  // time do not both receive a version. Both callers run this before their RequestTransaction
  // starts, which keeps the purge out of what a refused request undoes. A failure is only logged
  // and the request goes on.
  auto purged = exec_simple(conn, "DELETE FROM storage.purged_versions RETURNING version::text");
  if (!purged.ok()) {
    std::cerr << "[storage] could not read the purged versions: " << PQresultErrorMessage(purged.get());
    return;
  }
  for (int i = 0; i < purged.rows(); ++i) files_.remove(purged.value(i, 0));
}

HttpResponse StorageHandler::upload(const HttpRequest& request, const std::string& bucket, const std::string& name,
                                    const RequestIdentity& who) {
  if (who.anonymous()) return storage_error(403, "Unauthorized", "Sign in to upload files");
  auto body = upload_body(request);
  if (!body) return storage_error(400, "InvalidRequest", "The upload body is not valid form data");

  auto lease = pool_.acquire(who.caller());
  purge_forgotten(lease.get());
  RequestTransaction tx(lease.get(), who.role, who.claims_json, who.sub);
  if (!tx.started()) return database_refusal(tx.start_result(), "upload");
  auto limits = tx.run({"SELECT file_size_limit, coalesce(array_to_json(allowed_mime_types)::text, 'null') "
                        "FROM storage.buckets WHERE id = $1",
                        {bucket}});
  if (!limits.ok()) return database_refusal(limits, "upload");
  if (limits.rows() != 1) return storage_error(404, "Bucket not found", "Bucket not found");
  // A null limit means the bucket sets none. A file of exactly the limit passes, since only a
  // larger one is refused.
  if (!limits.is_null(0, 0) && body->data.size() > std::stoull(limits.value(0, 0))) {
    return storage_error(413, "Payload too large", "The object exceeded the maximum allowed size");
  }
  auto allowed = nlohmann::json::parse(limits.value(0, 1), nullptr, false);
  // A bucket without a type list yields the text 'null', which parses to a JSON null instead of an
  // array, so the check is skipped. An empty array, by contrast, matches nothing and refuses every
  // upload.
  if (allowed.is_array()) {
    bool match = false;
    for (const auto& t : allowed) match = match || (t.is_string() && t.get<std::string>() == body->content_type);
    if (!match) return storage_error(415, "invalid_mime_type", "This file type is not accepted in this bucket");
  }
  // The declared type is the client's word; an image must also be one by its bytes.
  if (is_checked_image_type(body->content_type) && image_type_of(body->data) != body->content_type) {
    return storage_error(415, "invalid_mime_type", "The file's content does not match its type");
  }

  // The version has to be read before the write below replaces it, or the old file could no longer
  // be found. FOR UPDATE holds an existing row until the transaction ends, so another upload
  // cannot switch its version in between.
  auto previous = tx.run({"SELECT version::text FROM storage.objects WHERE bucket_id = $1 AND name = $2 FOR UPDATE",
                          {bucket, name}});
  if (!previous.ok()) return database_refusal(previous, "upload");
  std::optional<std::string> old_version;
  if (previous.rows() == 1) old_version = previous.value(0, 0);

  // Only a POST with the exact value "true" may replace. A plain POST on a taken name hits the
  // unique key and becomes a 409.
  bool upsert = request.method == "POST" && request.header("x-upsert") == "true";
  std::string size = std::to_string(body->data.size());
  sql::Statement write;
  if (request.method == "PUT") {
    write = {"UPDATE storage.objects SET version = gen_random_uuid(), content_type = $3, size = $4::bigint, "
             "owner = auth.uid() WHERE bucket_id = $1 AND name = $2 RETURNING id::text, version::text",
             {bucket, name, body->content_type, size}};
  } else {
    write = {std::string("INSERT INTO storage.objects (bucket_id, name, owner, version, content_type, size) "
                         "VALUES ($1, $2, auth.uid(), gen_random_uuid(), $3, $4::bigint) ") +
                 (upsert ? "ON CONFLICT (bucket_id, name) DO UPDATE SET version = excluded.version, "
                           "content_type = excluded.content_type, size = excluded.size, owner = excluded.owner "
                         : "") +
                 "RETURNING id::text, version::text",
             {bucket, name, body->content_type, size}};
  }
  auto written = tx.run(write);
  if (!written.ok()) return database_refusal(written, "upload");
  // A PUT that updates no row arrives here with an empty result and not an error, which is how
  // replacing an unknown name becomes a 404.
  if (written.rows() != 1) return storage_error(404, "not_found", "Object not found");
  auto id = written.value(0, 0);
  auto version = written.value(0, 1);
  if (!files_.write(version, body->data)) {
    std::cerr << "[storage] could not write the file of " << bucket << "/" << name << "\n";
    return storage_error(500, "internal", "The file could not be stored");
  }
  auto committed = tx.commit();
  if (!committed.ok()) {
    // The commit failed, so the file just written is taken away again; the old version's file has
    // not been touched yet.
    files_.remove(version);
    return database_refusal(committed, "upload");
  }
  // Until the commit, the stored row still names the old version, so its file may be deleted only
  // now.
  if (old_version && *old_version != version) files_.remove(*old_version);
  return json_answer(200, {{"Id", id}, {"Key", bucket + "/" + name}});
}

HttpResponse StorageHandler::remove(const HttpRequest& request, const std::string& bucket, const RequestIdentity& who) {
  auto body = parse_request_json(request.body);
  if (!body.is_object() || !body.contains("prefixes") || !body["prefixes"].is_array()) {
    return storage_error(400, "InvalidRequest", "The body must hold the list of names in \"prefixes\"");
  }
  nlohmann::json names = nlohmann::json::array();
  for (const auto& p : body["prefixes"]) {
    // Entries that are not strings or not valid names are dropped, not refused: ["a.png", 5] goes
    // on as ["a.png"]. If nothing remains, the answer is an empty list without any database work.
    if (p.is_string() && valid_object_name(p.get<std::string>())) names.push_back(p);
  }
  if (names.empty()) return json_answer(200, nlohmann::json::array());

  auto lease = pool_.acquire(who.caller());
  purge_forgotten(lease.get());
  RequestTransaction tx(lease.get(), who.role, who.claims_json, who.sub);
  if (!tx.started()) return database_refusal(tx.start_result(), "remove");
  auto removed = tx.run({"DELETE FROM storage.objects WHERE bucket_id = $1 "
                         "AND name IN (SELECT jsonb_array_elements_text($2::jsonb)) "
                         "RETURNING version::text, json_build_object('name', name, 'bucket_id', bucket_id, 'id', id, "
                         "'owner', owner, 'created_at', created_at, 'updated_at', updated_at, "
                         "'metadata', json_build_object('mimetype', content_type, 'size', size))::text",
                         {bucket, names.dump()}});
  if (!removed.ok()) return database_refusal(removed, "remove");
  // A listed object that is still there was not the caller's to delete: refuse instead of a silent partial success.
  auto kept = tx.run({"SELECT count(*) FROM storage.objects WHERE bucket_id = $1 "
                      "AND name IN (SELECT jsonb_array_elements_text($2::jsonb))",
                      {bucket, names.dump()}});
  if (!kept.ok()) return database_refusal(kept, "remove");
  // Names that never existed are not counted, so they do no harm. If three objects are listed and
  // the caller may delete two, the count is 1 and the return before the commit keeps all three.
  if (kept.value(0, 0) != "0") {
    return storage_error(403, "Unauthorized", "Only the owner of an object can remove it");
  }
  auto committed = tx.commit();
  if (!committed.ok()) return database_refusal(committed, "remove");
  nlohmann::json answer = nlohmann::json::array();
  for (int i = 0; i < removed.rows(); ++i) {
    // Files go after the commit, because a rollback could bring back the rows but not the bytes.
    files_.remove(removed.value(i, 0));
    answer.push_back(nlohmann::json::parse(removed.value(i, 1)));
  }
  return json_answer(200, answer);
}

}  // namespace korvane
