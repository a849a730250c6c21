// Text surgery on SELECT statements: adding a WHERE condition, removing the
// WHERE clause, replacing or reading the ORDER BY clause, listing the tables
// of the FROM list. The clause boundaries come from the TOraParser tokens
// and the parenthesis depth; the bytes inserted (blanks and carriage
// returns) are what the server and the SQL monitor see, so they are fixed.
//
// Each operation leaves its input untouched; a text without SELECT comes
// back unchanged (or empty, or with no tables). A byte the lexer does not
// know raises EParserError. Stateless; any thread.
#pragma once

#include <string>
#include <vector>

namespace calvora {

struct TTableInfo {
  std::string Table;  // as written, with schema and database link
  std::string Alias;  // empty when none
};
using TTablesInfo = std::vector<TTableInfo>;

// Most entries ReadTableRefs produces; one more raises "Assertion failure".
constexpr int kMaxTableRefs = 50;

// Adds |condition| (inserted as given) to the top-level WHERE clause, or
// starts one, before GROUP BY, CONNECT BY, START WITH, UNION, ORDER BY or
// FOR UPDATE at depth 0. A blank condition changes nothing.
std::string InsertCondition(const std::string& text, const std::string& condition);

// Removes the top-level WHERE clause with the blanks in front of it.
std::string RemoveWhereClause(const std::string& text);

// Replaces the field list of the top-level ORDER BY by |fields| (";" read
// as ","), or adds the clause; an empty list removes the clause.
std::string ReplaceOrderClause(const std::string& text, const std::string& fields);

// Everything after "ORDER BY" and the blanks after it, to the end of the
// text; empty when there is no top-level ORDER BY.
std::string ReadOrderClause(const std::string& text);

// Fills |tables| with the named tables of the top-level FROM list (not the
// subqueries) and returns their number. On an error the entries read so far
// stay in |tables|.
int ReadTableRefs(const std::string& text, TTablesInfo& tables);

}  // namespace calvora
