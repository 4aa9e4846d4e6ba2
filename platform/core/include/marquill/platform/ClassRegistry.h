// A process-wide registry of classes by name: units register a factory for
// each class they provide at start-up and remove it at shutdown; callers
// find a class by name and construct it without knowing its type.
//
// One registry per kind of class: TClassRegistry<TPdfFont, Args...> maps a
// name to a function making a std::unique_ptr<TPdfFont> from Args.
#pragma once

#include "marquill/platform/Export.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace marquill::platform {

template <class Base, class... Args>
class MARQUILL_API TClassRegistry {
 public:
  using Factory = std::function<std::unique_ptr<Base>(Args...)>;

  static TClassRegistry& Instance() {
    static TClassRegistry registry;
    return registry;
  }

  // Registers (or replaces) the class under `name`.
  void Register(std::u16string name, Factory factory) {
    classes_[std::move(name)] = std::move(factory);
  }
  void Unregister(std::u16string_view name) {
    auto it = classes_.find(name);
    if (it != classes_.end()) classes_.erase(it);
  }
  // The factory registered under exactly this name, or null.
  const Factory* Find(std::u16string_view name) const {
    auto it = classes_.find(name);
    return it == classes_.end() ? nullptr : &it->second;
  }
  bool Contains(std::u16string_view name) const { return Find(name) != nullptr; }
  // Every registered name, in sorted order: what an error about an unknown
  // name offers instead.
  std::vector<std::u16string> Names() const {
    std::vector<std::u16string> names;
    names.reserve(classes_.size());
    for (const auto& entry : classes_) names.push_back(entry.first);
    return names;
  }

 private:
  TClassRegistry() = default;
  std::map<std::u16string, Factory, std::less<>> classes_;
};

}  // namespace marquill::platform
