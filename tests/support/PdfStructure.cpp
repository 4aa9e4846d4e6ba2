// The structural check of written PDF files.
#include "support/PdfStructure.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>

namespace marquill::test {

namespace {

// Checks a written PDF against the exact byte layout its writer uses, stricter than PDF itself
// about line ends and spacing. The file check works backwards from the end mark through startxref
// to the cross-reference table, then uses the table's offsets to cut the file into objects.
// Streams are measured, inflated where needed, and those that look like page content go on to the
// content stream check. Both checks return a list of problems, empty when none was found.
bool IsWhite(char c) {
  return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\f' || c == 0;
}
bool IsDelimiter(char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
         c == '}' || c == '/' || c == '%';
}

// Succeeds only if the number fills the whole text. A value out of range leaves `value` untouched,
// but "12 0 R" stores 12 before returning false, which matters to callers that ignore the result.
bool ParseUnsigned(std::string_view text, long long& value) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// Skips a literal string starting at `i` (at the '('); returns false when it
// does not end.
bool SkipLiteral(std::string_view s, std::size_t& i) {
  // Parentheses nest and a backslash hides the next character: in "(a(b)\))" the depth goes 1, 2,
  // 1, the escaped one is skipped, and the last brings it to 0. `i` ends just past the string.
  int depth = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\\') {
      ++i;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (--depth == 0) {
        ++i;
        return true;
      }
    }
  }
  return false;
}

}  // namespace

// Splits the stream into tokens and follows two counts, open text objects and saved graphics
// states. Strings and comments are skipped whole so that letters inside them are not taken for
// operators. An unterminated string ends the check, as no token boundary after it can be relied
// on; other problems are noted and the scan goes on.
std::vector<std::string> CheckContentStream(std::string_view s) {
  std::vector<std::string> problems;
  int text = 0, state = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (IsWhite(c)) {
      ++i;
    } else if (c == '%') {
      while (i < s.size() && s[i] != '\n' && s[i] != '\r') ++i;
    } else if (c == '(') {
      if (!SkipLiteral(s, i)) {
        problems.push_back("unterminated literal string in content stream");
        return problems;
      }
    } else if (c == '<') {
      std::size_t end = s.find('>', i);
      if (end == std::string_view::npos) {
        problems.push_back("unterminated hex string in content stream");
        return problems;
      }
      std::size_t digits = 0;
      for (std::size_t k = i + 1; k < end; ++k) {
        if (std::isxdigit(static_cast<unsigned char>(s[k]))) {
          ++digits;
        } else if (!IsWhite(s[k])) {
          problems.push_back("bad character in hex string");
          break;
        }
      }
      // Every code this system shows is one or two whole bytes.
      if (digits % 2 != 0) problems.push_back("odd number of digits in a hex string");
      i = end + 1;
    } else if (IsDelimiter(c)) {
      ++i;
      // A name is consumed together with its slash, so a resource called /q does not count as the
      // operator q.
      if (c == '/') {
        while (i < s.size() && !IsWhite(s[i]) && !IsDelimiter(s[i])) ++i;
      }
    } else {
      std::size_t start = i;
      while (i < s.size() && !IsWhite(s[i]) && !IsDelimiter(s[i])) ++i;
      std::string_view word = s.substr(start, i - start);
      if (word == "BT") {
        if (text != 0) problems.push_back("BT inside a text object");
        // Counted even when nested, so "BT BT ET" reports both the nesting and a text object left
        // open.
        ++text;
      } else if (word == "ET") {
        if (--text < 0) {
          problems.push_back("ET without BT");
          // Back to zero, so one stray ET does not spoil the judgement of the pairs after it; Q is
          // handled the same way.
          text = 0;
        }
      } else if (word == "q") {
        ++state;
      } else if (word == "Q") {
        if (--state < 0) {
          problems.push_back("Q without q");
          state = 0;
        }
      }
    }
  }
  if (text != 0) problems.push_back("text object left open");
  if (state != 0) problems.push_back("graphics state left saved");
  return problems;
}

namespace {

bool Inflate(std::string_view in, std::string& out) {
  // Zeroed fields make zlib use its own allocator; inflateInit reads them.
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  char buffer[16384];
  int result = Z_OK;
  // Each round appends what was produced before the result is tested, so the last, partly filled
  // buffer is kept. Data cut short ends the loop with an error code instead of Z_STREAM_END, and
  // the function returns false.
  while (result == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    result = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  inflateEnd(&z);
  return result == Z_STREAM_END;
}

}  // namespace

std::vector<std::string> CheckPdfStructure(std::string_view f) {
  std::vector<std::string> problems;
  // Used for faults that leave the later steps nothing to start from; problems with single entries
  // or objects are collected instead.
  auto fail = [&](std::string p) {
    problems.push_back(std::move(p));
    return problems;
  };
  // The default profile's header, or the modern profile's with its line of
  // high bytes.
  if (f.substr(0, 11) != "%PDF-1.2 \r\n" &&
      f.substr(0, 17) != "%PDF-1.7\r\n%\xE2\xE3\xCF\xD3\r\n") {
    return fail("header is neither \"%PDF-1.2 \" CR LF nor the modern one");
  }
  // Includes the line end of the startxref value, so the value is exactly the text between the two
  // marks.
  const std::string_view eof = "\r\n%%EOF\r\n";
  if (f.size() < eof.size() || f.substr(f.size() - eof.size()) != eof) {
    return fail("file does not end with %%EOF CR LF");
  }
  // The last one in the file counts; 11 is the length of "startxref" with CR LF.
  std::size_t sx = f.rfind("startxref\r\n");
  if (sx == std::string_view::npos) return fail("no startxref");
  long long xrefAt = 0;
  std::string_view sxValue = f.substr(sx + 11, f.size() - eof.size() - (sx + 11));
  if (!ParseUnsigned(sxValue, xrefAt) || xrefAt >= static_cast<long long>(f.size())) {
    return fail("bad startxref value");
  }
  std::string_view x = f.substr(static_cast<std::size_t>(xrefAt));
  // The table must have a subsection that starts at object 0, so an entry's position is its object
  // number.
  if (x.substr(0, 8) != "xref\r\n0 ") return fail("startxref does not point at \"xref\"");
  std::size_t eol = x.find("\r\n", 8);
  long long count = 0;
  if (eol == std::string_view::npos || !ParseUnsigned(x.substr(8, eol - 8), count) || count < 1) {
    return fail("bad subsection header");
  }
  std::size_t lines = eol + 2;
  // Guarantees that each entry read below is a full 20 bytes: offset in 0 to 9, generation in 11
  // to 15, the kind at 17 and CR LF at the end.
  if (x.size() < lines + static_cast<std::size_t>(count) * 20) return fail("xref table cut short");
  // Offsets of each object, sorted, to find where each object ends.
  std::map<long long, long long> objectAt;  // offset -> number
  for (long long n = 0; n < count; ++n) {
    std::string_view line = x.substr(lines + static_cast<std::size_t>(n) * 20, 20);
    if (line.substr(18) != "\r\n" || line[10] != ' ' || line[16] != ' ') {
      problems.push_back("entry " + std::to_string(n) + " is not a 20-byte line");
      continue;
    }
    if (n == 0) {
      if (line.substr(0, 18) != "0000000000 65535 f") problems.push_back("entry 0 is not free");
      continue;
    }
    long long offset = 0;
    if (line[17] != 'n' || !ParseUnsigned(line.substr(0, 10), offset)) {
      problems.push_back("entry " + std::to_string(n) + " is not in use");
      continue;
    }
    std::string head = std::to_string(n) + " 0 obj\r\n";
    // Objects must lie before the table and have generation 0: entry 7 has to point at "7 0 obj"
    // CR LF.
    if (offset >= xrefAt || f.substr(static_cast<std::size_t>(offset), head.size()) != head) {
      problems.push_back("offset of object " + std::to_string(n) + " does not point at it");
      continue;
    }
    // A rejected entry never gets here, so the object before it in the file is read on to the next
    // known offset and may be reported as well.
    objectAt[offset] = n;
  }
  // Each object's body: a stream's /Length must match its bytes.
  for (auto it = objectAt.begin(); it != objectAt.end(); ++it) {
    auto next = std::next(it);
    // Objects must follow one another without a gap, since any bytes in between would hide the
    // endobj expected at the end of the body.
    long long end = next == objectAt.end() ? xrefAt : next->first;
    std::string_view body =
        f.substr(static_cast<std::size_t>(it->first), static_cast<std::size_t>(end - it->first));
    std::string name = "object " + std::to_string(it->second);
    const std::string_view endobj = "\r\nendobj\r\n";
    if (body.size() < endobj.size() || body.substr(body.size() - endobj.size()) != endobj) {
      problems.push_back(name + " does not end with endobj");
      continue;
    }
    std::size_t st = body.find(">>\r\nstream\r\n");
    if (st == std::string_view::npos) continue;
    std::string_view dict = body.substr(0, st);
    // The blank after the key keeps /Length1 from matching. With no /Length the value stays -1 and
    // is reported as a mismatch.
    std::size_t lk = dict.find("/Length ");
    long long length = -1;
    if (lk != std::string_view::npos) {
      std::size_t le = dict.find("\r\n", lk);
      ParseUnsigned(dict.substr(lk + 8, le - lk - 8), length);
    }
    std::size_t data = st + 12;
    // The endobj mark is 10 bytes too: in a body of 200 bytes with data starting at 60, the data
    // ends at 180 and /Length must be 120. Only the LF before endstream is left out of the count.
    std::size_t es = body.size() - endobj.size() - 10;  // "\nendstream"
    if (body.substr(es, 10) != "\nendstream") {
      problems.push_back(name + ": stream does not end with endstream");
      continue;
    }
    if (length != static_cast<long long>(es - data)) {
      problems.push_back(name + ": /Length " + std::to_string(length) + " but " +
                         std::to_string(es - data) + " bytes");
      continue;
    }
    std::string_view bytes = body.substr(data, es - data);
    // Declared outside the branch because `bytes` may point into it until the content check is
    // done.
    std::string inflated;
    if (dict.find("/FlateDecode") != std::string_view::npos) {
      if (!Inflate(bytes, inflated)) {
        problems.push_back(name + ": FlateDecode data that zlib cannot read");
        continue;
      }
      bytes = inflated;
    }
    // Content streams: not an image, a font file, a binary map or a CMap.
    const bool binary = std::any_of(bytes.begin(), bytes.end(),
                                    [](char c) { return static_cast<unsigned char>(c) < 9; });
    // The test for bytes below 9 runs on the inflated data; tab, LF and CR are 9 or more and do
    // not make a stream binary.
    if (dict.find("/Subtype") == std::string_view::npos &&
        dict.find("/Length1") == std::string_view::npos && !binary &&
        bytes.find("begincmap") == std::string_view::npos) {
      for (const std::string& p : CheckContentStream(bytes)) {
        problems.push_back(name + ": " + p);
      }
    }
  }
  // Searched from the table onwards, so an earlier /Size in some object is not picked up. Objects
  // 1 to 7 plus the free entry 0 give a count and a /Size of 8.
  std::size_t size = f.find("/Size ", static_cast<std::size_t>(xrefAt));
  long long sizeValue = -1;
  if (size != std::string_view::npos) {
    std::size_t se = f.find("\r\n", size);
    ParseUnsigned(f.substr(size + 6, se - size - 6), sizeValue);
  }
  if (sizeValue != count) problems.push_back("trailer /Size differs from the table");
  return problems;
}

}  // namespace marquill::test
