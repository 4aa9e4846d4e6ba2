// What the designer's tests share: the slip layout they open and a property's value as the
// layout file writes it.
#pragma once

#include <string>

#include "LayoutDocument.h"
#include "marquill/platform/Streaming.h"

namespace marquill::app::designer_test {

inline const std::string kSlipLayout = std::string(MARQUILL_SOURCE_DIR) + "/app/U_RPT.layout";

inline std::string Prop(const platform::TComponent& root, const char16_t* name,
                        const char* property) {
  const platform::TComponent* c = root.FindComponent(name);
  if (c == nullptr) return "<missing>";
  const platform::TPropertyList list = platform::PublishedProperties(*c);
  const platform::TPropInfo* info = list.Find(property);
  if (info == nullptr) return "<no property>";
  return PropertyText(*info, info->Get(*c)).toStdString();
}

}  // namespace marquill::app::designer_test
