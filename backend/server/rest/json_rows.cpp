// PostgreSQL's own JSON output spends most of a plain read's time looking up each value's type; the text form
// it sends anyway, rewritten here by the same rules, costs a fraction of that.
#include "rest/json_rows.hpp"

#include <algorithm>
#include <cstdio>

namespace korvane {
namespace {

// Type oids from PostgreSQL's catalog (pg_type.dat); they are fixed across versions.
constexpr unsigned kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kJson = 114, kFloat4 = 700, kFloat8 = 701,
                   kTimestamp = 1114, kTimestampTz = 1184, kNumeric = 1700, kJsonb = 3802;

bool starts_with_digit(std::string_view text) { return !text.empty() && text[0] >= '0' && text[0] <= '9'; }

// ISO "2026-01-02 03:04:05.6+00 BC" to the XSD form to_json writes: "2026-01-02T03:04:05.6+00:00 BC".
void append_timestamp(std::string& out, std::string_view text, bool zoned) {
  out += '"';
  if (!starts_with_digit(text)) {  // infinity, -infinity
    out += text;
    out += '"';
    return;
  }
  auto space = text.find(' ');
  if (space == std::string_view::npos) {
    out += text;
    out += '"';
    return;
  }
  out += text.substr(0, space);
  out += 'T';
  std::string_view rest = text.substr(space + 1);
  auto era = rest.find(' ');
  std::string_view clock = rest.substr(0, era);
  out += clock;
  if (zoned) {
    auto sign = clock.find_first_of("+-");
    if (sign != std::string_view::npos && clock.size() - sign == 3) out += ":00";  // "+HH" has no minutes
  }
  if (era != std::string_view::npos) out += rest.substr(era);
  out += '"';
}

}  // namespace

JsonKind json_kind_for_type(unsigned type_oid) {
  switch (type_oid) {
    case kBool: return JsonKind::boolean;
    case kInt2:
    case kInt4:
    case kInt8:
    case kFloat4:
    case kFloat8:
    case kNumeric: return JsonKind::number;
    case kJson:
    case kJsonb: return JsonKind::raw;
    case kTimestamp: return JsonKind::timestamp;
    case kTimestampTz: return JsonKind::timestamptz;
    default: return JsonKind::string;  // what to_json does with every other type: its text, quoted
  }
}

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  std::size_t plain_from = 0;  // runs that need no escape go in whole
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text, plain_from, i - plain_from);
    plain_from = i + 1;
    switch (c) {
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default: {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
        out += escaped;
      }
    }
  }
  out.append(text, plain_from, std::string_view::npos);
  out += '"';
}

void append_json_value(std::string& out, JsonKind kind, std::optional<std::string_view> text) {
  if (!text) {
    out += "null";
    return;
  }
  switch (kind) {
    case JsonKind::boolean: out += *text == "t" ? "true" : "false"; break;
    case JsonKind::number:
      // NaN and the infinities are no JSON numbers: to_json quotes them.
      if (*text == "NaN" || *text == "Infinity" || *text == "-Infinity") append_json_string(out, *text);
      else out += *text;
      break;
    case JsonKind::raw: out += *text; break;
    case JsonKind::timestamp: append_timestamp(out, *text, false); break;
    case JsonKind::timestamptz: append_timestamp(out, *text, true); break;
    case JsonKind::string: append_json_string(out, *text); break;
  }
}

JsonRows::JsonRows(const std::vector<std::string>& keys, std::size_t limit, long long rows_at_most)
    : limit_(limit), rows_at_most_(rows_at_most) {
  prefixes_.reserve(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    std::string prefix = i ? "," : "";
    append_json_string(prefix, keys[i]);
    prefix += ':';
    prefixes_.push_back(std::move(prefix));
  }
}

bool JsonRows::too_long_with(std::size_t coming) const {
  // The row's comma, its braces and the closing bracket come on top.
  return out_.size() + coming + 4 > limit_;
}

bool JsonRows::add(const std::vector<JsonKind>& kinds, const std::vector<std::optional<std::string_view>>& values) {
  std::size_t before = out_.size();
  if (rows_) out_ += ',';
  out_ += '{';
  for (std::size_t i = 0; i < prefixes_.size(); ++i) {
    out_ += prefixes_[i];
    append_json_value(out_, kinds[i], values[i]);
  }
  out_ += '}';
  if (out_.size() + 1 > limit_) {
    out_.resize(before);
    return false;
  }
  if (++rows_ == 1 && rows_at_most_ > 1) {
    out_.reserve(std::min(limit_, out_.size() * static_cast<std::size_t>(rows_at_most_) + 1));
  }
  return true;
}

std::string JsonRows::finish(bool single) && {
  if (single) return out_.substr(1);
  out_ += ']';
  return std::move(out_);
}

}  // namespace korvane
