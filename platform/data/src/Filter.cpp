// Filter texts: parsing comparisons joined by and/or, and matching rows against them.
#include "Filter.h"

#include "marquill/data/DataSet.h"
#include "marquill/data/SqlText.h"
#include "marquill/platform/Text.h"

namespace marquill::platform {

namespace {

// Turns a filter text into a tree of conditions and tests rows against it. Parse runs a recursive
// descent in which Or calls And, And calls Unary, and Unary calls Compare or goes back to Or for a
// bracketed part, all moving one shared position through the text. Comparison nodes are the
// leaves; Logical and Negation own the nodes below them. Fields are looked up while parsing, so a
// finished tree holds only field indexes and literals, and rows given to Matches must be laid out
// by those same indexes.
enum class Op { kEq, kNe, kLt, kLe, kGt, kGe, kIsNull, kIsNotNull };

class Comparison : public TFilterExpression {
 public:
  Comparison(int index, Op op, TVariant literal) : index_(index), op_(op), literal_(literal) {}
  bool Matches(const std::vector<TVariant>& row) const override {
    const TVariant& v = row[index_];
    if (op_ == Op::kIsNull) return v.IsNull();
    if (op_ == Op::kIsNotNull) return !v.IsNull();
    auto c = TVariant::Compare(v, literal_);
    // Without an ordering between the two values no operator matches, not even <>. A Negation
    // above turns that false into true, so "not a = 1" can accept a row that "a <> 1" rejects.
    if (!c) return false;
    switch (op_) {
      case Op::kEq:
        return *c == 0;
      case Op::kNe:
        return *c != 0;
      case Op::kLt:
        return *c < 0;
      case Op::kLe:
        return *c <= 0;
      case Op::kGt:
        return *c > 0;
      case Op::kGe:
        return *c >= 0;
      default:
        return false;
    }
  }

  bool Reads(int fieldIndex) const override { return fieldIndex == index_; }

 private:
  int index_;
  Op op_;
  TVariant literal_;
};

class Logical : public TFilterExpression {
 public:
  Logical(bool isAnd, std::unique_ptr<TFilterExpression> a, std::unique_ptr<TFilterExpression> b)
      : isAnd_(isAnd), a_(std::move(a)), b_(std::move(b)) {}
  bool Matches(const std::vector<TVariant>& row) const override {
    return isAnd_ ? (a_->Matches(row) && b_->Matches(row)) : (a_->Matches(row) || b_->Matches(row));
  }
  // Asks both sides, although Matches may stop after the left one: the answer concerns the whole
  // filter, not one row.
  bool Reads(int fieldIndex) const override {
    return a_->Reads(fieldIndex) || b_->Reads(fieldIndex);
  }

 private:
  bool isAnd_;
  std::unique_ptr<TFilterExpression> a_, b_;
};

class Negation : public TFilterExpression {
 public:
  explicit Negation(std::unique_ptr<TFilterExpression> a) : a_(std::move(a)) {}
  bool Matches(const std::vector<TVariant>& row) const override { return !a_->Matches(row); }
  bool Reads(int fieldIndex) const override { return a_->Reads(fieldIndex); }

 private:
  std::unique_ptr<TFilterExpression> a_;
};

// Anything from 0x80 up counts, so field names need not be ASCII. The ideographic space 0x3000 is
// left out because SkipBlanks treats it as a blank; otherwise it would stick to the name before
// it.
bool IsNameChar(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
         c == u'_' || (c >= 0x80 && c != 0x3000);
}

// Keeps a view of the text and a reference to the data set, so both must outlive the parser.
class Parser {
 public:
  Parser(std::u16string_view text, const TDbDataSet& dataSet) : text_(text), dataSet_(dataSet) {}

  std::unique_ptr<TFilterExpression> Parse() {
    auto e = Or();
    SkipBlanks();
    // In "a = 1 b = 2" the descent ends after the 1, and the b is reported at position 7, counted
    // from one. A stray ")" ends up here too.
    if (pos_ != text_.size()) Fail("unexpected text at position " + std::to_string(pos_ + 1));
    return e;
  }

 private:
  [[noreturn]] void Fail(const std::string& problem) const {
    throw EDatabaseError(Utf16ToUtf8(dataSet_.Name()) + ": filter '" + Utf16ToUtf8(text_) +
                         "': " + problem);
  }
  void SkipBlanks() {
    while (pos_ < text_.size() &&
           (text_[pos_] == u' ' || text_[pos_] == u'\t' || text_[pos_] == u'\u3000')) {
      ++pos_;
    }
  }
  // A keyword (ASCII, any case) standing alone.
  bool Keyword(std::u16string_view word) {
    SkipBlanks();
    if (pos_ + word.size() > text_.size()) return false;
    if (!SameName(text_.substr(pos_, word.size()), word)) return false;
    // The word must end here, so "or" is not found at the start of "order", while "not(" still
    // gives "not". On failure only blanks have been skipped, and the caller can try something
    // else.
    if (pos_ + word.size() < text_.size() && IsNameChar(text_[pos_ + word.size()])) return false;
    pos_ += word.size();
    return true;
  }
  bool Symbol(char16_t c) {
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // And takes its whole run first and so binds tighter: "a = 1 or b = 2 and c = 3" groups as a = 1
  // or (b = 2 and c = 3).
  std::unique_ptr<TFilterExpression> Or() {
    auto e = And();
    while (Keyword(u"or")) e = std::make_unique<Logical>(false, std::move(e), And());
    return e;
  }
  std::unique_ptr<TFilterExpression> And() {
    auto e = Unary();
    while (Keyword(u"and")) e = std::make_unique<Logical>(true, std::move(e), Unary());
    return e;
  }
  std::unique_ptr<TFilterExpression> Unary() {
    // Negates just the next unary term: "not a = 1 and b = 2" means (not a = 1) and b = 2. As the
    // keyword is tried before a name, a field called "not" must be written [not].
    if (Keyword(u"not")) return std::make_unique<Negation>(Unary());
    if (Symbol(u'(')) {
      auto e = Or();
      if (!Symbol(u')')) Fail("missing ')'");
      return e;
    }
    return Compare();
  }
  std::unique_ptr<TFilterExpression> Compare() {
    SkipBlanks();
    std::u16string name;
    if (Symbol(u'[')) {
      // Everything up to the next "]" is the name, blanks and signs included, so a bracketed name
      // cannot itself contain "]".
      std::size_t end = text_.find(u']', pos_);
      if (end == std::u16string_view::npos) Fail("missing ']'");
      name = text_.substr(pos_, end - pos_);
      pos_ = end + 1;
    } else {
      std::size_t start = pos_;
      while (pos_ < text_.size() && IsNameChar(text_[pos_])) ++pos_;
      name = text_.substr(start, pos_ - start);
    }
    if (name.empty()) Fail("a field name is expected at position " + std::to_string(pos_ + 1));
    TField* field = dataSet_.FindField(name);
    if (field == nullptr) Fail("field '" + Utf16ToUtf8(name) + "' not found");
    if (field->FieldKind() != TFieldKind::fkData) Fail("cannot filter on a lookup field");
    if (Keyword(u"is")) {
      bool negated = Keyword(u"not");
      if (!Keyword(u"null")) Fail("'null' expected after 'is'");
      return std::make_unique<Comparison>(field->Index(), negated ? Op::kIsNotNull : Op::kIsNull,
                                          TVariant());
    }
    SkipBlanks();
    Op op;
    auto rest = text_.substr(pos_);
    // Two-character operators are tried before their one-character beginnings. If "<" came first,
    // "a <= 5" would leave "= 5" to be read as the value and fail.
    if (rest.starts_with(u"<>") || rest.starts_with(u"!=")) {
      op = Op::kNe;
      pos_ += 2;
    } else if (rest.starts_with(u"<=")) {
      op = Op::kLe;
      pos_ += 2;
    } else if (rest.starts_with(u">=")) {
      op = Op::kGe;
      pos_ += 2;
    } else if (rest.starts_with(u"=")) {
      op = Op::kEq;
      pos_ += 1;
    } else if (rest.starts_with(u"<")) {
      op = Op::kLt;
      pos_ += 1;
    } else if (rest.starts_with(u">")) {
      op = Op::kGt;
      pos_ += 1;
    } else {
      Fail("a comparison (=, <>, <, <=, >, >=) is expected after the field name");
    }
    SkipBlanks();
    std::u16string literal;
    if (Symbol(u'\'')) {
      while (true) {
        if (pos_ >= text_.size()) Fail("unterminated quoted text");
        if (text_[pos_] == u'\'') {
          // A doubled quote stands for one quote inside the text: 'it''s' gives it's. A single one
          // ends the literal.
          if (pos_ + 1 < text_.size() && text_[pos_ + 1] == u'\'') {
            literal.push_back(u'\'');
            pos_ += 2;
            continue;
          }
          ++pos_;
          break;
        }
        literal.push_back(text_[pos_++]);
      }
    } else {
      std::size_t start = pos_;
      // Signs and dots belong to an unquoted value, so -1.5 and 2024-01-31 are read whole. A value
      // with a blank, colon or comma needs quotes.
      while (pos_ < text_.size() && (IsNameChar(text_[pos_]) || text_[pos_] == u'.' ||
                                     text_[pos_] == u'-' || text_[pos_] == u'+')) {
        ++pos_;
      }
      literal = text_.substr(start, pos_ - start);
      if (literal.empty()) Fail("a value is expected after the comparison");
    }
    TVariant value;
    try {
      // A text longer than the field simply matches nothing.
      value = field->DataType() == TFieldType::ftWideString ? TVariant(literal)
                                                            : field->ConvertComparand(literal);
    } catch (const EDatabaseError& e) {
      // Raises the conversion's message again with the data set's name and the filter text in
      // front.
      Fail(e.what());
    }
    // Null is tested only through "is null" and "is not null", never as a comparison's literal.
    if (value.IsNull()) Fail("a value is expected after the comparison");
    return std::make_unique<Comparison>(field->Index(), op, std::move(value));
  }

  std::u16string_view text_;
  const TDbDataSet& dataSet_;
  std::size_t pos_ = 0;
};

}  // namespace

std::unique_ptr<TFilterExpression> TFilterExpression::Parse(std::u16string_view text,
                                                            const TDbDataSet& dataSet) {
  // An empty or blank text is an error, since Compare finds no field name in it; a caller that
  // means "no filter" must not call this.
  return Parser(text, dataSet).Parse();
}

}  // namespace marquill::platform
