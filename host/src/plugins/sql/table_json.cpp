// JSON text of a statement's rows, written column by column from SQLite's own values.
#include "plugins/sql/table_json.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace korvane::sql {

namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at `p` (at most `left` bytes), or 0 when invalid.
std::size_t utf8_sequence(const unsigned char* p, std::size_t left) {
  const unsigned char lead = p[0];
  std::size_t size = 0;
  // The range allowed for the second byte, narrowed below for some lead bytes. ED A0 80 would
  // encode a surrogate and fails because A0 is above 9F, while E2 82 AC passes and gives 3.
  unsigned char low = 0x80, high = 0xBF;
  // Leads C0 and C1 are left out, as they could only start overlong forms.
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3;
    if (lead == 0xE0) low = 0xA0;  // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
  } else {
    return 0;
  }
  // The length is tested first, so a sequence cut off by the end of the text is invalid and
  // nothing past the end is read.
  if (left < size || p[1] < low || p[1] > high) return 0;
  for (std::size_t i = 2; i < size; ++i) {
    if (p[i] < 0x80 || p[i] > 0xBF) return 0;
  }
  return size;
}

void append_number(std::string& out, std::int64_t value) {
  // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run out
  // of room.
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, end);
}

void append_number(std::string& out, double value) {
  // JSON has no notation for infinity or NaN.
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buffer[32];
  // Without a precision, to_chars writes the shortest text that reads back as the same double: 0.1
  // stays "0.1", and 2.0 comes out as "2" and gets its ".0" below.
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, end);
  // A whole real keeps a fraction so that it reads back as a real.
  if (std::string_view(buffer, static_cast<std::size_t>(end - buffer)).find_first_of(".e") == std::string_view::npos)
    out += ".0";
}

void append_column(std::string& out, sqlite3_stmt* stmt, int column) {
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
      append_number(out, static_cast<std::int64_t>(sqlite3_column_int64(stmt, column)));
      return;
    case SQLITE_FLOAT:
      append_number(out, sqlite3_column_double(stmt, column));
      return;
    case SQLITE_TEXT: {
      // The text is fetched before its size, so that sqlite3_column_bytes counts the bytes of the
      // UTF-8 form. The size is passed on because the text may hold NUL characters.
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
      append_json_string(out, text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
      return;
    }
    case SQLITE_BLOB: {
      const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, column));
      const int size = sqlite3_column_bytes(stmt, column);
      out += '[';
      // An empty blob may come back as a null pointer with size 0; the loop then reads nothing and
      // the answer is []. The bytes 1 and 255 give [1,255].
      for (int i = 0; i < size; ++i) {
        if (i > 0) out += ',';
        append_number(out, static_cast<std::int64_t>(data[i]));
      }
      out += ']';
      return;
    }
    default:
      out += "null";
  }
}

}  // namespace

void append_json_string(std::string& out, const char* text, std::size_t size) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  out += '"';
  std::size_t i = 0;
  while (i < size) {
    const unsigned char c = p[i];
    if (c >= 0x80) {
      const std::size_t n = utf8_sequence(p + i, size - i);
      if (n == 0) {
        out += kReplacement;
        // Skips a single byte, so that a good character right after a bad one is kept: C3 41
        // becomes U+FFFD followed by "A".
        ++i;
      } else {
        out.append(text + i, n);
        i += n;
      }
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
}

std::string rows_as_table_json(sqlite3_stmt* stmt, void (*on_error)(sqlite3* db)) {
  // The first step comes before the column names: a statement kept from before a schema change is
  // compiled again there, and only then names the table's columns of now.
  int rc = stmt != nullptr ? sqlite3_step(stmt) : SQLITE_DONE;
  // A null statement counts as done, so it does not reach this handle lookup and ends as empty
  // columns and rows.
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) on_error(sqlite3_db_handle(stmt));
  std::string out = "{\"columns\":[";
  // Counted once, after the first step, and used for the names and all rows, so each row has as
  // many values as there are columns.
  const int columns = stmt != nullptr ? sqlite3_column_count(stmt) : 0;
  for (int c = 0; c < columns; ++c) {
    if (c > 0) out += ',';
    const char* name = sqlite3_column_name(stmt, c);
    append_json_string(out, name, std::char_traits<char>::length(name));
  }
  out += "],\"rows\":[";
  bool first = true;
  while (rc == SQLITE_ROW) {
    if (!first) out += ',';
    first = false;
    out += '[';
    for (int c = 0; c < columns; ++c) {
      if (c > 0) out += ',';
      append_column(out, stmt, c);
    }
    out += ']';
    rc = sqlite3_step(stmt);
    // Since on_error throws, a failure halfway through discards the text built so far and no
    // partial table is returned.
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) on_error(sqlite3_db_handle(stmt));
  }
  out += "]}";
  return out;
}

}  // namespace korvane::sql
