#include "testing/sqlite-engine/Describe.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace calvora::standin {

namespace {

std::string UpperOf(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

ColumnDesc Desc(uint16_t type, uint16_t size, int16_t precision = 0, int8_t scale = 0) {
  ColumnDesc d;
  d.type = type;
  d.size = size;
  d.precision = precision;
  d.scale = scale;
  return d;
}

// Every NUMBER has size 22. The defaults (precision 0, scale -127) are what a bare NUMBER and
// untyped numeric expressions get, while integer types and sequence values ask for Number(38, 0).
ColumnDesc Number(int16_t precision = 0, int8_t scale = -127) {
  return Desc(kNumber, 22, precision, scale);
}
ColumnDesc Varchar(long size) {
  // The size is clamped to 0..4000 before it is narrowed to 16 bits, so concatenating two
  // VARCHAR2(3000) values reports 4000 and a negative length reports 0.
  return Desc(kVarchar2, static_cast<uint16_t>(std::clamp(size, 0L, 4000L)));
}

bool IsSymbol(const Token& t, std::string_view s) {
  return t.kind == Token::kSymbol && t.text == s;
}

// The index of the ')' that closes the '(' at |open|, or |end|.
size_t Closing(const std::vector<Token>& t, size_t open, size_t end) {
  // Depth counts from the token at |open| itself: for "( a ( b ) )" starting at 0 it runs 1, 1, 2,
  // 2, 1, 0 and returns 5. An unbalanced range returns |end|.
  int depth = 0;
  for (size_t k = open; k < end; ++k) {
    if (IsSymbol(t[k], "(")) ++depth;
    if (IsSymbol(t[k], ")") && --depth == 0) return k;
  }
  return end;
}

// Splits [begin, end) at top-level tokens for which |cut| holds.
template <typename Cut>
std::vector<std::pair<size_t, size_t>> Split(const std::vector<Token>& t, size_t begin, size_t end,
                                             Cut cut) {
  // At least one part comes back: an empty range gives one empty pair, and a trailing cut token
  // gives an empty last pair, which callers detect with first >= second. Cutting "a , f ( b , c )"
  // at commas gives [a] and [f ( b , c )], because the inner comma is at depth 1.
  std::vector<std::pair<size_t, size_t>> parts;
  int depth = 0;
  size_t start = begin;
  for (size_t k = begin; k < end; ++k) {
    if (IsSymbol(t[k], "(")) ++depth;
    if (IsSymbol(t[k], ")")) --depth;
    if (depth == 0 && cut(t[k])) {
      parts.emplace_back(start, k);
      start = k + 1;
    }
  }
  parts.emplace_back(start, end);
  return parts;
}

// One entry of a FROM list. Its columns stay empty when the table is unknown or its subquery could
// not be prepared, and Lookup then finds nothing in it.
struct Source {
  std::string alias;  // upper case; the table name when there is no alias
  std::vector<ColumnDesc> columns;
};

// Holds a reference to the token vector, so it must not outlive it. Every range it takes is a
// half-open index range into that vector, and |depth| bounds recursion through subqueries and
// nested expressions.
class Describer {
 public:
  Describer(sqlite3* db, const std::vector<Token>& tokens) : db_(db), t_(tokens) {}

  std::vector<ColumnDesc> Query(sqlite3_stmt* stmt, size_t begin, size_t end, int depth);

 private:
  std::vector<ColumnDesc> Subquery(size_t begin, size_t end, int depth);
  std::vector<Source> Sources(size_t begin, size_t end, int depth);
  std::vector<ColumnDesc> TableColumns(const std::string& schema, const std::string& table);
  ColumnDesc TypeOf(size_t begin, size_t end, const std::vector<Source>& sources, int depth);
  ColumnDesc Function(const std::string& name, size_t open, size_t close,
                      const std::vector<Source>& sources, int depth);
  const ColumnDesc* Lookup(const std::string& qualifier, const std::string& name,
                           const std::vector<Source>& sources);

  sqlite3* db_;
  const std::vector<Token>& t_;
};

// Words that end a FROM list at its own level. Sources also refuses them as aliases, so in "FROM
// EMP WHERE" the word WHERE does not become EMP's alias.
bool IsClauseEnd(const Token& t) {
  for (const char* w : {"WHERE", "GROUP", "ORDER", "HAVING", "UNION", "INTERSECT", "MINUS",
                        "EXCEPT", "CONNECT", "START", "FOR", "LIMIT"})
    if (t.Is(w)) return true;
  return false;
}

// Words that can follow a source in a join. Refusing them as aliases keeps "EMP LEFT JOIN" from
// naming EMP "LEFT".
bool IsJoinWord(const Token& t) {
  for (const char* w :
       {"JOIN", "INNER", "LEFT", "RIGHT", "FULL", "OUTER", "CROSS", "NATURAL", "ON", "USING"})
    if (t.Is(w)) return true;
  return false;
}

// Each failure (nesting deeper than 8, a translation error, a failed prepare) yields no columns,
// and callers treat that as unknown. The bind names Translate collects are dropped, because only
// the statement's shape matters here.
std::vector<ColumnDesc> Describer::Subquery(size_t begin, size_t end, int depth) {
  if (depth > 8) return {};
  std::vector<std::string> binds;
  Translation tr;
  try {
    tr = Translate(t_, begin, end, binds);
  } catch (const EngineError&) {
    return {};
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, tr.sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return {};
  }
  std::vector<ColumnDesc> columns = Query(stmt, begin, end, depth + 1);
  sqlite3_finalize(stmt);
  return columns;
}

std::vector<ColumnDesc> Describer::TableColumns(const std::string& schema,
                                                const std::string& table) {
  std::vector<ColumnDesc> columns;
  std::string sql = "PRAGMA ";
  if (!schema.empty()) sql += "\"" + schema + "\".";
  sql += "table_info(\"" + table + "\")";
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      auto text = [&](int i) {
        const unsigned char* s = sqlite3_column_text(stmt, i);
        return std::string(s ? reinterpret_cast<const char*>(s) : "");
      };
      ColumnDesc d = DescribeDeclared(text(2));
      d.name = text(1);
      // A column is nullable only when it is neither NOT NULL nor part of the primary key.
      d.nullable = sqlite3_column_int(stmt, 3) == 0 && sqlite3_column_int(stmt, 5) == 0;
      columns.push_back(d);
    }
  }
  sqlite3_finalize(stmt);
  return columns;
}

// Walks a FROM list of "[schema.]table [AS] alias" and "(subquery) [AS] alias" entries separated
// by commas or joins. For "EMP E LEFT JOIN DEPT D ON E.X = D.X" it yields EMP aliased E and DEPT
// aliased D. After E, the skip loop passes LEFT and JOIN; after D, it passes the ON condition up
// to the end.
std::vector<Source> Describer::Sources(size_t begin, size_t end, int depth) {
  std::vector<Source> sources;
  size_t k = begin;
  while (k < end) {
    Source s;
    if (IsSymbol(t_[k], "(")) {
      size_t close = Closing(t_, k, end);
      s.columns = Subquery(k + 1, close, depth);
      k = close + 1;
    } else if (t_[k].kind == Token::kWord || t_[k].kind == Token::kQuoted) {
      std::string schema, table = t_[k].Upper();
      // "S.EMP" reads as schema S and table EMP, and the alias still defaults to the table name
      // alone.
      if (k + 2 < end && IsSymbol(t_[k + 1], ".")) {
        schema = table;
        table = t_[k + 2].Upper();
        k += 2;
      }
      s.alias = table;
      s.columns = TableColumns(schema, table);
      ++k;
    } else {
      ++k;
      continue;
    }
    if (k < end && t_[k].Is("AS")) ++k;
    if (k < end && (t_[k].kind == Token::kWord || t_[k].kind == Token::kQuoted) &&
        !IsJoinWord(t_[k]) && !IsClauseEnd(t_[k]))
      s.alias = t_[k++].Upper();
    sources.push_back(std::move(s));
    // Skip a join condition up to the next source.
    int level = 0;
    // Only a comma or JOIN at the top level ends the skip, so commas inside function calls in an
    // ON condition do not start a new source.
    while (k < end) {
      if (IsSymbol(t_[k], "(")) ++level;
      if (IsSymbol(t_[k], ")")) --level;
      if (level == 0 && (IsSymbol(t_[k], ",") || t_[k].Is("JOIN"))) {
        ++k;
        break;
      }
      ++k;
    }
  }
  return sources;
}

// Searches the sources in FROM order and returns the first column whose name matches
// case-insensitively. With an empty qualifier every source is searched, so an unqualified name
// found in two sources resolves to the first. The pointer points into |sources| and is valid only
// while it lives.
const ColumnDesc* Describer::Lookup(const std::string& qualifier, const std::string& name,
                                    const std::vector<Source>& sources) {
  for (const Source& s : sources) {
    if (!qualifier.empty() && s.alias != qualifier) continue;
    for (const ColumnDesc& c : s.columns)
      if (UpperOf(c.name) == UpperOf(name)) return &c;
  }
  return nullptr;
}

// Types a call from its upper-cased name and from its arguments, which are split at top-level
// commas. Unknown names give VARCHAR2(4000).
ColumnDesc Describer::Function(const std::string& name, size_t open, size_t close,
                               const std::vector<Source>& sources, int depth) {
  auto args = Split(t_, open + 1, close, [](const Token& t) { return IsSymbol(t, ","); });
  // An argument is typed only when a rule asks for it. A missing or empty argument reads as
  // VARCHAR2(4000).
  auto arg = [&](size_t i) {
    if (i >= args.size() || args[i].first >= args[i].second) return Varchar(4000);
    return TypeOf(args[i].first, args[i].second, sources, depth);
  };
  auto is = [&](std::initializer_list<const char*> names) {
    for (const char* n : names)
      if (name == n) return true;
    return false;
  };
  if (is({"COUNT", "SUM", "AVG", "ABS", "ROUND", "MOD", "LENGTH", "LENGTHB", "INSTR", "TO_NUMBER",
          "SIGN", "CEIL", "FLOOR", "POWER", "SQRT", "NLS_CHARSET_ID", "ASCII", "STDDEV",
          "VARIANCE"}))
    return Number();
  // TRUNC keeps a DATE argument's type; on other arguments it gives NUMBER.
  if (is({"TRUNC"})) return arg(0).type == kDate ? Desc(kDate, 7) : Number();
  // These take their first argument's type but are marked nullable whatever that argument was.
  if (is({"MIN", "MAX", "NVL", "COALESCE", "GREATEST", "LEAST"})) {
    ColumnDesc d = arg(0);
    d.nullable = true;
    return d;
  }
  // NVL2(x, a, b) takes a's type, and DECODE(x, s1, r1, ...) takes r1's.
  if (is({"NVL2"})) return arg(1);
  if (is({"DECODE"})) return arg(2);
  // The result keeps the length of a VARCHAR2 or CHAR argument, so UPPER of a CHAR(10) column is
  // VARCHAR2(10). Other arguments give 4000.
  if (is({"UPPER", "LOWER", "INITCAP", "TRIM", "LTRIM", "RTRIM", "SUBSTR"})) {
    ColumnDesc d = arg(0);
    return Varchar(d.type == kVarchar2 || d.type == kChar ? d.size : 4000);
  }
  if (is({"TO_CHAR"})) {
    ColumnDesc d = arg(0);
    if (d.type == kDate || d.type == kTimestamp) return Varchar(75);
    if (d.type == kNumber) return Varchar(40);
    return Varchar(d.type == kVarchar2 || d.type == kChar ? d.size : 4000);
  }
  // Only a single numeric literal is read as the length. RPAD(x, 8) gives VARCHAR2(8), while
  // RPAD(x, n + 1) falls through to VARCHAR2(4000).
  if (is({"LPAD", "RPAD"}) && args.size() > 1 && args[1].second == args[1].first + 1 &&
      t_[args[1].first].kind == Token::kNumber)
    return Varchar(std::atol(std::string(t_[args[1].first].text).c_str()));
  if (is({"CHR"})) return Varchar(1);
  if (is({"EMPTY_CLOB"})) return Desc(kClob, 4000);
  if (is({"EMPTY_BLOB"})) return Desc(kBlob, 4000);
  if (is({"SYSDATE", "TO_DATE", "ADD_MONTHS", "LAST_DAY", "NEXT_DAY"})) return Desc(kDate, 7);
  if (is({"SYSTIMESTAMP"})) return Desc(kTimestamp, 11, 0, 6);
  if (is({"USER"})) return Varchar(30);
  // The tokens after AS, up to the closing parenthesis, are joined with spaces. "CAST(x AS
  // NUMBER(10,2))" therefore passes "NUMBER ( 10 , 2 ) " to DescribeDeclared, which reads
  // precision 10 and scale 2. Without AS the call falls through to VARCHAR2(4000).
  if (is({"CAST"})) {
    for (size_t k = open + 1; k < close; ++k) {
      if (!t_[k].Is("AS")) continue;
      std::string declared;
      for (size_t j = k + 1; j < close; ++j)
        declared += std::string(t_[j].text) + " ";
      return DescribeDeclared(declared);
    }
  }
  return Varchar(4000);
}

// Tries these forms in order: a fully parenthesised range, top-level binary operators, a single
// token, a leading sign, a sequence reference, a qualified column, a function call and a CASE.
// Anything else, or a depth past 16, gives VARCHAR2(4000).
ColumnDesc Describer::TypeOf(size_t begin, size_t end, const std::vector<Source>& sources,
                             int depth) {
  if (begin >= end || depth > 16) return Varchar(4000);
  ++depth;
  // Closing must reach end - 1 so that only parentheses around the whole range are stripped; "(a)
  // + (b)" is not mistaken for one group.
  if (IsSymbol(t_[begin], "(") && Closing(t_, begin, end) == end - 1) {
    if (begin + 1 < end && t_[begin + 1].Is("SELECT")) {
      std::vector<ColumnDesc> inner = Subquery(begin + 1, end - 1, depth);
      // A scalar subquery takes the type of its first column.
      if (!inner.empty()) return inner[0];
      return Varchar(4000);
    }
    return TypeOf(begin + 1, end - 1, sources, depth);
  }
  // Oracle's levels: "||", "+" and "-" alike, left to right; then "*" and
  // "/". The last operator of the lowest level present decides the type.
  size_t additive = end, multiplicative = end;
  int level = 0;
  for (size_t k = begin; k < end; ++k) {
    const Token& o = t_[k];
    // CASE ... END counts as a level, like parentheses, so operators inside its branches do not
    // split the expression.
    if (IsSymbol(o, "(") || o.Is("CASE")) ++level;
    if (IsSymbol(o, ")") || o.Is("END")) --level;
    if (level != 0 || k == begin || o.kind != Token::kSymbol) continue;
    const Token& previous = t_[k - 1];
    // An operator counts as binary only when it follows an operand or ')'. In "a - -1" the first
    // '-' follows a and is binary; the second follows '-' and is a sign.
    bool binary = previous.kind != Token::kSymbol || IsSymbol(previous, ")");
    if (!binary) continue;
    // Keeping the last operator of a level splits from the right, which groups from the left: "a
    // || b || c" becomes (a || b) and c.
    if (o.text == "||" || o.text == "+" || o.text == "-") additive = k;
    if (o.text == "*" || o.text == "/") multiplicative = k;
  }
  if (additive < end) {
    ColumnDesc left = TypeOf(begin, additive, sources, depth);
    ColumnDesc right = TypeOf(additive + 1, end, sources, depth);
    // Concatenation adds the operands' sizes. 'abc' (CHAR(3)) || a VARCHAR2(10) column gives
    // VARCHAR2(13), and Varchar caps the sum at 4000.
    if (t_[additive].text == "||") return Varchar(long(left.size) + long(right.size));
    // Exactly one DATE operand, as in "d + 1", gives DATE. Two DATEs ("d1 - d2") or none give
    // NUMBER.
    return (left.type == kDate) != (right.type == kDate) ? Desc(kDate, 7) : Number();
  }
  if (multiplicative < end) return Number();
  const Token& t = t_[begin];
  if (end == begin + 1) {
    switch (t.kind) {
      case Token::kString: {
        // The token text keeps its quotes and its doubled quotes. 'it''s' is 7 characters;
        // subtracting 2 for the quotes and 1 for the doubled quote gives CHAR(4).
        long length = static_cast<long>(t.text.size()) - 2;
        for (size_t k = 1; k + 1 < t.text.size(); ++k)
          if (t.text[k] == '\'' && t.text[k + 1] == '\'') --length, ++k;
        return Desc(kChar, static_cast<uint16_t>(length));
      }
      case Token::kNumber:
        return Number();
      case Token::kBind:
        return Varchar(4000);
      default:
        break;
    }
    if (t.Is("NULL")) return Varchar(0);
    if (t.Is("ROWID")) return Desc(kRowid, 18);
    if (t.Is("SYSDATE") || t.Is("SYSTIMESTAMP") || t.Is("USER"))
      return Function(t.Upper(), begin, begin + 1, sources, depth);
    if (const ColumnDesc* c = Lookup("", t.Upper(), sources)) return *c;
    return Varchar(4000);
  }
  // Reached only when no binary operator was found, so a leading sign here is unary and the value
  // is numeric.
  if (IsSymbol(t, "-") || IsSymbol(t, "+")) return Number();
  // "S.NEXTVAL" (3 tokens) and "SCHEMA.S.NEXTVAL" (5 tokens) are sequence values and are typed
  // NUMBER(38, 0).
  if ((end == begin + 3 || end == begin + 5) &&
      (t_[end - 1].Is("NEXTVAL") || t_[end - 1].Is("CURRVAL")))
    return Number(38, 0);
  if (end == begin + 3 && IsSymbol(t_[begin + 1], ".")) {
    if (t_[begin + 2].Is("ROWID")) return Desc(kRowid, 18);
    if (const ColumnDesc* c = Lookup(t.Upper(), t_[begin + 2].Upper(), sources)) return *c;
    return Varchar(4000);
  }
  // A word followed by parentheses that close at the end of the range is a call. "f(a) + 1" does
  // not reach this point, because the '+' already split it.
  if (t.kind == Token::kWord && IsSymbol(t_[begin + 1], "(") &&
      Closing(t_, begin + 1, end) == end - 1)
    return Function(t.Upper(), begin + 1, end - 1, sources, depth);
  // The type is that of this CASE's first THEN branch: for "CASE WHEN a THEN 1 ELSE 'x' END" it is
  // NUMBER.
  if (t.Is("CASE")) {
    int level = 0;
    for (size_t k = begin; k < end; ++k) {
      if (t_[k].Is("CASE")) ++level;
      if (t_[k].Is("END")) --level;
      if (level == 1 && t_[k].Is("THEN")) {
        size_t e = k + 1;
        int inner = 0;
        for (; e < end; ++e) {
          if (t_[e].Is("CASE")) ++inner;
          // Nested CASE ... END pairs are counted in |inner|, so only this CASE's own WHEN, ELSE
          // or END ends the branch.
          if (t_[e].Is("END") && inner-- == 0) break;
          if (inner == 0 && (t_[e].Is("WHEN") || t_[e].Is("ELSE"))) break;
        }
        return TypeOf(k + 1, e, sources, depth);
      }
    }
  }
  return Varchar(4000);
}

// Starts from what SQLite declares and types from the tokens only what SQLite could not. A column
// SQLite traces to a table keeps its declared type and the table's nullability, and |declared|
// marks it. The token pass below fills in the rest and the names. That pass is abandoned, and
// SQLite's result returned, when there is no SELECT, an item is empty, or the items do not match
// the columns one for one.
std::vector<ColumnDesc> Describer::Query(sqlite3_stmt* stmt, size_t begin, size_t end, int depth) {
  int count = sqlite3_column_count(stmt);
  std::vector<ColumnDesc> columns(static_cast<size_t>(count));
  std::vector<bool> declared(columns.size(), false);
  for (int i = 0; i < count; ++i) {
    ColumnDesc& c = columns[static_cast<size_t>(i)];
    const char* name = sqlite3_column_name(stmt, i);
    c.name = UpperOf(name ? name : "");
    const char* decl = sqlite3_column_decltype(stmt, i);
    const char* table = sqlite3_column_table_name(stmt, i);
    const char* origin = sqlite3_column_origin_name(stmt, i);
    // With neither a declared type nor an origin column the item is an expression, left for TypeOf
    // below.
    if (!decl && !origin) continue;
    std::string nameOfColumn = c.name;
    c = DescribeDeclared(decl ? decl : "");
    c.name = nameOfColumn;
    declared[static_cast<size_t>(i)] = true;
    int notNull = 0, primaryKey = 0;
    // Nullability comes from the table only when SQLite traced the column to one, and a
    // primary-key column counts as NOT NULL.
    if (table && origin &&
        sqlite3_table_column_metadata(db_, sqlite3_column_database_name(stmt, i), table, origin,
                                      nullptr, nullptr, &notNull, &primaryKey,
                                      nullptr) == SQLITE_OK)
      c.nullable = !notNull && !primaryKey;
  }

  // The select list and the FROM clause of the first query block.
  size_t select = begin;
  int level = 0;
  // After WITH, the named subqueries' SELECTs lie inside parentheses, so the first SELECT at level
  // 0 is the main query. Without WITH, the first SELECT is taken at whatever level it opens, as in
  // "(SELECT ...) UNION ...".
  bool with = begin < end && t_[begin].Is("WITH");
  for (; select < end; ++select) {
    if (IsSymbol(t_[select], "(")) ++level;
    if (IsSymbol(t_[select], ")")) --level;
    if (t_[select].Is("SELECT") && (!with || level == 0)) break;
  }
  if (select == end) return columns;
  size_t from = select + 1, stop = end;
  // FROM and the clause ends are looked for at the SELECT's own level, and a ')' that drops below
  // that level ends the block.
  int selectLevel = level;
  for (; from < end; ++from) {
    if (IsSymbol(t_[from], "(")) ++level;
    if (IsSymbol(t_[from], ")") && --level < selectLevel) break;
    if (level == selectLevel && t_[from].Is("FROM")) break;
  }
  std::vector<Source> sources;
  if (from < end && t_[from].Is("FROM")) {
    level = selectLevel;
    for (stop = from + 1; stop < end; ++stop) {
      if (IsSymbol(t_[stop], "(")) ++level;
      if (IsSymbol(t_[stop], ")") && --level < selectLevel) break;
      if (level == selectLevel && IsClauseEnd(t_[stop])) break;
    }
    sources = Sources(from + 1, stop, depth);
  }
  // A leading DISTINCT, ALL or UNIQUE is not part of the first item.
  size_t first = select + 1;
  while (first < from &&
         (t_[first].Is("DISTINCT") || t_[first].Is("ALL") || t_[first].Is("UNIQUE")))
    ++first;
  auto items = Split(t_, first, from, [](const Token& t) { return IsSymbol(t, ","); });

  // Each item is one column, or all the columns of a source for "*" and "q.*".
  struct Item {
    // One entry per result column: a "*" or "q.*" item is repeated once for each column it stands
    // for, so the list matches SQLite's columns by position.
    size_t begin, end;
    std::string alias;
    bool star;
  };
  std::vector<Item> perColumn;
  for (auto [b, e] : items) {
    // An empty item, as in "SELECT a, , b", leaves the whole description to SQLite.
    if (b >= e) return columns;
    // "*" stands for the columns of every source, and "q.*" for those of the sources aliased Q.
    if (e == b + 1 && IsSymbol(t_[b], "*")) {
      for (const Source& s : sources)
        for (size_t k = 0; k < s.columns.size(); ++k)
          perColumn.push_back({b, e, {}, true});
      continue;
    }
    if (e == b + 3 && IsSymbol(t_[b + 2], "*")) {
      for (const Source& s : sources)
        if (s.alias == t_[b].Upper())
          for (size_t k = 0; k < s.columns.size(); ++k)
            perColumn.push_back({b, e, {}, true});
      continue;
    }
    Item item{b, e, {}, false};
    const Token& last = t_[e - 1];
    // An item ending in a word other than END may end in an alias. "SAL * 12 ANNUAL" and "F(x) Y"
    // have one, after a number and after ')'; "A.B" has none, since B follows '.'. AND, OR, NOT,
    // IS, THEN or ELSE before the word mean the word belongs to the expression, as in "X IS NULL".
    if (e - b >= 2 && (last.kind == Token::kWord || last.kind == Token::kQuoted) &&
        !last.Is("END")) {
      const Token& before = t_[e - 2];
      bool alias =
          before.Is("AS") || ((before.kind == Token::kWord || before.kind == Token::kQuoted ||
                               before.kind == Token::kString || before.kind == Token::kNumber ||
                               IsSymbol(before, ")")) &&
                              !before.Is("AND") && !before.Is("OR") && !before.Is("NOT") &&
                              !before.Is("IS") && !before.Is("THEN") && !before.Is("ELSE"));
      if (alias) {
        item.alias = last.Upper();
        item.end = before.Is("AS") ? e - 2 : e - 1;
      }
    }
    perColumn.push_back(item);
  }
  // A source whose columns could not be read makes a star stand for too few columns; in that case
  // only SQLite's description is returned.
  if (perColumn.size() != columns.size()) return columns;

  // Columns of "*" follow the sources in order.
  std::vector<const ColumnDesc*> starColumns;
  for (const Source& s : sources)
    for (const ColumnDesc& c : s.columns)
      starColumns.push_back(&c);
  size_t star = 0;
  for (size_t i = 0; i < columns.size(); ++i) {
    const Item& item = perColumn[i];
    ColumnDesc& c = columns[i];
    if (item.star) {
      // A star column takes its source column's type only where SQLite had no declaration, and it
      // keeps SQLite's name either way.
      const ColumnDesc* s = star < starColumns.size() ? starColumns[star++] : nullptr;
      if (!declared[i] && s) {
        std::string name = c.name;
        c = *s;
        c.name = name;
      }
      if (!declared[i] && !s)
        c = Varchar(4000), c.name = UpperOf(sqlite3_column_name(stmt, int(i)));
      continue;
    }
    // ROWID items are typed from the tokens even when SQLite declared them, so they come out as
    // ROWID.
    bool rowid = (item.end == item.begin + 1 && t_[item.begin].Is("ROWID")) ||
                 (item.end == item.begin + 3 && t_[item.begin + 2].Is("ROWID"));
    if (!declared[i] || rowid) {
      ColumnDesc typed = TypeOf(item.begin, item.end, sources, depth);
      // An expression of several tokens is marked nullable, while a single token keeps the
      // nullability of the column it names.
      if (item.end - item.begin > 1 && typed.type != kRowid) typed.nullable = true;
      c = typed;
    }
    // The name is the alias; failing that, the column name of a plain or qualified column; failing
    // that, the item's tokens run together. "sal * 12" becomes "SAL*12", and quoted names are kept
    // as written.
    if (!item.alias.empty()) {
      c.name = item.alias;
    } else if (item.end == item.begin + 1 ||
               (item.end == item.begin + 3 && IsSymbol(t_[item.begin + 1], "."))) {
      c.name = t_[item.end - 1].Upper();
    } else {
      c.name.clear();
      for (size_t k = item.begin; k < item.end; ++k)
        c.name += t_[k].kind == Token::kQuoted ? std::string(t_[k].text) : UpperOf(t_[k].text);
    }
  }
  return columns;
}

}  // namespace

// Upper-cases the text and takes the base name before the first '(', collapsing runs of blanks
// ("DOUBLE   PRECISION" reads as "DOUBLE PRECISION"). What lies inside the parentheses is split at
// commas and trimmed of blanks. Oracle names are matched first, then SQLite's affinity rules by
// substring.
ColumnDesc DescribeDeclared(std::string_view declared) {
  std::string text = UpperOf(declared);
  size_t open = text.find('(');
  std::string base;
  for (char c : text.substr(0, open)) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!base.empty() && base.back() != ' ') base += ' ';
    } else {
      base += c;
    }
  }
  while (!base.empty() && base.back() == ' ')
    base.pop_back();
  std::vector<std::string> args;
  if (open != std::string::npos) {
    size_t close = text.find(')', open);
    std::string inside =
        text.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    size_t start = 0;
    for (;;) {
      size_t comma = inside.find(',', start);
      std::string a = inside.substr(start, comma == std::string::npos ? comma : comma - start);
      a.erase(0, a.find_first_not_of(' '));
      a.erase(a.find_last_not_of(' ') + 1);
      args.push_back(a);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  auto argNumber = [&](size_t i, long otherwise) {
    // An empty argument or "*" takes the default, so NUMBER(*, 2) has precision 38 and scale 2.
    if (i >= args.size() || args[i].empty() || args[i] == "*") return otherwise;
    return std::atol(args[i].c_str());  // "30 BYTE", "30 CHAR" read as 30
  };
  auto is = [&](std::initializer_list<const char*> names) {
    for (const char* n : names)
      if (base == n) return true;
    return false;
  };
  if (is({"VARCHAR2", "VARCHAR", "NVARCHAR2", "CHARACTER VARYING", "CHAR VARYING"}))
    return Varchar(argNumber(0, 4000));
  // CHAR's length defaults to 1 and is clamped to 1..2000.
  if (is({"CHAR", "NCHAR", "CHARACTER"}))
    return Desc(kChar, static_cast<uint16_t>(std::clamp(argNumber(0, 1), 1L, 2000L)));
  // A bare NUMBER keeps Number()'s defaults, while NUMBER(10) has precision 10 and scale 0.
  if (is({"NUMBER"})) {
    if (args.empty()) return Number();
    return Number(static_cast<int16_t>(argNumber(0, 38)), static_cast<int8_t>(argNumber(1, 0)));
  }
  if (is({"NUMERIC", "DECIMAL", "DEC"}))
    return Number(static_cast<int16_t>(argNumber(0, 38)), static_cast<int8_t>(argNumber(1, 0)));
  if (is({"INTEGER", "INT", "SMALLINT", "BIGINT", "TINYINT", "MEDIUMINT"})) return Number(38, 0);
  if (is({"FLOAT"})) return Number(static_cast<int16_t>(argNumber(0, 126)), -127);
  if (is({"REAL"})) return Number(63, -127);
  if (is({"DOUBLE", "DOUBLE PRECISION"})) return Number(126, -127);
  if (is({"DATE", "DATETIME"})) return Desc(kDate, 7);
  // Any name starting with TIMESTAMP, "TIMESTAMP WITH TIME ZONE" among them, is a timestamp. Its
  // fraction digits come from the first argument, 6 by default.
  if (base.rfind("TIMESTAMP", 0) == 0)
    return Desc(kTimestamp, 11, 0, static_cast<int8_t>(argNumber(0, 6)));
  if (is({"RAW"}))
    return Desc(kRaw, static_cast<uint16_t>(std::clamp(argNumber(0, 2000), 1L, 2000L)));
  if (is({"LONG", "LONG VARCHAR"})) return Desc(kLong, 0);
  if (is({"LONG RAW"})) return Desc(kLongRaw, 0);
  if (is({"CLOB", "NCLOB"})) return Desc(kClob, 4000);
  if (is({"BLOB"})) return Desc(kBlob, 4000);
  // Other names by SQLite's own affinity rules.
  if (base.find("INT") != std::string::npos) return Number(38, 0);
  if (base.empty() || base.find("CHAR") != std::string::npos ||
      base.find("CLOB") != std::string::npos || base.find("TEXT") != std::string::npos)
    return Varchar(4000);
  if (base.find("BLOB") != std::string::npos) return Desc(kBlob, 4000);
  if (base.find("REAL") != std::string::npos || base.find("FLOA") != std::string::npos ||
      base.find("DOUB") != std::string::npos)
    return Number(126, -127);
  return Number();
}

// The Describer lives only for this call and holds a reference to |tokens|; description starts at
// depth 0.
std::vector<ColumnDesc> DescribeQuery(sqlite3* db, sqlite3_stmt* stmt,
                                      const std::vector<Token>& tokens, size_t begin, size_t end) {
  return Describer(db, tokens).Query(stmt, begin, end, 0);
}

}  // namespace calvora::standin
