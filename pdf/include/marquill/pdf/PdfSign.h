// Signing a finished PDF: a PAdES baseline B-B signature (a detached CMS signature made
// with OpenSSL, SubFilter ETSI.CAdES.detached) over the whole file, in an invisible
// signature field, appended as an incremental update so that the signed bytes are the
// document exactly as it was written.
//
//   pdf::TPdfSigningKey key = pdf::TPdfSigningKey::FromPkcs12("seller.p12", password);
//   std::string signedBytes = pdf::SignPdf(documentBytes, key);
//
// The signature carries the signing certificate (the certificate itself and, as PAdES
// asks, its ESS signing-certificate-v2 digest among the signed attributes), the
// certificates that came with it, and the time of signing (the dictionary's /M and the CMS
// signing time). Any byte changed afterwards breaks it, and readers say so.
#pragma once

#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "marquill/platform/Exceptions.h"
#include "marquill/platform/Export.h"

namespace marquill::pdf {

// A key or certificate that cannot be used, or a document that cannot be signed; the
// message says which file and why.
class MARQUILL_API EPdfSignError : public platform::Exception {
 public:
  using Exception::Exception;
};

// A private key with its certificate (and the certificates of its chain).
class MARQUILL_API TPdfSigningKey {
 public:
  // A PKCS#12 file (.p12, .pfx) holding the key and its certificate. EPdfSignError for a
  // file that cannot be read, a wrong password, a file without a private key or
  // certificate, or a key that is not the certificate's.
  static TPdfSigningKey FromPkcs12(const std::filesystem::path& file, std::string_view password);
  // A PEM private key (unencrypted, or encrypted with `password`) and a PEM certificate
  // file, which may hold the chain after the signing certificate.
  static TPdfSigningKey FromPem(const std::filesystem::path& key,
                                const std::filesystem::path& certificate,
                                std::string_view password = {});

  TPdfSigningKey(TPdfSigningKey&&) noexcept;
  TPdfSigningKey& operator=(TPdfSigningKey&&) noexcept;
  ~TPdfSigningKey();

  // The certificate's subject, one line (for messages and the signature's /Name).
  std::string SubjectName() const;

  struct Impl;
  const Impl& Get() const { return *impl_; }

 private:
  explicit TPdfSigningKey(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

struct MARQUILL_API TPdfSignatureInfo {
  std::u16string reason, location;  // optional entries of the signature dictionary
  std::optional<std::time_t> time;  // the time of signing; now when unset
  std::size_t reserve = 32768;      // bytes kept for the CMS signature
};

// Signs `document` (a complete PDF with a cross-reference table, as this library writes
// it) and returns it with the signature appended. The document's catalog must not have a
// form of its own. EPdfSignError when the document cannot be read as such or the
// signature does not fit the space reserved.
MARQUILL_API std::string SignPdf(std::string_view document, const TPdfSigningKey& key,
                                 const TPdfSignatureInfo& info = {});

}  // namespace marquill::pdf
