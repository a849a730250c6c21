// Oracle statement texts as the stand-in server reads them: tokens, the
// kind of statement with its OCI statement type and SQL function code, and
// the rewriting of Oracle SQL into the SQLite dialect (with a map back from
// offsets in the rewritten text to offsets in the text as given).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace calvora::standin {

struct Token {
  enum Kind { kWord, kQuoted, kString, kNumber, kBind, kSymbol };
  Kind kind;
  std::string_view text;  // as written, quotes included
  size_t offset;          // in the whole text
  // A word compared without regard to case.
  bool Is(std::string_view word) const;
  std::string Upper() const;
};

// Splits a text into tokens, leaving out blanks and comments. A string or
// quoted name that is not closed fails with ORA-01756 / ORA-01740.
std::vector<Token> Tokenize(std::string_view text);

enum class StatementKind {
  kQuery,         // SELECT, WITH
  kDml,           // INSERT, UPDATE, DELETE
  kDdl,           // CREATE, DROP, ALTER (not ALTER SESSION), TRUNCATE
  kCreateUnit,    // CREATE [OR REPLACE] PROCEDURE, FUNCTION, PACKAGE [BODY], TRIGGER, TYPE [BODY]
  kDropUnit,      // DROP PROCEDURE, FUNCTION, PACKAGE [BODY], TRIGGER, TYPE [BODY]
  kSequenceDdl,   // CREATE SEQUENCE, DROP SEQUENCE
  kBlock,         // BEGIN ... END, DECLARE ...
  kCommit,        // COMMIT [WORK]
  kRollback,      // ROLLBACK [WORK]
  kSavepoint,     // SAVEPOINT name
  kRollbackTo,    // ROLLBACK [WORK] TO [SAVEPOINT] name
  kAlterSession,  // ALTER SESSION SET name = value
  kOther,         // known to Oracle, not run by the stand-in (CALL, MERGE, LOCK, GRANT ...)
  kInvalid,       // not a statement Oracle knows: ORA-00900 when run
};

struct StatementInfo {
  StatementKind kind = StatementKind::kInvalid;
  uint16_t statementType = 0;  // OCI_STMT_*: 1 select ... 15 merge, 0 others
  uint16_t functionCode = 0;   // the SQL function code: 3 insert, 4 select, 34 PL/SQL ...
  std::string firstWords;      // the statement's first keywords, for messages
};

// Classifies a statement by its first keywords; a text of blanks is kInvalid.
StatementInfo Classify(std::string_view text);

// The stored unit a CREATE or DROP of one names, read as Oracle reads it:
// the type in upper case ("PACKAGE BODY"), the name without its schema, in
// upper case unless quoted, and where the unit's own text begins (its type
// keyword). Fails with ORA-00901 / ORA-00950 when the words are not there.
struct StoredUnit {
  std::string type;
  std::string name;
  bool orReplace = false;
  size_t textOffset = 0;
  size_t next = 0;  // the token after the name
};
StoredUnit ReadStoredUnit(const std::vector<Token>& tokens);

// A reference to a sequence: "S.NEXTVAL", "SCOTT.S.CURRVAL".
struct SequenceUse {
  std::string name;  // upper case unless quoted, without the schema
  bool next;         // NEXTVAL, else CURRVAL
};

// A text rewritten for SQLite.
struct Translation {
  std::string sql;
  bool startsTransaction = false;  // SELECT ... FOR UPDATE, local_transaction_id(true)
  // The sequences referred to, in order; the K-th (from 1) became the
  // SQLite parameter "@sK", whose value the engine works out before the
  // statement runs.
  std::vector<SequenceUse> sequences;
  // (offset in sql, offset in the original) at the start of each token.
  std::vector<std::pair<size_t, size_t>> offsets;
  size_t OriginalOffset(size_t sqlOffset) const;
};

// Rewrites tokens [begin, end) of |text|: SYSDATE, USER, MINUS, '' (which
// is NULL to Oracle), FOR UPDATE, dbms_transaction.local_transaction_id,
// sequence references and concatenation: Oracle reads "||" at the level of
// "+" and "-" (SQLite binds it tighter than "*") and takes a null operand
// for the empty text, so each chain of additive operators that holds a
// "||" becomes calls of CALVORA_CONCAT and parenthesised sums, left to
// right. Oracle syntax SQLite would take the wrong way (ROWNUM, (+),
// CONNECT BY) fails with ORA-03001 naming it; a "||" without an operand on
// each side with ORA-00936. Bind variables become "?N", N counting from 1
// in |bindNames| (names are added there on first sight).
Translation Translate(const std::vector<Token>& tokens, size_t begin, size_t end,
                      std::vector<std::string>& bindNames);
// The name of a bind token: ":abc" -> "ABC", ":\"Abc\"" -> "Abc".
std::string BindName(std::string_view token);

}  // namespace calvora::standin
