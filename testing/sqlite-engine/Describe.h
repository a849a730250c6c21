// Describing the select list of a query as Oracle would: SQLite knows the
// declared type of a column that a select item names; for expressions the
// stand-in works out the type Oracle gives them from the expression itself.
#pragma once

#include <string_view>
#include <vector>

#include "testing/sqlite-engine/Engine.h"
#include "testing/sqlite-engine/SqlText.h"

namespace calvora::standin {

// |stmt| is the prepared query whose original tokens are [begin, end).
std::vector<ColumnDesc> DescribeQuery(sqlite3* db, sqlite3_stmt* stmt,
                                      const std::vector<Token>& tokens, size_t begin, size_t end);

}  // namespace calvora::standin
