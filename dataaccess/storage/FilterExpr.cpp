/*
 * Parses a filter text once into a tree of nodes and evaluates that tree against record buffers.
 * The nested Parser reads TBoolParser tokens by recursive descent, with OR over AND over factors.
 * It allocates every node through the owning TFilterExpr, which chains the nodes in allocation
 * order so FreeNodes can delete them whatever the tree's shape, including after a failed parse.
 * Field names are resolved to descriptors through TData during parsing. Evaluation reads each
 * operand as a text view or as a variant, then passes both to Decide. MatchPattern serves pattern
 * comparisons.
 */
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
  // The table starts as identity. It then moves ASCII a-z and the run 0xE0 to 0xFE, except 0xF7,
  // down by 32. The four pairs set one by one lie outside those runs.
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
// The table is built once, at static initialisation. UpperChar indexes it through unsigned char,
// so bytes above 0x7F reach entries 128 to 255 and never a negative index.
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

// A star tries every rest of the text, from the current position up to the empty rest. GiveUp
// means the text ran out while pattern remained, and it is passed straight out of the star loops,
// because a later start leaves even less text. Trace for text "ab" and pattern "a*c": 'a' matches;
// at the star, "b" against "c" is NoMatch; the empty rest against "c" is GiveUp, which is
// returned.
TMatchResult MatchFrom(const char* t, const char* tEnd, const char* p, const char* pEnd, bool ci) {
  while (p < pEnd) {
    if (*p == '*') {
      // A trailing star accepts whatever text is left, without looking at it.
      if (p + 1 == pEnd) return TMatchResult::Match;
      for (const char* s = t; s <= tEnd; ++s) {
        TMatchResult r = MatchFrom(s, tEnd, p + 1, pEnd, ci);
        if (r != TMatchResult::NoMatch) return r;
      }
      return TMatchResult::GiveUp;
    }
    if (t == tEnd) return TMatchResult::GiveUp;  // pattern left over
    // '_' accepts any one character. With ci, both characters go through the upper-case table.
    if (*p != '_' && (ci ? UpperChar(*p) != UpperChar(*t) : *p != *t)) return TMatchResult::NoMatch;
    ++p;
    ++t;
  }
  // The pattern is used up, so only a text that is also used up matches. Text "ab" against pattern
  // "a" is NoMatch.
  return t == tEnd ? TMatchResult::Match : TMatchResult::NoMatch;
}

bool IsDateKind(uint16_t t) {
  return t == dtDate || t == dtTime || t == dtDateTime;
}

// This relies on the enum's order: ntEqual to ntNoEqual are 0 to 5, so one test covers those six,
// and ntLike is added separately.
bool IsComparison(TFilterExpr::TNodeType t) {
  return t <= TFilterExpr::ntNoEqual || t == TFilterExpr::ntLike;
}

// Each '*' of the pattern is one level of MatchFrom's recursion. Patterns
// with more stars than any user writes are matched without recursion, so
// that a typed pattern cannot exhaust the stack; only Match counts there.
constexpr size_t kMaxRecursiveStars = 256;

// This is a single-pass match that backtracks only to the last star. On a mismatch it restarts the
// pattern after that star, with the text one past the previous restart. Trace for text "xab" and
// pattern "*b": 'b' fails on 'x' and then on 'a', matches at index 2, and both ends are reached
// together.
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
  // Stars left over match the empty rest, so text "ab" against pattern "ab**" matches.
  while (p < pEnd && *p == '*')
    ++p;
  return p == pEnd;
}

}  // namespace

// The stars are counted before any matching. Above 256 stars the iterative form is used, and it
// reports only Match or NoMatch, never GiveUp.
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

  // This reads the first token, parses one expression and then requires the end of input, so a
  // stray ')' or trailing word raises.
  TExprNode* Run() {
    Next();
    TExprNode* root = Expression();
    if (code_ != lxEnd) Illegal();
    return root;
  }

 private:
  // Because of [[noreturn]], Factor and Operand may end in a default branch that returns nothing.
  [[noreturn]] static void Illegal() { throw EDAError("Illegal filter expression."); }

  // Parsing and evaluation recurse along the tree, so a text deeper or
  // larger than any filter a user writes is refused rather than allowed to
  // exhaust the stack.
  static constexpr int kMaxNesting = 256;
  static constexpr int kMaxNodes = 4096;

  // Every node this parse makes is counted, whatever its type, so the 4097th node raises.
  TExprNode* Alloc(TNodeType type) {
    if (++nodes_ > kMaxNodes) Illegal();
    return owner_.AllocNode(type);
  }

  // Counts the open NOT and '(' levels. The destructor lowers the count on every way out of the
  // level, including a throw from deeper down.
  struct Nested {
    explicit Nested(int& depth) : depth_(depth) {
      if (++depth_ > kMaxNesting) Illegal();
    }
    ~Nested() { --depth_; }
    int& depth_;
  };

  void Next() { code_ = lexer_.NextToken(token_); }

  // OR chains are built left-associative: "a OR b OR c" becomes Or(Or(a,b),c). Because each
  // operand is a Term, AND binds tighter than OR.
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

  // Tokens that can begin an operand lead to a comparison, and Operand then refuses the ones it
  // cannot use. NOT applies to a single Factor, so "NOT a = 1 AND b = 2" negates only the first
  // comparison.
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
    // The node is made before its operator is known, as ntEqual, and its type is overwritten once
    // the operator token is read.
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
    // The conversion is tried in both directions, so a date field may stand on either side of the
    // operator.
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
    // Replacing the constant here means evaluation sees a date-time and never parses this text
    // again for each record.
    constant->value = TVariant::DateTime(value);
  }

  // The separator returned by DecimalSeparator is turned into '.', the only one std::from_chars
  // accepts. With ',', "1,5" becomes "1.5". The whole token must be consumed, or the text is
  // refused as illegal.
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
    // The name as written is kept in the node's value. Dump prints the descriptor's name instead.
    node->value = TVariant::String(name);
    return node;
  }

  TExprNode* Operand() {
    switch (code_) {
      case kBoolMinus:
      case kBoolPlus: {
        // A sign must be followed directly by a number. '-' is prefixed to the text given to
        // from_chars, and '+' adds nothing, since from_chars accepts a leading minus but not a
        // plus.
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
        // The tokens are joined until ']' or the end of input, so "[Order Date]" yields "Order
        // Date" with its blank. A missing ']' at the end is accepted.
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
        // NULL leaves the node's default variant in place, which Decide sees as null and DumpNode
        // prints as NULL.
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
        // Identifiers joined by '.' symbols form a dotted name such as ADDR.STREET, and the whole
        // name is looked up as one full name.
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

  // code_ and token_ hold the current token. nesting_ and nodes_ are the two limits' counters for
  // this parse only.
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

// Each new node is pushed onto the head of the allocation chain. The chain, not the tree, owns the
// nodes, so nodes cut off by a throw are still freed.
TFilterExpr::TExprNode* TFilterExpr::AllocNode(TNodeType type) {
  auto* node = new TExprNode();
  node->nodeType = type;
  node->nextAlloc = lastAlloc_;
  lastAlloc_ = node;
  return node;
}

// The chain is deleted from the newest node to the oldest. root_ is cleared as well, so Eval after
// a failure accepts every record.
void TFilterExpr::FreeNodes() {
  while (lastAlloc_) {
    TExprNode* next = lastAlloc_->nextAlloc;
    delete lastAlloc_;
    lastAlloc_ = next;
  }
  root_ = nullptr;
}

void TFilterExpr::Parse(std::string_view text) {
  // The previous tree is freed first, so after a failed Parse the expression holds no tree at all.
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

// With no tree, every record passes.
bool TFilterExpr::Eval(const char* rec) const {
  return !root_ || EvalNode(root_, rec);
}

namespace {

// The value of an operand as a comparison sees it. A text is a view, into
// the record or into the constant, so that the common comparisons copy
// nothing; any other value is a variant, the constant's own or one read from
// the record into scratch space.
struct TOperandValue {
  // For a text, only a view is kept. For any other value, a pointer to v is kept, so v must stay
  // alive while this operand is used; the tree nodes and the two scratch slots serve that.
  void Refer(const TVariant& v) {
    isText = v.IsText();
    if (isText)
      text = v.Text();
    else
      value = &v;
  }
  // A text view is never null. A null field reaches this point as a null variant, because
  // FieldTextView refuses null fields.
  bool IsNull() const { return !isText && value->IsNull(); }
  // A text side is copied into a new variant, upper-cased when ci. The non-text side is left as it
  // is.
  TVariant AsVariant(bool ci) const {
    if (!isText) return *value;
    return TVariant::String(ci ? UpperText(text) : std::string(text));
  }

  bool isText;
  std::string_view text;  // when isText
  const TVariant* value;  // otherwise
};

// Constants are referred to where they stand. Fixed and heap text fields are viewed inside the
// record without copying. Any other field is decoded into the caller's scratch slot, which is why
// each operand needs its own slot.
void ReadOperand(const TData& data, const TFilterExpr::TExprNode* node, const char* rec,
                 TOperandValue& out, TVariant& scratch) {
  if (node->nodeType != TFilterExpr::ntField) return out.Refer(node->value);
  if (data.FieldTextView(*node->fieldDesc, rec, out.text)) {
    out.isText = true;
    return;
  }
  scratch = data.GetFieldValue(*node->fieldDesc, rec);
  out.Refer(scratch);
}

// Returns -1, 0 or 1. The case-insensitive branch compares upper-cased bytes as unsigned values,
// so bytes above 0x7F sort after ASCII. A prefix sorts first, so "AB" is less than "ABC".
int CompareTexts(std::string_view a, std::string_view b, bool ci) {
  if (!ci) {
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    auto x = static_cast<unsigned char>(UpperChar(a[i]));
    auto y = static_cast<unsigned char>(UpperChar(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// The rules of a comparison, for every kind of operand.
bool Decide(TFilterExpr::TNodeType type, const TOperandValue& left, const TOperandValue& right,
            bool ci, bool exact) {
  using E = TFilterExpr;
  // =, <> and LIKE count as equality tests. So "x = NULL" holds only for a null x, "x <> NULL"
  // only for a non-null x, and "x > NULL" never holds.
  const bool equality = type == E::ntEqual || type == E::ntLike || type == E::ntNoEqual;
  // Nullness alone decides a comparison with NULL: only NULL equals NULL,
  // and NULL has no order.
  if (left.IsNull() || right.IsNull()) {
    if (!equality) return false;
    bool same = left.IsNull() && right.IsNull();
    return type == E::ntNoEqual ? !same : same;
  }
  // A text on the left is matched against the right as a pattern, unless
  // exact comparison is asked for.
  if (equality && !exact && left.isText) {
    // A non-text right side is turned into text by AsString before matching. GiveUp, like NoMatch,
    // counts as no match.
    bool match = right.isText
                     ? MatchPattern(left.text, right.text, ci) == TMatchResult::Match
                     : MatchPattern(left.text, right.value->AsString(), ci) == TMatchResult::Match;
    return type == E::ntNoEqual ? !match : match;
  }
  int c;
  // Two texts compare by bytes. Two variants use their own Compare. A mixed pair is compared as
  // two variants, with the text upper-cased when ci.
  if (left.isText && right.isText)
    c = CompareTexts(left.text, right.text, ci);
  else if (!left.isText && !right.isText)
    c = left.value->Compare(*right.value);
  else
    c = left.AsVariant(ci).Compare(right.AsVariant(ci));
  // LIKE on this path, with exact comparison or a non-text left side, is plain equality. The
  // default branch covers ntLessEqual.
  switch (type) {
    case E::ntEqual:
    case E::ntLike:
      return c == 0;
    case E::ntNoEqual:
      return c != 0;
    case E::ntMore:
      return c > 0;
    case E::ntLess:
      return c < 0;
    case E::ntMoreEqual:
      return c >= 0;
    default:
      return c <= 0;
  }
}

}  // namespace

bool TFilterExpr::EvalNode(const TExprNode* node, const char* rec) const {
  switch (node->nodeType) {
    case ntAnd:
      // AND and OR short-circuit, so the right subtree is not read when the left one already
      // decides the result.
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
  TOperandValue left, right;
  // The left operand uses scratch slot 0 and the right uses slot 1, so reading one cannot
  // overwrite the value the other refers to.
  ReadOperand(data_, l, rec, left, scratch_[0]);
  ReadOperand(data_, r, rec, right, scratch_[1]);
  // A text compared with a date or time field is read as a date-time; one
  // that is no date matches nothing.
  auto toDate = [this](const TExprNode* field, TOperandValue& other, TVariant& scratch) {
    if (field->nodeType != ntField || !IsDateKind(field->fieldDesc->dataType) || !other.isText)
      return true;
    TDateTime d;
    if (!TextToDateTime(other.text, data_.ShortDateFormat(), d)) return false;
    scratch = TVariant::DateTime(d);
    other.Refer(scratch);
    return true;
  };
  // Each conversion writes into the slot of the operand it replaces. A text that is no date makes
  // the comparison false, even for <>. Constants were already converted while parsing, so this
  // path mostly converts text read from another field.
  if (!toDate(l, right, scratch_[1]) || !toDate(r, left, scratch_[0])) return false;
  // Case-insensitivity and exact comparison are asked of TData at every comparison, so changing
  // them takes effect without parsing again.
  return Decide(node->nodeType, left, right, data_.FilterCaseInsensitive(),
                data_.FilterNoPartialCompare());
}

namespace {

void DumpNode(const TFilterExpr::TExprNode* node, std::string& out) {
  using E = TFilterExpr;
  // The table is indexed by node type. Entries for types that have their own case below are never
  // reached.
  static const char* const kOps[] = {"=",  ">",   "<", ">=", "<=", "<>", "AND",
                                     "OR", "NOT", "",  "",   "",   "",   "LIKE"};
  switch (node->nodeType) {
    case E::ntField:
      out += "[" + node->fieldDesc->name + "]";
      return;
    case E::ntValue:
      // A value prints as NULL, as quoted text, as TRUE or FALSE, or otherwise in its AsString
      // form.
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
  // With no tree the dump is empty text.
  if (root_) DumpNode(root_, out);
  return out;
}

}  // namespace calvora
