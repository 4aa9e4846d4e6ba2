// Layout file text: reading it from a file, its limits and its checks before it is parsed.
#include "LayoutText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <vector>

#include "marquill/platform/Exceptions.h"

namespace marquill::platform::internal {

namespace {

// Checks a JSON text before it is parsed into a tree: its syntax, and that no object gives a
// key twice (the tree would silently keep the last one). Keys come in order, so a duplicate
// is named by the "name" read so far in the enclosing component object. A pass of its own,
// as the library's parser with a callback walks every element of an array each time an
// object in it ends, which made a layout of many components load in quadratic time.
class DuplicateKeyCheck {
 public:
  explicit DuplicateKeyCheck(const std::string& file) : FFile(file) {}

  // The library's message for a syntax error; empty when there was none.
  const std::string& SyntaxError() const { return FSyntaxError; }

  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(Json::number_integer_t) { return true; }
  bool number_unsigned(Json::number_unsigned_t) { return true; }
  bool number_float(Json::number_float_t, const Json::string_t&) { return true; }
  bool string(Json::string_t& value) {
    if (!FFrames.empty() && FFrames.back().lastKey == "name" && !FFrames.back().isProperties) {
      FFrames.back().name = value;
    }
    return true;
  }
  bool binary(Json::binary_t&) { return true; }
  bool start_object(std::size_t) {
    Frame frame;
    frame.isProperties = !FFrames.empty() && FFrames.back().lastKey == "properties";
    FFrames.push_back(std::move(frame));
    return true;
  }
  bool end_object() {
    if (FFrames.empty()) return true;
    const Frame& frame = FFrames.back();
    if (!frame.isProperties && frame.keys.count("class") != 0 &&
        ++FComponents > kMaxLayoutComponents) {
      throw ELayoutError(
          FFile, frame.name, "",
          "the layout has more than " + std::to_string(kMaxLayoutComponents) + " components");
    }
    FFrames.pop_back();
    return true;
  }
  bool start_array(std::size_t) { return true; }
  bool end_array() { return true; }
  bool key(Json::string_t& key) {
    Frame& frame = FFrames.back();
    if (!frame.keys.insert(key).second) {
      const bool inProperties = frame.isProperties && FFrames.size() >= 2;
      const Frame& owner = inProperties ? FFrames[FFrames.size() - 2] : frame;
      throw ELayoutError(
          FFile, owner.name, inProperties ? key : "",
          inProperties ? "the property is given twice" : "the key \"" + key + "\" is given twice");
    }
    frame.lastKey = key;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    FSyntaxError = e.what();
    return false;
  }

 private:
  struct Frame {
    std::set<std::string> keys;
    std::string lastKey;
    std::string name;
    bool isProperties = false;
  };
  const std::string& FFile;
  std::vector<Frame> FFrames;
  std::string FSyntaxError;
  std::size_t FComponents = 0;
};

}  // namespace

// Parses JSON, refusing a key given twice in one object.
Json ParseLayoutJson(std::string_view text, const std::string& file) {
  auto invalid = [&](std::string what) {
    if (auto close = what.find("] ");
        what.rfind("[json.exception.", 0) == 0 && close != std::string::npos) {
      what.erase(0, close + 2);
    }
    return ELayoutError(file, "", "", "not a valid layout file: " + what);
  };
  TLongTextCheck(file).Feed(text);
  DuplicateKeyCheck check(file);
  if (!Json::sax_parse(text.begin(), text.end(), &check)) throw invalid(check.SyntaxError());
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    throw invalid(e.what());
  }
}

// The text of a layout file. Only a regular file is read: anything else (a FIFO that would
// block until a writer comes, a directory, a device) is refused at once. Opening without
// blocking and asking the opened file what it is leaves no moment in which the name could
// be swapped for something else.
std::string ReadLayoutFile(const std::string& fileName, TLongTextCheck& longText) {
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw EFileError(std::string("cannot be read: ") + std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0)
    throw EFileError(std::string("cannot be read: ") + std::strerror(errno));
  if (!S_ISREG(info.st_mode)) {
    const char* what = S_ISDIR(info.st_mode)    ? "a directory"
                       : S_ISFIFO(info.st_mode) ? "a FIFO"
                       : S_ISSOCK(info.st_mode) ? "a socket"
                       : S_ISCHR(info.st_mode)  ? "a character device"
                       : S_ISBLK(info.st_mode)  ? "a block device"
                                                : "not a regular file";
    throw EFileError(std::string("cannot be read: it is ") + what + ", not a layout file");
  }
  // Far beyond any layout drawn by hand or by the designer (100000 labels take some 30 MB),
  // and small enough that a stray huge file is refused instead of read into memory.
  constexpr off_t kMaxLayoutBytes = off_t{256} << 20;
  if (info.st_size > kMaxLayoutBytes) {
    throw EFileError("cannot be read: " + std::to_string(info.st_size) +
                     " bytes is larger than a layout file can be (" +
                     std::to_string(kMaxLayoutBytes) + ")");
  }
  std::string text;
  text.reserve(static_cast<std::size_t>(info.st_size));
  char chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EFileError(std::string("cannot be read: ") + std::strerror(errno));
    }
    if (n == 0) break;
    // The file may have grown since fstat.
    if (text.size() + static_cast<std::size_t>(n) > static_cast<std::size_t>(kMaxLayoutBytes)) {
      throw EFileError("cannot be read: it grew larger than a layout file can be");
    }
    longText.Feed(std::string_view(chunk, static_cast<std::size_t>(n)));
    text.append(chunk, static_cast<std::size_t>(n));
  }
  return text;
}

}  // namespace marquill::platform::internal
