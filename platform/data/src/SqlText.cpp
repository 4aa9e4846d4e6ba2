// SQL text helpers: placeholders and quoted identifiers.
#include "marquill/data/SqlText.h"

namespace marquill::platform {

namespace {

// Scans SQL text and names character by character, without a full SQL grammar. The parameter scan
// rewrites named placeholders to "?" and collects their names, copying quoted text and comments
// unchanged so that nothing inside them passes for a placeholder. The character tests decide both
// where a placeholder's name ends and which names count as plain identifiers. Folding and
// comparing names touch ASCII letters alone, and must keep agreeing with each other.
bool IsIdentStart(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c >= 0x80;
}
bool IsIdentPart(char16_t c) {
  return IsIdentStart(c) || (c >= u'0' && c <= u'9');
}

// Characters above ASCII that must not pass as part of a plain name: blanks,
// full-width punctuation that looks like SQL syntax, and the BOM.
bool IsUnsafeWide(char16_t c) {
  return c == 0x3000 || c == 0xFEFF || (c >= 0xFF01 && c <= 0xFF0F) ||
         (c >= 0xFF1A && c <= 0xFF20) || c == 0x00A0 || (c >= 0x2000 && c <= 0x200F) ||
         (c >= 0x2028 && c <= 0x202F);
}

}  // namespace

// Gives one entry in names for each "?" written as a placeholder, in order: "a=:x or b=:x or c=?"
// yields x, x and an empty name, so a repeated name is listed at every use.
TParsedSql ParseSqlParameters(std::u16string_view sql) {
  TParsedSql out;
  out.sql.reserve(sql.size());
  std::size_t i = 0, n = sql.size();
  bool afterEnd = false;  // a ";" has ended a statement
  while (i < n) {
    char16_t c = sql[i];
    bool comment = (c == u'-' && i + 1 < n && sql[i + 1] == u'-') ||
                   (c == u'/' && i + 1 < n && sql[i + 1] == u'*');
    bool blank = c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
    if (c == u';') {
      afterEnd = true;
    } else if (afterEnd && !comment && !blank) {
      // Blanks and comments after the ";" do not count: "select 1; -- end" leaves the flag unset,
      // "select 1; select 2" sets it.
      out.severalStatements = true;
    }
    if (c == u'\'' || c == u'"') {
      // Quoted text or identifier; a doubled quote stays inside.
      std::size_t j = i + 1;
      while (j < n) {
        if (sql[j] == c) {
          if (j + 1 < n && sql[j + 1] == c) {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      // Steps past the closing quote; an unterminated one takes the rest of the text.
      j = j < n ? j + 1 : n;
      out.sql.append(sql.substr(i, j - i));
      i = j;
    } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
      std::size_t j = sql.find(u'\n', i);
      j = j == std::u16string_view::npos ? n : j;
      out.sql.append(sql.substr(i, j - i));
      i = j;
    } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
      std::size_t j = sql.find(u"*/", i + 2);
      j = j == std::u16string_view::npos ? n : j + 2;
      out.sql.append(sql.substr(i, j - i));
      i = j;
    } else if (c == u':' && i + 1 < n && sql[i + 1] == u':') {
      // Has to come before the named case, or the second colon of "a::int" would make "int" a
      // parameter.
      out.sql.append(u"::");
      i += 2;
    } else if (c == u':' && i + 1 < n && IsIdentPart(sql[i + 1]) && !IsUnsafeWide(sql[i + 1])) {
      std::size_t j = i + 1;
      while (j < n && IsIdentPart(sql[j]) && !IsUnsafeWide(sql[j])) ++j;
      out.names.emplace_back(sql.substr(i + 1, j - i - 1));
      out.sql.push_back(u'?');
      i = j;
    } else if (c == u'?') {
      out.names.emplace_back();
      out.sql.push_back(u'?');
      ++i;
    } else {
      out.sql.push_back(c);
      ++i;
    }
  }
  return out;
}

bool IsPlainIdentifier(std::u16string_view name) {
  if (name.empty() || !IsIdentStart(name[0])) return false;
  for (char16_t c : name) {
    // Surrogates are refused, so a name with characters beyond the 16-bit range is not plain.
    if (!IsIdentPart(c) || IsUnsafeWide(c) || (c >= 0xD800 && c <= 0xDFFF)) return false;
  }
  return true;
}

std::u16string FoldCase(std::u16string_view name) {
  std::u16string out(name);
  for (char16_t& c : out) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return out;
}

bool SameName(std::u16string_view a, std::u16string_view b) {
  // Folding ASCII letters keeps the length, so names of different length cannot match.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x - u'A' + u'a');
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y - u'A' + u'a');
    if (x != y) return false;
  }
  return true;
}

std::vector<std::u16string> SplitFieldNames(std::u16string_view list) {
  std::vector<std::u16string> out;
  std::size_t start = 0;
  // An end at list.size() moves start one past it, which stops the loop. Empty parts are dropped:
  // "a; b;;" gives a and b.
  while (start <= list.size()) {
    std::size_t end = list.find(u';', start);
    if (end == std::u16string_view::npos) end = list.size();
    std::u16string_view part = list.substr(start, end - start);
    while (!part.empty() && part.front() == u' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == u' ') part.remove_suffix(1);
    if (!part.empty()) out.emplace_back(part);
    start = end + 1;
  }
  return out;
}

}  // namespace marquill::platform
