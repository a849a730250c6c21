// Filter expressions over stored records, e.g.
//   Name LIKE 'AB*' AND [Order Date] >= '2004-01-01'
// The text is parsed once into a tree of nodes; the tree is evaluated for
// each record under test. Comparisons with "=", "<>" and LIKE match a text
// field against a pattern ("*" any run, "_" any one character) unless exact
// comparison is asked for; a comparison with NULL is decided on nullness
// alone. One set of rules serves every kind of operand.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "dataaccess/storage/Variant.h"

namespace calvora {

class TData;
struct TFieldDesc;

enum class TMatchResult { Match, NoMatch, GiveUp };

// Matches `text` against `pattern`; with `caseInsensitive` both are compared
// upper-cased. Only Match counts as true.
TMatchResult MatchPattern(std::string_view text, std::string_view pattern, bool caseInsensitive);

class TFilterExpr {
 public:
  // Node types.
  enum TNodeType : uint8_t {
    ntEqual = 0,
    ntMore = 1,
    ntLess = 2,
    ntMoreEqual = 3,
    ntLessEqual = 4,
    ntNoEqual = 5,
    ntAnd = 6,
    ntOr = 7,
    ntNot = 8,
    ntField = 9,
    ntValue = 10,
    ntTrue = 11,
    ntFalse = 12,
    ntLike = 13,
  };

  struct TExprNode {
    TExprNode* nextAlloc = nullptr;  // the node allocated before this one
    TNodeType nodeType = ntTrue;
    TExprNode* leftOperand = nullptr;
    TExprNode* rightOperand = nullptr;
    const TFieldDesc* fieldDesc = nullptr;
    TVariant value;
  };

  explicit TFilterExpr(const TData& data);
  ~TFilterExpr();
  TFilterExpr(const TFilterExpr&) = delete;
  TFilterExpr& operator=(const TFilterExpr&) = delete;

  // Parses a text (not blank). Raises EDAError on a syntax error or an
  // unknown field; the nodes made so far are freed.
  void Parse(std::string_view text);
  const TExprNode* Root() const { return root_; }
  // Evaluates the tree for a record buffer.
  bool Eval(const char* rec) const;
  // The tree in a fully parenthesised form, for tests and tracing.
  std::string Dump() const;

 private:
  class Parser;
  TExprNode* AllocNode(TNodeType type);
  void FreeNodes();
  bool EvalNode(const TExprNode* node, const char* rec) const;

  const TData& data_;
  // Field values read for a comparison; evaluation is single-threaded, as is
  // the store.
  mutable TVariant scratch_[2];
  TExprNode* root_ = nullptr;
  TExprNode* lastAlloc_ = nullptr;
};

}  // namespace calvora
