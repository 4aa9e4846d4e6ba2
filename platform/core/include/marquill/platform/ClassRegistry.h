// A process-wide registry of classes by name: units register a factory for
// each class they provide at start-up and remove it at shutdown; callers
// find a class by name and construct it without knowing its type.
//
// One registry per kind of class: TClassRegistry<TPdfFont, Args...> maps a
// name to a function making a std::unique_ptr<TPdfFont> from Args. Fonts,
// images and the components of layout files all use it. A kind whose
// registry must hold built-in classes from the first look (whatever runs
// first) declares an explicit specialisation of Instance() and defines it in
// its own unit.
#pragma once

#include "marquill/platform/Export.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <typeindex>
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
    const std::unique_lock lock(mutex_);
    classes_.insert_or_assign(std::move(name), Entry{std::move(factory), std::nullopt});
  }
  // The same, telling the C++ class the factory makes, for callers that check an
  // object against the name it gives for its class. Registering a name again for
  // the class it already has changes nothing: units register their classes
  // whenever they are used, while other threads may be making objects with the
  // factory in place.
  void Register(std::u16string name, std::type_index type, Factory factory) {
    const std::unique_lock lock(mutex_);
    auto it = classes_.find(name);
    if (it != classes_.end() && it->second.type == type) return;
    classes_.insert_or_assign(std::move(name), Entry{std::move(factory), type});
  }
  void Unregister(std::u16string_view name) {
    const std::unique_lock lock(mutex_);
    auto it = classes_.find(name);
    if (it != classes_.end()) classes_.erase(it);
  }
  // The factory registered under exactly this name, or null. Documents and
  // layouts on several threads look classes up while a unit may register
  // others: every call takes the registry's lock. The factory found stays
  // where it is while other names come and go; replacing or removing a class
  // while it is being made is the caller's to avoid (units do both only at
  // start-up and exit).
  const Factory* Find(std::u16string_view name) const {
    const std::shared_lock lock(mutex_);
    auto it = classes_.find(name);
    return it == classes_.end() ? nullptr : &it->second.factory;
  }
  bool Contains(std::u16string_view name) const { return Find(name) != nullptr; }
  // Every registered name, in sorted order: what an error about an unknown
  // name offers instead.
  std::vector<std::u16string> Names() const {
    const std::shared_lock lock(mutex_);
    std::vector<std::u16string> names;
    names.reserve(classes_.size());
    for (const auto& entry : classes_) names.push_back(entry.first);
    return names;
  }
  // The C++ class registered under `name`; empty when the name is not registered or was
  // registered without its class.
  std::optional<std::type_index> TypeOf(std::u16string_view name) const {
    const std::shared_lock lock(mutex_);
    auto it = classes_.find(name);
    return it == classes_.end() ? std::nullopt : it->second.type;
  }

 private:
  struct Entry {
    Factory factory;
    std::optional<std::type_index> type;
  };
  TClassRegistry() = default;
  std::map<std::u16string, Entry, std::less<>> classes_;
  mutable std::shared_mutex mutex_;
};

}  // namespace marquill::platform
