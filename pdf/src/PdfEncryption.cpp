// AES-256 encryption of the standard security handler, revision 6, through
// OpenSSL's EVP interface: no cipher or hash of our own.
#include "PdfEncryption.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <stdexcept>

namespace marquill::pdf {

namespace {

// Builds the password entries and file key of an AES-256 encrypted PDF and encrypts data with that
// key. The constructor draws a random file key and wraps it twice, under a key hashed from the
// user password and under one hashed from the owner password, so either password recovers it.
// MakeDictionary writes the results out as hexadecimal text, while Encrypt uses the file key
// directly. Writing code can find the current encryptor through Active(), which reads this
// per-thread pointer; TScope sets and restores it.
thread_local const TPdfEncryptor* gActive = nullptr;

[[noreturn]] void CryptoFailed(const char* what) {
  throw EPdfInvalidOperation(std::string("SetEncryption --the crypto library failed: ") + what);
}

// Throws when the generator fails, so the zero fill is never returned as a key, salt or IV.
std::string RandomBytes(std::size_t count) {
  std::string bytes(count, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1) {
    CryptoFailed("no random bytes");
  }
  return bytes;
}

std::string Digest(const EVP_MD* md, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), out, &length, md, nullptr) != 1) {
    CryptoFailed("digest");
  }
  return std::string(reinterpret_cast<char*>(out), length);
}

// AES in `cipher` over `data` (a multiple of the block without padding, or
// with PKCS#7 padding).
std::string Aes(const EVP_CIPHER* cipher, std::string_view key, std::string_view iv,
                std::string_view data, bool padding) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      &EVP_CIPHER_CTX_free);
  // An empty iv becomes null, as the ECB call for perms_ needs. The cipher decides how many key
  // bytes are read, 16 for AES-128 and 32 for AES-256, so key must hold that many.
  if (!ctx || EVP_EncryptInit_ex(
                  ctx.get(), cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                  iv.empty() ? nullptr : reinterpret_cast<const unsigned char*>(iv.data())) != 1) {
    CryptoFailed("cipher");
  }
  // With padding off, the final call fails if the input is not a multiple of 16 bytes, and that
  // ends in an exception.
  EVP_CIPHER_CTX_set_padding(ctx.get(), padding ? 1 : 0);
  // Padding adds at most one 16-byte block, so this is room enough; the resize below cuts off what
  // was not written.
  std::string out(data.size() + 32, '\0');
  int written = 0, last = 0;
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  if (EVP_EncryptUpdate(ctx.get(), o, &written, reinterpret_cast<const unsigned char*>(data.data()),
                        static_cast<int>(data.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), o + written, &last) != 1) {
    CryptoFailed("encrypt");
  }
  out.resize(static_cast<std::size_t>(written + last));
  return out;
}

// The hash of revision 6 (ISO 32000-2, algorithm 2.B): SHA-256, then rounds
// of AES-128 and SHA-2 chosen by the data, at least 64 of them.
std::string Hash6(std::string_view password, std::string_view salt, std::string_view userKey) {
  std::string k =
      Digest(EVP_sha256(), std::string(password) + std::string(salt) + std::string(userKey));
  for (int round = 1;; ++round) {
    std::string block = std::string(password) + k + std::string(userKey);
    std::string k1;
    k1.reserve(block.size() * 64);
    // Sixty-four copies make the length a multiple of 16 for any password, so AES can run
    // unpadded. With an empty password, no userKey and a 32-byte k it is 64 * 32 = 2048 bytes.
    for (int i = 0; i < 64; ++i) k1 += block;
    // k is 32, 48 or 64 bytes long, depending on the last digest, so both 16-byte slices exist.
    const std::string e = Aes(EVP_aes_128_cbc(), k.substr(0, 16), k.substr(16, 16), k1, false);
    unsigned sum = 0;
    // The rule takes the first 16 bytes as one big number modulo 3. Since 256 leaves 1 modulo 3,
    // the plain byte sum gives the same remainder: a sum of 2000 leaves 2 and picks SHA-512.
    for (int i = 0; i < 16; ++i) sum += static_cast<unsigned char>(e[i]);
    const EVP_MD* md = sum % 3 == 0 ? EVP_sha256() : sum % 3 == 1 ? EVP_sha384() : EVP_sha512();
    k = Digest(md, e);
    // Round 64 ends the loop if the last byte is at most 32, round 65 if it is at most 33, and so
    // on. A byte is at most 255, so round 287 is the latest end.
    if (round >= 64 && static_cast<unsigned char>(e.back()) <= round - 32) break;
  }
  return k.substr(0, 32);
}

// Passwords are UTF-8, at most 127 bytes.
std::string_view Truncated(const std::string& password) {
  return std::string_view(password).substr(0, 127);
}

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out = "<";
  for (const char c : bytes) {
    // Where char is signed, a byte such as 0xE9 would otherwise shift to a negative index.
    const auto b = static_cast<unsigned char>(c);
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  out.push_back('>');
  return out;
}

std::unique_ptr<TPdfBinary> Binary(const std::string& text) {
  auto value = std::make_unique<TPdfBinary>();
  value->Bytes().Write(text.data(), text.size());
  return value;
}

}  // namespace

TPdfEncryptor::TPdfEncryptor(const TPdfEncryption& s) {
  const std::string fileKey = RandomBytes(32);
  std::copy(fileKey.begin(), fileKey.end(), key_.begin());
  const std::string_view user = Truncated(s.UserPassword);
  // Without an owner password the owner gets a random one: the permissions
  // then cannot be lifted with a password anyone knows.
  const std::string ownerPassword = s.OwnerPassword.empty() ? RandomBytes(24) : s.OwnerPassword;
  // Both passwords are held as views, so the strings behind them must live until the last hash
  // below.
  const std::string_view owner = Truncated(ownerPassword);
  const std::string zeroIv(16, '\0');

  const std::string userSalts = RandomBytes(16);
  // The first 8 salt bytes go into the hash that checks the password, the last 8 into the key that
  // wraps fileKey. Both follow the 32-byte hash, 48 bytes in all, so a reader can repeat the two
  // hashes.
  u_ = Hash6(user, userSalts.substr(0, 8), {}) + userSalts;
  ue_ = Aes(EVP_aes_256_cbc(), Hash6(user, userSalts.substr(8, 8), {}), zeroIv, fileKey, false);
  const std::string ownerSalts = RandomBytes(16);
  // The owner hashes take in all 48 bytes of u_, so u_ must be complete first.
  o_ = Hash6(owner, ownerSalts.substr(0, 8), u_) + ownerSalts;
  oe_ = Aes(EVP_aes_256_cbc(), Hash6(owner, ownerSalts.substr(8, 8), u_), zeroIv, fileKey, false);

  // Bits 1 and 2 are 0, 7 and 8 and 13 to 32 are 1; the others are granted.
  std::uint32_t p = 0xFFFFF0C0u;
  // With nothing allowed p stays 0xFFFFF0C0, written as -3904; print alone gives 0xFFFFF0C4, or
  // -3900, and everything gives -4.
  if (s.AllowPrint) p |= 1u << 2;
  if (s.AllowModify) p |= 1u << 3;
  if (s.AllowCopy) p |= 1u << 4;
  if (s.AllowAnnotate) p |= 1u << 5;
  if (s.AllowFillForms) p |= 1u << 8;
  if (s.AllowAccessibility) p |= 1u << 9;
  if (s.AllowAssemble) p |= 1u << 10;
  if (s.AllowPrintHighQuality) p |= 1u << 11;
  p_ = static_cast<std::int32_t>(p);
  std::string perms(16, '\0');
  // Lowest byte first: 0xFFFFF0C4 is stored as C4 F0 FF FF.
  for (int i = 0; i < 4; ++i) perms[i] = static_cast<char>((p >> (8 * i)) & 0xFF);
  for (int i = 4; i < 8; ++i) perms[i] = static_cast<char>(0xFF);
  perms[8] = 'T';  // the metadata is encrypted too
  perms[9] = 'a';
  perms[10] = 'd';
  perms[11] = 'b';
  const std::string tail = RandomBytes(4);
  std::copy(tail.begin(), tail.end(), perms.begin() + 12);
  // A single 16-byte block under the file key, which lets a reader compare the permissions with
  // the unencrypted P entry.
  perms_ = Aes(EVP_aes_256_ecb(), fileKey, {}, perms, false);
}

std::unique_ptr<TPdfDictionary> TPdfEncryptor::MakeDictionary(TPdfObjectMgr* objects) const {
  auto d = std::make_unique<TPdfDictionary>(objects);
  d->PutNameItem(u"Filter", u"Standard");
  d->PutNumberItem(u"V", 5);
  d->PutNumberItem(u"R", 6);
  // This length is in bits, the one in the crypt filter below in bytes; both mean a 32-byte key.
  d->PutNumberItem(u"Length", 256);
  auto stdCf = std::make_unique<TPdfDictionary>(objects);
  stdCf->PutNameItem(u"AuthEvent", u"DocOpen");
  stdCf->PutNameItem(u"CFM", u"AESV3");
  stdCf->PutNumberItem(u"Length", 32);
  auto cf = std::make_unique<TPdfDictionary>(objects);
  cf->PutItem(u"StdCF", std::move(stdCf));
  d->PutItem(u"CF", std::move(cf));
  d->PutNameItem(u"StmF", u"StdCF");
  d->PutNameItem(u"StrF", u"StdCF");
  // Hexadecimal binaries: the dictionary's own strings are never encrypted.
  d->PutItem(u"O", Binary(Hex(o_)));
  d->PutItem(u"U", Binary(Hex(u_)));
  d->PutItem(u"OE", Binary(Hex(oe_)));
  d->PutItem(u"UE", Binary(Hex(ue_)));
  d->PutItem(u"Perms", Binary(Hex(perms_)));
  d->PutNumberItem(u"P", p_);
  d->PutItem(u"EncryptMetadata", std::make_unique<TPdfBoolean>(true));
  return d;
}

// A fresh IV for each call makes equal inputs encrypt differently. The result must match
// EncryptedSize: empty input gives 32 bytes, and 16 bytes give 48, because full blocks still get a
// block of padding.
std::string TPdfEncryptor::Encrypt(std::string_view plain) const {
  const std::string iv = RandomBytes(16);
  const std::string_view key(reinterpret_cast<const char*>(key_.data()), key_.size());
  return iv + Aes(EVP_aes_256_cbc(), key, iv, plain, true);
}

const TPdfEncryptor* TPdfEncryptor::Active() {
  return gActive;
}

// Remembering the previous pointer lets scopes nest, and a null encryptor suspends encryption for
// the inner scope. The scope must end on the thread that created it, since gActive is per thread.
TPdfEncryptor::TScope::TScope(const TPdfEncryptor* encryptor) : previous_(gActive) {
  gActive = encryptor;
}

TPdfEncryptor::TScope::~TScope() {
  gActive = previous_;
}

}  // namespace marquill::pdf
