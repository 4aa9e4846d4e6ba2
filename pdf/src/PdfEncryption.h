// The standard security handler's AES-256 encryption (revision 6): the key
// and the Encrypt dictionary's values, and the encryption of strings and
// streams while a document's objects are written.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "marquill/pdf/PdfDoc.h"

namespace marquill::pdf {

class TPdfEncryptor {
 public:
  // A new random file key and the dictionary values for the passwords and
  // permissions (OpenSSL's random source, SHA-2 and AES).
  explicit TPdfEncryptor(const TPdfEncryption& settings);

  // The Encrypt dictionary (direct; the document makes it indirect).
  std::unique_ptr<TPdfDictionary> MakeDictionary(TPdfObjectMgr* objects) const;
  // `plain` as AES-256-CBC with a random IV in front and PKCS#7 padding.
  std::string Encrypt(std::string_view plain) const;
  // The size Encrypt gives for `size` bytes.
  static std::size_t EncryptedSize(std::size_t size) { return 16 + (size / 16 + 1) * 16; }

  // The encryptor of the objects being written on this thread, if any.
  static const TPdfEncryptor* Active();

  // Makes `encryptor` (may be null) active on this thread while it lives.
  class TScope {
   public:
    explicit TScope(const TPdfEncryptor* encryptor);
    ~TScope();
    TScope(const TScope&) = delete;
    TScope& operator=(const TScope&) = delete;

   private:
    const TPdfEncryptor* previous_;
  };

 private:
  std::array<unsigned char, 32> key_{};
  std::string o_, u_, oe_, ue_, perms_;
  std::int32_t p_ = 0;
};

}  // namespace marquill::pdf
