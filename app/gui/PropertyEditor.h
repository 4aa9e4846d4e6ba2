// Ours: the designer's property panel: an editor for each published property of the selected
// controls of a layout document, typed texts checked as they are typed, and what a refused
// value is refused for.
//
//   TPropertyEditor editor(document);   // shows the document's selection
//   document.OnSelectionChanged = [&] { editor.Rebuild(); };
#pragma once

#include <QWidget>
#include <string>

#include "LayoutDocument.h"

class QLabel;

namespace marquill::app {

class TPropertyEditor : public QWidget {
 public:
  explicit TPropertyEditor(TLayoutDocument& document, QWidget* parent = nullptr);

  // Makes the editors anew for the document's selection (its tree may be a new one).
  void Rebuild();
  // Why the last value was refused; empty when it was taken.
  QString ErrorText() const;

 private:
  void Apply(const std::string& name, const platform::TPropValue& value);

  TLayoutDocument& FDocument;
  QWidget* FBody = nullptr;
  QLabel* FError = nullptr;
};

}  // namespace marquill::app
