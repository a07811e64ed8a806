/*
 * Performs one blocking GET with a fresh libcurl handle and collects the body in memory. libcurl
 * hands received pieces to a write callback, which appends them to a per-call record and reports
 * progress through the caller's optional functions. An exception thrown in that callback is parked
 * in the record and rethrown once libcurl has returned. The one state shared between calls is the
 * process-wide libcurl initialisation.
 */
#include "updater/http_download.h"

#include <exception>
#include <memory>
#include <mutex>

#include <curl/curl.h>

namespace korvane {

namespace {

// The status outlives the single initialisation attempt, so after a failure later calls throw the
// same error instead of trying again.
void ensure_curl() {
  static std::once_flag once;
  static CURLcode status = CURLE_OK;
  std::call_once(once, [] { status = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (status != CURLE_OK) throw DownloadError(std::string("download: cannot initialise libcurl: ") +
                                              curl_easy_strerror(status));
}

struct Transfer {
  CURL* handle = nullptr;
  const DownloadProgress* progress = nullptr;
  std::string body;
  bool started = false;
  std::exception_ptr failure;

  // Runs from the first data callback, when the response headers have been read and the length can
  // be asked for; later calls return at once.
  void start() {
    if (started) return;
    started = true;
    if (!progress || !progress->started) return;
    // Stays negative when the server gave no length, which is passed on as an empty optional.
    curl_off_t length = -1;
    curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    progress->started(length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length)) : std::nullopt);
  }
};

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::size_t length = size * count;
  // A C++ exception must not unwind through libcurl's C frames, so it is stored here for http_get
  // to rethrow.
  try {
    transfer->start();
    transfer->body.append(data, length);
    if (transfer->progress && transfer->progress->chunk) transfer->progress->chunk(length);
  } catch (...) {
    transfer->failure = std::current_exception();
    return 0;  // aborts the transfer
  }
  return length;
}

}  // namespace

std::string http_get(const HttpGet& request, const DownloadProgress* progress) {
  ensure_curl();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
  if (!handle) throw DownloadError("download: cannot create a libcurl handle");
  curl_slist* header_list = nullptr;
  for (const std::string& header : request.headers) header_list = curl_slist_append(header_list, header.c_str());
  // libcurl keeps a pointer to this list instead of copying it, so the list has to live until the
  // transfer is over.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(header_list, curl_slist_free_all);

  Transfer transfer;
  transfer.handle = handle.get();
  transfer.progress = progress;
  char error_text[CURL_ERROR_SIZE] = {};
  CURL* h = handle.get();
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);  // called from worker threads
  // Turns a status of 400 or above into CURLE_HTTP_RETURNED_ERROR, so an error page is not
  // returned as the body.
  curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 30L);
  // A stalled server ends the transfer instead of hanging the dialog forever.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // Together with the limit above, this gives up after 60 seconds below one byte per second; a
  // slow but moving download has no overall time limit.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  if (headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  if (!request.user_agent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, request.user_agent.c_str());

  CURLcode result = curl_easy_perform(h);
  // Checked before the result code, because a callback that gave up shows there only as a write
  // error and the real cause would be lost.
  if (transfer.failure) std::rethrow_exception(transfer.failure);
  if (result != CURLE_OK) {
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (result == CURLE_HTTP_RETURNED_ERROR)
      throw DownloadError("download of " + request.url + " failed: HTTP status " + std::to_string(status));
    throw DownloadError("download of " + request.url + " failed: " +
                        (error_text[0] ? std::string(error_text) : std::string(curl_easy_strerror(result))));
  }
  transfer.start();  // an empty body still announces its start
  if (progress && progress->finished) progress->finished();
  // A member is not moved implicitly on return, so without the explicit move the whole body would
  // be copied.
  return std::move(transfer.body);
}

}  // namespace korvane
