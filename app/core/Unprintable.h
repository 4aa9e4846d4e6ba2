// Characters no installed font draws (a name with 𠮷 where the face and its fallback
// both lack it, or any character beyond the BMP in the default profile, which prints it
// as 〓): watched for while a slip prints, and told as a warning naming the slip and the
// character, so that a page is never handed out with a silent gap.
#pragma once

#include <string>
#include <vector>

#include "marquill/report/PReport.h"

namespace marquill::app {

// The sentence for one such character of slip `slip`.
std::string UnprintableWarning(const std::u16string& slip, char32_t character);
// Its Japanese sentence alone, as the windows show it (the command line says both).
std::string UnprintableInJapanese(const std::string& warning);

// While it lives, notes into `warnings` (once each) the characters of slip `slip` the
// report's document cannot draw. Made after BeginDoc, inside the slip's printing.
class TUnprintableWatch {
 public:
  TUnprintableWatch(report::TPReport& report, std::u16string slip,
                    std::vector<std::string>& warnings);
  ~TUnprintableWatch();
  TUnprintableWatch(const TUnprintableWatch&) = delete;
  TUnprintableWatch& operator=(const TUnprintableWatch&) = delete;

 private:
  pdf::TPdfCanvas* canvas_;
};

}  // namespace marquill::app
