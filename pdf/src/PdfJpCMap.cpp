// Lookups in the generated character-to-CID tables of the Japanese fonts.
#include "PdfJpCMap.h"

#include <algorithm>
#include <array>

namespace marquill::pdf {

namespace {

// The CID of a code through a table of ascending, non-overlapping rows.
std::int32_t CIDOfCode(std::span<const TCIDRange> rows, std::int32_t code) {
  auto it = std::upper_bound(rows.begin(), rows.end(), code,
                             [](std::int32_t c, const TCIDRange& r) { return c < r.First; });
  if (it == rows.begin()) return 0;
  --it;
  return code <= it->Last ? it->FirstCID + code - it->First : 0;
}

// One CID per code unit and pitch, so that measuring is a single index.
// The CIDs of Adobe-Japan1 fit 16 bits (the generator checks it).
struct TUnitToCID {
  std::array<std::uint16_t, 0x10000> Fixed{};
  std::array<std::uint16_t, 0x10000> Proportional{};

  TUnitToCID() {
    for (const TCP932Pair& pair : CP932Pairs) {
      Fixed[pair.Unit] = static_cast<std::uint16_t>(CIDOfCode(CIDRangesFixed, pair.Code));
      Proportional[pair.Unit] =
          static_cast<std::uint16_t>(CIDOfCode(CIDRangesProportional, pair.Code));
    }
  }
};

const TUnitToCID& UnitToCID() {
  // Static storage, built once: the first measuring call pays for it, none
  // allocates.
  static const TUnitToCID table;
  return table;
}

}  // namespace

std::int32_t CP932Code(char16_t unit) {
  auto it = std::lower_bound(CP932Pairs.begin(), CP932Pairs.end(), unit,
                             [](const TCP932Pair& p, char16_t u) { return p.Unit < u; });
  return it != CP932Pairs.end() && it->Unit == unit ? it->Code : -1;
}

std::int32_t FixedCIDOfUnit(char16_t unit) {
  return UnitToCID().Fixed[unit];
}

std::int32_t ProportionalCIDOfUnit(char16_t unit) {
  return UnitToCID().Proportional[unit];
}

const std::uint16_t* FixedCIDTable() {
  return UnitToCID().Fixed.data();
}

const std::uint16_t* ProportionalCIDTable() {
  return UnitToCID().Proportional.data();
}

}  // namespace marquill::pdf
