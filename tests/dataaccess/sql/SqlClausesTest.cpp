/*
 * Pins down, case by case, the exact text that the SQL clause helpers produce and the table list
 * that ReadTableRefs extracts. Each ClauseCase carries an Op, and Apply routes it to
 * InsertCondition, RemoveWhereClause, ReplaceOrderClause or ReadOrderClause, so one parameterized
 * test covers all four and compares whole strings. Separate tests check three more things: a byte
 * the lexer rejects raises EParserError from every helper, ReadTableRefs stops with
 * EAssertionFailed past fifty tables, and tables read before an error stay in the list.
 */
#include "dataaccess/sql/SqlClauses.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "dataaccess/DAError.h"

namespace calvora {
namespace {

// Picks the helper that Apply calls. Failure messages stream these values as integers.
enum Op { kInsert, kRemoveWhere, kReplaceOrder, kReadOrder };

// One row of the clause table. name becomes the test name, text is the SQL passed in, argument is
// the condition or the order fields, and expected is the exact result. The remove and read
// operations ignore argument.
struct ClauseCase {
  const char* name;
  Op op;
  std::string text;
  std::string argument;
  std::string expected;
};

// Test listings show the case name, not the bytes of the case.
void PrintTo(const ClauseCase& c, std::ostream* out) {
  *out << c.name;
}

// Dispatches one case so that every helper can be driven from the same table. argument reaches
// only the two helpers that take a second string.
std::string Apply(Op op, const std::string& text, const std::string& argument) {
  switch (op) {
    case kInsert:
      // As the table expects, with no top-level WHERE the text is trimmed at both ends and
      // "\rWHERE " + condition + " " goes before the first later clause (GROUP BY, CONNECT BY,
      // START WITH, UNION, ORDER BY, FOR) or at the end. With a WHERE, " AND " + condition + " "
      // ends it, as in "... WHERE B = 2 AND A = 1  ORDER BY C". After a line comment the added
      // text starts with \r. WHERE and ORDER BY inside parentheses are ignored. The condition is
      // not trimmed, and a blank condition or text without SELECT comes back unchanged.
      return InsertCondition(text, argument);
    case kRemoveWhere:
      return RemoveWhereClause(text);
    case kReplaceOrder:
      // From the cases, the argument is split on ';' and joined with ',', so "B;C" gives "ORDER BY
      // B,C". An empty argument removes the top-level ORDER BY together with the blank before it.
      // A new clause goes after the trimmed text, ahead of trailing blanks or a FOR clause. When
      // the text has a line break, it goes on a new line as "\r  ORDER BY". The old field list
      // ends at FOR even when glued to it, and an inner ORDER BY is left alone.
      return ReplaceOrderClause(text, argument);
    case kReadOrder:
      // From the cases, the result is everything after the top-level ORDER BY up to the end of the
      // text, with FOR UPDATE and trailing blanks included. Blanks and comments right after BY are
      // skipped, so "ORDER BY  A FOR UPDATE " gives "A FOR UPDATE ". A parenthesis inside a string
      // literal does not count toward nesting. With no top-level ORDER BY, or no SELECT, the
      // result is an empty string.
      return ReadOrderClause(text);
  }
  // Reached only if op holds a value outside the enum. It also gives the function a return on
  // every path.
  return {};
}

class ClauseTable : public ::testing::TestWithParam<ClauseCase> {};

TEST_P(ClauseTable, GivesExactText) {
  const ClauseCase& c = GetParam();
  // Whole strings are compared, so the \r line breaks and doubled blanks in the expectations are
  // part of what each case pins down.
  EXPECT_EQ(Apply(c.op, c.text, c.argument), c.expected);
}

// The last argument names each test after its case. gtest requires test names to be unique and
// made only of letters, digits and underscores, so every case name must follow that.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClauseTable,
    ::testing::Values(
        // InsertCondition
        ClauseCase{"InsertStartsWhere", kInsert, "SELECT * FROM T", "A = 1",
                   "SELECT * FROM T\rWHERE A = 1 "},
        ClauseCase{"InsertAddsToWhereBeforeOrder", kInsert,
                   "SELECT * FROM T WHERE B = 2 ORDER BY C", "A = 1",
                   "SELECT * FROM T WHERE B = 2 AND A = 1  ORDER BY C"},
        ClauseCase{"InsertAfterLineComment", kInsert, "SELECT * FROM T -- note", "A = 1",
                   "SELECT * FROM T -- note\rWHERE A = 1 "},
        ClauseCase{"InsertAndAfterLineComment", kInsert, "SELECT * FROM T WHERE B = 2 -- note",
                   "A = 1", "SELECT * FROM T WHERE B = 2 -- note\rAND A = 1 "},
        ClauseCase{"InsertAndAfterCommentBeforeOrder", kInsert,
                   "SELECT * FROM T WHERE B = 2 -- c\nORDER BY C", "A = 1",
                   "SELECT * FROM T WHERE B = 2 -- c\rAND A = 1 \nORDER BY C"},
        ClauseCase{"InsertIgnoresInnerOrder", kInsert,
                   "SELECT * FROM (SELECT * FROM X ORDER BY Y) T", "A = 1",
                   "SELECT * FROM (SELECT * FROM X ORDER BY Y) T\rWHERE A = 1 "},
        ClauseCase{"InsertIgnoresInnerWhere", kInsert,
                   "SELECT * FROM (SELECT * FROM X WHERE B = 1) T", "A = 1",
                   "SELECT * FROM (SELECT * FROM X WHERE B = 1) T\rWHERE A = 1 "},
        ClauseCase{"InsertBeforeGroupBy", kInsert, "SELECT A, COUNT(*) FROM T GROUP BY A", "A = 1",
                   "SELECT A, COUNT(*) FROM T\rWHERE A = 1  GROUP BY A"},
        ClauseCase{"InsertBeforeConnectBy", kInsert, "SELECT * FROM T CONNECT BY PRIOR ID = PID",
                   "A = 1", "SELECT * FROM T\rWHERE A = 1  CONNECT BY PRIOR ID = PID"},
        ClauseCase{"InsertBeforeStartWith", kInsert, "SELECT * FROM T WHERE B = 2 START WITH X",
                   "A = 1", "SELECT * FROM T WHERE B = 2 AND A = 1  START WITH X"},
        ClauseCase{"InsertBeforeUnion", kInsert, "SELECT A FROM T UNION SELECT A FROM U", "A = 1",
                   "SELECT A FROM T\rWHERE A = 1  UNION SELECT A FROM U"},
        ClauseCase{"InsertBeforeForUpdate", kInsert, "SELECT * FROM T FOR UPDATE", "A = 1",
                   "SELECT * FROM T\rWHERE A = 1  FOR UPDATE"},
        ClauseCase{"InsertTrimsTextAtEnd", kInsert, "  SELECT * FROM T \r\n", "A = 1",
                   "SELECT * FROM T\rWHERE A = 1 "},
        ClauseCase{"InsertKeepsConditionUntrimmed", kInsert, "SELECT * FROM T", " A = 1",
                   "SELECT * FROM T\rWHERE  A = 1 "},
        ClauseCase{"InsertBlankConditionChangesNothing", kInsert, "SELECT * FROM T ", " \t",
                   "SELECT * FROM T "},
        ClauseCase{"InsertWithoutSelectChangesNothing", kInsert, "UPDATE T SET A = 1", "B = 2",
                   "UPDATE T SET A = 1"},
        ClauseCase{"InsertIntoPlsqlWithoutQueryChangesNothing", kInsert, "BEGIN X := 1; END;",
                   "B = 2", "BEGIN X := 1; END;"},
        ClauseCase{"InsertLookupWrapper", kInsert, "SELECT * FROM ( SELECT * FROM T ORDER BY A )",
                   "ID = :ID", "SELECT * FROM ( SELECT * FROM T ORDER BY A )\rWHERE ID = :ID "},
        // RemoveWhereClause
        ClauseCase{"RemoveWhereBeforeOrder", kRemoveWhere, "SELECT * FROM T WHERE A = 1 ORDER BY B",
                   "", "SELECT * FROM T ORDER BY B"},
        ClauseCase{"RemoveWhereAtEnd", kRemoveWhere, "SELECT * FROM T WHERE A = 1", "",
                   "SELECT * FROM T"},
        ClauseCase{"RemoveWhereKeepsTrailingBlanks", kRemoveWhere,
                   "SELECT * FROM T WHERE A = 1 \r\n", "", "SELECT * FROM T \r\n"},
        ClauseCase{"RemoveWhereWithParentheses", kRemoveWhere,
                   "SELECT * FROM T WHERE A IN (SELECT B FROM U ORDER BY B) GROUP BY A", "",
                   "SELECT * FROM T GROUP BY A"},
        ClauseCase{"RemoveWhereTakesComments", kRemoveWhere,
                   "SELECT * FROM T /*x*/ WHERE A = 1 /*y*/ ORDER BY B", "",
                   "SELECT * FROM T  /*y*/ ORDER BY B"},
        ClauseCase{"RemoveWhereWithoutWhere", kRemoveWhere, "SELECT * FROM T ORDER BY B", "",
                   "SELECT * FROM T ORDER BY B"},
        ClauseCase{"RemoveWhereLeavesInnerWhere", kRemoveWhere,
                   "SELECT * FROM (SELECT * FROM X WHERE B = 1) T", "",
                   "SELECT * FROM (SELECT * FROM X WHERE B = 1) T"},
        ClauseCase{"RemoveWhereKeepsGluedParenthesis", kRemoveWhere,
                   "SELECT * FROM (SELECT 1 FROM DUAL)WHERE 1=1", "",
                   "SELECT * FROM (SELECT 1 FROM DUAL)"},
        // A clause keyword glued to the token before it ends the clause there too,
        // and keeps a blank in front of it.
        ClauseCase{"RemoveWhereBeforeGluedOrder", kRemoveWhere,
                   "SELECT * FROM T WHERE A IN (1,2)ORDER BY B", "", "SELECT * FROM T ORDER BY B"},
        ClauseCase{"RemoveWhereBeforeGluedGroup", kRemoveWhere,
                   "SELECT A FROM T WHERE A = 'x'GROUP BY A", "", "SELECT A FROM T GROUP BY A"},
        ClauseCase{"RemoveWhereGluedAtBothEnds", kRemoveWhere,
                   "SELECT * FROM (SELECT 1 FROM DUAL)WHERE A = 'x'ORDER BY B", "",
                   "SELECT * FROM (SELECT 1 FROM DUAL) ORDER BY B"},
        ClauseCase{"RemoveWhereWithoutWhereBeforeGluedOrder", kRemoveWhere,
                   "SELECT * FROM (SELECT 1 FROM DUAL)ORDER BY B", "",
                   "SELECT * FROM (SELECT 1 FROM DUAL)ORDER BY B"},
        ClauseCase{"RemoveWhereWithoutSelect", kRemoveWhere, "DELETE FROM T WHERE A = 1", "",
                   "DELETE FROM T WHERE A = 1"},
        // ReplaceOrderClause
        ClauseCase{"ReplaceOrderFields", kReplaceOrder, "SELECT * FROM T ORDER BY A", "B;C",
                   "SELECT * FROM T ORDER BY B,C"},
        ClauseCase{"ReplaceOrderAdds", kReplaceOrder, "SELECT * FROM T", "B",
                   "SELECT * FROM T ORDER BY B"},
        ClauseCase{"ReplaceOrderAddsBeforeTrailingBlanks", kReplaceOrder, "SELECT * FROM T  ", "B",
                   "SELECT * FROM T ORDER BY B  "},
        ClauseCase{"ReplaceOrderAddsOnNewLine", kReplaceOrder, "SELECT *\r\nFROM T", "B",
                   "SELECT *\r\nFROM T\r  ORDER BY B"},
        ClauseCase{"ReplaceOrderRemovesBeforeFor", kReplaceOrder,
                   "SELECT * FROM T ORDER BY A FOR UPDATE", "", "SELECT * FROM T FOR UPDATE"},
        ClauseCase{"ReplaceOrderBeforeFor", kReplaceOrder, "SELECT * FROM T ORDER BY A FOR UPDATE",
                   "B", "SELECT * FROM T ORDER BY B FOR UPDATE"},
        ClauseCase{"ReplaceOrderAddsBeforeFor", kReplaceOrder, "SELECT * FROM T FOR UPDATE", "B",
                   "SELECT * FROM T ORDER BY B FOR UPDATE"},
        ClauseCase{"ReplaceOrderRemovesAtEnd", kReplaceOrder, "SELECT * FROM T ORDER BY A, B", "",
                   "SELECT * FROM T"},
        ClauseCase{"ReplaceOrderIgnoresInnerOrder", kReplaceOrder,
                   "SELECT * FROM (SELECT * FROM X ORDER BY Y) T", "B",
                   "SELECT * FROM (SELECT * FROM X ORDER BY Y) T ORDER BY B"},
        ClauseCase{"ReplaceOrderKeepsGluedParenthesis", kReplaceOrder,
                   "SELECT * FROM (SELECT 1 FROM DUAL)ORDER BY 1", "",
                   "SELECT * FROM (SELECT 1 FROM DUAL)"},
        ClauseCase{"ReplaceOrderAtEndOfText", kReplaceOrder, "SELECT * FROM T ORDER BY", "B",
                   "SELECT * FROM T ORDER BYB"},
        ClauseCase{"ReplaceOrderRemovesBeforeGluedFor", kReplaceOrder,
                   "SELECT * FROM T ORDER BY NVL(A,0)FOR UPDATE", "", "SELECT * FROM T FOR UPDATE"},
        ClauseCase{"ReplaceOrderBeforeGluedFor", kReplaceOrder,
                   "SELECT * FROM T ORDER BY NVL(A,0)FOR UPDATE", "B",
                   "SELECT * FROM T ORDER BY B FOR UPDATE"},
        ClauseCase{"ReplaceOrderAddsBeforeGluedFor", kReplaceOrder,
                   "SELECT * FROM (SELECT 1 FROM DUAL)FOR UPDATE", "B",
                   "SELECT * FROM (SELECT 1 FROM DUAL) ORDER BY B FOR UPDATE"},
        ClauseCase{"ReplaceOrderGluedToBy", kReplaceOrder, "SELECT * FROM T ORDER BY(A), B", "C",
                   "SELECT * FROM T ORDER BY C"},
        ClauseCase{"ReplaceOrderQuotedNameGluedToBy", kReplaceOrder,
                   "SELECT * FROM T ORDER BY\"Name\" FOR UPDATE", "C",
                   "SELECT * FROM T ORDER BY C FOR UPDATE"},
        ClauseCase{"ReplaceOrderGluedToByRemoved", kReplaceOrder, "SELECT * FROM T ORDER BY(A)", "",
                   "SELECT * FROM T"},
        ClauseCase{"ReplaceOrderWithoutSelect", kReplaceOrder, "UPDATE T SET A = 1", "B",
                   "UPDATE T SET A = 1"},
        // ReadOrderClause
        ClauseCase{"ReadOrder", kReadOrder, "SELECT * FROM T ORDER BY A, B", "", "A, B"},
        ClauseCase{"ReadOrderRunsToEnd", kReadOrder, "SELECT * FROM T ORDER BY  A FOR UPDATE ", "",
                   "A FOR UPDATE "},
        ClauseCase{"ReadOrderMissing", kReadOrder, "SELECT * FROM T", "", ""},
        ClauseCase{"ReadOrderInnerOnly", kReadOrder, "SELECT * FROM (SELECT * FROM X ORDER BY Y) T",
                   "", ""},
        ClauseCase{"ReadOrderParenthesisInString", kReadOrder, "SELECT '(' FROM T ORDER BY A", "",
                   "A"},
        ClauseCase{"ReadOrderGluedToBy", kReadOrder, "SELECT * FROM T ORDER BY(A), B", "",
                   "(A), B"},
        ClauseCase{"ReadOrderQuotedNameGluedToBy", kReadOrder, "SELECT * FROM T ORDER BY\"Name\"",
                   "", "\"Name\""},
        ClauseCase{"ReadOrderCommentGluedToBy", kReadOrder, "SELECT * FROM T ORDER BY/*c*/A", "",
                   "A"},
        ClauseCase{"ReadOrderWithoutSelect", kReadOrder, "DELETE FROM T ORDER BY A", "", ""}),
    [](const ::testing::TestParamInfo<ClauseCase>& info) { return std::string(info.param.name); });

TEST(SqlClauses, LexerErrorLeavesTextUnchanged) {
  // The byte after the string literal is one the lexer rejects. Every helper must raise
  // EParserError rather than return altered text.
  const std::string text = "SELECT * FROM T WHERE A = '\x01' \x01";
  const std::string copy = text;
  for (Op op : {kInsert, kRemoveWhere, kReplaceOrder, kReadOrder}) {
    // Streaming op names the failing helper by its number.
    EXPECT_THROW(Apply(op, text, "B"), EParserError) << op;
    EXPECT_EQ(text, copy);
  }
  try {
    // The message text is checked exactly, including the rejected byte itself.
    InsertCondition("SELECT \x02", "A = 1");
    ADD_FAILURE();
  } catch (const EParserError& error) {
    EXPECT_EQ(error.Message(), "Parser: The unknown symbol '\x02'  $02");
  }
}

// One row of the table list test. expected holds table and alias pairs in FROM order, with an
// empty alias where none is given.
struct TablesCase {
  const char* name;
  std::string text;
  std::vector<std::pair<std::string, std::string>> expected;
};

// Test listings show the case name, not the bytes of the case.
void PrintTo(const TablesCase& c, std::ostream* out) {
  *out << c.name;
}

class TablesTable : public ::testing::TestWithParam<TablesCase> {};

TEST_P(TablesTable, ListsTablesAndAliases) {
  const TablesCase& c = GetParam();
  // The list starts with a stale entry. Since no expectation contains it, ReadTableRefs must clear
  // the list before reading.
  TTablesInfo tables{{"stale", "x"}};
  // The returned count must equal the number of entries left in the list.
  int count = ReadTableRefs(c.text, tables);
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& t : tables)
    got.emplace_back(t.Table, t.Alias);
  EXPECT_EQ(count, static_cast<int>(c.expected.size()));
  EXPECT_EQ(got, c.expected);
}

// From the cases, only the top-level FROM list is read, up to WHERE, ORDER BY and similar
// keywords. Subqueries are skipped along with their alias, and schema and @ parts join into one
// name. Names keep their case and quotes, and comments between a name and its alias are skipped. A
// text with an unclosed parenthesis, no SELECT or no FROM yields nothing. "S.'x'" drops the whole
// item, while "T@'x'" still yields T.
INSTANTIATE_TEST_SUITE_P(
    Cases, TablesTable,
    ::testing::Values(
        TablesCase{"SchemaLinkAndSubquery",
                   "SELECT * FROM S.EMP E, user@example.com D, (SELECT 1 FROM DUAL) X WHERE 1=1",
                   {{"S.EMP", "E"}, {"user@example.com", "D"}}},
        TablesCase{"OpenParenthesis", "SELECT * FROM ((SELECT * FROM T", {}},
        TablesCase{"NoSelect", "UPDATE T SET A = 1", {}}, TablesCase{"NoFrom", "SELECT 1", {}},
        TablesCase{"OneTableNoAlias", "SELECT 1 FROM DUAL", {{"DUAL", ""}}},
        TablesCase{"KeywordEndsItem", "SELECT * FROM t ORDER BY a", {{"t", ""}}},
        TablesCase{"CaseKept", "select * from Emp e, Dept", {{"Emp", "e"}, {"Dept", ""}}},
        TablesCase{"InnerFromSkipped", "SELECT (SELECT 1 FROM U) FROM T", {{"T", ""}}},
        TablesCase{"SubqueryFirst", "SELECT * FROM (SELECT 1 FROM U), T Z", {{"T", "Z"}}},
        TablesCase{
            "SubqueryWithAliasThenTable", "SELECT * FROM (SELECT 1 FROM U) Q, T", {{"T", ""}}},
        TablesCase{"PeriodWithoutName", "SELECT * FROM A, S.'x'", {{"A", ""}}},
        TablesCase{"LongLink", "SELECT * FROM a@b.c.d X", {{"a@b.c.d", "X"}}},
        TablesCase{"SchemaAndLink", "SELECT * FROM s.t@l X, u", {{"s.t@l", "X"}, {"u", ""}}},
        TablesCase{"AtWithoutName", "SELECT * FROM T@'x'", {{"T", ""}}},
        TablesCase{"CommentsPassed", "SELECT * FROM /*x*/ T -- y\n E", {{"T", "E"}}},
        TablesCase{"QuotedNames", "SELECT * FROM \"My T\" \"a\"", {{"\"My T\"", "\"a\""}}}),
    [](const ::testing::TestParamInfo<TablesCase>& info) { return std::string(info.param.name); });

TEST(SqlClauses, FiftyFirstTableRaisesAndKeepsFifty) {
  // Builds a FROM list of exactly fifty tables, T0 to T49.
  std::string text = "SELECT * FROM T0";
  for (int i = 1; i < 50; ++i)
    text += ", T" + std::to_string(i);
  TTablesInfo tables;
  // Fifty tables are accepted, and the count reports all of them.
  EXPECT_EQ(ReadTableRefs(text, tables), 50);
  text += ", T50";
  try {
    // The list from the previous call is passed again. The fifty-first table raises
    // EAssertionFailed with this fixed message.
    ReadTableRefs(text, tables);
    ADD_FAILURE();
  } catch (const EAssertionFailed& error) {
    EXPECT_EQ(error.Message(), "Assertion failure");
  }
  // The list is left holding the first fifty tables read, ending with T49.
  ASSERT_EQ(tables.size(), 50u);
  EXPECT_EQ(tables.back().Table, "T49");
}

TEST(SqlClauses, TablesReadBeforeLexerErrorStay) {
  TTablesInfo tables;
  // A keeps its place. B, still open when the rejected byte is met, is not added.
  EXPECT_THROW(ReadTableRefs("SELECT * FROM A, B \x01", tables), EParserError);
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].Table, "A");
}

}  // namespace
}  // namespace calvora
