// Numbers and dates as typed: full-width forms, thousands separators, era dates through ICU.
#include "marquill/data/TypedInput.h"

#include <unicode/calendar.h>
#include <unicode/dtfmtsym.h>
#include <unicode/normalizer2.h>
#include <unicode/timezone.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "marquill/data/Value.h"

namespace marquill::platform {

namespace {

// U+3000 needs no case here, because both callers of Trim narrow the text first and it is a plain
// space by then.
bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t';
}

std::u16string_view Trim(std::u16string_view t) {
  while (!t.empty() && IsBlank(t.front())) t.remove_prefix(1);
  while (!t.empty() && IsBlank(t.back())) t.remove_suffix(1);
  return t;
}

bool IsDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

// The era squares of the CJK compatibility blocks (㍻ and the like).
bool IsEraSquare(char16_t c) {
  return (c >= 0x337B && c <= 0x337E) || c == 0x32FF;
}

// The length sets the end of the copy, since getBuffer does not promise a terminating zero.
std::u16string FromIcu(const icu::UnicodeString& s) {
  return std::u16string(s.getBuffer(), s.getBuffer() + s.length());
}

// The imperial eras from Shōwa on, as the ICU calendar data names them:
// ICU's era number, the name (令和) and the one-letter form (R).
struct Era {
  int number;
  std::u16string name;
  std::u16string letter;
};

// Built once, on first use, and shared from then on. When ICU cannot supply the symbols the list
// stays empty, and no era date finds a match.
const std::vector<Era>& ModernEras() {
  static const std::vector<Era> eras = [] {
    std::vector<Era> out;
    UErrorCode status = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(icu::Locale("ja_JP"), "japanese", status);
    if (U_FAILURE(status)) return out;
    int32_t count = 0, narrowCount = 0;
    const icu::UnicodeString* names = symbols.getEraNames(count);
    const icu::UnicodeString* narrow = symbols.getNarrowEras(narrowCount);
    bool modern = false;
    // The index in ICU's table is the number FromEra later sets as UCAL_ERA, so each entry keeps
    // it although the earlier eras are left out.
    for (int32_t i = 0; i < count && i < narrowCount; ++i) {
      std::u16string name = FromIcu(names[i]);
      // Dates before Shōwa have no place on a slip.
      if (name == u"昭和") modern = true;
      if (modern) out.push_back({i, std::move(name), FromIcu(narrow[i])});
    }
    return out;
  }();
  return eras;
}

char16_t Upper(char16_t c) {
  return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// Reads 1..max digits at `i`.
bool Digits(std::u16string_view t, std::size_t& i, std::size_t max, int& out) {
  std::size_t start = i;
  out = 0;
  while (i < t.size() && IsDigit(t[i]) && i - start < max) out = out * 10 + (t[i++] - u'0');
  // A further digit after `max` of them is a failure, not a place to stop: "123" with a limit of 2
  // is refused instead of giving 12. `i` has moved even then.
  return i > start && (i == t.size() || !IsDigit(t[i]));
}

// The Western date of an era date; nothing when the day is not in the era.
std::optional<DateTimeParts> FromEra(int era, int year, int month, int day) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(
      icu::TimeZone::getGMT()->clone(), icu::Locale("ja_JP@calendar=japanese"), status));
  if (U_FAILURE(status)) return std::nullopt;
  // Strict mode refuses 31 April instead of rolling it into May. Clearing drops the current time a
  // new calendar starts with, so the result is midnight.
  calendar->setLenient(false);
  calendar->clear();
  calendar->set(UCAL_ERA, era);
  calendar->set(UCAL_YEAR, year);
  calendar->set(UCAL_MONTH, month - 1);
  calendar->set(UCAL_DATE, day);
  UDate time = calendar->getTime(status);
  if (U_FAILURE(status)) return std::nullopt;
  // Read back: a day past the era's end lands in the next era.
  calendar->setTime(time, status);
  DateTimeParts p;
  // 平成31年5月1日 is a real day but reads back as year 1 of 令和, so it is refused here.
  if (calendar->get(UCAL_ERA, status) != era || calendar->get(UCAL_YEAR, status) != year ||
      calendar->get(UCAL_MONTH, status) != month - 1 || calendar->get(UCAL_DATE, status) != day) {
    return std::nullopt;
  }
  // The extended year of the Japanese calendar is the Western one: 令和6 gives 2024.
  p.year = calendar->get(UCAL_EXTENDED_YEAR, status);
  p.month = month;
  p.day = day;
  if (U_FAILURE(status)) return std::nullopt;
  return p;
}

}  // namespace

std::u16string NarrowTypedText(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    // The full-width block runs parallel to ASCII, so one offset serves it all: ５ (U+FF15) becomes
    // 0x35, "5".
    if (c >= 0xFF01 && c <= 0xFF5E) {
      out.push_back(static_cast<char16_t>(c - 0xFF01 + 0x21));
    } else if (c == 0x3000) {
      out.push_back(u' ');
    } else if (IsEraSquare(c)) {
      UErrorCode status = U_ZERO_ERROR;
      const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
      icu::UnicodeString decomposed;
      // ㍻ becomes the two characters 平成, which ParseTypedDate can match by name. A square that ICU
      // cannot decompose stays as it was.
      if (U_SUCCESS(status) && nfkc->getDecomposition(c, decomposed)) {
        out += FromIcu(decomposed);
      } else {
        out.push_back(c);
      }
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Gives an optional minus, digits and at most one point, the syntax Currency::Parse reads; a plus
// is dropped. "１,２３４.５" gives "1234.5".
std::optional<std::u16string> PlainNumberText(std::u16string_view text) {
  std::u16string narrow = NarrowTypedText(text);
  std::u16string_view t = Trim(narrow);
  std::u16string out;
  std::size_t i = 0;
  if (!t.empty()) {
    char16_t s = t[0];
    // The full-width hyphen is already "-" by now; these are the look-alikes that narrowing leaves
    // alone.
    if (s == u'-' || s == u'\u2212' || s == u'\u30FC' || s == u'\u2010' || s == u'\u2011') {
      out.push_back(u'-');
      ++i;
    } else if (s == u'+') {
      ++i;
    }
  }
  // The whole part, with separators only between groups of three.
  std::size_t groupStart = i;
  bool grouped = false;
  for (; i < t.size(); ++i) {
    char16_t c = t[i];
    if (IsDigit(c)) {
      out.push_back(c);
      continue;
    }
    if (c != u',') break;
    int group = static_cast<int>(i - groupStart);
    // The first group may have one to three digits, each later one exactly three. "1234,567" fails
    // here with a first group of four, and ",567" with one of none.
    if (!grouped) {
      if (group < 1 || group > 3) return std::nullopt;
      grouped = true;
    } else if (group != 3) {
      return std::nullopt;
    }
    groupStart = i + 1;
  }
  // The loop checks a group only when a comma ends it, so the last one is checked here: "12,34"
  // fails with two digits.
  if (grouped && i - groupStart != 3) return std::nullopt;
  if (i < t.size() && t[i] == u'.') {
    out.push_back(u'.');
    for (++i; i < t.size() && IsDigit(t[i]); ++i) out.push_back(t[i]);
  }
  if (i != t.size()) return std::nullopt;
  // A lone sign or point gets this far and is refused; "5." and ".5" pass.
  bool anyDigit = false;
  for (char16_t c : out) anyDigit = anyDigit || IsDigit(c);
  if (!anyDigit) return std::nullopt;
  return out;
}

namespace {

// A date as typed, read into its parts: the era (null for the Western
// calendar), the year in it, month, day, and what follows (a time).
struct TTypedDay {
  const Era* era = nullptr;
  int year = 0, month = 0, day = 0;
  std::u16string_view time;
};

std::optional<TTypedDay> ReadTypedDay(std::u16string_view t) {
  TTypedDay d;
  std::size_t i = 0;
  for (const Era& e : ModernEras()) {
    if (t.substr(0, e.name.size()) == e.name) {
      d.era = &e;
      i = e.name.size();
      break;
    }
    if (!t.empty() && !e.letter.empty() && Upper(t[0]) == e.letter[0] &&
        (t.size() < 2 || IsDigit(t[1]) || t[1] == u'元')) {
      d.era = &e;
      i = 1;
      break;
    }
  }
  if (d.era != nullptr && i < t.size() && t[i] == u'元') {
    d.year = 1;  // the first year of an era
    ++i;
  } else if (!Digits(t, i, d.era != nullptr ? 2 : 4, d.year) || (d.era == nullptr && i != 4)) {
    return std::nullopt;
  }
  if (i >= t.size()) return std::nullopt;
  char16_t sep = t[i++];
  bool kanji = sep == u'年';
  if (!kanji && sep != u'.' && sep != u'/' && sep != u'-') return std::nullopt;
  if (!Digits(t, i, 2, d.month) || i >= t.size()) return std::nullopt;
  if (t[i++] != (kanji ? u'月' : sep)) return std::nullopt;
  if (!Digits(t, i, 2, d.day)) return std::nullopt;
  if (kanji && i < t.size() && t[i] == u'日') ++i;
  d.time = t.substr(i);
  if (!d.time.empty() && !IsBlank(d.time.front())) return std::nullopt;
  return d;
}

int DaysIn(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

std::optional<TDateTime> ParseTypedDate(std::u16string_view text) {
  std::u16string narrow = NarrowTypedText(text);
  std::u16string_view t = Trim(narrow);
  if (auto d = ParseDateTimeText(t)) return d;
  auto typed = ReadTypedDay(t);
  if (!typed) return std::nullopt;
  DateTimeParts p;
  if (typed->era != nullptr) {
    const int year = typed->year, month = typed->month, day = typed->day;
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    auto western = FromEra(typed->era->number, year, month, day);
    if (!western) return std::nullopt;
    p = *western;
  } else {
    p.year = typed->year;
    p.month = typed->month;
    p.day = typed->day;
  }
  // The plain form checks the day and reads the time.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", p.year, p.month, p.day);
  std::u16string plain(buf, buf + std::char_traits<char>::length(buf));
  plain += typed->time;
  return ParseDateTimeText(plain);
}

std::optional<std::pair<int, int>> MissingTypedDay(std::u16string_view text) {
  std::u16string narrow = NarrowTypedText(text);
  auto typed = ReadTypedDay(Trim(narrow));
  if (!typed || typed->month < 1 || typed->month > 12 || typed->day < 1 || typed->day > 31) {
    return std::nullopt;
  }
  int year = typed->year;
  if (typed->era != nullptr) {
    // The Western year of the era's year, from the month's first day.
    auto first = FromEra(typed->era->number, typed->year, typed->month, 1);
    if (!first) return std::nullopt;
    year = first->year;
  }
  if (typed->day <= DaysIn(year, typed->month)) return std::nullopt;
  return std::pair(typed->month, typed->day);
}

}  // namespace marquill::platform
