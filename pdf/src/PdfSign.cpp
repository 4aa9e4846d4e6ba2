// Signing finished PDFs: keys from PKCS#12 or PEM, the incremental update with the
// signature field, and the detached CMS signature over the byte range (OpenSSL).
#include "marquill/pdf/PdfSign.h"

#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/ess.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace marquill::pdf {

namespace {

// Keys are made by the two factories, which both run RequireMatch, so SignPdf can rely on a
// private key and certificate that belong together. SignPdf reads the input through
// TDocumentReader, which follows the cross-reference tables and returns objects as text, and
// FindEntry picks entries out of that text. It then appends the new and replaced objects with room
// for the signature, fills in the byte range, signs the bytes around the room and writes the
// result into it. That order is fixed, because the signature covers the byte range and nothing
// outside the room may change once it is made.
template <typename T, void (*Free)(T*)>
struct TFree {
  void operator()(T* p) const { Free(p); }
};
using TKeyPtr = std::unique_ptr<EVP_PKEY, TFree<EVP_PKEY, EVP_PKEY_free>>;
using TCertPtr = std::unique_ptr<X509, TFree<X509, X509_free>>;
using TBioPtr = std::unique_ptr<BIO, TFree<BIO, BIO_free_all>>;
using TCmsPtr = std::unique_ptr<CMS_ContentInfo, TFree<CMS_ContentInfo, CMS_ContentInfo_free>>;

// TFree needs a function of one argument, hence this wrapper. It frees the certificates along with
// the stack that holds them; freeing the stack alone would leak them.
void FreeCerts(STACK_OF(X509) * certs) {
  sk_X509_pop_free(certs, X509_free);
}
using TCertsPtr = std::unique_ptr<STACK_OF(X509), TFree<STACK_OF(X509), FreeCerts>>;

// OpenSSL's reason for the last failure, for the message.
std::string OpenSslReason() {
  // The newest error is read and the queue then emptied, so that a later failure is not reported
  // with this one's reason. A second call in a row therefore gives "unknown error".
  const unsigned long code = ERR_peek_last_error();
  ERR_clear_error();
  if (code == 0) return "unknown error";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

// `what` only names the file's role in the error message. An empty file gives an empty string,
// which is left for the callers' parsing to turn down.
std::string ReadAll(const std::filesystem::path& file, const char* what) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw EPdfSignError(std::string("Cannot read the ") + what + " " + file.string());
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// ---- Reading the document: its trailer, cross-reference sections and objects ----

bool IsWhite(char c) {
  return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\f' || c == '\0';
}
// Ends a bare token even where no white space follows: in "/Type/Page" the second slash ends the
// first name.
bool IsDelimiter(char c) {
  return IsWhite(c) || c == '/' || c == '[' || c == ']' || c == '<' || c == '>' || c == '(' ||
         c == ')' || c == '%' || c == '{' || c == '}';
}

// Where the top-level entry `key` ("/AcroForm") of the dictionary `dict` ("<< ... >>")
// begins, and where its value starts and ends; nothing when it has none. Strings, nested
// dictionaries and arrays are stepped over.
struct TEntry {
  // Offsets into the dictionary's text, `end` being one past the value. In "<< /Size 12 >>" they
  // are 3, 9 and 11.
  std::size_t key, value, end;
};
std::optional<TEntry> FindEntry(std::string_view dict, std::string_view key) {
  int depth = 0;
  auto valueEnd = [&](std::size_t at) {
    // The value at `at` (white space skipped): one token, string, array or dictionary.
    while (at < dict.size() && IsWhite(dict[at])) ++at;
    const std::size_t start = at;
    // Counts open arrays and dictionaries alike; the value ends at the first token that leaves the
    // count at zero. For "[1 [2 3]] /X" it goes 1, 2, 1, 0 and the value ends after the second
    // closing bracket.
    int nest = 0;
    do {
      if (at >= dict.size()) break;
      const char c = dict[at];
      if (c == '(') {
        int parens = 0;
        for (; at < dict.size(); ++at) {
          // A backslash takes the next character with it, so the escaped parenthesis in "(a\)b)"
          // does not close the string. Unescaped inner parentheses come in pairs and are counted.
          if (dict[at] == '\\') {
            ++at;
          } else if (dict[at] == '(') {
            ++parens;
          } else if (dict[at] == ')' && --parens == 0) {
            break;
          }
        }
        ++at;
      } else if (c == '<' && at + 1 < dict.size() && dict[at + 1] == '<') {
        ++nest;
        at += 2;
      } else if (c == '>' && at + 1 < dict.size() && dict[at + 1] == '>') {
        --nest;
        at += 2;
      } else if (c == '[') {
        ++nest;
        ++at;
      } else if (c == ']') {
        --nest;
        ++at;
      } else if (c == '<') {
        at = dict.find('>', at) + 1;
      } else if (IsWhite(c)) {
        ++at;
      } else {
        ++at;
        while (at < dict.size() && !IsDelimiter(dict[at])) ++at;
      }
      if (nest == 0) {
        // A reference is three tokens: "12 0 R".
        unsigned long long n = 0, g = 0;
        char r = 0;
        int used = 0;
        // Without this look ahead the value of "/Root 12 0 R" would end after the 12. %n gives the
        // length matched, so `at` lands just past the R. In "/Count 3 /Kids" the second number
        // fails to match and the value stays one token.
        if (std::isdigit(static_cast<unsigned char>(dict[start])) &&
            std::sscanf(std::string(dict.substr(start, 40)).c_str(), "%llu %llu %c%n", &n, &g, &r,
                        &used) == 3 &&
            r == 'R') {
          at = start + static_cast<std::size_t>(used);
        }
        break;
      }
    } while (true);
    return std::pair{start, at};
  };
  // `dict` has to start with its own "<<", which brings the depth to 1, the only depth where names
  // count as keys. Each key's value is stepped over whole, so a value that is itself a name, like
  // /Page in "/Type /Page", is not mistaken for a key. The first match is returned.
  for (std::size_t at = 0; at < dict.size();) {
    const char c = dict[at];
    if (c == '<' && at + 1 < dict.size() && dict[at + 1] == '<') {
      ++depth;
      at += 2;
    } else if (c == '>' && at + 1 < dict.size() && dict[at + 1] == '>') {
      --depth;
      at += 2;
    } else if (c == '/' && depth == 1) {
      std::size_t end = at + 1;
      while (end < dict.size() && !IsDelimiter(dict[end])) ++end;
      const std::string_view name = dict.substr(at, end - at);
      const auto [vs, ve] = valueEnd(end);
      if (name == key) return TEntry{at, vs, ve};
      at = ve;
    } else if (c == '(' || c == '[' || (c == '<' && depth >= 1)) {
      const auto [vs, ve] = valueEnd(at);
      at = std::max(ve, at + 1);
      (void)vs;
    } else {
      ++at;
    }
  }
  return std::nullopt;
}

struct TRef {
  unsigned long number = 0, generation = 0;
};
// Reads the reference at the front of `text` and ignores what follows, so the inside of an array
// gives its first element: "3 0 R 7 0 R]" yields object 3. Empty text yields nothing.
std::optional<TRef> ParseRef(std::string_view text) {
  TRef ref;
  char r = 0;
  if (std::sscanf(std::string(text).c_str(), "%lu %lu %c", &ref.number, &ref.generation, &r) == 3 &&
      r == 'R') {
    return ref;
  }
  return std::nullopt;
}

// Holds only a view of the document, so the caller's bytes must outlive the reader. After
// construction `trailer_` is the newest trailer and `offsets_` merges the tables of the sections
// visited.
class TDocumentReader {
 public:
  explicit TDocumentReader(std::string_view doc) : doc_(doc) {
    // Searched from the back because each incremental update appends a startxref of its own, and
    // the last one is in force.
    const std::size_t sx = doc.rfind("startxref");
    if (sx == std::string_view::npos) Fail("it has no startxref");
    startxref_ = std::strtoull(std::string(doc.substr(sx + 9, 24)).c_str(), nullptr, 10);
    std::size_t at = startxref_;
    bool first = true;
    // The bound ends the walk even if the /Prev offsets lead round in a circle.
    for (int guard = 0; guard < 64; ++guard) {
      if (at >= doc.size() || doc.substr(at, 4) != "xref") {
        Fail(
            "its cross-reference table is not where startxref points (a cross-reference "
            "stream cannot be signed)");
      }
      at += 4;
      const std::size_t trailer = doc.find("trailer", at);
      if (trailer == std::string_view::npos) Fail("it has no trailer");
      ReadSection(doc.substr(at, trailer - at));
      const std::size_t open = doc.find("<<", trailer);
      const std::size_t close = open == std::string_view::npos ? open : doc.find("startxref", open);
      if (close == std::string_view::npos) Fail("its trailer cannot be read");
      // The dictionary is taken to end at the last ">>" before the next startxref, so a dictionary
      // nested in the trailer does not cut it short.
      const std::string_view dict = doc.substr(open, doc.rfind(">>", close) + 2 - open);
      // Only the first trailer visited is kept, as it describes the file in its present state; the
      // older ones serve just to lead further back through /Prev.
      if (first) {
        trailer_ = std::string(dict);
        first = false;
      }
      const auto prev = FindEntry(dict, "/Prev");
      if (!prev) break;
      at = std::strtoull(std::string(dict.substr(prev->value, prev->end - prev->value)).c_str(),
                         nullptr, 10);
    }
  }

  // An absent entry comes back as an empty string, which the callers test for.
  std::string TrailerValue(std::string_view key) const {
    const auto e = FindEntry(trailer_, key);
    return e ? trailer_.substr(e->value, e->end - e->value) : std::string();
  }
  std::size_t StartXref() const { return startxref_; }

  // The dictionary of object `ref` (an object that is a dictionary, not a stream).
  std::string Dictionary(TRef ref) const {
    const auto it = offsets_.find(ref.number);
    if (it == offsets_.end()) Fail("object " + std::to_string(ref.number) + " is not in its table");
    const std::size_t at = it->second;
    // The search starts at the recorded offset, so it stops in the object's own "12 0 obj" header;
    // the text from there to "endobj" is the object's body.
    const std::size_t open = doc_.find("obj", at);
    const std::size_t end = doc_.find("endobj", at);
    if (open == std::string_view::npos || end == std::string_view::npos) {
      Fail("object " + std::to_string(ref.number) + " cannot be read");
    }
    std::string_view body = doc_.substr(open + 3, end - open - 3);
    while (!body.empty() && IsWhite(body.front())) body.remove_prefix(1);
    while (!body.empty() && IsWhite(body.back())) body.remove_suffix(1);
    // The front is tested first: a body shorter than two characters fails there, before
    // body.size() - 2 could wrap around.
    if (body.substr(0, 2) != "<<" || body.substr(body.size() - 2) != ">>" ||
        body.find("stream") != std::string_view::npos) {
      Fail("object " + std::to_string(ref.number) + " is not a dictionary");
    }
    return std::string(body);
  }

  [[noreturn]] static void Fail(const std::string& why) {
    throw EPdfSignError("The document cannot be signed: " + why);
  }

 private:
  void ReadSection(std::string_view section) {
    std::istringstream in{std::string(section)};
    unsigned long first = 0, count = 0;
    // Each subsection opens with its first object number and its count, so "4 2" is followed by
    // the entries of objects 4 and 5. At the end of the text the read fails, which ends the loop.
    while (in >> first >> count) {
      for (unsigned long i = 0; i < count; ++i) {
        unsigned long long offset = 0;
        unsigned long generation = 0;
        std::string kind;
        if (!(in >> offset >> generation >> kind)) Fail("its cross-reference table is damaged");
        // The latest section read first: an object updated later keeps its later offset.
        if (kind == "n") offsets_.emplace(first + i, static_cast<std::size_t>(offset));
      }
    }
  }

  std::string_view doc_;
  std::size_t startxref_ = 0;
  std::string trailer_;
  std::map<unsigned long, std::size_t> offsets_;
};

// The last ">>" is the dictionary's own, since Dictionary returns its text trimmed to end there.
// The caller has to know that the key is not present yet, as nothing here looks for a duplicate.
std::string InsertEntry(const std::string& dict, const std::string& entry) {
  const std::size_t close = dict.rfind(">>");
  return dict.substr(0, close) + entry + "\r\n" + dict.substr(close);
}

std::string PdfText(std::u16string_view text) {
  // A text string in UTF-16BE with its byte order mark, as hex.
  static const char* digits = "0123456789ABCDEF";
  std::string out = "<FEFF";
  for (char16_t c : text) {
    // Each UTF-16 unit gives four digits, high byte first: "A" becomes <FEFF0041>. Surrogate pairs
    // go through as their two units. In hex no character needs escaping.
    for (int shift : {12, 8, 4, 0}) out += digits[(c >> shift) & 0xF];
  }
  return out + ">";
}

std::string PdfDateUtc(std::time_t t) {
  std::tm utc{};
  ::gmtime_r(&t, &utc);
  char text[32];
  // The offset can be fixed text because gmtime_r has already brought the time to UTC.
  std::strftime(text, sizeof text, "D:%Y%m%d%H%M%S+00'00'", &utc);
  return std::string("(") + text + ")";
}

}  // namespace

// ---- Keys ----

struct TPdfSigningKey::Impl {
  // Once RequireMatch has passed, the key and certificate are set and belong together. The chain
  // holds the further certificates and may be empty or null.
  TKeyPtr key;
  TCertPtr certificate;
  TCertsPtr chain;
};

TPdfSigningKey::TPdfSigningKey(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TPdfSigningKey::TPdfSigningKey(TPdfSigningKey&&) noexcept = default;
TPdfSigningKey& TPdfSigningKey::operator=(TPdfSigningKey&&) noexcept = default;
// Defined here rather than in the class because destroying the unique_ptr needs Impl to be a
// complete type.
TPdfSigningKey::~TPdfSigningKey() = default;

namespace {

void RequireMatch(const TPdfSigningKey::Impl& impl, const std::string& where) {
  if (!impl.key) throw EPdfSignError(where + " holds no private key: nothing can be signed");
  if (!impl.certificate) throw EPdfSignError(where + " holds no certificate");
  if (X509_check_private_key(impl.certificate.get(), impl.key.get()) != 1) {
    ERR_clear_error();
    throw EPdfSignError(where + ": the private key is not the certificate's");
  }
}

}  // namespace

TPdfSigningKey TPdfSigningKey::FromPkcs12(const std::filesystem::path& file,
                                          std::string_view password) {
  const std::string bytes = ReadAll(file, "signing key file");
  // d2i_PKCS12 advances the pointer it is given, so it gets one of its own.
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::unique_ptr<PKCS12, TFree<PKCS12, PKCS12_free>> p12(
      d2i_PKCS12(nullptr, &p, static_cast<long>(bytes.size())));
  const std::string where = "The signing key file " + file.string();
  if (!p12) {
    throw EPdfSignError(where + " is not a PKCS#12 file (" + OpenSslReason() + ")");
  }
  // A string_view need not end in a null character, which the OpenSSL calls below expect.
  const std::string pass(password);
  // Tested apart from the parsing so that a failure here gets a message about the password.
  if (PKCS12_verify_mac(p12.get(), pass.c_str(), static_cast<int>(pass.size())) != 1) {
    ERR_clear_error();
    throw EPdfSignError(where + " cannot be opened: the password is wrong");
  }
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  STACK_OF(X509)* chain = nullptr;
  if (PKCS12_parse(p12.get(), pass.c_str(), &key, &cert, &chain) != 1) {
    throw EPdfSignError(where + " cannot be read (" + OpenSslReason() + ")");
  }
  auto impl = std::make_unique<Impl>();
  // The raw pointers get their owners before RequireMatch can throw, so nothing leaks.
  impl->key.reset(key);
  impl->certificate.reset(cert);
  impl->chain.reset(chain);
  RequireMatch(*impl, where);
  return TPdfSigningKey(std::move(impl));
}

TPdfSigningKey TPdfSigningKey::FromPem(const std::filesystem::path& keyFile,
                                       const std::filesystem::path& certificateFile,
                                       std::string_view password) {
  const std::string keyBytes = ReadAll(keyFile, "private key file");
  const std::string certBytes = ReadAll(certificateFile, "certificate file");
  auto impl = std::make_unique<Impl>();
  TBioPtr keyBio(BIO_new_mem_buf(keyBytes.data(), static_cast<int>(keyBytes.size())));
  std::string pass(password);
  // With no callback, OpenSSL takes the last argument as a null-terminated password. It is not
  // null even for an empty password, which keeps OpenSSL from prompting on the terminal.
  impl->key.reset(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, pass.data()));
  if (!impl->key) {
    throw EPdfSignError("The private key file " + keyFile.string() +
                        " cannot be read: not a PEM key, or the password is wrong (" +
                        OpenSslReason() + ")");
  }
  TBioPtr certBio(BIO_new_mem_buf(certBytes.data(), static_cast<int>(certBytes.size())));
  // The signer's certificate has to come first in the file; those after it become the chain. If
  // there is none, RequireMatch reports it.
  impl->certificate.reset(PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr));
  impl->chain.reset(sk_X509_new_null());
  while (X509* more = PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr)) {
    // The stack takes over the pointer, and TCertsPtr later frees it with the stack.
    sk_X509_push(impl->chain.get(), more);
  }
  // The loop above ends by a failed read, which leaves an error in OpenSSL's queue even when all
  // went well.
  ERR_clear_error();
  RequireMatch(*impl, "The certificate file " + certificateFile.string());
  return TPdfSigningKey(std::move(impl));
}

std::string TPdfSigningKey::SubjectName() const {
  char text[512];
  // A name longer than the buffer is cut to fit.
  X509_NAME_oneline(X509_get_subject_name(impl_->certificate.get()), text, sizeof text);
  return text;
}

// ---- Signing ----

std::string SignPdf(std::string_view document, const TPdfSigningKey& key,
                    const TPdfSignatureInfo& info) {
  const TDocumentReader reader(document);
  const auto root = ParseRef(reader.TrailerValue("/Root"));
  const std::string sizeText = reader.TrailerValue("/Size");
  if (!root || sizeText.empty()) TDocumentReader::Fail("its trailer has no /Root or /Size");
  const unsigned long size = std::stoul(sizeText);
  const std::string catalog = reader.Dictionary(*root);
  // The update below adds an /AcroForm itself, so a document signed here is refused if it is
  // passed in again.
  if (FindEntry(catalog, "/AcroForm")) {
    TDocumentReader::Fail("it has a form of its own (/AcroForm)");
  }
  // The first page, which carries the (invisible) signature widget.
  const auto pagesEntry = FindEntry(catalog, "/Pages");
  if (!pagesEntry) TDocumentReader::Fail("its catalog has no /Pages");
  auto pageRef = ParseRef(catalog.substr(pagesEntry->value, pagesEntry->end - pagesEntry->value));
  std::string page;
  // Goes down the page tree by the first kid until a node has no /Kids; that node is the page. An
  // empty /Kids array leaves no reference and is reported below.
  for (int depth = 0; pageRef && depth < 32; ++depth) {
    page = reader.Dictionary(*pageRef);
    const auto kids = FindEntry(page, "/Kids");
    if (!kids) break;
    const std::string array = page.substr(kids->value, kids->end - kids->value);
    pageRef = ParseRef(array.substr(array.find('[') + 1));
  }
  if (!pageRef) TDocumentReader::Fail("its first page cannot be found");

  // /Size is one more than the highest object number, so it is the first free one. With /Size 40
  // the signature becomes object 40, the field 41, and the new trailer says 42.
  const unsigned long sigObject = size, fieldObject = size + 1;
  const std::string ref = [](unsigned long n) { return std::to_string(n) + " 0 R"; }(fieldObject);
  std::string newPage;
  if (const auto annots = FindEntry(page, "/Annots")) {
    const std::string value = page.substr(annots->value, annots->end - annots->value);
    if (value.empty() || value[0] != '[') {
      TDocumentReader::Fail("its first page's /Annots is not an array in place");
    }
    // The byte before `end` is the array's closing bracket, which is replaced: "[5 0 R]" with
    // field 41 becomes "[5 0 R 41 0 R]".
    newPage = page.substr(0, annots->end - 1) + " " + ref + "]" + page.substr(annots->end);
  } else {
    newPage = InsertEntry(page, "/Annots [" + ref + "]");
  }
  const std::string newCatalog =
      InsertEntry(catalog, "/AcroForm << /Fields [" + ref + "] /SigFlags 3 >>");

  const std::time_t when = info.time.value_or(std::time(nullptr));
  // The original bytes stay unchanged at the front, so the offsets in the old tables hold and
  // /Prev can point to them.
  std::string out(document);
  if (out.empty() || (out.back() != '\n' && out.back() != '\r')) out += "\r\n";
  std::map<unsigned long, std::size_t> offsets;
  auto object = [&](unsigned long number, const std::string& body) {
    // The offset is taken before anything is appended, so it points at the object's number, as the
    // cross-reference table requires.
    offsets[number] = out.size();
    out += std::to_string(number) + " 0 obj\r\n" + body + "\r\nendobj\r\n";
  };
  // The signature's dictionary: its byte range and contents are filled in once the
  // file's length is known; their room is kept now.
  const std::string byteRangeRoom = "/ByteRange [0 0000000000 0000000000 0000000000]";
  // Two zero digits are kept for each byte of `reserve`. The zeros in the byte range are as wide
  // as the numbers printed later, so filling them in shifts no offset.
  std::string sig =
      "<<\r\n/Type /Sig\r\n/Filter /Adobe.PPKLite\r\n/SubFilter /ETSI.CAdES.detached\r\n" +
      byteRangeRoom + "\r\n/Contents <" + std::string(info.reserve * 2, '0') + ">\r\n/M " +
      PdfDateUtc(when) + "\r\n";
  if (!info.reason.empty()) sig += "/Reason " + PdfText(info.reason) + "\r\n";
  if (!info.location.empty()) sig += "/Location " + PdfText(info.location) + "\r\n";
  sig += ">>";
  object(sigObject, sig);
  object(fieldObject,
         "<<\r\n/Type /Annot\r\n/Subtype /Widget\r\n/FT /Sig\r\n/T (Signature1)\r\n/V " +
             std::to_string(sigObject) + " 0 R\r\n/F 132\r\n/Rect [0 0 0 0]\r\n/P " +
             std::to_string(pageRef->number) + " " + std::to_string(pageRef->generation) +
             " R\r\n>>");
  // The catalog and the page are written again under their old numbers; the newer table is read
  // first, so these copies take the place of the old ones.
  object(root->number, newCatalog);
  object(pageRef->number, newPage);
  const std::size_t xref = out.size();
  out += "xref\r\n";
  for (const auto& [number, offset] : offsets) {
    char entry[32];
    // An entry must be exactly 20 bytes, line end included, because readers find entries by
    // multiplying.
    std::snprintf(entry, sizeof entry, "%010zu %05d n\r\n", offset, 0);
    // Each object gets a subsection of its own, as the numbers need not be consecutive. The map
    // yields them in ascending order.
    out += std::to_string(number) + " 1\r\n" + entry;
  }
  out += "trailer\r\n<<\r\n/Size " + std::to_string(size + 2) + "\r\n/Root " +
         std::to_string(root->number) + " " + std::to_string(root->generation) + " R\r\n";
  for (const char* key : {"/Info", "/ID"}) {
    const std::string value = reader.TrailerValue(key);
    if (!value.empty()) out += std::string(key) + " " + value + "\r\n";
  }
  // /Prev links to the former table, through which the objects not rewritten here are still found.
  out += "/Prev " + std::to_string(reader.StartXref()) + "\r\n>>\r\nstartxref\r\n" +
         std::to_string(xref) + "\r\n%%EOF\r\n";

  // The byte range: everything but the hex digits of /Contents and their brackets.
  const std::size_t sigStart = offsets[sigObject];
  // The search starts at the signature object, so a /Contents in the original pages cannot match.
  // Adding 10 leaves the offset on the "<" itself.
  const std::size_t contents = out.find("/Contents <", sigStart) + 10;
  const std::size_t contentsEnd = contents + 2 + info.reserve * 2;
  const std::size_t range = out.find(byteRangeRoom, sigStart);
  char byteRange[64];
  // The two stretches are given as start and length. With "<" at 1000, a reserve of 100 and a file
  // of 1500 bytes, the gap ends at 1000 + 2 + 200 = 1202, giving 0, 1000, 1202 and 298.
  std::snprintf(byteRange, sizeof byteRange, "/ByteRange [0 %010zu %010zu %010zu]", contents,
                contentsEnd, out.size() - contentsEnd);
  out.replace(range, byteRangeRoom.size(), byteRange);

  const TPdfSigningKey::Impl& k = key.Get();
  // Taken only after the byte range is in place, because those numbers are among the signed bytes.
  std::string signedBytes = out.substr(0, contents) + out.substr(contentsEnd);
  TBioPtr data(BIO_new_mem_buf(signedBytes.data(), static_cast<int>(signedBytes.size())));
  // CMS_PARTIAL puts off the signing until CMS_final, which leaves time to add an attribute.
  // CMS_BINARY keeps line ends from being translated, and CMS_DETACHED leaves the document's bytes
  // out of the signature.
  const unsigned flags = CMS_DETACHED | CMS_BINARY | CMS_PARTIAL | CMS_NOSMIMECAP;
  TCmsPtr cms(CMS_sign(nullptr, nullptr, k.chain.get(), nullptr, flags));
  if (!cms) throw EPdfSignError("The signature cannot be made (" + OpenSslReason() + ")");
  CMS_SignerInfo* signer =
      CMS_add1_signer(cms.get(), k.certificate.get(), k.key.get(), EVP_sha256(), flags);
  if (signer == nullptr) {
    throw EPdfSignError("The signature cannot be made with this key (" + OpenSslReason() + ")");
  }
  // PAdES: the signing certificate is bound into the signed attributes by its digest.
  std::unique_ptr<ESS_SIGNING_CERT_V2, TFree<ESS_SIGNING_CERT_V2, ESS_SIGNING_CERT_V2_free>>
      essCert(OSSL_ESS_signing_cert_v2_new_init(EVP_sha256(), k.certificate.get(), nullptr, 0));
  unsigned char* der = nullptr;
  const int derLength = essCert ? i2d_ESS_SIGNING_CERT_V2(essCert.get(), &der) : -1;
  const bool added =
      derLength > 0 && CMS_signed_add1_attr_by_NID(signer, NID_id_smime_aa_signingCertificateV2,
                                                   V_ASN1_SEQUENCE, der, derLength) == 1;
  // The attribute holds a copy of the encoding, so it can be freed whether or not adding it
  // worked; a null pointer is allowed here.
  OPENSSL_free(der);
  if (!added) {
    throw EPdfSignError("The signing certificate cannot be bound into the signature (" +
                        OpenSslReason() + ")");
  }
  // Digests the data and signs. The certificate attribute has to be in place by now, since the
  // signature covers the signed attributes.
  if (CMS_final(cms.get(), data.get(), nullptr, flags) != 1) {
    throw EPdfSignError("The signature cannot be made (" + OpenSslReason() + ")");
  }
  unsigned char* cmsDer = nullptr;
  const int cmsLength = i2d_CMS_ContentInfo(cms.get(), &cmsDer);
  if (cmsLength <= 0)
    throw EPdfSignError("The signature cannot be encoded (" + OpenSslReason() + ")");
  std::unique_ptr<unsigned char, void (*)(unsigned char*)> cmsOwner(
      cmsDer, [](unsigned char* p) { OPENSSL_free(p); });
  // Checked before writing: a longer signature would run over the closing bracket into signed
  // bytes. A larger `reserve` makes more room.
  if (static_cast<std::size_t>(cmsLength) > info.reserve) {
    throw EPdfSignError("The signature (" + std::to_string(cmsLength) +
                        " bytes) does not fit the room kept for it (" +
                        std::to_string(info.reserve) + " bytes)");
  }
  static const char* digits = "0123456789ABCDEF";
  // The digits go in behind the "<" at `contents`, within the gap, so the signed bytes stay as
  // they were. Room left over keeps its zeros; the DER encoding carries its own length, which
  // tells a reader where it ends.
  for (int i = 0; i < cmsLength; ++i) {
    out[contents + 1 + 2 * static_cast<std::size_t>(i)] = digits[cmsDer[i] >> 4];
    out[contents + 2 + 2 * static_cast<std::size_t>(i)] = digits[cmsDer[i] & 0xF];
  }
  return out;
}

}  // namespace marquill::pdf
