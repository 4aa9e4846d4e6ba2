// Ours: what the designer's units share: small helpers over the control tree and the window's
// texts.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "LayoutDocument.h"
#include "marquill/platform/Controls.h"
#include "marquill/platform/Streaming.h"
#include "marquill/report/PReport.h"

namespace marquill::app {
namespace designer_detail {

using platform::TComponent;
using platform::TControl;
using platform::TPoint;
using platform::TPropInfo;
using platform::TPropKind;
using platform::TPropValue;
using platform::TRect;
using platform::TWinControl;

// The window's texts: English in the source, Japanese from the translation file.
inline QString Tr(const char* text, int n = -1) {
  return QCoreApplication::translate("Designer", text, nullptr, n);
}

// A published name (a property, an enumeration value, a colour) as the panel shows it:
// Japanese from the translation file. Code and layout files keep the name itself.
inline QString ShownName(std::string_view name) {
  const std::string key(name);
  return QCoreApplication::translate("DesignerNames", key.c_str());
}
// The name among `names` that `text` shows or is; empty when it is none of them.
template <class Names>
std::string NameShownAs(const Names& names, const QString& text) {
  for (const auto& n : names) {
    const std::string name(n);
    if (text == QString::fromStdString(name) || text == ShownName(name)) return name;
  }
  return {};
}

inline QString Q(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::u16string U(const QString& text) {
  return text.toStdU16String();
}

// Room for the rulers above and left of the page, and a little white beyond it.
constexpr int kRuler = 20;
constexpr int kGap = 8;
constexpr int kHandle = 6;

inline bool IsPanel(const TControl& c) {
  return dynamic_cast<const report::TPRPanel*>(&c) != nullptr;
}

// A grid panel's cell panel stands for the grid panel: that is what the user placed.
inline TControl* Selectable(TControl* c) {
  if (auto* child = dynamic_cast<report::TPRChildPanel*>(c)) return child->Parent();
  return c;
}

inline bool Contains(const TRect& r, TPoint p) {
  return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}

inline int SnapTo(int value, int step) {
  return static_cast<int>(std::lround(static_cast<double>(value) / step)) * step;
}

inline void CollectControls(TControl& c, std::vector<TControl*>& out) {
  out.push_back(&c);
  if (auto* w = dynamic_cast<TWinControl*>(&c)) {
    for (int i = 0; i < w->ControlCount(); ++i) CollectControls(w->Controls(i), out);
  }
}

inline report::TPRPage* FindPage(TComponent& root) {
  for (int i = 0; i < root.ComponentCount(); ++i) {
    if (auto* page = dynamic_cast<report::TPRPage*>(&root.Components(i))) return page;
  }
  return nullptr;
}

}  // namespace designer_detail

}  // namespace marquill::app
