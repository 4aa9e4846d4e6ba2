// Tests of PDF values and their syntax.
#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <zlib.h>

#include "PdfDeflate.h"
#include "marquill/pdf/PdfDoc.h"
#include "marquill/pdf/PdfTypes.h"
#include "marquill/platform/Text.h"
#include "pdf/PdfTestUtil.h"

namespace marquill::pdf {
namespace {

using test::Written;

// The lowest 32-bit value is spelled -2147483647 - 1 because 2147483648 does not fit an int, so
// negating that literal would give a wider type.
TEST(PdfScalars, WriteTheirExactSyntax) {
  EXPECT_EQ(Written(TPdfNull()), "null");
  EXPECT_EQ(Written(TPdfBoolean(false)), "false");
  EXPECT_EQ(Written(TPdfBoolean(true)), "true");
  EXPECT_EQ(Written(TPdfBoolean()), "false");
  EXPECT_EQ(Written(TPdfNumber(-5)), "-5");
  EXPECT_EQ(Written(TPdfNumber(0)), "0");
  EXPECT_EQ(Written(TPdfNumber(2147483647)), "2147483647");
  EXPECT_EQ(Written(TPdfNumber(-2147483647 - 1)), "-2147483648");
}

struct RealCase {
  double value;
  const char* written;
};

// PDF numbers have no exponent form, so very small and very large values are written out in full.
// Precision stops at 15 significant digits, rounded: 2.0 / 3 ends in 7, and 123456789012345678
// becomes 123456789012346000, with zeros filling the places lost. Negative zero loses its sign.
TEST(PdfReal, GeneralFormWithoutExponentOrTrailingZeros) {
  const RealCase cases[] = {
      {1, "1"},
      {2, "2"},
      {0.5, "0.5"},
      {1.5, "1.5"},
      {0.25, "0.25"},
      {-3.75, "-3.75"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {0.00001, "0.00001"},
      {0.000001234, "0.000001234"},
      {1e20, "100000000000000000000"},
      {123456789012345678.0, "123456789012346000"},
      {-0.0, "0"},
      {10, "10"},
      {100.5, "100.5"},
      {0.1, "0.1"},
  };
  for (const RealCase& c : cases) {
    EXPECT_EQ(Written(TPdfReal(c.value)), c.written) << c.value;
  }
}

TEST(PdfReal, IgnoresTheProcessLocale) {
  // A locale with a decimal comma must not leak into the output.
  const char* previous = std::setlocale(LC_ALL, nullptr);
  // The name is copied because a later setlocale call may overwrite the buffer that the pointer
  // refers to.
  std::string saved = previous ? previous : "C";
  // French is tried only when the German locale is not installed. A failed setlocale changes
  // nothing, so with neither present the next three checks run in the locale the process already
  // had, and the block further down supplies the comma.
  bool haveComma = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr ||
                   std::setlocale(LC_ALL, "fr_FR.UTF-8") != nullptr;
  EXPECT_EQ(Written(TPdfReal(0.5)), "0.5");
  EXPECT_EQ(Written(TPdfReal(2)), "2");
  EXPECT_EQ(Written(TPdfReal(-1234.125)), "-1234.125");
  std::setlocale(LC_ALL, saved.c_str());
  if (!haveComma) {
    // Fall back to a C++ global locale with a comma, which to_chars ignores too.
    struct Comma : std::numpunct<char> {
      char do_decimal_point() const override { return ','; }
    };
    // The new locale owns the facet and deletes it with its last copy, so there is no delete here.
    // The previous global locale is kept and put back so that later tests do not run with the
    // comma.
    std::locale old = std::locale::global(std::locale(std::locale::classic(), new Comma));
    EXPECT_EQ(Written(TPdfReal(0.5)), "0.5");
    std::locale::global(old);
  }
}

// Shared by the text and the name tests: the value as UTF-16 and the exact bytes expected in the
// output.
struct TextCase {
  std::u16string value;
  std::string written;
};

// The form is chosen for the whole string, not per character. One unit that has no literal form
// turns everything into hex after the FEFF mark: in x, soft hyphen, y the plain x becomes 0078
// too. In the literal form backslashes, parentheses and line controls are escaped; in hex they
// need no escape, so "(" is simply 0028. Characters beyond U+FFFF go out as their surrogate pair,
// D83DDE00 for U+1F600.
TEST(PdfText, LiteralOrUnicodeHex) {
  const TextCase cases[] = {
      {u"", "()"},
      {u"abc", "(abc)"},
      {u"\\)", "(\\\\\\))"},
      {u"a(b)c", "(a\\(b\\)c)"},
      {u"\r\n\t", "(\\r\\n\\t)"},
      // Units that PDFDocEncoding reads as other characters (or none) go
      // out as UTF-16: backspace and form feed, the controls, U+007F to
      // U+00A0, the soft hyphen.
      {u"\r\n\t\b\f", "<FEFF000D000A00090008000C>"},
      {u"a\u00A0b", "<FEFF006100A00062>"},
      {u"\u0085\u0095", "<FEFF00850095>"},
      {u"\u0018\u001F", "<FEFF0018001F>"},
      {u"x\u00ADy", "<FEFF007800AD0079>"},
      {u"\u00A1\u00AC\u00AE", "(\xA1\xAC\xAE)"},
      {u"\u00E9\u00FF", "(\xE9\xFF)"},  // Latin-1 stays literal
      {u"A\u20AC", "<FEFF004120AC>"},
      {u"\u3042\u3044", "<FEFF30423044>"},
      {u"(\U0001F600)", "<FEFF0028D83DDE000029>"},
      {u"\x01\x7F", "<FEFF0001007F>"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(Written(TPdfText(c.value)), c.written);
  }
}

// An escaped byte becomes # and two hex digits, and # itself must be escaped or a reader would
// take it for the start of an escape. Units up to U+00FF count as one byte, so U+00E9 gives #E9
// and not its two UTF-8 bytes; wider ones such as U+3042 go through UTF-8 first.
TEST(PdfName, EscapesDelimitersBlanksAndWideUnits) {
  const TextCase cases[] = {
      {u"Type", "/Type"},  {u"", "/"},
      {u"A B", "/A#20B"},  {u"a/b", "/a#2Fb"},
      {u"#", "/#23"},      {u"%()<>[]{}", "/#25#28#29#3C#3E#5B#5D#7B#7D"},
      {u"\u00E9", "/#E9"}, {u"\x7F\x01", "/#7F#01"},
      {u"128", "/128"},    {u"\u3042", "/#E3#81#82"},  // the UTF-8 bytes of the code unit
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(Written(TPdfName(c.value)), c.written);
  }
}

TEST(PdfArray, WritesABlankAfterEveryItem) {
  TPdfArray empty;
  EXPECT_EQ(Written(empty), "[]");
  auto a = MakeNumberArray(nullptr, {1, 2});
  EXPECT_EQ(Written(*a), "[1 2 ]");
  EXPECT_EQ(Written(*MakeNumberArray(nullptr, {0, 0, 596, 842})), "[0 0 596 842 ]");
}

// The first object registered gets number 1. The array writes a reference to it and needs its
// registry only to turn that reference back into the object, which is why the array without one
// accepts the item yet returns null for it. An index outside the list throws instead of returning
// null.
TEST(PdfArray, IndirectItemsBecomeReferences) {
  TPdfXref xref;
  TPdfArray array(&xref);
  auto& number = RegisterObject(xref, std::make_unique<TPdfNumber>(7));
  array.Add(number);
  array.Add(number);  // the same indirect object twice: two references
  EXPECT_EQ(array.ItemCount(), 2);
  EXPECT_EQ(Written(array), "[1 0 R 1 0 R ]");
  EXPECT_EQ(array.ItemAt(0), &number);
  TPdfArray unresolved;
  unresolved.Add(number);
  EXPECT_EQ(unresolved.ItemAt(0), nullptr);  // no registry to resolve it
  EXPECT_THROW(array.ItemAt(2), platform::EListError);
  EXPECT_THROW(array.ItemAt(-1), platform::EListError);
}

// Names match by exact case. The second removal returns false because the first took out the only
// match, and the number in the list is passed over by the search.
TEST(PdfArray, FindAndRemoveNames) {
  TPdfArray array;
  array.Add(std::make_unique<TPdfName>(u"PDF"));
  array.Add(std::make_unique<TPdfName>(u"FlateDecode"));
  array.Add(std::make_unique<TPdfNumber>(3));
  EXPECT_NE(array.FindName(u"FlateDecode"), nullptr);
  EXPECT_EQ(array.FindName(u"flatedecode"), nullptr);
  EXPECT_TRUE(array.RemoveName(u"FlateDecode"));
  EXPECT_FALSE(array.RemoveName(u"FlateDecode"));
  EXPECT_EQ(Written(array), "[/PDF 3 ]");
}

// Adding by reference is for registered objects, which the array can write as a number; a direct
// object has to be handed over as a unique_ptr. A refused Add leaves the array as it was.
TEST(PdfArray, RefusesDirectObjectsByReferenceAndNull) {
  TPdfArray array;
  TPdfNumber loose(1);
  EXPECT_THROW(array.Add(loose), EPdfInvalidValue);
  EXPECT_THROW(array.Add(std::unique_ptr<TPdfObject>()), EPdfInvalidValue);
  EXPECT_EQ(array.ItemCount(), 0);
}

// Putting an existing key removes the old element and appends the new one, so Type moves behind
// Pages and the count stays 2. Code that holds an element index across a put may find another
// element there.
TEST(PdfDictionary, WritesElementsInOrderOfTheirLastPut) {
  TPdfDictionary d;
  EXPECT_EQ(Written(d), "<<\r\n>>");
  d.PutNameItem(u"Type", u"Catalog");
  d.PutNameItem(u"Pages", u"X");
  d.PutNameItem(u"Type", u"Catalog");
  EXPECT_EQ(d.ElementCount(), 2);
  EXPECT_EQ(d.ElementAt(0).Key(), u"Pages");
  EXPECT_EQ(d.ElementAt(1).Key(), u"Type");
  EXPECT_EQ(Written(d), "<<\r\n/Pages /X\r\n/Type /Catalog\r\n>>");
  EXPECT_THROW(d.ElementAt(2), platform::EListError);
}

// Internal elements still take a place in the list, so lookups by key and by index reach them;
// only writing skips them.
TEST(PdfDictionary, InternalElementsAreFoundButNeverWritten) {
  TPdfDictionary d;
  d.PutInternalItem(u"_Font", std::make_unique<TPdfName>(u"Arial"));
  EXPECT_EQ(Written(d), "<<\r\n>>");
  ASSERT_NE(d.NameByKey(u"_Font"), nullptr);
  EXPECT_EQ(d.NameByKey(u"_Font")->Value(), u"Arial");
  EXPECT_TRUE(d.ElementAt(0).IsInternal());
}

TEST(PdfDictionary, LookupsAndDeletion) {
  TPdfXref xref;
  TPdfDictionary d(&xref);
  d.DeleteItem(u"Absent");  // nothing happens
  EXPECT_EQ(d.ValueByKey(u"Absent"), nullptr);
  d.PutNumberItem(u"Count", 3);
  EXPECT_EQ(d.NumberByKey(u"Count")->Value(), 3);
  EXPECT_EQ(d.NameByKey(u"Count"), nullptr);  // another class: null
  EXPECT_EQ(d.RealByKey(u"Count"), nullptr);
  auto& page = RegisterObject(xref, std::make_unique<TPdfDictionary>(&xref));
  // These fillers take the numbers 2 to 7, so the next dictionary becomes object 8 and the
  // reference written for Kid differs clearly from Parent's 1 0 R.
  for (int i = 0; i < 6; ++i) RegisterObject(xref, std::make_unique<TPdfNull>());
  auto& seven = RegisterObject(xref, std::make_unique<TPdfDictionary>(&xref));
  ASSERT_EQ(seven.ObjectNumber(), 8);
  d.PutItem(u"Parent", page);
  d.PutItem(u"Kid", seven);
  EXPECT_EQ(d.DictionaryByKey(u"Kid"), &seven);
  EXPECT_EQ(Written(d), "<<\r\n/Count 3\r\n/Parent 1 0 R\r\n/Kid 8 0 R\r\n>>");
  // A reference can be written without a registry, since its number is enough, but it cannot be
  // resolved: the lookup gives null although the element is there.
  TPdfDictionary noRegistry;
  noRegistry.PutItem(u"Parent", page);
  EXPECT_EQ(noRegistry.ValueByKey(u"Parent"), nullptr);
  EXPECT_EQ(Written(noRegistry), "<<\r\n/Parent 1 0 R\r\n>>");
}

// The old element is deleted before the new value is checked, so a failed put also loses the
// previous value. That holds for PutItem on A and for PutInternalItem on B, which is why the
// dictionary ends up empty.
TEST(PdfDictionary, MissingValueRaisesAfterDeletingTheOldElement) {
  TPdfDictionary d;
  d.PutNumberItem(u"A", 1);
  d.PutNumberItem(u"B", 2);
  try {
    d.PutItem(u"A", std::unique_ptr<TPdfObject>());
    FAIL();
  } catch (const EPdfInvalidValue& e) {
    EXPECT_STREQ(e.what(), "internal error. wrong object.");
  }
  EXPECT_EQ(d.ValueByKey(u"A"), nullptr);
  EXPECT_THROW(d.PutInternalItem(u"B", nullptr), EPdfInvalidValue);
  EXPECT_EQ(d.ElementCount(), 0);
  EXPECT_THROW(TPdfDictionaryElement(u"K", nullptr), EPdfInvalidValue);
}

TEST(PdfDictionary, KeysSurviveTheListMovingItsElements) {
  // Known keys and keys of the caller's own, through growth, replacement
  // (the element moves to the end) and deletion in the middle, against a
  // plain list doing the same.
  TPdfDictionary d;
  std::vector<std::pair<std::u16string, int>> model;
  // Erasing and then appending copies what a put does to the dictionary's order, so the model can
  // be compared by position as well as by key.
  const auto put = [&](const std::u16string& key, int value) {
    d.PutNumberItem(key, value);
    std::erase_if(model, [&](const auto& e) { return e.first == key; });
    model.emplace_back(key, value);
  };
  // Rounds divisible by 3 use MediaBox or Type, the others one of the caller's keys, which start
  // to repeat at round 26. The first deletion comes in round 6: MediaBox has just moved to the
  // end, the list is own keys 1 and 2, Type, own keys 4 and 5, MediaBox, and the element at 6 / 2
  // = 3, own key 4, goes.
  for (int i = 0; i < 60; ++i) {
    const std::u16string own = u"CallersOwnKey" + platform::AsciiToUtf16(std::to_string(i % 25));
    put(i % 3 == 0 ? std::u16string(i % 2 == 0 ? u"MediaBox" : u"Type") : own, i);
    if (i % 7 == 6) {
      // The key is copied because erase_if below shifts and destroys the model's elements while
      // still comparing against it.
      const std::u16string gone = model[model.size() / 2].first;
      d.DeleteItem(gone);
      std::erase_if(model, [&](const auto& e) { return e.first == gone; });
    }
  }
  // The count has to match before the loop, which uses the dictionary's indexes to reach into the
  // model.
  ASSERT_EQ(d.ElementCount(), static_cast<int>(model.size()));
  for (int i = 0; i < d.ElementCount(); ++i) {
    const auto& [key, value] = model[static_cast<std::size_t>(i)];
    EXPECT_EQ(d.ElementAt(i).Key(), key);
    ASSERT_NE(d.NumberByKey(key), nullptr);
    EXPECT_EQ(d.NumberByKey(key)->Value(), value);
  }
}

// The vector has its full size before the threads start, so it does not reallocate under them.
// Each join comes before the next thread or the main thread touches the entries, so they are
// handed over without a lock.
TEST(PdfValues, MadeOnOneThreadFreedOnAnotherAndAfterThreadsEnd) {
  // Values come from a pool per thread: one freed elsewhere, or after its
  // thread has ended, must go back without harm and writing stays right.
  std::vector<std::unique_ptr<TPdfDictionary>> made(2000);
  std::thread maker([&] {
    for (std::size_t i = 0; i < made.size(); ++i) {
      made[i] = std::make_unique<TPdfDictionary>();
      made[i]->PutNumberItem(u"Count", static_cast<std::int32_t>(i));
      made[i]->PutItem(u"Kids", std::make_unique<TPdfArray>());
    }
  });
  maker.join();
  std::thread freer([&] {
    // Only the even entries are freed and remade here. The odd ones still come from the first
    // thread, which has ended, so made[0] and made[1] below show one value of each origin.
    for (std::size_t i = 0; i < made.size(); i += 2) made[i].reset();
    // Made here from the blocks just freed, and left for the main thread.
    for (std::size_t i = 0; i < made.size(); i += 2) {
      made[i] = std::make_unique<TPdfDictionary>();
      made[i]->PutNameItem(u"Type", u"Page");
    }
  });
  freer.join();
  EXPECT_EQ(Written(*made[0]), "<<\r\n/Type /Page\r\n>>");
  EXPECT_EQ(Written(*made[1]), "<<\r\n/Count 1\r\n/Kids []\r\n>>");
  // Frees on the main thread what two ended threads allocated; the value made next checks that
  // allocating still works afterwards.
  made.clear();
  auto again = std::make_unique<TPdfReal>(1.5f);
  EXPECT_EQ(Written(*again), "1.5");
}

// Length counts the buffer alone: "BT\nET\n" gives 6, without the line feed written before
// endstream. The bytes go out uncompressed here, so FlateDecode must not stay in the filter list,
// or a reader would try to inflate plain text.
TEST(PdfStream, EmptyBufferAndLengthAndDroppedFlate) {
  TPdfStream s;
  EXPECT_EQ(Written(s), "<<\r\n/Length 0\r\n/Filter []\r\n>>\r\nstream\r\n\nendstream");
  s.Dictionary().ArrayByKey(u"Filter")->Add(std::make_unique<TPdfName>(u"FlateDecode"));
  s.Bytes().Write("BT\nET\n");
  s.Bytes().SetPosition(2);  // the whole buffer counts, whatever the position
  EXPECT_EQ(Written(s), "<<\r\n/Length 6\r\n/Filter []\r\n>>\r\nstream\r\nBT\nET\n\nendstream");
}

TEST(PdfBinary, WritesItsBytesUnchanged) {
  TPdfBinary b;
  // The length is given because the data is bytes rather than text: seven characters and 0x80 make
  // 8. Nothing is escaped or checked, so the caller must supply valid PDF syntax.
  b.Bytes().Write(std::string("<00 FF\x80>", 8));
  EXPECT_EQ(Written(b), std::string("<00 FF\x80>", 8));
}

// A registered object has two forms: where it is used it is written as a reference, and
// WriteIndirect gives its definition with the value between obj and endobj. A direct object has no
// number to define, and it is refused before a byte reaches the stream, so no half-written object
// is left.
TEST(PdfObject, ReferencesAndIndirectForm) {
  TPdfXref xref;
  auto& n = RegisterObject(xref, std::make_unique<TPdfNumber>(42));
  EXPECT_EQ(Written(n), "1 0 R");
  platform::TMemoryStream s;
  n.WriteIndirect(s);
  EXPECT_EQ(s.View(), "1 0 obj\r\n42\r\nendobj\r\n");
  TPdfNumber direct(1);
  platform::TMemoryStream untouched;
  try {
    direct.WriteIndirect(untouched);
    FAIL();
  } catch (const EPdfInvalidOperation& e) {
    EXPECT_STREQ(e.what(), "internal error wrong object type");
  }
  EXPECT_EQ(untouched.Size(), 0);
}

// A virtual object carries only a number and writes itself as a reference to it. Here 12 is used
// without any registry, so nothing checks that such an object exists.
TEST(PdfVirtualObject, OnlyThroughCreateVirtual) {
  try {
    TPdfVirtualObject v;
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "virtualObject must be create by CreateVirtual method.");
  }
  auto v = TPdfVirtualObject::CreateVirtual(12);
  EXPECT_EQ(v->ObjectKind(), okVirtual);
  EXPECT_EQ(Written(*v), "12 0 R");
}

TEST(PdfTextRoutines, EncodingCountingAndDates) {
  EXPECT_EQ(EncodeTextHex(u"AB"), u"00410042");
  EXPECT_EQ(EncodeTextHex(u"a\\b"), u"0061005C0062");
  // The Yen variant differs in one character: the backslash, 005C, becomes the yen sign, 00A5.
  EXPECT_EQ(EncodeTextHexYen(u"a\\b"), u"006100A50062");
  EXPECT_EQ(EncodeTextHexYen(u""), u"");
  EXPECT_TRUE(HasWideChar(u"x\u0100"));
  EXPECT_FALSE(HasWideChar(u"x\u00FF"));
  EXPECT_EQ(CharCount(u""), 0);
  EXPECT_EQ(CharCount(u"abc"), 3);
  // A surrogate pair counts as one character, so the count can be smaller than the string's size:
  // a, U+1F600 and b are four units but three characters.
  EXPECT_EQ(CharCount(u"\U0001F600"), 1);
  EXPECT_EQ(CharCount(u"a\U0001F600b"), 3);
  // Each field is padded with zeros to a fixed width, so 7:04:09 becomes 070409. No time zone is
  // appended.
  EXPECT_EQ(FormatPdfDate(platform::EncodeDateTime({2010, 1, 5, 7, 4, 9, 0})), u"D:20100105070409");
  EXPECT_EQ(FormatPdfDate(platform::EncodeDateTime({2009, 8, 2, 21, 39, 11, 0})),
            u"D:20090802213911");
  TPdfDictionary d;
  EXPECT_EQ(TypeNameOf(d), u"");
  d.PutNameItem(u"Type", u"Pages");
  EXPECT_EQ(TypeNameOf(d), u"Pages");
  // The arguments run left, top, right, bottom. A rectangle in a PDF array puts the bottom before
  // the top, so the two orders must not be mixed.
  TPdfRect r = MakePdfRect(1, 4, 3, 2);
  EXPECT_EQ(r.Left, 1);
  EXPECT_EQ(r.Top, 4);
  EXPECT_EQ(r.Right, 3);
  EXPECT_EQ(r.Bottom, 2);
}

// The conversion loses data: U+00E9 becomes the single byte E9, and the euro sign, beyond Latin-1,
// becomes a question mark instead of raising an error.
TEST(WriteAnsi, MapsLatin1AndReplacesTheRest) {
  platform::TMemoryStream s;
  WriteAnsi(u"A\u00E9\u20AC", s);
  EXPECT_EQ(s.View(), "A\xE9?");
}

// What compress2 makes of the bytes alone, the reference the reused deflater is held to.
std::string Compress2(const std::string& bytes) {
  // compressBound gives the worst-case size, so the output buffer cannot be too small. compress2
  // takes size as the capacity and sets it to the length really written, which the resize below
  // relies on.
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  // EXPECT is used because ASSERT returns without a value and would not compile in a function that
  // returns a string.
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                      reinterpret_cast<const Bytef*>(bytes.data()),
                      static_cast<uLong>(bytes.size()), Z_DEFAULT_COMPRESSION),
            Z_OK);
  out.resize(size);
  return out;
}

// One deflate state per thread, reset between streams, gives each stream the bytes it
// would have alone, whatever came before it on that thread or on another.
TEST(Deflate, TheReusedStateGivesEachStreamTheBytesItWouldHaveAlone) {
  // About 3 MB of repeatable noise, 3 << 20 bytes, from an unsigned generator whose wrap-around is
  // well defined. The top byte is taken because the low bits of such a generator repeat after
  // short periods.
  std::string noise;
  std::uint32_t x = 12345;
  for (int i = 0; i < 3 << 20; ++i) {
    x = x * 1103515245u + 12345u;
    noise += static_cast<char>(x >> 24);
  }
  std::string text;
  while (text.size() < 200000) text += "BT /F1 12 Tf 50 700 Td <30B330D4> Tj ET\n";
  // The order matters, since each stream follows the state left by the one before. The last case
  // repeats operators already compressed: if the window were not cleared, matches could reach back
  // into the earlier text and the bytes would differ.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"one byte", "x"},
      {"page operators", text},
      {"incompressible, larger than any before", noise},
      {"small after large", "0 0 0 rg\n"},
      {"operators again", text.substr(0, 70001)},
  };
  const auto runAll = [&] {
    std::vector<std::string> made;
    for (const auto& c : cases) made.emplace_back(DeflateReused(c.bytes));
    return made;
  };
  std::vector<std::string> other;
  // The second thread runs the same cases at the same time as this one, so state shared between
  // threads by mistake could show up as differing bytes. Its results are read only after the join.
  std::thread second([&] { other = runAll(); });
  const std::vector<std::string> mine = runAll();
  second.join();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string expected = Compress2(cases[i].bytes);
    EXPECT_EQ(mine[i], expected) << cases[i].name;
    EXPECT_EQ(other[i], expected) << cases[i].name << " (second thread)";
    EXPECT_EQ(DeflateBytes(cases[i].bytes), expected) << cases[i].name;
  }
}

}  // namespace
}  // namespace marquill::pdf
