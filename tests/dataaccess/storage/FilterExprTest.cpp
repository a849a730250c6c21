// Filter expressions: parsing, errors, pattern match and evaluation.
#include "dataaccess/storage/FilterExpr.h"

#include <algorithm>
#include <cctype>

#include <gtest/gtest.h>

#include <cstring>

#include "dataaccess/storage/MemData.h"
#include "dataaccess/storage/StorageErrors.h"

namespace calvora {
namespace {

// The cases show the three answers. NoMatch comes when a fixed character differs or text is left
// over. GiveUp comes when the text runs out with pattern still to match, including when every span
// a star could cover fails, as with "*B" on "ABC".
TEST(PatternMatchTest, Cases) {
  using R = TMatchResult;
  struct Case {
    const char* text;
    const char* pattern;
    // ci selects the case-insensitive comparison; the accented pair shows it also folds bytes
    // above 127.
    bool ci;
    R expected;
  };
  const Case cases[] = {
      {"ABC", "ABC", false, R::Match},
      {"ABC", "AB", false, R::NoMatch},  // text left over
      {"AB", "ABC", false, R::GiveUp},   // pattern left over
      {"ABC", "A*", false, R::Match},
      {"ABC", "*C", false, R::Match},
      {"ABC", "*B", false, R::GiveUp},
      {"ABC", "A_C", false, R::Match},
      {"ABC", "_B*", false, R::Match},
      {"XBZZ", "_B*", false, R::Match},
      {"BX", "_B*", false, R::NoMatch},
      {"abc", "A_C", true, R::Match},
      {"abc", "A_C", false, R::NoMatch},
      {"\xE0x", "\xC0*", true, R::Match},  // Windows-1252 accented letters
      {"", "*", false, R::Match},
      {"", "", false, R::Match},
      {"", "_", false, R::GiveUp},
      {"AXBXC", "A*B*C", false, R::Match},
      {"ABD", "A*C", false, R::GiveUp},
      {"A", "A**", false, R::Match},
      {"A*", "A*", false, R::Match},
  };
  // The streamed text and pattern name the failing case, since the loop would otherwise report
  // only the two enum values.
  for (const Case& c : cases)
    EXPECT_EQ(MatchPattern(c.text, c.pattern, c.ci), c.expected) << c.text << " ~ " << c.pattern;
}

// The pattern is "A" then 300 "*B" pairs, and the text is "A" then 300 "xB" pairs. A matcher that
// recursed once per star would go 300 deep here, and far deeper in the last two checks, which use
// 200000 and 100000 stars.
TEST(PatternMatchTest, PatternsWithManyStarsCannotExhaustTheStack) {
  using R = TMatchResult;
  std::string pattern = "A";
  std::string text = "A";
  for (int i = 0; i < 300; ++i) {
    pattern += "*B";
    text += "xB";
  }
  EXPECT_EQ(MatchPattern(text, pattern, false), R::Match);
  // A trailing "x" is absorbed by an extra final star; without that star the x is text left over,
  // so the answer is NoMatch.
  EXPECT_EQ(MatchPattern(text + "x", pattern + "*", false), R::Match);
  EXPECT_EQ(MatchPattern(text + "x", pattern, false), R::NoMatch);
  // Dropping the last "xB" leaves the final "*B" unmatched; the expected answer for this case is
  // NoMatch.
  EXPECT_EQ(MatchPattern(text.substr(0, text.size() - 2), pattern, false), R::NoMatch);
  std::string lower = text;
  for (char& c : lower)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Lowercasing turns every A and B into a and b, so only the case-insensitive call matches.
  EXPECT_EQ(MatchPattern(lower, pattern, true), R::Match);
  EXPECT_EQ(MatchPattern(lower, pattern, false), R::NoMatch);
  std::string underscores = pattern;
  // Each '_' takes exactly one character, so every "*_" still matches an "xB" pair.
  std::replace(underscores.begin(), underscores.end(), 'B', '_');
  EXPECT_EQ(MatchPattern(text, underscores, false), R::Match);
  // 200000 stars cover a one-byte text.
  EXPECT_EQ(MatchPattern("x", std::string(200000, '*'), false), R::Match);
  // 5000 a's can never end in the required b, whatever the 100000 stars take.
  EXPECT_EQ(MatchPattern(std::string(5000, 'a'), std::string(100000, '*') + "b", false),
            R::NoMatch);
}

// The fields cover several types. "Order Date" needs brackets and "T.Name" has a dot in its name.
// The short date order DMY makes '01/01/2004' read day first.
class FilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data.AddField("NAME", dtExtString);
    data.AddField("PRICE", dtFloat);
    data.AddField("Order Date", dtDateTime);
    data.AddField("T.Name", dtString, 10);
    data.AddField("A", dtInteger);
    data.AddField("B", dtInteger);
    data.AddField("C", dtInteger);
    data.AddField("FLAG", dtBoolean);
    data.InitFields();
    TShortDateFormat dmy;
    // Four bytes are copied: the three letters and the terminator.
    std::memcpy(dmy.order, "DMY", 4);
    data.SetShortDateFormat(dmy);
  }

  // name, price (<0: null), order date (0: null)
  void Add(const char* name, double price, TDateTime date = 0) {
    std::vector<char> rec(data.RecordSize());
    // Fields not put afterwards stay as InitRecord leaves them, and the tests treat them as null.
    data.InitRecord(rec.data());
    if (name) data.PutFieldValue(data.Fields()[0], rec.data(), TVariant::String(name));
    if (price >= 0) data.PutFieldValue(data.Fields()[1], rec.data(), TVariant::Float(price));
    if (date != 0) data.PutFieldValue(data.Fields()[2], rec.data(), TVariant::DateTime(date));
    data.AddFetchedRecord(rec.data());
  }

  // The text is parsed into a fresh expression over the same fields and returned as its tree text.
  // Parse throws on bad text, which is why the error tests go through SetFilterText instead.
  std::string Dump(const std::string& text) {
    TFilterExpr expr(data);
    expr.Parse(text);
    return expr.Dump();
  }

  // The names of the records that pass `filter`.
  std::vector<std::string> Select(const std::string& filter) {
    // SetFilterText parses the text and FilterUpdated applies it to the records already fetched;
    // both are needed before reading.
    data.SetFilterText(filter);
    data.FilterUpdated();
    std::vector<std::string> names;
    std::vector<char> rec(data.RecordSize());
    while (data.GetNextRecord(rec.data()))
      names.push_back(data.GetFieldValue(data.Fields()[0], rec.data()).AsString());
    return names;
  }

  TMemData data;
};

// The dumped trees show the rules. AND binds tighter than OR, and both group from the left. NOT
// takes only the operand after it. Field names print bracketed, in the case they were declared.
// Date texts become numbers, and a sign folds into its number.
TEST_F(FilterTest, ParsingPrecedenceAndOperands) {
  struct Case {
    const char* text;
    const char* tree;
  };
  const Case cases[] = {
      {"NOT Price > 10", "NOT ([PRICE] > 10)"},
      {"A = 1 OR B = 2 AND C = 3", "(([A] = 1) OR (([B] = 2) AND ([C] = 3)))"},
      {"A = 1 AND B = 2 AND C = 3", "((([A] = 1) AND ([B] = 2)) AND ([C] = 3))"},
      {"A = 1 OR B = 2 OR C = 3", "((([A] = 1) OR ([B] = 2)) OR ([C] = 3))"},
      {"(A = 1 OR B = 2) AND C = 3", "((([A] = 1) OR ([B] = 2)) AND ([C] = 3))"},
      {"[Order Date] >= '2004-01-02'", "([Order Date] >= 37988)"},
      {"T.Name = 'X'", "([T.Name] = 'X')"},
      {"Price > -5", "([PRICE] > -5)"},
      {"Price < +2.5", "([PRICE] < 2.5)"},
      {"Price <> NULL", "([PRICE] <> NULL)"},
      {"Flag = TRUE", "([FLAG] = TRUE)"},
      {"Name LIKE 'AB*'", "([NAME] LIKE 'AB*')"},
      {"TRUE", "TRUE"},
      {"NOT FALSE OR TRUE", "(NOT FALSE OR TRUE)"},
      {"5 <= a", "(5 <= [A])"},
      {"'x' = name", "('x' = [NAME])"},
      {"[Name]='x'", "([NAME] = 'x')"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Dump(c.text), c.tree) << c.text;
}

TEST_F(FilterTest, TextsTooDeepOrTooLargeAreIllegal) {
  // The tree is parsed and evaluated recursively: a typed text may not be
  // deep or long enough to exhaust the stack.
  auto repeat = [](const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
      text += piece;
    return text;
  };
  // 1001 comparisons joined by OR are accepted.
  const std::string many = "A = 1" + repeat(" OR A = 1", 1000);
  EXPECT_NO_THROW(Dump(many));
  Add("x", 1);
  // A is never set, so A = 1 holds for no record. The result is empty, but the whole chain is
  // evaluated without failing.
  EXPECT_TRUE(Select(many).empty());  // evaluated along the whole chain
  // 200 levels of parentheses or NOT are accepted, and 300 are rejected below, so the depth limit
  // lies between them.
  EXPECT_NO_THROW(Dump(repeat("(", 200) + "A = 1" + repeat(")", 200)));
  EXPECT_NO_THROW(Dump(repeat("NOT ", 200) + "A = 1"));
  for (const std::string& text :
       {"A = 1" + repeat(" OR A = 1", 5000), "A = 1" + repeat(" AND A = 1", 5000),
        repeat("(", 300) + "A = 1" + repeat(")", 300), repeat("NOT ", 300) + "A = 1",
        repeat("(", 100000)}) {
    try {
      data.SetFilterText(text);
      FAIL() << "accepted a text of " << text.size() << " bytes";
    } catch (const EDAError& error) {
      EXPECT_STREQ(error.what(), "Illegal filter expression.");
    }
    // A rejected text leaves no filter at all, not the one set before it.
    EXPECT_FALSE(data.HasFilter());
  }
}

// Each case first sets a valid filter, so HasFilter being false afterwards proves that the failed
// text cleared it. A name that is not found is reported as typed, the doubled space included.
TEST_F(FilterTest, ErrorsLeaveNoFilter) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"NULL = Price", "Illegal filter expression."},
      {"Price > 10 )", "Illegal filter expression."},
      {"Price", "Illegal filter expression."},
      {"Price >", "Illegal filter expression."},
      {"(Price > 1", "Illegal filter expression."},
      {"Price > - A", "Illegal filter expression."},
      {"Price = = 1", "Illegal filter expression."},
      {"T. = 'x'", "Illegal filter expression."},
      {"A = 1 AND", "Illegal filter expression."},
      {"Foo = 1", "Field Foo not found."},
      {"T.Foo = 1", "Field T.Foo not found."},
      {"[Order  Date] = 1", "Field Order  Date not found."},
      {"[Order Date] = 'nonsense'", "'nonsense' is not a valid date"},
  };
  for (const Case& c : cases) {
    data.SetFilterText("A = 1");
    ASSERT_TRUE(data.HasFilter());
    try {
      data.SetFilterText(c.text);
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const EDAError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.text;
    }
    EXPECT_FALSE(data.HasFilter()) << c.text;
  }
  // A byte the lexer does not know is its own error, and no filter either.
  data.SetFilterText("A = 1");
  // A byte of 0x01 raises EParserError, not the EDAError messages above.
  EXPECT_THROW(data.SetFilterText("A = \x01 1"), EParserError);
  EXPECT_FALSE(data.HasFilter());
}

TEST_F(FilterTest, BlankTextSetsNoFilter) {
  // Text holding only whitespace counts as blank.
  for (const char* text : {"", "   ", "\t\r\n"}) {
    data.SetFilterText("A = 1");
    data.SetFilterText(text);
    EXPECT_FALSE(data.HasFilter()) << text;
  }
}

// By default '=' against a text ending in '*' compares as a prefix: 'A*' takes Alfa, A*, ABC and
// Abc, but not abc. NoPartialCompare makes the star literal.
TEST_F(FilterTest, PartialAndExactComparison) {
  for (const char* name : {"Alfa", "A*", "Beta", "ABC", "Abc", "abc", "XBY"})
    Add(name, 1);
  using V = std::vector<std::string>;
  EXPECT_EQ(Select("Name = 'A*'"), (V{"Alfa", "A*", "ABC", "Abc"}));
  EXPECT_EQ(Select("Name <> 'A*'"), (V{"Beta", "abc", "XBY"}));
  EXPECT_EQ(Select("Name LIKE '_B*'"), (V{"ABC", "XBY"}));
  data.SetFilterNoPartialCompare(true);
  EXPECT_EQ(Select("Name = 'A*'"), (V{"A*"}));
  // Six of the seven names differ from the literal "A*".
  EXPECT_EQ(Select("Name <> 'A*'").size(), 6u);
  data.SetFilterNoPartialCompare(false);
  // Case-insensitive, 'abc' equals three names; and only Beta and XBY sort above 'B', while abc
  // and Alfa stay below it.
  data.SetFilterCaseInsensitive(true);
  EXPECT_EQ(Select("Name = 'abc'"), (V{"ABC", "Abc", "abc"}));
  EXPECT_EQ(Select("Name > 'B'"), (V{"Beta", "XBY"}));
}

// Comparing against NULL with < or > selects nothing. = NULL selects the nulls and <> NULL selects
// the rest. NOT of a comparison with a null price is true, so "unknown" passes NOT Price > 10.
TEST_F(FilterTest, NullsAndNumbers) {
  Add("cheap", 5);
  Add("dear", 50);
  Add("unknown", -1);
  Add(nullptr, 10);
  using V = std::vector<std::string>;
  EXPECT_EQ(Select("Price > NULL"), V{});
  EXPECT_EQ(Select("Price < NULL"), V{});
  EXPECT_EQ(Select("Price = NULL"), (V{"unknown"}));
  EXPECT_EQ(Select("Price <> NULL"), (V{"cheap", "dear", ""}));
  EXPECT_EQ(Select("Price > 10"), (V{"dear"}));
  EXPECT_EQ(Select("Price >= 10"), (V{"dear", ""}));
  EXPECT_EQ(Select("NOT Price > 10"), (V{"cheap", "unknown", ""}));
  EXPECT_EQ(Select("10 < Price"), (V{"dear"}));
  // The quoted '50' is compared as the number it reads as.
  EXPECT_EQ(Select("Price = '50'"), (V{"dear"}));  // a text that reads as a number
  // AND binds first, so the OR's right side fails for every record and only the name test decides.
  EXPECT_EQ(Select("Name = 'cheap' OR Price = 50 AND Name = 'x'"), (V{"cheap"}));
  EXPECT_EQ(Select("FALSE OR Name = 'dear'"), (V{"dear"}));
  EXPECT_EQ(Select("TRUE").size(), 4u);
}

TEST_F(FilterTest, ComparisonWithNullDecidesOnNullness) {
  Add("", 1);  // an empty text is not null
  Add(nullptr, 2);
  Add("x", -1);
  // The names of the records selected, a null one as NULL.
  auto select = [this](const char* filter) {
    data.SetFilterText(filter);
    data.FilterUpdated();
    std::vector<std::string> names;
    std::vector<char> rec(data.RecordSize());
    while (data.GetNextRecord(rec.data())) {
      TVariant name = data.GetFieldValue(data.Fields()[0], rec.data());
      names.push_back(name.IsNull() ? "NULL" : "'" + name.Text() + "'");
    }
    return names;
  };
  using V = std::vector<std::string>;
  struct Case {
    const char* filter;
    V selected;
  };
  // = NULL and LIKE NULL pick the nulls, and the orderings pick none. T.Name is never put, so
  // every record is null there. Name <> '' takes the null record as well as 'x'.
  const Case cases[] = {
      {"Name = NULL", {"NULL"}},
      {"Name LIKE NULL", {"NULL"}},
      {"Name <> NULL", {"''", "'x'"}},
      {"Name > NULL", {}},
      {"Name <= NULL", {}},
      {"Price = NULL", {"'x'"}},
      {"Price <> NULL", {"''", "NULL"}},
      {"[T.Name] = NULL", {"''", "NULL", "'x'"}},
      {"Name = ''", {"''"}},
      {"Name <> ''", {"NULL", "'x'"}},
  };
  // Each case is checked under all four combinations of the two switches, and the answers must not
  // change.
  for (bool exact : {false, true}) {
    data.SetFilterNoPartialCompare(exact);
    for (bool ci : {false, true}) {
      data.SetFilterCaseInsensitive(ci);
      for (const Case& c : cases)
        EXPECT_EQ(select(c.filter), c.selected) << c.filter << " exact " << exact << " ci " << ci;
    }
  }
}

TEST(FilterRulesTest, TextsOfEveryKindOfFieldCompareAlike) {
  // Heap and fixed texts are compared where they lie, a memo as a value read
  // out of its blob; holding the same texts, they must give the same answers,
  // whatever the operator, the other operand and the switches.
  TData data;
  data.AddField("NAME", dtExtString);
  data.AddField("NAME2", dtExtString);
  data.AddField("MEMO", dtMemo);
  data.AddField("MEMO2", dtMemo);
  data.AddField("CODE", dtString, 4);
  data.AddField("CODE2", dtString, 4);
  data.InitFields();
  // The texts include null, empty, case variants, a star, digit strings that sort differently as
  // text and as numbers, and a byte above 127.
  const std::vector<const char*> texts = {nullptr, "", "a", "A", "ab", "b*", "10", "9", "\xE0"};
  const std::vector<std::string> constants = {"NULL", "''", "'a'", "'A*'", "'_'", "'*b*'",
                                              "'10'", "9",  "10",  "-1",   "TRUE"};
  const char* const operators[] = {"=", "<>", "LIKE", ">", "<", ">=", "<="};
  std::vector<char> rec(data.RecordSize());
  auto put = [&](int field, const char* text) {
    data.PutFieldValue(data.Fields()[field], rec.data(),
                       text ? TVariant::String(text) : TVariant());
  };
  auto eval = [&](const std::string& filter) {
    TFilterExpr expr(data);
    expr.Parse(filter);
    return expr.Eval(rec.data());
  };
  int compared = 0;
  for (const char* left : texts) {
    for (const char* right : texts) {
      data.InitRecord(rec.data());
      put(0, left);
      put(1, right);
      put(2, left);
      put(3, right);
      put(4, left);
      put(5, right);
      // Bit 0 selects case-insensitive comparison and bit 1 turns partial comparison off.
      for (int switches = 0; switches < 4; ++switches) {
        data.SetFilterCaseInsensitive(switches & 1);
        data.SetFilterNoPartialCompare(switches & 2);
        for (const char* op : operators) {
          // Each filter with NAME in it, then with MEMO and CODE instead.
          std::vector<std::string> filters = {std::string("NAME ") + op + " NAME2"};
          for (const std::string& c : constants) {
            filters.push_back("NAME " + std::string(op) + " " + c);
            if (c != "NULL" && c != "TRUE")  // these cannot start a comparison
              filters.push_back(c + " " + op + " NAME");
          }
          for (const std::string& filter : filters) {
            bool expected = eval(filter);
            for (const char* other : {"MEMO", "CODE"}) {
              std::string changed = filter;
              // Every NAME is replaced, so NAME2 becomes MEMO2 or CODE2: the second field of the
              // same kind, holding the same right-hand text.
              for (size_t at; (at = changed.find("NAME")) != std::string::npos;)
                changed.replace(at, 4, other);
              EXPECT_EQ(eval(changed), expected)
                  << changed << " with " << (left ? left : "NULL") << ", "
                  << (right ? right : "NULL") << ", switches " << switches;
              ++compared;
            }
          }
        }
      }
      // The previous puts are released before the buffer is initialised again for the next pair.
      data.FreeRecord(rec.data());
    }
  }
  // Each operator gives 21 filters: one field pair, 11 constants, and 9 with the constant first.
  // The total is 81 pairs × 4 switches × 7 operators × 21 × 2 fields = 95256, so the bound only
  // proves that the loops ran.
  EXPECT_GT(compared, 10000);
}

TEST_F(FilterTest, DatesFromIsoAndShortDateTexts) {
  // The old record falls before the first ISO test, the new one carries a time of 10:00, and the
  // third has no date.
  Add("old", 1, EncodeDate(2003, 12, 31));
  Add("new", 1, EncodeDate(2004, 1, 1) + EncodeTime(10, 0, 0));
  Add("none", 1);
  using V = std::vector<std::string>;
  EXPECT_EQ(Select("[Order Date] >= '2004-01-01'"), (V{"new"}));
  // The short date text reads day first, as the fixture's DMY order says.
  EXPECT_EQ(Select("[Order Date] >= '01/01/2004'"), (V{"new"}));
  EXPECT_EQ(Select("[Order Date] = '2004-01-01 10:00'"), (V{"new"}));
  EXPECT_EQ(Select("'31/12/2003' = [Order Date]"), (V{"old"}));
  // A null date passes none of the comparisons.
  EXPECT_EQ(Select("[Order Date] < '2004-01-01 00:00:01'"), (V{"old"}));
}

// AB1, AB2 and AB3 sit at positions 1, 3 and 5. Filtered, they are renumbered 1 to 3, so record
// number 3 reaches AB3.
TEST_F(FilterTest, FilteredRecordsAreRenumberedAndReachable) {
  for (const char* name : {"AB1", "X", "AB2", "Y", "AB3"})
    Add(name, 20);
  data.SetFilterText("Name LIKE 'AB*' AND Price > 10");
  data.FilterUpdated();
  EXPECT_EQ(data.RecordCount(), 3);
  data.GoToRecordNo(3);
  ASSERT_NE(data.CurrentItem(), nullptr);
  EXPECT_EQ(data.GetFieldValue(data.Fields()[0], data.CurrentItem()->Record()).Text(), "AB3");
  // Clearing the text and updating again brings back all five records.
  data.SetFilterText("");
  data.FilterUpdated();
  EXPECT_EQ(data.RecordCount(), 5);
}

}  // namespace
}  // namespace calvora
