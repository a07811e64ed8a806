// Turns a folder of built front-end files into a C++ source holding a perfect-hash
// table of brotli-compressed files plus the SHA-256 digests of the scripts.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <numeric>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <brotli/encode.h>
#include <sodium.h>

#include "embedded_table.h"

namespace fs = std::filesystem;

namespace {

struct Options {
  fs::path root;
  fs::path out;
  std::string symbol;
  int quality = BROTLI_MAX_QUALITY;
};

struct Entry {
  std::string key;
  std::string plain;
  std::string compressed;
};

[[noreturn]] void fail(const std::string& message) {
  std::cerr << "embed-assets: " << message << "\n";
  std::exit(1);
}

Options parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string flag = argv[i];
    if (i + 1 >= argc) fail("missing value after " + flag);
    std::string value = argv[++i];
    if (flag == "--root") options.root = value;
    else if (flag == "--out") options.out = value;
    else if (flag == "--symbol") options.symbol = value;
    else if (flag == "--quality") options.quality = std::stoi(value);
    else fail("unknown option " + flag);
  }
  if (options.out.empty() || options.symbol.empty()) fail("usage: embed-assets --root DIR --out FILE --symbol NAME");
  return options;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read " + path.string());
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

std::string compress(const std::string& plain, int quality) {
  std::size_t size = BrotliEncoderMaxCompressedSize(plain.size());
  if (size == 0) size = plain.size() + 1024;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                             reinterpret_cast<const uint8_t*>(plain.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    fail("brotli compression failed");
  }
  out.resize(size);
  return out;
}

std::string script_digest(const std::string& plain) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(plain.data()), plain.size());
  char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(base64) + "'";
}

bool is_script(const std::string& key) {
  auto ends_with = [&](std::string_view suffix) {
    return key.size() >= suffix.size() && key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  return ends_with(".js") || ends_with(".mjs");
}

std::vector<Entry> collect(const fs::path& root) {
  std::vector<Entry> entries;
  if (root.empty() || !fs::is_directory(root)) return entries;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    if (!item.is_regular_file()) continue;
    std::string relative = fs::relative(item.path(), root).generic_string();
    entries.push_back({"/" + relative, read_file(item.path()), {}});
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
  return entries;
}

// Hash and displace: buckets of about five keys, largest first, each given the first
// displacement that lands all its keys on free slots.
struct PerfectHash {
  std::vector<std::uint32_t> displacements;
  std::vector<std::optional<std::size_t>> slots;
};

PerfectHash build_hash(const std::vector<Entry>& entries) {
  PerfectHash hash;
  std::size_t n = entries.size();
  if (n == 0) return hash;
  std::size_t bucket_count = (n + 4) / 5;
  std::vector<std::vector<std::size_t>> buckets(bucket_count);
  for (std::size_t i = 0; i < n; ++i) buckets[korvane::embedded_hash(entries[i].key, 0) % bucket_count].push_back(i);
  std::vector<std::size_t> order(bucket_count);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });
  hash.displacements.assign(bucket_count, 0);
  hash.slots.assign(n, std::nullopt);
  for (std::size_t b : order) {
    if (buckets[b].empty()) continue;
    for (std::uint32_t d = 0;; ++d) {
      if (d == UINT32_MAX) fail("no perfect hash found");
      std::vector<std::size_t> taken;
      bool fits = true;
      for (std::size_t i : buckets[b]) {
        std::size_t slot = korvane::embedded_hash(entries[i].key, std::uint64_t{d} + 1) % n;
        if (hash.slots[slot] || std::find(taken.begin(), taken.end(), slot) != taken.end()) {
          fits = false;
          break;
        }
        taken.push_back(slot);
      }
      if (!fits) continue;
      for (std::size_t k = 0; k < taken.size(); ++k) hash.slots[taken[k]] = buckets[b][k];
      hash.displacements[b] = d;
      break;
    }
  }
  return hash;
}

std::string string_literal(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') { out += '\\'; out += static_cast<char>(c); }
    else if (c < 0x20 || c >= 0x7f) { char buf[8]; std::snprintf(buf, sizeof buf, "\\%03o", c); out += buf; }
    else out += static_cast<char>(c);
  }
  return out + "\"";
}

void write_source(const Options& options, const std::vector<Entry>& entries, const PerfectHash& hash) {
  std::vector<std::string> digests;
  for (const auto& e : entries)
    if (is_script(e.key)) digests.push_back(script_digest(e.plain));
  std::sort(digests.begin(), digests.end());

  std::ostringstream out;
  out << "// Generated by embed-assets; do not edit.\n#include \"embedded_table.h\"\n\nnamespace {\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    out << "alignas(16) const unsigned char file_" << i << "[] = {";
    const std::string& data = entries[i].compressed;
    for (std::size_t k = 0; k < data.size(); ++k) {
      if (k % 24 == 0) out << "\n";
      out << static_cast<unsigned>(static_cast<unsigned char>(data[k])) << ',';
    }
    out << "};\n";
  }
  out << "const korvane::EmbeddedFile slots[] = {\n";
  for (const auto& slot : hash.slots) {
    std::size_t i = *slot;
    out << "  {" << string_literal(entries[i].key) << ", file_" << i << ", sizeof file_" << i << "},\n";
  }
  if (entries.empty()) out << "  {\"\", nullptr, 0},\n";
  out << "};\nconst std::uint32_t displacements[] = {";
  for (auto d : hash.displacements) out << d << ",";
  if (hash.displacements.empty()) out << "0";
  out << "};\nconst std::string_view script_digests[] = {\n";
  for (const auto& d : digests) out << "  " << string_literal(d) << ",\n";
  if (digests.empty()) out << "  \"\",\n";
  out << "};\n}  // namespace\n\nnamespace korvane {\nextern const EmbeddedTable " << options.symbol << ";\n"
      << "const EmbeddedTable " << options.symbol << "{slots, " << entries.size() << ", displacements, "
      << hash.displacements.size() << ", script_digests, " << digests.size() << ", nullptr, 0};\n}\n";

  fs::path temp = options.out;
  temp += ".tmp";
  {
    std::ofstream file(temp, std::ios::binary | std::ios::trunc);
    if (!file) fail("cannot write " + temp.string());
    file << out.str();
  }
  fs::rename(temp, options.out);
}

}  // namespace

int main(int argc, char** argv) {
  if (sodium_init() < 0) fail("libsodium failed to initialise");
  Options options = parse_options(argc, argv);
  std::vector<Entry> entries = collect(options.root);
  std::size_t plain = 0, stored = 0;
  for (auto& e : entries) {
    e.compressed = compress(e.plain, options.quality);
    plain += e.plain.size();
    stored += e.compressed.size();
  }
  PerfectHash hash = build_hash(entries);
  write_source(options, entries, hash);
  std::cout << "embed-assets: " << entries.size() << " files, " << stored << " stored bytes for " << plain
            << " bytes, " << hash.displacements.size() << " buckets -> " << options.out.filename().string() << "\n";
  return 0;
}
