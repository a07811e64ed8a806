// Every name is quoted, and tables, columns and functions must be in the catalog; values go only as bound parameters.
#include "rest/sql_builder.hpp"

#include <algorithm>
#include <map>
#include <set>

namespace korvane::sql {

using rest::Filter;
using rest::FilterOp;
using rest::OrderTerm;
using rest::RestQuery;
using rest::SelectItem;

// Wraps the text in single quotes and doubles each quote inside it, so O'Neil becomes 'O''Neil'. A
// backslash is copied as it stands, which PostgreSQL reads as a plain character under its default
// standard_conforming_strings. build_insert uses this for the column names in its key tests, after
// they have been found in the catalog.
std::string quote_literal(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out.push_back('\'');
    out.push_back(c);
  }
  out.push_back('\'');
  return out;
}

// Doubles an embedded double quote, so a"b becomes "a""b". Quoting also keeps upper and lower case
// apart and lets a reserved word serve as a column name. The result is one identifier: a dotted
// name has to be quoted part by part, as qualified() does.
std::string quote_identifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

namespace {

// Rows one to-many embed gives each parent row.
long long embed_cap(const SelectItem& item, int depth) {
  // Depth 0 is an embed directly under the top rows; deeper ones get the nested cap, since their
  // rows multiply with those of each level above.
  long long cap = depth == 0 ? kMaxRows : kMaxNestedRows;
  // A missing limit counts as the cap, a larger one is cut to it, and a negative one becomes 0.
  return std::max(0LL, std::min(item.limit.value_or(cap), cap));
}

// Same clamping as embed_cap, for the rows of the main table. Both cost functions start from this
// number, so a change here moves the ceiling and the counted cost together.
long long top_cap(const RestQuery& query) { return std::max(0LL, std::min(query.limit.value_or(kMaxRows), kMaxRows)); }

// Rows each parent row brings along through `items`' embeds, itself not counted; saturates at kMaxReadRows + 1.
long long rows_per_parent(const std::vector<SelectItem>& items, int depth) {
  // Works from the leaves up: an embed limited to 10 rows, each with an embed limited to 5, adds
  // 10 * (1 + 5) = 60 rows per parent, provided both limits are under their caps. Sibling embeds
  // are added, nested ones multiplied.
  long long total = 0;
  for (const auto& item : items) {
    if (item.kind != SelectItem::Kind::embed) continue;
    // Which embeds are to-one is known only from the schema: count every one as to-many.
    long long each = embed_cap(item, depth) * (1 + rows_per_parent(item.children, depth + 1));
    // Clamping after each embed keeps a large sum from growing further through the levels above,
    // while kMaxReadRows + 1 is still enough to show that the limit was passed.
    total = std::min(total + each, kMaxReadRows + 1);
  }
  return total;
}

// The schema is spelled out so that the search_path of the connection has no say in which table is
// meant.
std::string qualified(const Table& table) { return "\"public\"." + quote_identifier(table.name); }

RestError unknown_table(std::string_view name) {
  return RestError{404, "PGRST205", "Could not find the table 'public." + std::string(name) + "' in the schema cache",
                   {}, {}};
}

RestError unknown_column(const Table& table, std::string_view column) {
  return RestError{400, "PGRST204",
                   "Could not find the '" + std::string(column) + "' column of '" + table.name + "' in the schema cache",
                   {}, {}};
}

// A table without a primary key has no key columns, so this is false for each of its columns and
// build_update then accepts them all.
bool is_key_column(const Table& table, std::string_view column) {
  return std::find(table.primary_key.begin(), table.primary_key.end(), column) != table.primary_key.end();
}

// Another key would orphan whatever names the row, and a taken one would tell that it exists.
RestError key_not_writable(const Table& table, std::string_view column) {
  return RestError{403, "42501",
                   "column \"" + std::string(column) + "\" of \"" + table.name + "\" cannot be changed",
                   "a row keeps the key it is found by", "write a new row instead of changing its key"};
}

// (text, [rest,] size) of a statement whose first column `j` is JSON text: the text only when it fits in an answer.
std::string within_answer_size(const std::string& statement, const std::string& rest = {}) {
  // The CASE has no ELSE, so an oversized text comes back as NULL while its size is still
  // reported, which lets the reader tell "too large" from an ordinary answer. octet_length counts
  // bytes, not characters. `rest` is spliced in directly after END and so must start with a comma,
  // as ", _a.n" does.
  return "SELECT CASE WHEN octet_length(_a.j) <= " + std::to_string(kMaxAnswerBytes) + " THEN _a.j END" + rest +
         ", octet_length(_a.j)::bigint FROM (" + statement + ") _a";
}

// Collects the parameters and aliases of one statement while its methods produce the SQL pieces.
// Pieces and parameters belong together: a "$2" made by one Builder means nothing beside the
// parameters of another. Methods returning an optional error give nullopt on success; after an
// error the output string may be half filled and must be dropped.
class Builder {
 public:
  // Only a reference is kept, and Relation and Output hold pointers into the same catalog, so the
  // schema has to outlive the Builder and whatever it hands out.
  explicit Builder(const SchemaCache& schema) : schema_(schema) {}

  // The number is the position after the push, so the first value is $1. Numbers follow the order
  // of the bind calls, not the place in the SQL text, and nullopt binds an SQL NULL.
  std::string bind(std::optional<std::string> value) {
    params_.push_back(std::move(value));
    return "$" + std::to_string(params_.size());
  }
  // Empties the list, so it must be the last call for a statement: a later bind would start again
  // at $1.
  std::vector<std::optional<std::string>> take_params() { return std::move(params_); }
  // Embeds draw from one counter for the whole statement, so a nested subquery can name its
  // parent's alias without hiding it behind its own.
  std::string next_alias() { return "_t" + std::to_string(alias_counter_++); }

  // The gate between requested column names and SQL: a name is written only after the catalog
  // lookup finds it, and always with its table alias, which keeps it unambiguous inside correlated
  // subqueries.
  std::optional<RestError> column_ref(const Table& table, const std::string& alias, std::string_view column,
                                      std::string& out) {
    if (!table.column(column)) return unknown_column(table, column);
    out = alias + "." + quote_identifier(column);
    return std::nullopt;
  }

  // Appends one expression per filter, such as _t0."age" >= $1, and leaves the joining with AND to
  // the caller. `out` is not cleared, because where_clause passes it in already holding the EXISTS
  // conditions. The values go without a cast, so PostgreSQL can take the parameter's type from the
  // column.
  std::optional<RestError> conditions(const Table& table, const std::string& alias, const std::vector<Filter>& filters,
                                      std::vector<std::string>& out) {
    for (const auto& f : filters) {
      std::string col;
      if (auto err = column_ref(table, alias, f.column, col)) return err;
      std::string expr;
      switch (f.op) {
        case FilterOp::eq: expr = col + " = " + bind(f.value); break;
        case FilterOp::neq: expr = col + " <> " + bind(f.value); break;
        case FilterOp::gt: expr = col + " > " + bind(f.value); break;
        case FilterOp::gte: expr = col + " >= " + bind(f.value); break;
        case FilterOp::lt: expr = col + " < " + bind(f.value); break;
        case FilterOp::lte: expr = col + " <= " + bind(f.value); break;
        case FilterOp::like:
        case FilterOp::ilike: {
          // A `*` stands for `%` in the request, so ab* is matched as ab%. A `%` or `_` already in
          // the value keeps its wildcard meaning. The cast to text lets patterns work on columns
          // such as uuid or numbers.
          std::string pattern = f.value;
          for (auto& c : pattern) {
            if (c == '*') c = '%';
          }
          expr = col + "::text " + (f.op == FilterOp::like ? "LIKE " : "ILIKE ") + bind(pattern);
          break;
        }
        case FilterOp::is: {
          // IS takes a keyword, not a parameter, so the word is replaced by fixed SQL from this
          // table. at() throws on any other text, including upper case, so the value must be one
          // of these four words by the time it gets here.
          static const std::map<std::string, std::string> words = {
              {"null", "NULL"}, {"true", "TRUE"}, {"false", "FALSE"}, {"unknown", "UNKNOWN"}};
          expr = col + " IS " + words.at(f.value);
          break;
        }
        case FilterOp::in: {
          // PostgreSQL rejects "IN ()", so an empty list is written as a condition that matches
          // nothing; negated, it becomes NOT (false) and matches every row.
          if (f.values.empty()) {
            expr = "false";
          } else {
            expr = col + " IN (";
            // Each value gets a parameter of its own: three values give IN ($1, $2, $3) when
            // nothing was bound before.
            for (std::size_t i = 0; i < f.values.size(); ++i) expr += (i ? ", " : "") + bind(f.values[i]);
            expr += ")";
          }
          break;
        }
      }
      // The parentheses make NOT cover the whole expression. A NULL column still gives NULL here,
      // so a negated comparison does not select rows where the column is NULL.
      out.push_back(f.negated ? "NOT (" + expr + ")" : expr);
    }
    return std::nullopt;
  }

  // With no terms `out` stays as it was, so callers hand in an empty string and can append the
  // result without a check.
  std::optional<RestError> order_by(const Table& table, const std::string& alias, const std::vector<OrderTerm>& terms,
                                    std::string& out) {
    for (std::size_t i = 0; i < terms.size(); ++i) {
      std::string col;
      if (auto err = column_ref(table, alias, terms[i].column, col)) return err;
      out += (i ? ", " : " ORDER BY ") + col + (terms[i].descending ? " DESC" : " ASC");
      // Left unset, PostgreSQL's own rule applies: NULLs come last when ascending and first when
      // descending.
      if (terms[i].nulls_first) out += *terms[i].nulls_first ? " NULLS FIRST" : " NULLS LAST";
    }
    return std::nullopt;
  }

  struct Relation {
    const Table* table = nullptr;
    // True when the child table holds the foreign key. It decides both the JSON shape, array or
    // single object, and whether the embed's limit and offset are used.
    bool to_many = true;
    std::string join;  // condition between child alias and parent alias
  };

  std::variant<Relation, RestError> relation(const Table& parent, const std::string& parent_alias,
                                             std::string_view name, const std::string& child_alias) {
    // The embed is looked up by table name alone; a foreign key's name or column is not accepted
    // in its place.
    const Table* child = schema_.table(name);
    if (!child) {
      return RestError{400, "PGRST200",
                       "Could not find a relationship between '" + parent.name + "' and '" + std::string(name) +
                           "' in the schema cache",
                       {}, {}};
    }
    // Gathers each foreign key that links the two tables, in either direction, and succeeds only
    // when there is exactly one, since the request has no way to say which of several it means.
    std::vector<Relation> found;
    for (const auto& fk : schema_.foreign_keys) {
      // For a table that refers to itself both tests are true and child_refs_parent wins:
      // embedding it gives the rows that point at the parent row, as an array, rather than the one
      // row it points to.
      bool child_refs_parent = fk.table == child->name && fk.ref_table == parent.name;
      bool parent_refs_child = fk.table == parent.name && fk.ref_table == child->name;
      if (!child_refs_parent && !parent_refs_child) continue;
      Relation rel{child, child_refs_parent, {}};
      // Columns of a composite key pair up by position. With orders.customer_id referring to
      // customers.id, orders embedded in customers gives _t1."customer_id" = _t0."id", and
      // customers embedded in orders gives _t1."id" = _t0."customer_id".
      for (std::size_t i = 0; i < fk.columns.size(); ++i) {
        if (i) rel.join += " AND ";
        if (child_refs_parent) {
          rel.join += child_alias + "." + quote_identifier(fk.columns[i]) + " = " + parent_alias + "." +
                      quote_identifier(fk.ref_columns[i]);
        } else {
          rel.join += child_alias + "." + quote_identifier(fk.ref_columns[i]) + " = " + parent_alias + "." +
                      quote_identifier(fk.columns[i]);
        }
      }
      found.push_back(std::move(rel));
    }
    if (found.empty()) {
      return RestError{400, "PGRST200",
                       "Could not find a relationship between '" + parent.name + "' and '" + child->name +
                           "' in the schema cache",
                       {}, {}};
    }
    // Happens for instance when orders refers to addresses twice, for billing and for shipping.
    // Picking one would silently return the wrong rows.
    if (found.size() > 1) {
      return RestError{300, "PGRST201",
                       "Could not embed because more than one relationship was found for '" + parent.name +
                           "' and '" + child->name + "'",
                       {}, {}};
    }
    return found.front();
  }

  // One value of a level's select list: a column of the table or an embedded relation's JSON.
  struct Output {
    std::string expr;
    std::string key;
    // Points into the catalog's column list. build_select uses it to choose the JSON conversion by
    // type and to tell which outputs count towards the embedded size.
    const Column* column = nullptr;  // null for an embed
  };

  // The select list of one level; `inner_joins` collects the EXISTS conditions of !inner embeds.
  std::optional<RestError> outputs(const Table& table, const std::string& alias, const std::vector<SelectItem>& items,
                                   bool allow_embeds, std::vector<Output>& out, std::vector<std::string>& inner_joins,
                                   int depth = 0) {
    // `*` covers the table's own columns and brings in no relations; an embed must be asked for by
    // name.
    auto add_star = [&] {
      for (const auto& c : table.columns) out.push_back({alias + "." + quote_identifier(c.name), c.name, &c});
    };
    // An empty list means `*` at each level, so an embed without a list of its own returns all
    // columns of its table.
    if (items.empty()) add_star();
    for (const auto& item : items) {
      if (item.kind == SelectItem::Kind::star) {
        add_star();
      } else if (item.kind == SelectItem::Kind::column) {
        std::string col;
        if (auto err = column_ref(table, alias, item.name, col)) return err;
        out.push_back({col, item.alias.empty() ? item.name : item.alias, table.column(item.name)});
      } else {
        // Write statements select from the rows they have just written and pass false here, so an
        // embed in their select list is refused rather than dropped.
        if (!allow_embeds) return parse_error("embedded relations are only supported on reads");
        // Taken before the recursion, because the join condition and the embeds further down both
        // need to name this level's rows.
        std::string child_alias = next_alias();
        auto rel = relation(table, alias, item.name, child_alias);
        if (auto* err = std::get_if<RestError>(&rel)) return *err;
        auto& r = std::get<Relation>(rel);
        std::string child_select;
        std::vector<std::string> child_inner;
        // projection calls outputs again for the children, so the two recurse together down the
        // embed tree. The depth passed on selects the row cap, and `child_inner` comes back with
        // the EXISTS conditions of the children marked inner.
        if (auto err = projection(*r.table, child_alias, item.children, true, child_select, child_inner, depth + 1)) {
          return err;
        }
        std::string where = " WHERE " + r.join;
        // A nested inner embed filters the rows of this embed. As `where` is also used for the
        // EXISTS below, it filters the parent too when this embed is itself inner.
        for (const auto& c : child_inner) where += " AND " + c;
        std::string order;
        if (auto err = order_by(*r.table, child_alias, item.order, order)) return err;
        std::string paging;
        // For a to-one relation the requested limit and offset are ignored, as there is at most
        // one row to find.
        if (r.to_many) {
          paging = " LIMIT " + std::to_string(embed_cap(item, depth));
          if (item.offset) paging += " OFFSET " + std::to_string(*item.offset);
        } else {
          paging = " LIMIT 1";
        }
        std::string from = " FROM " + qualified(*r.table) + " " + child_alias;
        std::string inner = "SELECT " + child_select + from + where + order + paging;
        std::string sub = next_alias();
        // json_agg over no rows gives NULL, hence the coalesce to an empty array; a to-one embed
        // without a match stays NULL. Each row is turned into an object whose keys are the column
        // aliases written by projection.
        std::string expr = r.to_many ? "(SELECT coalesce(json_agg(" + sub + "), '[]'::json) FROM (" + inner + ") " + sub + ")"
                                     : "(SELECT row_to_json(" + sub + ") FROM (" + inner + ") " + sub + ")";
        out.push_back({expr, item.alias.empty() ? item.name : item.alias, nullptr});
        // The test leaves out order and paging, so a parent stays as long as a matching child
        // exists, even if the embed's own limit or offset then shows none. The child alias can be
        // reused because each subquery is a scope of its own.
        if (item.inner) {
          std::string exists = "EXISTS (SELECT 1" + from + where + ")";
          inner_joins.push_back(exists);
        }
      }
    }
    return std::nullopt;
  }

  // The same list as "expr AS key", for rows that PostgreSQL turns into JSON itself.
  std::optional<RestError> projection(const Table& table, const std::string& alias,
                                      const std::vector<SelectItem>& items, bool allow_embeds, std::string& out,
                                      std::vector<std::string>& inner_joins, int depth = 0) {
    // Replaces `out` but only appends to `inner_joins`, so the caller must put those conditions
    // into its WHERE or the !inner embeds lose their effect on the parent rows.
    std::vector<Output> list;
    if (auto err = outputs(table, alias, items, allow_embeds, list, inner_joins, depth)) return err;
    out.clear();
    for (std::size_t i = 0; i < list.size(); ++i) out += (i ? ", " : "") + list[i].expr + " AS " + quote_identifier(list[i].key);
    return std::nullopt;
  }

  std::optional<RestError> where_clause(const Table& table, const std::string& alias, const RestQuery& query,
                                        const std::vector<std::string>& extra, std::string& out) {
    // The extra conditions come first, then the filters. With neither, `out` ends up empty, which
    // build_count relies on when it decides between WHERE and AND.
    std::vector<std::string> conds = extra;
    if (auto err = conditions(table, alias, query.filters, conds)) return err;
    out.clear();
    for (std::size_t i = 0; i < conds.size(); ++i) out += (i ? " AND " : " WHERE ") + conds[i];
    return std::nullopt;
  }

  // One statement per leaf of the embed tree: the top rows joined down to that leaf, a parent without
  // children still counting once. Their rows together bound what the read produces.
  std::optional<RestError> cost_paths(const Table& table, const std::string& alias, const std::vector<SelectItem>& items,
                                      const std::string& joined, int depth, std::vector<std::string>& out) {
    // Siblings give separate statements, because joining them together would multiply them. Four
    // posts with three comments each and no tags give 12 rows on the comments path and 4 on the
    // tags path, 16 together.
    bool leaf = true;
    for (const auto& item : items) {
      if (item.kind != SelectItem::Kind::embed) continue;
      leaf = false;
      std::string child_alias = next_alias();
      auto rel = relation(table, alias, item.name, child_alias);
      if (auto* err = std::get_if<RestError>(&rel)) return *err;
      auto& r = std::get<Relation>(rel);
      // Order and paging repeat what outputs() writes for the same embed; if one changes, the
      // other has to follow or the count no longer describes the read.
      std::string order;
      if (auto err = order_by(*r.table, child_alias, item.order, order)) return err;
      std::string paging = " LIMIT " + std::to_string(r.to_many ? embed_cap(item, depth) : 1);
      if (r.to_many && item.offset) paging += " OFFSET " + std::to_string(*item.offset);
      // LATERAL applies the limit to each parent row instead of to the join as a whole. The
      // subquery keeps the child's alias outside as well, so the join condition of the next level
      // can refer to it.
      std::string lateral = joined + " LEFT JOIN LATERAL (SELECT " + child_alias + ".* FROM " + qualified(*r.table) +
                            " " + child_alias + " WHERE " + r.join + order + paging + ") " + child_alias + " ON true";
      if (auto err = cost_paths(*r.table, child_alias, item.children, lateral, depth + 1, out)) return err;
    }
    // At depth 0 a leaf means there were no embeds; nothing is written then, and build_read_cost
    // adds the plain count of the top rows itself.
    if (leaf && depth > 0) out.push_back("SELECT 1" + joined);
    return std::nullopt;
  }

  // Rows of `_m` (the written rows) projected and aggregated, or just counted; then their size.
  std::variant<std::string, RestError> returning(const Table& table, const RestQuery& query, bool return_rows) {
    // The NULLs keep the three columns of the other form, (text, row count, size), so both can be
    // read in the same way.
    if (!return_rows) return std::string("SELECT NULL::text, count(*), NULL::bigint FROM _m");
    std::string proj;
    std::vector<std::string> unused;
    // The written rows are given the alias _t0, as a table would be. With embeds refused no EXISTS
    // condition can arise, which is why the last list is ignored.
    if (auto err = projection(table, "_t0", query.select, false, proj, unused)) return *err;
    return within_answer_size("SELECT coalesce(json_agg(_s), '[]'::json)::text AS j, count(*) AS n FROM (SELECT " + proj +
                              " FROM _m _t0) _s", ", _a.n");
  }

 private:
  const SchemaCache& schema_;
  // $n is the element at n - 1.
  std::vector<std::optional<std::string>> params_;
  // Starts at 1 because _t0 is fixed for the main table, or for the written rows.
  int alias_counter_ = 1;
};

}  // namespace

namespace {

// Types whose text form the gateway turns into JSON as to_json would; any other (arrays, domains, composites,
// types of extensions) is turned by to_json itself.
bool written_from_text(const std::string& type) {
  // The transparent comparator allows a lookup by string_view without building a string.
  static const std::set<std::string, std::less<>> plain = {
      "uuid", "text", "integer", "bigint", "smallint", "boolean", "date", "real", "double precision", "numeric",
      "json", "jsonb", "bytea", "interval", "timestamp with time zone", "timestamp without time zone",
      "time without time zone", "time with time zone", "character varying", "character"};
  std::string_view name = type;
  // The modifier is cut out and the rest rejoined: timestamp(3) with time zone becomes "timestamp
  // with time zone" and is found, while numeric(10,2)[] becomes "numeric[]" and is not, so arrays
  // still go through to_json.
  if (auto paren = name.find('('); paren != std::string_view::npos) {
    // numeric(10,2), character varying(40), timestamp(3) with time zone
    auto close = name.find(')', paren);
    if (close == std::string_view::npos) return false;
    return plain.count(std::string(name.substr(0, paren)) + std::string(name.substr(close + 1))) > 0;
  }
  return plain.count(name) > 0;
}

}  // namespace

ReadResult build_select(const SchemaCache& schema, std::string_view table_name, const RestQuery& query) {
  const Table* table = schema.table(table_name);
  if (!table) return unknown_table(table_name);
  Builder b(schema);
  std::vector<Builder::Output> outs;
  std::string where, order;
  std::vector<std::string> inner;
  // Has to run before where_clause, which needs the EXISTS conditions collected in `inner`. It
  // binds nothing, so the filters' parameters start at $1.
  if (auto err = b.outputs(*table, "_t0", query.select, true, outs, inner)) return *err;
  if (auto err = b.where_clause(*table, "_t0", query, inner, where)) return *err;
  if (auto err = b.order_by(*table, "_t0", query.order, order)) return *err;
  ReadStatement read;
  read.rows_at_most = top_cap(query);
  std::string paging = " LIMIT " + std::to_string(std::min(query.limit.value_or(kMaxRows), kMaxRows));
  if (query.offset) paging += " OFFSET " + std::to_string(*query.offset);

  std::string columns, outer, embed_bytes;
  for (std::size_t i = 0; i < outs.size(); ++i) {
    const auto& o = outs[i];
    // Columns are named by position and the real names go to read.keys at the same index. Asking
    // for the same column twice gives _c0 and _c1, where equal names would be ambiguous in the
    // outer SELECT below.
    std::string name = "_c" + std::to_string(i);
    // Embeds have no column and are JSON already, so they are never wrapped.
    bool wrap = o.column && !written_from_text(o.column->type);
    columns += (i ? ", " : "") + (wrap ? "to_json(" + o.expr + ")" : o.expr) + " AS " + name;
    read.keys.push_back(o.key);
    // A to-one embed without a match is NULL, and one NULL would make the whole sum NULL. With the
    // coalesce, embeds of 300 bytes and NULL add up to 300.
    if (!o.column) embed_bytes += (embed_bytes.empty() ? "" : " + ") + std::string("coalesce(octet_length(_i.") + name + "::text), 0)";
  }
  std::string rows = "SELECT " + columns + " FROM " + qualified(*table) + " _t0" + where + order + paging;
  if (embed_bytes.empty()) {
    read.text = std::move(rows);
  } else {
    // A row's embedded relations leave the database only when they fit in an answer, and their size comes
    // with them, so one wide row cannot fill the gateway's memory before the answer is refused.
    std::string bytes = "(" + embed_bytes + ")::bigint";
    // Plain columns always pass through. When a row's sum is over the limit all of its embeds
    // become NULL, and only the size column tells this apart from a relation that was not there.
    for (std::size_t i = 0; i < outs.size(); ++i) {
      std::string name = "_i._c" + std::to_string(i);
      outer += (i ? ", " : "") + (outs[i].column ? name
                                                 : "CASE WHEN " + bytes + " <= " + std::to_string(kMaxAnswerBytes) +
                                                       " THEN " + name + " END");
    }
    read.text = "SELECT " + outer + ", " + bytes + " FROM (" + rows + ") _i";
    // Tells the reader that each row has one more column than read.keys, the last one holding the
    // size.
    read.embed_bytes = true;
  }
  read.params = b.take_params();
  return read;
}

long long read_cost_ceiling(const RestQuery& query) {
  // An upper estimate from the request alone, without the catalog or the database. 20 top rows
  // with one embed limited to 10 give 20 * (1 + 10) = 220, if neither limit is over its cap.
  return top_cap(query) * (1 + rows_per_parent(query.select, 0));
}

BuildResult build_read_cost(const SchemaCache& schema, std::string_view table_name, const RestQuery& query,
                            long long budget) {
  const Table* table = schema.table(table_name);
  if (!table) return unknown_table(table_name);
  Builder b(schema);
  std::string where, order;
  // The filters are bound once, though `top` is copied into each path: the copies repeat the same
  // $n and share one parameter.
  if (auto err = b.where_clause(*table, "_t0", query, {}, where)) return *err;
  if (auto err = b.order_by(*table, "_t0", query.order, order)) return *err;
  std::string paging = " LIMIT " + std::to_string(top_cap(query));
  if (query.offset) paging += " OFFSET " + std::to_string(*query.offset);
  std::string top = " FROM (SELECT _t0.* FROM " + qualified(*table) + " _t0" + where + order + paging + ") _t0";
  std::vector<std::string> paths;
  if (auto err = b.cost_paths(*table, "_t0", query.select, top, 0, paths)) return *err;
  // Without embeds the cost is simply the number of top rows.
  if (paths.empty()) paths.push_back("SELECT 1" + top);
  std::string all;
  for (std::size_t i = 0; i < paths.size(); ++i) all += (i ? " UNION ALL (" : "(") + paths[i] + ")";
  // The LIMIT applies to the whole union and stops the count early: with a budget of 1000 at most
  // 1001 rows are counted, and 1001 means the budget is exceeded.
  return Statement{"SELECT NULL::text, count(*) FROM (" + all + " LIMIT " + std::to_string(budget + 1) + ") _c",
                   b.take_params()};
}

BuildResult build_count(const SchemaCache& schema, std::string_view table_name, const RestQuery& query) {
  const Table* table = schema.table(table_name);
  if (!table) return unknown_table(table_name);
  Builder b(schema);
  std::string proj, where;
  std::vector<std::string> inner;
  // Run for its EXISTS conditions and for the check of the select list; the projected text itself
  // is not used. Order, limit and offset are left out as well, so the count covers all matching
  // rows and not one page.
  if (auto err = b.projection(*table, "_t0", query.select, true, proj, inner)) return *err;
  Builder counting(schema);
  if (auto err = counting.where_clause(*table, "_t0", query, {}, where)) return *err;
  // Inner-join conditions carry no parameters, so they can be reused as they are.
  std::string extra;
  // The first condition opens the WHERE only if the filters have not done so; with filters present
  // each one is added with AND.
  for (const auto& c : inner) extra += (where.empty() && extra.empty() ? " WHERE " : " AND ") + c;
  return Statement{"SELECT NULL::text, count(*) FROM " + qualified(*table) + " _t0" + where + extra,
                   counting.take_params()};
}

BuildResult build_insert(const SchemaCache& schema, std::string_view table_name, const RestQuery& query,
                         const nlohmann::json& body, const WriteOptions& options) {
  // Uses the request's own text when there is one and serialises the parsed body otherwise. The
  // string lives until the other overload returns, and the statement made there holds its own
  // copy.
  std::string text = options.body_text ? std::string(*options.body_text) : body.dump();
  WriteOptions as_text = options;
  as_text.body_text = text;
  return build_insert(schema, table_name, query, body_rows(body), as_text);
}

BuildResult build_insert(const SchemaCache& schema, std::string_view table_name, const RestQuery& query,
                         const BodyRows& rows, const WriteOptions& options) {
  const Table* table = schema.table(table_name);
  if (!table) return unknown_table(table_name);
  if (!rows.all_objects) return RestError{400, "PGRST102", "All object keys must match", {}, {}};
  // An explicit column list replaces the keys of the body: keys outside the list are then neither
  // written nor checked against the table.
  std::vector<std::string> columns = query.columns.empty() ? rows.keys : query.columns;
  if (columns.empty()) return RestError{400, "PGRST102", "Empty or invalid json", {}, {}};
  for (const auto& c : columns) {
    if (!table->column(c)) return unknown_column(*table, c);
  }
  // The conflict columns are checked against the catalog even for a plain insert, so an unknown
  // name in on_conflict is refused either way.
  std::vector<std::string> target = query.on_conflict.empty() ? table->primary_key : query.on_conflict;
  for (const auto& c : target) {
    if (!table->column(c)) return unknown_column(*table, c);
  }
  if (options.conflict != Conflict::none && target.empty()) {
    return RestError{400, "PGRST100", "an upsert needs a primary key or on_conflict columns", {}, {}};
  }

  Builder b(schema);
  std::string list;
  for (std::size_t i = 0; i < columns.size(); ++i) list += (i ? ", " : "") + quote_identifier(columns[i]);
  // A key missing from one row of a batch means "not given": the column's default for a new row,
  // the stored value for an existing one, never a null that wipes it.
  // When every row carries every column (the usual batch), the per-row key tests and the look-up of the
  // stored row have nothing to decide.
  bool complete = rows.every_row_has(columns);
  // The stored row has to be joined in only if some row of an upsert lacks a column; a complete
  // batch never needs a fallback value.
  bool upsert = options.conflict != Conflict::none && !complete;
  std::string values;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const Column* col = table->column(columns[i]);
    std::string q = quote_identifier(columns[i]);
    std::string v = "_r." + q;
    if (!complete) {
      // Tests for the key, not for a value: an explicit null is written as null, and only a
      // missing key falls through. For [{"id":1,"name":"a"},{"id":2}] the second name comes from
      // the stored row 2 if there is one, else from the column's default.
      v = "CASE WHEN _j.v ? " + quote_literal(columns[i]) + " THEN _r." + q;
      // The join compares the target columns with `=`, which a NULL never satisfies, so a non-null
      // first target column proves that a stored row was found.
      if (upsert) v += " WHEN _ex." + quote_identifier(target.front()) + " IS NOT NULL THEN _ex." + q;
      v += " ELSE " + (col->default_sql ? *col->default_sql : std::string("NULL")) + " END";
    }
    values += (i ? ", " : "") + v;
  }
  std::string_view body = options.body_text.value_or("");
  // A single object is put in brackets so that both sources below can read an array.
  // options.body_text must be the JSON that `rows` describes, since this text is what gets
  // inserted.
  std::string rows_text = rows.array ? std::string(body) : "[" + std::string(body) + "]";
  std::string rows_param = b.bind(std::move(rows_text));
  // A complete batch is read as json, which the database walks once as it goes; jsonb would first be built
  // whole from the text at planning time.
  std::string source = complete ? "json_populate_recordset(NULL::" + qualified(*table) + ", " + rows_param + "::json) AS _r"
                                : "jsonb_array_elements(" + rows_param + "::jsonb) AS _j(v) CROSS JOIN LATERAL "
                                  "jsonb_populate_record(NULL::" + qualified(*table) + ", _j.v) AS _r";
  std::string text = "WITH _m AS (INSERT INTO " + qualified(*table) + " AS _t0 (" + list + ") SELECT " + values +
                     " FROM " + source;
  // Joins on the conflict columns, so _ex is the row the ON CONFLICT below would meet. LEFT keeps
  // the rows that are new.
  if (upsert) {
    text += " LEFT JOIN " + qualified(*table) + " AS _ex ON ";
    for (std::size_t i = 0; i < target.size(); ++i) {
      text += (i ? " AND " : "") + std::string("_ex.") + quote_identifier(target[i]) + " = _r." + quote_identifier(target[i]);
    }
  }
  if (options.conflict != Conflict::none) {
    std::string conflict_list;
    for (std::size_t i = 0; i < target.size(); ++i) conflict_list += (i ? ", " : "") + quote_identifier(target[i]);
    std::string sets;
    for (const auto& c : columns) {
      // The row found keeps the key it is found by, whichever columns the conflict was matched on.
      if (std::find(target.begin(), target.end(), c) != target.end() || is_key_column(*table, c)) continue;
      sets += (sets.empty() ? "" : ", ") + quote_identifier(c) + " = EXCLUDED." + quote_identifier(c);
    }
    text += " ON CONFLICT (" + conflict_list + ")";
    // With {"id":1} matched on id there is nothing left to set, and an empty SET is not valid SQL,
    // so it becomes DO NOTHING. Rows skipped that way do not appear in RETURNING, and so neither
    // in the count nor in the answer.
    text += (options.conflict == Conflict::ignore || sets.empty()) ? " DO NOTHING" : " DO UPDATE SET " + sets;
  }
  // Only counted when no rows go back: no need to carry whole rows out of the insert.
  text += options.return_rows ? " RETURNING *) " : " RETURNING 1) ";
  auto ret = b.returning(*table, query, options.return_rows);
  if (auto* err = std::get_if<RestError>(&ret)) return *err;
  text += std::get<std::string>(ret);
  return Statement{std::move(text), b.take_params()};
}

BuildResult build_update(const SchemaCache& schema, std::string_view table_name, const RestQuery& query,
                         const nlohmann::json& body, const WriteOptions& options) {
  const Table* table = schema.table(table_name);
  if (!table) return unknown_table(table_name);
  // An update takes exactly one object; an array is refused, even one with a single element.
  if (!body.is_object() || body.empty()) return RestError{400, "PGRST102", "Empty or invalid json", {}, {}};
  Builder b(schema);
  std::string sets;
  for (const auto& [key, value] : body.items()) {
    if (!table->column(key)) return unknown_column(*table, key);
    // Refused even if the value equals the stored one, since the stored row is not looked at here.
    if (is_key_column(*table, key)) return key_not_writable(*table, key);
    sets += (sets.empty() ? "" : ", ") + quote_identifier(key) + " = _src." + quote_identifier(key);
  }
  // The body is bound before the filters, so it is $1 and they start at $2. The record has NULL
  // for each column the body leaves out, but only the columns named in SET are read from it, so
  // the others keep their values.
  std::string src = "WITH _src AS (SELECT * FROM json_populate_record(NULL::" + qualified(*table) + ", " +
                    b.bind(body.dump()) + "::json)), ";
  std::string where;
  if (auto err = b.where_clause(*table, "_t0", query, {}, where)) return *err;
  // _src has a single row, so joining it does not repeat any table row. RETURNING names _t0
  // because a bare * would add the columns of _src as well. Limit, offset and order of the query
  // play no part: the filters alone decide which rows change.
  std::string text = src + "_m AS (UPDATE " + qualified(*table) + " AS _t0 SET " + sets + " FROM _src" +
                     (where.empty() ? "" : where) + " RETURNING _t0.*) ";
  auto ret = b.returning(*table, query, options.return_rows);
  if (auto* err = std::get_if<RestError>(&ret)) return *err;
  text += std::get<std::string>(ret);
  return Statement{std::move(text), b.take_params()};
}

BuildResult build_delete(const SchemaCache& schema, std::string_view table_name, const RestQuery& query,
                         const WriteOptions& options) {
  const Table* table = schema.table(table_name);
  if (!table) return unknown_table(table_name);
  Builder b(schema);
  std::string where;
  if (auto err = b.where_clause(*table, "_t0", query, {}, where)) return *err;
  // RETURNING gives the rows as they were before the delete, so the answer can still show them. As
  // in an update, only the filters choose the rows.
  std::string text = "WITH _m AS (DELETE FROM " + qualified(*table) + " AS _t0" + where + " RETURNING _t0.*) ";
  auto ret = b.returning(*table, query, options.return_rows);
  if (auto* err = std::get_if<RestError>(&ret)) return *err;
  text += std::get<std::string>(ret);
  return Statement{std::move(text), b.take_params()};
}

std::variant<RpcStatement, RestError> build_rpc(const SchemaCache& schema, std::string_view function,
                                                const nlohmann::json& args) {
  if (!args.is_object()) return RestError{400, "PGRST102", "Empty or invalid json", {}, {}};
  std::vector<const Function*> matches;
  // Overloads share a name, so each function under it is tried against the names of the given
  // arguments; their types are not compared.
  auto [first, last] = schema.functions.equal_range(function);
  for (auto it = first; it != last; ++it) {
    const Function& f = it->second;
    bool ok = true;
    for (const auto& [key, value] : args.items()) {
      bool known = false;
      for (const auto& a : f.args) known = known || a.name == key;
      ok = ok && known;
    }
    // Arguments with defaults come last in PostgreSQL, so the leading ones are required. With (a,
    // b, c) and one default, a and b must be given: {"a":1,"b":2} matches, {"a":1} does not.
    std::size_t required = f.args.size() - static_cast<std::size_t>(f.defaults);
    for (std::size_t i = 0; i < required && ok; ++i) ok = args.contains(f.args[i].name);
    if (ok) matches.push_back(&f);
  }
  if (matches.empty()) {
    std::string names;
    for (const auto& [key, value] : args.items()) names += (names.empty() ? "" : ", ") + key;
    return RestError{404, "PGRST202",
                     "Could not find the function public." + std::string(function) + "(" + names +
                         ") in the schema cache",
                     {}, {}};
  }
  // For example f(a) and f(a, b DEFAULT 0) both accept {"a":1}.
  if (matches.size() > 1) {
    return RestError{300, "PGRST203", "Could not choose the best candidate function for public." + std::string(function),
                     {}, {}};
  }
  const Function& f = *matches.front();
  Builder b(schema);
  std::string call = "\"public\"." + quote_identifier(f.name) + "(";
  bool any = false;
  for (const auto& a : f.args) {
    // Arguments are passed by name, so one left out can simply be skipped and PostgreSQL fills in
    // its default.
    if (!args.contains(a.name)) continue;
    const auto& v = args[a.name];
    std::optional<std::string> text;
    // A string is bound without its JSON quotes, other values as their JSON text, and null leaves
    // `text` unset, which binds an SQL NULL.
    if (v.is_string()) text = v.get<std::string>();
    else if (!v.is_null()) text = v.dump();
    // A bound value ends at a NUL byte; refuse it rather than pass a shortened argument.
    if (text && text->find('\0') != std::string::npos) {
      return RestError{400, "22P05", "argument " + a.name + " contains a NUL character", {}, {}};
    }
    // The type name comes from the catalog, never from the request.
    call += (any ? ", " : "") + quote_identifier(a.name) + " => " + b.bind(std::move(text)) + "::" + a.type;
    any = true;
  }
  call += ")";
  RpcStatement out;
  out.returns_void = f.returns_void;
  out.returns_set = f.returns_set;
  // A void call has no JSON to measure and gives a single column. The other two forms return
  // (text, size), with the rows of a set gathered into one array that is empty when there are
  // none.
  if (f.returns_void) out.statement.text = "SELECT " + call;
  else if (f.returns_set) out.statement.text = within_answer_size("SELECT coalesce(json_agg(_s), '[]'::json)::text AS j FROM " + call + " _s");
  else out.statement.text = within_answer_size("SELECT to_json(" + call + ")::text AS j");
  out.statement.params = b.take_params();
  return out;
}

}  // namespace korvane::sql
