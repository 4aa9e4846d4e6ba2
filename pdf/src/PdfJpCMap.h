// Character-to-CID data of the Japanese fonts: the code page 932 code of a
// UTF-16 code unit, and the two range tables that turn such a code into an
// Adobe-Japan1 CID, one per pitch. The data are generated (see
// tools/cp932/gen_cp932.cpp); this unit adds the lookups the fonts measure with.
#pragma once

#include "marquill/platform/Export.h"

#include <cstdint>
#include <span>

namespace marquill::pdf {

// Codes First to Last (inclusive) have the CIDs FirstCID, FirstCID + 1, ...
struct MARQUILL_API TCIDRange {
  std::int32_t First;
  std::int32_t Last;
  std::int32_t FirstCID;
};

// A code unit and its code page 932 code: the byte of a single-byte
// character, lead byte * 256 + trail byte of a double-byte one.
struct MARQUILL_API TCP932Pair {
  std::uint16_t Unit;
  std::uint16_t Code;
};

// The rows of the fixed-pitch faces (Gothic, Mincyo) and of the proportional
// faces (PGothic, PMincyo), ascending and without overlaps. They differ only
// in the ASCII row.
MARQUILL_API extern const std::span<const TCIDRange> CIDRangesFixed;
MARQUILL_API extern const std::span<const TCIDRange> CIDRangesProportional;
// Every code unit code page 932 encodes, ascending by unit.
MARQUILL_API extern const std::span<const TCP932Pair> CP932Pairs;

// The code page 932 code of `unit`, or -1 when the code page has none
// (surrogates included).
MARQUILL_API std::int32_t CP932Code(char16_t unit);

// The CID of `unit` through the fixed or proportional table: 0 when the unit
// has no code page 932 code or no row holds it. Surrogates are the caller's
// concern (they give 0 here). Constant time; the tables behind these are
// built once, in static storage, on the first call.
MARQUILL_API std::int32_t FixedCIDOfUnit(char16_t unit);
MARQUILL_API std::int32_t ProportionalCIDOfUnit(char16_t unit);
// The tables behind them: 65536 CIDs, indexed by the code unit.
MARQUILL_API const std::uint16_t* FixedCIDTable();
MARQUILL_API const std::uint16_t* ProportionalCIDTable();

}  // namespace marquill::pdf
