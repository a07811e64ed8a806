// Input the grammar does not cover is refused with PGRST100, never read as something close to it.
#include "rest/rest_query.hpp"

#include <cctype>
#include <charconv>
#include <map>

namespace korvane::rest {
namespace {

// Turns decoded query parameters into a RestQuery, stopping at the first error. parse_rest_query
// sorts each key: reserved names go to their own parsers, dotted keys are held as modifiers of
// embedded relations, and other names are filter columns. Modifiers are applied after the loop
// because the select they refer to may come later in the query string. The select, order and
// column-list parsers read through a Cursor that only moves forward, while filters split their
// text directly.
bool ident_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
// The cast is needed because isalnum is undefined for negative values, which bytes above 127 are
// where char is signed.
bool ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Holds a view and a position but not the text, which must outlive it.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}
  bool done() const { return pos_ >= text_.size(); }
  // Past the end this gives a NUL, which matches none of the grammar's characters, so callers can
  // look ahead without testing done() first.
  char peek(std::size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }
  void skip(std::size_t n = 1) { pos_ += n; }
  std::size_t pos() const { return pos_; }
  std::string_view rest() const { return text_.substr(pos_); }

  // A bare name, or a double-quoted one ("" stands for a quote inside it).
  std::optional<std::string> identifier() {
    if (peek() == '"') {
      std::string out;
      skip();
      while (!done()) {
        char c = peek();
        skip();
        if (c == '"') {
          // For "a""b" the loop takes a, turns the pair into one quote, takes b and closes at the
          // last quote, giving a"b.
          if (peek() == '"') {
            out.push_back('"');
            skip();
            continue;
          }
          // An empty quoted name is refused, as is one whose closing quote is missing.
          if (out.empty()) return std::nullopt;
          return out;
        }
        out.push_back(c);
      }
      return std::nullopt;
    }
    if (!ident_start(peek())) return std::nullopt;
    std::size_t start = pos_;
    while (!done() && ident_char(peek())) skip();
    return std::string(text_.substr(start, pos_ - start));
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// from_chars accepts neither leading blanks nor a plus sign and reports overflow through ec. "10x"
// stops at the x, so ptr misses the end; "-1" parses but is refused as negative.
std::optional<long long> parse_count(std::string_view text) {
  long long value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || ptr != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

// Reads one comma-separated level and calls itself for each opening parenthesis. The cursor is
// shared, so a nested call leaves it on the closing parenthesis, which the caller then consumes.
// `whole` is the full parameter, kept for error messages.
std::variant<std::vector<SelectItem>, RestError> parse_select_list(Cursor& cur, int depth, std::string_view whole) {
  std::vector<SelectItem> items;
  auto fail = [&](const std::string& why) {
    return RestError{400, "PGRST100", "failed to parse select parameter (" + std::string(whole) + ")", why, {}};
  };
  // Tested on entry, which bounds the recursion however many parentheses the text holds.
  if (depth > kMaxEmbedDepth) return fail("embedding is nested too deeply");
  for (;;) {
    SelectItem item;
    if (cur.peek() == '*') {
      cur.skip();
      item.kind = SelectItem::Kind::star;
    } else {
      auto name = cur.identifier();
      if (!name) return fail("unexpected text at position " + std::to_string(cur.pos()));
      // One colon ends an alias and two begin a cast: "author:users" gives alias author and name
      // users, while "id::text" skips this branch and is refused below.
      if (cur.peek() == ':' && cur.peek(1) != ':') {
        cur.skip();
        item.alias = *name;
        name = cur.identifier();
        if (!name) return fail("missing name after alias at position " + std::to_string(cur.pos()));
      }
      item.name = *name;
      if (cur.peek() == ':' && cur.peek(1) == ':') return fail("casts are not supported");
      // Hints may repeat. "left" is accepted and changes nothing.
      while (cur.peek() == '!') {
        cur.skip();
        auto hint = cur.identifier();
        if (!hint) return fail("missing hint after '!'");
        if (*hint == "inner") {
          item.inner = true;
        } else if (*hint != "left") {
          return fail("unsupported embedding hint \"" + *hint + "\"");
        }
      }
      if (cur.peek() == '(') {
        cur.skip();
        item.kind = SelectItem::Kind::embed;
        // "users()" is an embed without children. Recursing here would fail, because a list must
        // hold at least one item.
        if (cur.peek() == ')') {
          cur.skip();
        } else {
          auto children = parse_select_list(cur, depth + 1, whole);
          if (auto* err = std::get_if<RestError>(&children)) return *err;
          item.children = std::move(std::get<std::vector<SelectItem>>(children));
          if (cur.peek() != ')') return fail("missing ')' at position " + std::to_string(cur.pos()));
          cur.skip();
        }
      } else if (item.inner) {
        return fail("'!inner' applies to embedded relations only");
      }
    }
    items.push_back(std::move(item));
    if (cur.peek() == ',') {
      cur.skip();
      continue;
    }
    // A closing parenthesis ends the list only inside an embed; at depth 0 it is stray text and
    // falls through to the error.
    if (cur.done() || (cur.peek() == ')' && depth > 0)) return items;
    return fail("unexpected text at position " + std::to_string(cur.pos()));
  }
}

std::variant<std::vector<std::string>, RestError> parse_in_list(std::string_view text) {
  std::vector<std::string> values;
  if (text.size() < 2 || text.front() != '(' || text.back() != ')') {
    return parse_error("failed to parse filter (in." + std::string(text) + ")", "expected a list in parentheses");
  }
  std::string_view body = text.substr(1, text.size() - 2);
  // "in.()" is a list of no values, not a list holding one empty string.
  if (body.empty()) return values;
  std::size_t i = 0;
  for (;;) {
    std::string value;
    if (i < body.size() && body[i] == '"') {
      ++i;
      bool closed = false;
      while (i < body.size()) {
        char c = body[i++];
        // A backslash takes the next character as it is, so an escaped quote does not close the
        // value: "a\"b",c gives a"b and c.
        if (c == '\\' && i < body.size()) {
          value.push_back(body[i++]);
        } else if (c == '"') {
          closed = true;
          break;
        } else {
          value.push_back(c);
        }
      }
      if (!closed) return parse_error("failed to parse filter (in." + std::string(text) + ")", "unterminated quote");
    } else {
      while (i < body.size() && body[i] != ',') value.push_back(body[i++]);
    }
    values.push_back(std::move(value));
    // Only a comma or the end may follow a value, so "a"b is refused. After a trailing comma the
    // next pass adds an empty value: (a,) gives a and an empty string.
    if (i == body.size()) return values;
    if (body[i] != ',') return parse_error("failed to parse filter (in." + std::string(text) + ")", "expected ','");
    ++i;
  }
}

// Built on the first call. The keys are views of string literals, which last as long as the
// program.
const std::map<std::string_view, FilterOp>& operators() {
  static const std::map<std::string_view, FilterOp> ops = {
      {"eq", FilterOp::eq},   {"neq", FilterOp::neq}, {"gt", FilterOp::gt},   {"gte", FilterOp::gte},
      {"lt", FilterOp::lt},   {"lte", FilterOp::lte}, {"is", FilterOp::is},   {"in", FilterOp::in},
      {"like", FilterOp::like}, {"ilike", FilterOp::ilike}};
  return ops;
}

}  // namespace

namespace {

// Counts at every depth, so nesting and breadth draw on one limit: "a(b(x)),c(y)" counts 3.
std::size_t count_embeds(const std::vector<SelectItem>& items) {
  std::size_t n = 0;
  for (const auto& item : items) {
    if (item.kind == SelectItem::Kind::embed) n += 1 + count_embeds(item.children);
  }
  return n;
}

}  // namespace

std::variant<std::vector<SelectItem>, RestError> parse_select(std::string_view text) {
  if (text.empty()) return std::vector<SelectItem>{};
  Cursor cur(text);
  auto parsed = parse_select_list(cur, 0, text);
  // get_if gives null for a failed parse, so that error skips the count and is returned unchanged.
  if (auto* items = std::get_if<std::vector<SelectItem>>(&parsed); items && count_embeds(*items) > kMaxEmbeds) {
    return RestError{400, "PGRST100", "failed to parse select parameter (" + std::string(text) + ")",
                     "at most " + std::to_string(kMaxEmbeds) + " embedded relations per request", {}};
  }
  return parsed;
}

std::variant<Filter, RestError> parse_filter(std::string column, std::string_view text) {
  // A bound value ends at a NUL byte, which would quietly widen the filter.
  if (text.find('\0') != std::string_view::npos) {
    return parse_error("failed to parse filter (" + column + ")", "a filter value cannot contain a NUL character");
  }
  Filter filter;
  filter.column = std::move(column);
  std::string_view rest = text;
  // Removed once only: "not.eq.5" is a negated eq, while "not.not.eq.5" leaves "not" as the
  // operator and is refused.
  if (rest.substr(0, 4) == "not.") {
    filter.negated = true;
    rest.remove_prefix(4);
  }
  // The first dot splits, so "eq.a.b" compares with "a.b". Without a dot op_name is the whole
  // text, and the test below refuses it even if it names an operator.
  auto dot = rest.find('.');
  auto op_name = rest.substr(0, dot);
  auto it = operators().find(op_name);
  if (dot == std::string_view::npos || it == operators().end()) {
    return parse_error("failed to parse filter (" + std::string(text) + ")", "unknown or missing operator");
  }
  filter.op = it->second;
  auto operand = rest.substr(dot + 1);
  if (filter.op == FilterOp::in) {
    auto list = parse_in_list(operand);
    if (auto* err = std::get_if<RestError>(&list)) return *err;
    filter.values = std::move(std::get<std::vector<std::string>>(list));
  } else if (filter.op == FilterOp::is) {
    // SQL's IS takes a keyword and not a bound value, so the operand is held to a closed list.
    if (operand != "null" && operand != "true" && operand != "false" && operand != "unknown") {
      return parse_error("failed to parse filter (" + std::string(text) + ")",
                         "is accepts null, true, false or unknown");
    }
    filter.value = std::string(operand);
  } else {
    filter.value = std::string(operand);
  }
  return filter;
}

std::variant<std::vector<OrderTerm>, RestError> parse_order(std::string_view text) {
  std::vector<OrderTerm> terms;
  Cursor cur(text);
  auto fail = [&] { return parse_error("failed to parse order (" + std::string(text) + ")"); };
  for (;;) {
    // An empty text and a trailing comma both fail here, since a term must begin with a name.
    auto column = cur.identifier();
    if (!column) return fail();
    // Ascending unless told otherwise. nulls_first stays unset when the request does not mention
    // nulls, which differs from an explicit nullslast.
    OrderTerm term{*column, false, std::nullopt};
    // Modifiers come in any order and a later one overrides an earlier: "age.desc.nullslast" sets
    // both, "age.desc.asc" ends ascending.
    while (cur.peek() == '.') {
      cur.skip();
      auto word = cur.identifier();
      if (!word) return fail();
      if (*word == "asc") term.descending = false;
      else if (*word == "desc") term.descending = true;
      else if (*word == "nullsfirst") term.nulls_first = true;
      else if (*word == "nullslast") term.nulls_first = false;
      else return fail();
    }
    terms.push_back(std::move(term));
    if (cur.done()) return terms;
    if (cur.peek() != ',') return fail();
    cur.skip();
  }
}

std::variant<std::vector<std::string>, RestError> parse_column_list(std::string_view text) {
  std::vector<std::string> names;
  Cursor cur(text);
  for (;;) {
    auto name = cur.identifier();
    if (!name) return parse_error("failed to parse column list (" + std::string(text) + ")");
    // Names keep their order, and duplicates are not removed here.
    names.push_back(std::move(*name));
    if (cur.done()) return names;
    if (cur.peek() != ',') return parse_error("failed to parse column list (" + std::string(text) + ")");
    cur.skip();
  }
}

namespace {

// Follows the path one dotted part per level, matching an aliased relation by its alias only. The
// pointer leads into `items`, so it holds only while that tree is not resized.
SelectItem* find_embed(std::vector<SelectItem>& items, std::string_view path) {
  auto dot = path.find('.');
  auto head = path.substr(0, dot);
  for (auto& item : items) {
    if (item.kind != SelectItem::Kind::embed) continue;
    std::string_view key = item.alias.empty() ? item.name : item.alias;
    if (key != head) continue;
    if (dot == std::string_view::npos) return &item;
    // The first relation with a matching key decides: if the rest of the path is not below it,
    // later siblings are not tried.
    return find_embed(item.children, path.substr(dot + 1));
  }
  return nullptr;
}

bool plain_identifier(std::string_view text) {
  if (text.empty() || !ident_start(text[0])) return false;
  for (char c : text) {
    if (!ident_char(c)) return false;
  }
  return true;
}

}  // namespace

ParseResult parse_rest_query(const QueryParams& params) {
  RestQuery query;
  struct EmbedModifier {
    std::string path;
    std::string kind;
    std::string value;
  };
  std::vector<EmbedModifier> embed_modifiers;

  for (const auto& [key, value] : params) {
    if (key == "select") {
      // The first select wins, and later ones are skipped without being parsed.
      if (query.select_given) continue;
      auto parsed = parse_select(value);
      if (auto* err = std::get_if<RestError>(&parsed)) return *err;
      query.select = std::move(std::get<std::vector<SelectItem>>(parsed));
      query.select_given = true;
    } else if (key == "order") {
      auto parsed = parse_order(value);
      if (auto* err = std::get_if<RestError>(&parsed)) return *err;
      auto& terms = std::get<std::vector<OrderTerm>>(parsed);
      // Repeated order parameters add up: order=a&order=b sorts by a, then by b. Repeated limit,
      // offset and column lists replace the earlier value instead.
      query.order.insert(query.order.end(), terms.begin(), terms.end());
    } else if (key == "limit" || key == "offset") {
      auto count = parse_count(value);
      if (!count) return parse_error("\"" + key + "\" must be a non-negative integer");
      (key == "limit" ? query.limit : query.offset) = count;
    } else if (key == "columns" || key == "on_conflict") {
      auto parsed = parse_column_list(value);
      if (auto* err = std::get_if<RestError>(&parsed)) return *err;
      (key == "columns" ? query.columns : query.on_conflict) = std::move(std::get<std::vector<std::string>>(parsed));
    } else if (auto dot = key.rfind('.'); dot != std::string::npos) {
      // The last dot splits, so "posts.comments.limit" has the path "posts.comments" and the kind
      // "limit".
      auto kind = key.substr(dot + 1);
      if (kind != "order" && kind != "limit" && kind != "offset") {
        return parse_error("filters on embedded relations are not supported (" + key + ")");
      }
      embed_modifiers.push_back({key.substr(0, dot), kind, value});
    } else {
      // Filter columns must be bare names; the quoted form that Cursor reads is not accepted as a
      // key.
      if (!plain_identifier(key)) return parse_error("failed to parse filter column (" + key + ")");
      auto parsed = parse_filter(key, value);
      if (auto* err = std::get_if<RestError>(&parsed)) return *err;
      // Filters on the same column are all kept, so age=gte.18&age=lt.65 yields two.
      query.filters.push_back(std::move(std::get<Filter>(parsed)));
    }
  }

  for (const auto& mod : embed_modifiers) {
    // An unknown path is an error, so a modifier for a relation that was not selected is not
    // silently dropped.
    SelectItem* embed = find_embed(query.select, mod.path);
    if (!embed) return parse_error("\"" + mod.path + "\" is not an embedded relation of this request");
    if (mod.kind == "order") {
      auto parsed = parse_order(mod.value);
      if (auto* err = std::get_if<RestError>(&parsed)) return *err;
      auto& terms = std::get<std::vector<OrderTerm>>(parsed);
      embed->order.insert(embed->order.end(), terms.begin(), terms.end());
    } else {
      auto count = parse_count(mod.value);
      if (!count) return parse_error("\"" + mod.path + "." + mod.kind + "\" must be a non-negative integer");
      (mod.kind == "limit" ? embed->limit : embed->offset) = count;
    }
  }
  return query;
}

}  // namespace korvane::rest
