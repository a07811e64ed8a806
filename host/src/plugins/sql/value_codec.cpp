/*
 * Carries values between JSON and SQLite in both directions. bind_values() checks the shape and
 * number of the parameters before it binds the first one, then leaves the choice of SQLite type to
 * bind_one(). column_value() goes the other way for one column of the row the statement stands on,
 * so it is valid only after a step that gave a row.
 */
#include "plugins/sql/value_codec.hpp"

#include <cstdint>
#include <limits>
#include <string>

#include "plugins/sql/sql_errors.hpp"

namespace korvane::sql {

namespace {

// Returns SQLite's result code and leaves it to bind_values() to throw.
int bind_one(sqlite3_stmt* stmt, int index, const nlohmann::ordered_json& value) {
  using value_t = nlohmann::ordered_json::value_t;
  switch (value.type()) {
    case value_t::null:
    case value_t::discarded:
      return sqlite3_bind_null(stmt, index);
    case value_t::boolean:
      return sqlite3_bind_int64(stmt, index, value.get<bool>() ? 1 : 0);
    case value_t::number_integer:
      return sqlite3_bind_int64(stmt, index, value.get<std::int64_t>());
    case value_t::number_unsigned: {
      const auto n = value.get<std::uint64_t>();
      // 9223372036854775807 still binds as an integer; 9223372036854775808 is one too many and
      // binds as a real, which may round larger numbers.
      if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        // Beyond SQLite's integer range; keep the number as the caller's JS would.
        return sqlite3_bind_double(stmt, index, static_cast<double>(n));
      }
      return sqlite3_bind_int64(stmt, index, static_cast<std::int64_t>(n));
    }
    case value_t::number_float:
      return sqlite3_bind_double(stmt, index, value.get<double>());
    case value_t::string: {
      const auto& text = value.get_ref<const std::string&>();
      // SQLITE_STATIC makes SQLite keep this pointer instead of copying, so the JSON string must
      // stay unchanged and alive while it is bound.
      return sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
    }
    case value_t::array:
    case value_t::object:
    case value_t::binary: {
      const std::string text = value.dump();
      // SQLITE_TRANSIENT makes SQLite take its own copy, needed because `text` is destroyed on
      // return.
      return sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
    }
  }
  return sqlite3_bind_null(stmt, index);
}

}  // namespace

void bind_values(sqlite3_stmt* stmt, const nlohmann::ordered_json& values) {
  if (!values.is_null() && !values.is_array()) {
    throw InvalidParameters("values must be a list of positional parameters");
  }
  // This is the highest placeholder number, not the count of marks: "a = ?1 OR b = ?1" expects one
  // value.
  const int expected = sqlite3_bind_parameter_count(stmt);
  const std::size_t given = values.is_array() ? values.size() : 0;
  // SQLite treats an unbound placeholder as NULL, so a missing value would otherwise go unnoticed.
  if (given != static_cast<std::size_t>(expected)) {
    throw InvalidParameters("statement expects " + std::to_string(expected) +
                            " value(s) but " + std::to_string(given) + " were given");
  }
  for (int i = 0; i < expected; ++i) {
    // SQLite numbers placeholders from 1, the list from 0.
    const int rc = bind_one(stmt, i + 1, values[static_cast<std::size_t>(i)]);
    if (rc != SQLITE_OK) {
      throw StatementFailed(sqlite3_errmsg(sqlite3_db_handle(stmt)), rc);
    }
  }
}

nlohmann::ordered_json column_value(sqlite3_stmt* stmt, int column) {
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
      return static_cast<std::int64_t>(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT:
      return sqlite3_column_double(stmt, column);
    case SQLITE_TEXT: {
      // Text first, then its size, so that the byte count is that of the UTF-8 form; with an
      // explicit length, embedded NUL characters survive.
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
      return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
    }
    case SQLITE_BLOB: {
      const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, column));
      const int size = sqlite3_column_bytes(stmt, column);
      auto bytes = nlohmann::ordered_json::array();
      for (int i = 0; i < size; ++i) bytes.push_back(data[i]);
      return bytes;
    }
    default:
      return nullptr;
  }
}

}  // namespace korvane::sql
