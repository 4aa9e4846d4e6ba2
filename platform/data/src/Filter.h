// Filter texts of the form "伝票番号=12": comparisons of a field with a
// literal, joined by and/or, with not and parentheses.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "marquill/data/Value.h"

namespace marquill::platform {

class TDbDataSet;

class TFilterExpression {
 public:
  virtual ~TFilterExpression() = default;
  // Parses a filter for the fields of `dataSet`; literals are converted to
  // the compared field's type. Raises EDatabaseError naming the problem.
  static std::unique_ptr<TFilterExpression> Parse(std::u16string_view text,
                                                  const TDbDataSet& dataSet);
  // True when a row (values by field position) passes. Comparisons with
  // null are false.
  virtual bool Matches(const std::vector<TVariant>& row) const = 0;
  // Whether the filter compares the field at this position.
  virtual bool Reads(int fieldIndex) const = 0;
};

}  // namespace marquill::platform
