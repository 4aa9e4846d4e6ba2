// TPdfDictionaryWrapper: the tables of fixed name and number entries wrappers write.
#include "marquill/pdf/PdfDoc.h"

namespace marquill::pdf {

// Each row's value is copied into a name object of its own, which is handed over to the
// dictionary; an empty table changes nothing.
void TPdfDictionaryWrapper::AddNameEntries(TPdfDictionary& dictionary,
                                           std::span<const TPDF_STR_TBL> table) {
  for (const TPDF_STR_TBL& row : table) {
    dictionary.PutItem(row.Key, std::make_unique<TPdfName>(std::u16string(row.Value)));
  }
}

// Rows are put in table order, as in AddNameEntries, each with a new number object.
void TPdfDictionaryWrapper::AddNumberEntries(TPdfDictionary& dictionary,
                                             std::span<const TPDF_INT_TBL> table) {
  for (const TPDF_INT_TBL& row : table) {
    dictionary.PutItem(row.Key, std::make_unique<TPdfNumber>(row.Value));
  }
}

}  // namespace marquill::pdf
