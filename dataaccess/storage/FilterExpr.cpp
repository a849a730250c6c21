#include "dataaccess/storage/FilterExpr.h"

#include <algorithm>

#include <charconv>
#include <cstdio>
#include <cstring>

#include "dataaccess/sql/CRParser.h"
#include "dataaccess/storage/MemData.h"
#include "dataaccess/storage/StorageErrors.h"

namespace calvora {

namespace {

constexpr const char* kModule = "MemData";

// Upper case of Windows-1252, letters with accents included.
struct TUpperTable {
  unsigned char map[256];
  TUpperTable() {
    for (int i = 0; i < 256; ++i)
      map[i] = static_cast<unsigned char>(i);
    for (int c = 'a'; c <= 'z'; ++c)
      map[c] = static_cast<unsigned char>(c - 32);
    for (int c = 0xE0; c <= 0xFE; ++c)
      if (c != 0xF7) map[c] = static_cast<unsigned char>(c - 32);
    map[0x9A] = 0x8A;
    map[0x9C] = 0x8C;
    map[0x9E] = 0x8E;
    map[0xFF] = 0x9F;
  }
};
const TUpperTable kUpper;

inline char UpperChar(char c) {
  return static_cast<char>(kUpper.map[static_cast<unsigned char>(c)]);
}

std::string UpperText(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    c = UpperChar(c);
  return s;
}

TMatchResult MatchFrom(const char* t, const char* tEnd, const char* p, const char* pEnd, bool ci) {
  while (p < pEnd) {
    if (*p == '*') {
      if (p + 1 == pEnd) return TMatchResult::Match;
      for (const char* s = t; s <= tEnd; ++s) {
        TMatchResult r = MatchFrom(s, tEnd, p + 1, pEnd, ci);
        if (r != TMatchResult::NoMatch) return r;
      }
      return TMatchResult::GiveUp;
    }
    if (t == tEnd) return TMatchResult::GiveUp;  // pattern left over
    if (*p != '_' && (ci ? UpperChar(*p) != UpperChar(*t) : *p != *t)) return TMatchResult::NoMatch;
    ++p;
    ++t;
  }
  return t == tEnd ? TMatchResult::Match : TMatchResult::NoMatch;
}

bool IsDateKind(uint16_t t) {
  return t == dtDate || t == dtTime || t == dtDateTime;
}
bool IsTextKind(uint16_t t) {
  return t == dtString || t == dtExtString;
}
bool IsNumberKind(uint16_t t) {
  return t == dtSmallint || t == dtInteger || t == dtLargeint || t == dtFloat;
}

bool IsComparison(TFilterExpr::TNodeType t) {
  return t <= TFilterExpr::ntNoEqual || t == TFilterExpr::ntLike;
}

// Each '*' of the pattern is one level of MatchFrom's recursion. Patterns
// with more stars than any user writes are matched without recursion, so
// that a typed pattern cannot exhaust the stack; only Match counts there.
constexpr size_t kMaxRecursiveStars = 256;

bool MatchIterative(const char* t, const char* tEnd, const char* p, const char* pEnd, bool ci) {
  const char* starP = nullptr;  // the pattern just after the last '*'
  const char* starT = nullptr;  // where the text resumes when backtracking to it
  while (t < tEnd) {
    if (p < pEnd && *p == '*') {
      starP = ++p;
      starT = t;
    } else if (p < pEnd && (*p == '_' || (ci ? UpperChar(*p) == UpperChar(*t) : *p == *t))) {
      ++p;
      ++t;
    } else if (starP) {
      p = starP;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pEnd && *p == '*')
    ++p;
  return p == pEnd;
}

}  // namespace

TMatchResult MatchPattern(std::string_view text, std::string_view pattern, bool caseInsensitive) {
  const char* t = text.data();
  const char* p = pattern.data();
  if (static_cast<size_t>(std::count(pattern.begin(), pattern.end(), '*')) > kMaxRecursiveStars)
    return MatchIterative(t, t + text.size(), p, p + pattern.size(), caseInsensitive)
               ? TMatchResult::Match
               : TMatchResult::NoMatch;
  return MatchFrom(t, t + text.size(), p, p + pattern.size(), caseInsensitive);
}

// Recursive descent over the tokens of TBoolParser; every step reads the next
// token once it has used the current one.
class TFilterExpr::Parser {
 public:
  Parser(TFilterExpr& owner, const std::string& text) : owner_(owner), lexer_(text.c_str()) {}

  TExprNode* Run() {
    Next();
    TExprNode* root = Expression();
    if (code_ != lxEnd) Illegal();
    return root;
  }

 private:
  [[noreturn]] static void Illegal() { throw EDAError("Illegal filter expression."); }

  // Parsing and evaluation recurse along the tree, so a text deeper or
  // larger than any filter a user writes is refused rather than allowed to
  // exhaust the stack.
  static constexpr int kMaxNesting = 256;
  static constexpr int kMaxNodes = 4096;

  TExprNode* Alloc(TNodeType type) {
    if (++nodes_ > kMaxNodes) Illegal();
    return owner_.AllocNode(type);
  }

  struct Nested {
    explicit Nested(int& depth) : depth_(depth) {
      if (++depth_ > kMaxNesting) Illegal();
    }
    ~Nested() { --depth_; }
    int& depth_;
  };

  void Next() { code_ = lexer_.NextToken(token_); }

  TExprNode* Expression() {
    TExprNode* left = Term();
    while (code_ == kBoolOr) {
      Next();
      TExprNode* node = Alloc(ntOr);
      node->leftOperand = left;
      node->rightOperand = Term();
      left = node;
    }
    return left;
  }

  TExprNode* Term() {
    TExprNode* left = Factor();
    while (code_ == kBoolAnd) {
      Next();
      TExprNode* node = Alloc(ntAnd);
      node->leftOperand = left;
      node->rightOperand = Factor();
      left = node;
    }
    return left;
  }

  TExprNode* Factor() {
    switch (code_) {
      case lxIdent:
      case lxNumber:
      case lxString:
      case kBoolMinus:
      case kBoolPlus:
      case kBoolLBracket:
      case kBoolRBracket:
        return Comparison();
      case kBoolNot: {
        Nested nested(nesting_);
        Next();
        TExprNode* node = Alloc(ntNot);
        node->leftOperand = Factor();
        return node;
      }
      case kBoolTrue:
        Next();
        return Alloc(ntTrue);
      case kBoolFalse:
        Next();
        return Alloc(ntFalse);
      case kBoolLParen: {
        Nested nested(nesting_);
        Next();
        TExprNode* node = Expression();
        if (code_ != kBoolRParen) Illegal();
        Next();
        return node;
      }
      default:
        Illegal();
    }
  }

  TExprNode* Comparison() {
    TExprNode* node = Alloc(ntEqual);
    node->leftOperand = Operand();
    switch (code_) {
      case kBoolEq:
        node->nodeType = ntEqual;
        break;
      case kBoolGreater:
        node->nodeType = ntMore;
        break;
      case kBoolLess:
        node->nodeType = ntLess;
        break;
      case kBoolGreaterEq:
        node->nodeType = ntMoreEqual;
        break;
      case kBoolLessEq:
        node->nodeType = ntLessEqual;
        break;
      case kBoolNotEq:
        node->nodeType = ntNoEqual;
        break;
      case kBoolLike:
        node->nodeType = ntLike;
        break;
      default:
        Illegal();
    }
    Next();
    node->rightOperand = Operand();
    ConvertDateConstant(node->leftOperand, node->rightOperand);
    ConvertDateConstant(node->rightOperand, node->leftOperand);
    return node;
  }

  // A text compared with a date or time field is read as a date-time once,
  // here, so that a text that is no date is reported instead of filtering
  // out every record.
  void ConvertDateConstant(TExprNode* field, TExprNode* constant) {
    if (field->nodeType != ntField || !IsDateKind(field->fieldDesc->dataType)) return;
    if (constant->nodeType != ntValue || !constant->value.IsText()) return;
    TDateTime value;
    if (!TextToDateTime(constant->value.Text(), owner_.data_.ShortDateFormat(), value))
      throw EDAError("'" + constant->value.Text() + "' is not a valid date");
    constant->value = TVariant::DateTime(value);
  }

  double ReadNumber(const std::string& text) {
    std::string t = text;
    char sep = DecimalSeparator();
    for (char& c : t)
      if (c == sep) c = '.';
    double value = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), value);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size()) Illegal();
    return value;
  }

  TExprNode* FieldNode(const std::string& name) {
    const TFieldDesc* field = owner_.data_.FindField(name);
    if (!field) throw EDAError("Field " + name + " not found.");
    TExprNode* node = Alloc(ntField);
    node->fieldDesc = field;
    node->value = TVariant::String(name);
    return node;
  }

  TExprNode* Operand() {
    switch (code_) {
      case kBoolMinus:
      case kBoolPlus: {
        std::string sign = code_ == kBoolMinus ? "-" : "";
        Next();
        if (code_ != lxNumber) Illegal();
        TExprNode* node = Alloc(ntValue);
        node->value = TVariant::Float(ReadNumber(sign + token_));
        Next();
        return node;
      }
      case kBoolLBracket: {
        // Inside the brackets blanks belong to the name.
        lexer_.SetSkipBlanks(false);
        std::string name;
        Next();
        while (code_ != kBoolRBracket && code_ != lxEnd) {
          name += token_;
          Next();
        }
        lexer_.SetSkipBlanks(true);
        if (code_ == kBoolRBracket) Next();
        if (code_ == lxBlank) Next();
        return FieldNode(name);
      }
      case kBoolFalse:
      case kBoolTrue: {
        TExprNode* node = Alloc(ntValue);
        node->value = TVariant::Boolean(code_ == kBoolTrue);
        Next();
        return node;
      }
      case kBoolNull: {
        TExprNode* node = Alloc(ntValue);
        Next();
        return node;
      }
      case lxString: {
        TExprNode* node = Alloc(ntValue);
        node->value = TVariant::String(token_);
        Next();
        return node;
      }
      case lxNumber: {
        TExprNode* node = Alloc(ntValue);
        node->value = TVariant::Float(ReadNumber(token_));
        Next();
        return node;
      }
      case lxIdent: {
        std::string name = token_;
        Next();
        while (code_ == lxSymbol && token_ == ".") {
          Next();
          if (code_ != lxIdent) Illegal();
          name += "." + token_;
          Next();
        }
        return FieldNode(name);
      }
      default:
        Illegal();
    }
  }

  TFilterExpr& owner_;
  TBoolParser lexer_;
  int code_ = lxEnd;
  std::string token_;
  int nesting_ = 0;
  int nodes_ = 0;
};

TFilterExpr::TFilterExpr(const TData& data) : data_(data) {}

TFilterExpr::~TFilterExpr() {
  FreeNodes();
}

TFilterExpr::TExprNode* TFilterExpr::AllocNode(TNodeType type) {
  auto* node = new TExprNode();
  node->nodeType = type;
  node->nextAlloc = lastAlloc_;
  lastAlloc_ = node;
  return node;
}

void TFilterExpr::FreeNodes() {
  while (lastAlloc_) {
    TExprNode* next = lastAlloc_->nextAlloc;
    delete lastAlloc_;
    lastAlloc_ = next;
  }
  root_ = nullptr;
}

void TFilterExpr::Parse(std::string_view text) {
  FreeNodes();
  std::string copy(text);  // the lexer reads a NUL-terminated text
  try {
    Parser parser(*this, copy);
    root_ = parser.Run();
  } catch (...) {
    FreeNodes();
    throw;
  }
}

bool TFilterExpr::Eval(const char* rec) const {
  return !root_ || EvalNode(root_, rec);
}

TVariant TFilterExpr::OperandValue(const TExprNode* node, const char* rec) const {
  if (node->nodeType == ntField) return data_.GetFieldValue(*node->fieldDesc, rec);
  return node->value;
}

bool TFilterExpr::EvalNode(const TExprNode* node, const char* rec) const {
  switch (node->nodeType) {
    case ntAnd:
      return EvalNode(node->leftOperand, rec) && EvalNode(node->rightOperand, rec);
    case ntOr:
      return EvalNode(node->leftOperand, rec) || EvalNode(node->rightOperand, rec);
    case ntNot:
      return !EvalNode(node->leftOperand, rec);
    case ntTrue:
      return true;
    case ntFalse:
      return false;
    default:
      break;
  }
  StorageAssert(IsComparison(node->nodeType) && node->leftOperand && node->rightOperand, kModule);
  const TExprNode* l = node->leftOperand;
  const TExprNode* r = node->rightOperand;
  bool ci = data_.FilterCaseInsensitive();
  bool exact = data_.FilterNoPartialCompare();
  TNodeType type = node->nodeType;

  // Fast paths for the common shapes: a text field against a text, a number
  // field against a number. They read the record without copying.
  if (l->nodeType == ntField && r->nodeType == ntValue) {
    const TFieldDesc& f = *l->fieldDesc;
    if (IsTextKind(f.dataType) && r->value.IsText() && !ci) {
      std::string_view text;
      if (data_.FieldTextView(f, rec, text)) {
        const std::string& right = r->value.Text();
        switch (type) {
          case ntEqual:
          case ntLike:
            return exact ? text == right : MatchPattern(text, right, false) == TMatchResult::Match;
          case ntNoEqual:
            return exact ? text != right : MatchPattern(text, right, false) != TMatchResult::Match;
          case ntMore:
            return text > right;
          case ntLess:
            return text < right;
          case ntMoreEqual:
            return text >= right;
          default:
            return text <= right;
        }
      }
    } else if (IsNumberKind(f.dataType) && (r->value.GetKind() == TVariant::Kind::Float ||
                                            r->value.GetKind() == TVariant::Kind::Integer)) {
      double v;
      if (data_.FieldNumber(f, rec, v)) {
        double right = r->value.AsFloat();
        switch (type) {
          case ntEqual:
          case ntLike:
            return v == right;
          case ntNoEqual:
            return v != right;
          case ntMore:
            return v > right;
          case ntLess:
            return v < right;
          case ntMoreEqual:
            return v >= right;
          default:
            return v <= right;
        }
      }
    }
  }

  TVariant left = OperandValue(l, rec);
  TVariant right = OperandValue(r, rec);
  auto toDate = [this](TVariant& v) {
    TDateTime d;
    if (!TextToDateTime(v.Text(), data_.ShortDateFormat(), d)) return false;
    v = TVariant::DateTime(d);
    return true;
  };
  if (l->nodeType == ntField && IsDateKind(l->fieldDesc->dataType) && right.IsText() &&
      !toDate(right))
    return false;
  if (r->nodeType == ntField && IsDateKind(r->fieldDesc->dataType) && left.IsText() &&
      !toDate(left))
    return false;
  if (ci) {
    if (left.IsText()) left = TVariant::String(UpperText(left.Text()));
    if (right.IsText()) right = TVariant::String(UpperText(right.Text()));
  }
  if ((left.IsNull() || right.IsNull()) && type >= ntMore && type <= ntLessEqual) return false;
  switch (type) {
    case ntEqual:
    case ntLike:
      if (exact || !left.IsText()) return left.Equals(right);
      return MatchPattern(left.Text(), right.AsString(), ci) == TMatchResult::Match;
    case ntNoEqual:
      if (exact || !left.IsText()) return !left.Equals(right);
      return MatchPattern(left.Text(), right.AsString(), ci) != TMatchResult::Match;
    case ntMore:
      return left.Compare(right) > 0;
    case ntLess:
      return left.Compare(right) < 0;
    case ntMoreEqual:
      return left.Compare(right) >= 0;
    case ntLessEqual:
      return left.Compare(right) <= 0;
    default:
      AssertionFailure(kModule);
  }
}

namespace {

void DumpNode(const TFilterExpr::TExprNode* node, std::string& out) {
  using E = TFilterExpr;
  static const char* const kOps[] = {"=",  ">",   "<", ">=", "<=", "<>", "AND",
                                     "OR", "NOT", "",  "",   "",   "",   "LIKE"};
  switch (node->nodeType) {
    case E::ntField:
      out += "[" + node->fieldDesc->name + "]";
      return;
    case E::ntValue:
      if (node->value.IsNull())
        out += "NULL";
      else if (node->value.IsText())
        out += "'" + node->value.Text() + "'";
      else if (node->value.GetKind() == TVariant::Kind::Boolean)
        out += node->value.AsBoolean() ? "TRUE" : "FALSE";
      else
        out += node->value.AsString();
      return;
    case E::ntTrue:
      out += "TRUE";
      return;
    case E::ntFalse:
      out += "FALSE";
      return;
    case E::ntNot:
      out += "NOT ";
      DumpNode(node->leftOperand, out);
      return;
    default:
      out += "(";
      DumpNode(node->leftOperand, out);
      out += " ";
      out += kOps[node->nodeType];
      out += " ";
      DumpNode(node->rightOperand, out);
      out += ")";
  }
}

}  // namespace

std::string TFilterExpr::Dump() const {
  std::string out;
  if (root_) DumpNode(root_, out);
  return out;
}

}  // namespace calvora
