// The memory of values: a pool of blocks per thread, and the dictionary keys
// kept once for all.
#include "PdfValueMemory.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

#include "marquill/pdf/PdfTypes.h"

namespace marquill::pdf {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPoolValues = false;  // the sanitizer sees each value's life
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPoolValues = false;
#else
constexpr bool kPoolValues = true;
#endif
#else
constexpr bool kPoolValues = true;
#endif

// Sizes in steps of 16 bytes up to 256 (every value class fits); a thread
// keeps up to 16,384 free blocks of a size, which is more than the values
// of the few pages a streamed document holds at once.
constexpr std::size_t kPoolStep = 16;
constexpr std::size_t kPoolSizes = 16;
constexpr std::size_t kPoolKeep = 1 << 14;

struct TFreeBlock {
  TFreeBlock* next;
};

// Plain data, so that it can still be used by values freed while the thread
// ends (after TPoolRelease has run, blocks go straight back to the heap).
struct TValuePool {
  TFreeBlock* free[kPoolSizes];
  std::uint32_t count[kPoolSizes];
  bool ended;
};
thread_local TValuePool tValuePool{};

struct TPoolRelease {
  ~TPoolRelease() {
    TValuePool& pool = tValuePool;
    pool.ended = true;
    for (std::size_t i = 0; i < kPoolSizes; ++i) {
      while (TFreeBlock* block = pool.free[i]) {
        pool.free[i] = block->next;
        ::operator delete(block);
      }
      pool.count[i] = 0;
    }
  }
};

// The calling thread's pool, with its blocks given back when the thread ends.
TValuePool& ThreadPool() {
  thread_local TPoolRelease release;
  return tValuePool;
}

}  // namespace

void* TPdfObject::operator new(std::size_t size) {
  const std::size_t index = (size - 1) / kPoolStep;
  if (!kPoolValues || index >= kPoolSizes || tValuePool.ended) return ::operator new(size);
  TValuePool& pool = ThreadPool();
  if (TFreeBlock* block = pool.free[index]) {
    pool.free[index] = block->next;
    --pool.count[index];
    return block;
  }
  return ::operator new((index + 1) * kPoolStep);
}

void TPdfObject::operator delete(void* block, std::size_t size) noexcept {
  const std::size_t index = (size - 1) / kPoolStep;
  if (!kPoolValues || index >= kPoolSizes || tValuePool.ended ||
      tValuePool.count[index] >= kPoolKeep) {
    ::operator delete(block);
    return;
  }
  TValuePool& pool = ThreadPool();
  auto* free = static_cast<TFreeBlock*>(block);
  free->next = pool.free[index];
  pool.free[index] = free;
  ++pool.count[index];
}

namespace {

// The dictionary keys the library itself writes, each kept once for every
// dictionary that has it.
class TKnownKeys {
 public:
  TKnownKeys() {
    // clang-format off
    static constexpr std::u16string_view kKeys[] = {
        u"Ascent", u"Author", u"BBox", u"BaseFont", u"BitsPerComponent", u"CIDSystemInfo",
        u"CIDToGIDMap", u"CapHeight", u"CenterWindow", u"ColorSpace", u"Contents", u"Count",
        u"CreationDate", u"Creator", u"DW", u"Decode", u"DescendantFonts", u"Descent", u"Dest",
        u"DisplayDocTitle", u"Encoding", u"Filter", u"First", u"FirstChar", u"FitWindow",
        u"Flags", u"Font", u"FontBBox", u"FontDescriptor", u"FontFile2", u"FontFile3",
        u"FontName", u"Height", u"HideMenubar", u"HideToolbar", u"HideWindowUI", u"ID", u"Info",
        u"ItalicAngle", u"Keywords", u"Kids", u"Last", u"LastChar", u"Leading", u"Length",
        u"Length1", u"Matrix", u"MediaBox", u"MissingWidth", u"ModDate", u"Name", u"Next",
        u"NonFullScreenPageMode", u"OpenAction", u"Ordering", u"Outlines", u"PageLayout",
        u"PageMode", u"Pages", u"Parent", u"Prev", u"ProcSet", u"Producer", u"Registry",
        u"Resources", u"Root", u"Size", u"StemV", u"Subject", u"Subtype", u"Supplement", u"Title",
        u"ToUnicode", u"Type", u"ViewerPreferences", u"W", u"Width", u"Widths", u"WinCharSet",
        u"XObject", u"_Char_Space", u"_Font", u"_Font_Size", u"_HScalling", u"_Leading",
        u"_Word_Space"};
    // clang-format on
    FKeys.reserve(std::size(kKeys));
    for (std::u16string_view key : kKeys) FKeys.emplace_back(key);
    for (const std::u16string& key : FKeys) FBuckets[Bucket(key)].push_back(&key);
  }

  const std::u16string* Find(std::u16string_view key) const {
    if (key.empty()) return nullptr;
    for (const std::u16string* known : FBuckets[Bucket(key)]) {
      if (known->size() == key.size() &&
          std::memcmp(known->data(), key.data(), key.size() * sizeof(char16_t)) == 0) {
        return known;
      }
    }
    return nullptr;
  }

 private:
  // By length, first and last letter: a key is compared with one or two.
  static constexpr std::size_t kBuckets = 256;
  static std::size_t Bucket(std::u16string_view key) {
    return (key.size() * 37 + key.front() * 5 + key.back()) % kBuckets;
  }
  std::vector<std::u16string> FKeys;
  std::vector<const std::u16string*> FBuckets[kBuckets];
};

}  // namespace

const std::u16string* KnownDictionaryKey(std::u16string_view key) {
  static const TKnownKeys keys;
  return keys.Find(key);
}

}  // namespace marquill::pdf
