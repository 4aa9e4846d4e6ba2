// Inside the report library only: what its units share. The layout's integer
// arithmetic, the kind tags by which the printing walk tells pages, panels and
// items apart, and the checks of where a control may sit.
#pragma once

#include <cmath>
#include <cstdint>

#include "marquill/platform/Controls.h"
#include "marquill/platform/Exceptions.h"
#include "marquill/report/PReport.h"

namespace marquill::report::internal {

using platform::TControl;
using platform::TWinControl;

// The component library rounds to the nearest integer with halves going to
// the even neighbour; the layout's arithmetic follows it everywhere.
inline int RoundHalfEven(long double value) {
  return static_cast<int>(std::nearbyintl(value));
}

// RoundHalfEven of the real quotient n / d. For whole numbers of a layout's
// size it is worked out exactly in integers, which gives what the rounded
// extended-precision quotient gives (no quotient of such numbers lies close
// enough to a half for the 64-bit rounding to matter).
inline int RoundQuotient(long long n, long long d) {
  if (d > 0 && n >= 0 && n < (1LL << 40)) {
    long long q = n / d;
    const long long twice = 2 * (n % d);
    if (twice > d || (twice == d && (q & 1) != 0)) ++q;
    return static_cast<int>(q);
  }
  return RoundHalfEven(static_cast<long double>(n) / static_cast<long double>(d));
}

// What a control is to the printing walk: the kind tag the report classes set
// in their constructors (TControl::KindTag), so that a derived class is what
// its base is.
enum TPrintKind : std::uint8_t {
  kOther = 0,
  kPage = 1,   // a TPRPage
  kPanel = 2,  // a TPRPanel of any kind
  kItem = 4,   // a TPRItem
  kGrid = 8,   // a TPRGridPanel
};

inline std::uint8_t PrintKind(const TControl& control) {
  return control.KindTag();
}

inline TPRGridPanel* AsGrid(TWinControl* parent) {
  return parent != nullptr && (PrintKind(*parent) & kGrid) != 0 ? static_cast<TPRGridPanel*>(parent)
                                                                : nullptr;
}
inline bool IsPanelOrPage(TWinControl* parent) {
  return parent != nullptr && (PrintKind(*parent) & (kPanel | kPage)) != 0;
}

// Summaries (report/src/PRSummary.cpp, declared with PReport.h): a label printed while a
// summary of the report's form watches labels, and the end of a panel's row.

[[noreturn]] inline void InvalidCast() {
  throw platform::EInvalidCast("Invalid class typecast");
}

}  // namespace marquill::report::internal

namespace marquill::report {

// The names every unit of the library uses, said once.
using pdf::EPdfInvalidOperation;
using pdf::EPdfInvalidValue;
using platform::Exception;
using platform::TCanvasSurface;
using platform::TControl;
using platform::TWinControl;
using namespace internal;

}  // namespace marquill::report
