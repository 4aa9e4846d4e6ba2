// Layout files: a component tree saved as a human-editable JSON text and built back from it,
// so that a layout can change without rebuilding the program.
//
// A component class takes part by
//   1. naming itself:         std::string ClassName() const override { return "TMyLabel"; }
//   2. declaring what it stores, ancestors first:
//        void PublishProperties(TPropertyList& p) const override {
//          TGraphicControl::PublishProperties(p);          // Left, Top, Width, Height
//          p.Boolean("Printable", &TMyLabel::Printable, &TMyLabel::SetPrintable).Default(true);
//          p.Enumeration("Alignment", AlignmentNames(), &TMyLabel::Alignment,
//                        &TMyLabel::SetAlignment);          // no Default: always stored
//          p.Float("FontSize", &TMyLabel::FontSize, &TMyLabel::SetFontSize).Default(0.0);
//        }
//   3. registering a factory: RegisterComponentClass<TMyLabel>("TMyLabel");
// and then
//   SaveLayout(form, "slip.layout");                     // SaveLayoutToString(form) for text
//   std::unique_ptr<TComponent> root = LoadLayout("slip.layout");
//   std::unique_ptr<TMyForm> form = LoadLayoutAs<TMyForm>("slip.layout");
//
// The file holds the root (class, name, properties) and, under each component, the
// components its GetChildren lists, in that order. A property is written only when it differs
// from its declared default; one without a default is always written. Loading creates every
// component owned by the root, places each control on the GetChildParent of the component it
// is listed under, and sets the properties in declaration order. Any fault (bad syntax, an
// unknown class, key or property, a value of the wrong type or outside its property's range,
// a setter or a placement that refuses) raises ELayoutError naming the file, the component and
// the property, and nothing of the half-built tree survives. TForm and TScrollBox are registered
// from the start.
#pragma once

#include "marquill/platform/Export.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

#include "marquill/platform/ClassRegistry.h"
#include "marquill/platform/Controls.h"
#include "marquill/platform/Exceptions.h"

namespace marquill::platform {

// ---------------------------------------------------------------------------------------
// Published properties.

enum class TPropKind : std::uint8_t {
  Integer,      // a JSON integer within the range of the property's type (at most 32 bits)
  Float,        // a JSON number; SinglePrecision when the property holds a 32-bit float
  Boolean,      // true or false
  String,       // a JSON string
  Enumeration,  // the value's name
  Set,          // an array of value names, in ordinal order
  Color,        // a colour name ("clSilver") or "$00EFEFEF", the 32-bit value in hex
  DateTime      // a JSON number: days since 1899-12-30
};

// Integer, Enumeration (ordinal), Set (bit i for value i) and Color travel as std::int64_t,
// Float and DateTime as double.
using TPropValue = std::variant<std::int64_t, double, bool, std::u16string>;

namespace streaming_detail {
template <class T>
TPropValue ToValue(const T& value) {
  if constexpr (std::is_same_v<T, std::u16string>) {
    return value;
  } else if constexpr (std::is_same_v<T, bool>) {
    return value;
  } else if constexpr (std::is_floating_point_v<T>) {
    return static_cast<double>(value);
  } else if constexpr (std::is_integral_v<T>) {
    return static_cast<std::int64_t>(value);
  } else if constexpr (std::is_enum_v<T>) {
    return static_cast<std::int64_t>(static_cast<std::underlying_type_t<T>>(value));
  } else {
    static_assert(sizeof(T) == 0, "give a getter returning an arithmetic, enum or u16string");
  }
}
template <class T>
T FromValue(const TPropValue& value) {
  if constexpr (std::is_same_v<T, std::u16string>) {
    return std::get<std::u16string>(value);
  } else if constexpr (std::is_same_v<T, bool>) {
    return std::get<bool>(value);
  } else if constexpr (std::is_floating_point_v<T>) {
    return static_cast<T>(std::get<double>(value));
  } else {
    return static_cast<T>(std::get<std::int64_t>(value));
  }
}
template <class G>
struct MARQUILL_API MemberClass {
  using type = void;
};
template <class R, class C>
struct MARQUILL_API MemberClass<R (C::*)() const> {
  using type = C;
};
template <class R, class C>
struct MARQUILL_API MemberClass<R (C::*)() const noexcept> {
  using type = C;
};
}  // namespace streaming_detail

struct MARQUILL_API TPropInfo {
  std::string Name;
  TPropKind Kind = TPropKind::Integer;
  std::vector<std::string> ValueNames;  // Enumeration and Set: the names of ordinals 0, 1, ...
  bool SinglePrecision = false;         // Float: held as a 32-bit float
  // The values a layout may hold, both ends included; a layout holding another is refused
  // when it is loaded, naming the component and the property. Integer: within the range of
  // the property's type, narrowed by Range.
  std::int64_t MinValue = std::numeric_limits<std::int32_t>::min();
  std::int64_t MaxValue = std::numeric_limits<std::int32_t>::max();
  // Float and DateTime: any finite number (and for SinglePrecision one a float holds) unless
  // Range narrows it.
  double MinFloat = -std::numeric_limits<double>::max();
  double MaxFloat = std::numeric_limits<double>::max();
  std::optional<TPropValue> DefaultValue;  // none: always stored
  std::function<TPropValue(const TComponent&)> Get;
  std::function<void(TComponent&, const TPropValue&)> Set;

  // Declares the default: the property is stored only when its value differs from it.
  template <class T>
  TPropInfo& Default(const T& value) {
    if constexpr (std::is_convertible_v<const T&, std::u16string_view>) {
      DefaultValue = std::u16string(std::u16string_view(value));
    } else if constexpr (std::is_floating_point_v<T> || std::is_integral_v<T>) {
      if (Kind == TPropKind::Float || Kind == TPropKind::DateTime) {
        DefaultValue = SinglePrecision ? static_cast<double>(static_cast<float>(value))
                                       : static_cast<double>(value);
      } else if (Kind == TPropKind::Boolean) {
        DefaultValue = static_cast<bool>(value);
      } else {
        DefaultValue = static_cast<std::int64_t>(value);
      }
    } else {
      DefaultValue = streaming_detail::ToValue(value);
    }
    return *this;
  }
  // Narrows the values an Integer, Float or DateTime property accepts to min..max (never
  // widening what its type holds): the values the component can go on to use, so that a
  // layout that loads also prints. EInvalidOperation for other kinds or min > max.
  TPropInfo& Range(double min, double max);
  // True when a layout file holds the property's value for `component`.
  bool IsStored(const TComponent& component) const;
};

// The published properties of one component, ancestors' first. Getters and setters are
// member functions (their class is deduced) or, with the class given as C, callables
// taking (const C&) and (C&, value). Declaring a name again replaces the earlier
// declaration in its place (a descendant giving an inherited property another default).
class MARQUILL_API TPropertyList {
 public:
  template <class C = void, class G, class S>
  TPropInfo& Integer(std::string name, G get, S set) {
    return Add<C>(std::move(name), TPropKind::Integer, {}, get, set);
  }
  template <class C = void, class G, class S>
  TPropInfo& Float(std::string name, G get, S set) {
    return Add<C>(std::move(name), TPropKind::Float, {}, get, set);
  }
  template <class C = void, class G, class S>
  TPropInfo& Boolean(std::string name, G get, S set) {
    return Add<C>(std::move(name), TPropKind::Boolean, {}, get, set);
  }
  template <class C = void, class G, class S>
  TPropInfo& String(std::string name, G get, S set) {
    return Add<C>(std::move(name), TPropKind::String, {}, get, set);
  }
  // Picks the UTF-16 setter of a class that has other overloads beside it
  // (&TControl::SetCaption names several: the stored value is moved in).
  template <class Cls>
  TPropInfo& String(std::string name, const std::u16string& (Cls::*get)() const,
                    void (Cls::*set)(std::u16string)) {
    return Add<Cls>(std::move(name), TPropKind::String, {}, get, set);
  }
  template <class Cls>
  TPropInfo& String(std::string name, const std::u16string& (Cls::*get)() const,
                    void (Cls::*set)(std::u16string&&)) {
    return Add<Cls>(std::move(name), TPropKind::String, {}, get, set);
  }
  template <class C = void, class G, class S>
  TPropInfo& Color(std::string name, G get, S set) {
    return Add<C>(std::move(name), TPropKind::Color, {}, get, set);
  }
  template <class C = void, class G, class S>
  TPropInfo& DateTime(std::string name, G get, S set) {
    return Add<C>(std::move(name), TPropKind::DateTime, {}, get, set);
  }
  template <class C = void, class G, class S>
  TPropInfo& Enumeration(std::string name, std::vector<std::string> valueNames, G get, S set) {
    return Add<C>(std::move(name), TPropKind::Enumeration, std::move(valueNames), get, set);
  }
  // The getter yields the set as bits (bit i: value i present), the setter takes them.
  template <class C = void, class G, class S>
  TPropInfo& Set(std::string name, std::vector<std::string> valueNames, G get, S set) {
    return Add<C>(std::move(name), TPropKind::Set, std::move(valueNames), get, set);
  }

  const std::vector<TPropInfo>& Items() const { return FItems; }
  const TPropInfo* Find(std::string_view name) const;

 private:
  template <class C, class G, class S>
  TPropInfo& Add(std::string name, TPropKind kind, std::vector<std::string> valueNames, G get,
                 S set) {
    using Cls =
        std::conditional_t<std::is_void_v<C>, typename streaming_detail::MemberClass<G>::type, C>;
    static_assert(!std::is_void_v<Cls>, "name the component class: list.Integer<TMyClass>(...)");
    static_assert(std::is_base_of_v<TComponent, Cls>);
    using T = std::remove_cvref_t<std::invoke_result_t<G, const Cls&>>;
    TPropInfo info;
    info.Name = std::move(name);
    info.Kind = kind;
    info.ValueNames = std::move(valueNames);
    if constexpr (std::is_floating_point_v<T>) info.SinglePrecision = std::is_same_v<T, float>;
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
      if (kind == TPropKind::Integer) {
        if (static_cast<std::int64_t>(std::numeric_limits<T>::min()) > info.MinValue)
          info.MinValue = static_cast<std::int64_t>(std::numeric_limits<T>::min());
        if (static_cast<std::uint64_t>(std::numeric_limits<T>::max()) <
            static_cast<std::uint64_t>(info.MaxValue))
          info.MaxValue = static_cast<std::int64_t>(std::numeric_limits<T>::max());
      }
    }
    info.Get = [get](const TComponent& c) -> TPropValue {
      return streaming_detail::ToValue<T>(std::invoke(get, static_cast<const Cls&>(c)));
    };
    info.Set = [set](TComponent& c, const TPropValue& v) {
      std::invoke(set, static_cast<Cls&>(c), streaming_detail::FromValue<T>(v));
    };
    return Put(std::move(info));
  }
  TPropInfo& Put(TPropInfo info);

  std::vector<TPropInfo> FItems;
};

// The published properties of a component (its PublishProperties).
MARQUILL_API TPropertyList PublishedProperties(const TComponent& component);

// ---------------------------------------------------------------------------------------
// The class registry.

using TComponentFactory = std::function<std::unique_ptr<TComponent>()>;
// The classes layout files name, in the one class registry of the platform (the functions
// below are its interface by layout class name).
using TComponentClasses = TClassRegistry<TComponent>;

}  // namespace marquill::platform

template <>
marquill::platform::TComponentClasses& marquill::platform::TComponentClasses::Instance();

namespace marquill::platform {

// Registers (or replaces) the class a layout names `className`; `type` is the C++ class the
// factory makes, which the writer checks against each component it stores.
MARQUILL_API void RegisterComponentClass(std::string className, std::type_index type,
                                         TComponentFactory factory);
template <class T>
void RegisterComponentClass(std::string className) {
  RegisterComponentClass(std::move(className), typeid(T),
                         [] { return std::unique_ptr<TComponent>(std::make_unique<T>()); });
}
MARQUILL_API void UnregisterComponentClass(std::string_view className);
MARQUILL_API bool IsComponentClassRegistered(std::string_view className);
// A new component of a registered class; null for an unknown name.
MARQUILL_API std::unique_ptr<TComponent> CreateComponentByClassName(std::string_view className);
// The same, handed to `owner` (its name is empty); null for an unknown name.
MARQUILL_API TComponent* CreateComponentByClassName(std::string_view className, TComponent& owner);

// ---------------------------------------------------------------------------------------
// Layout files.

// A layout that cannot be read or written. ComponentName and PropertyName are empty when
// the fault is not tied to one; Cause holds the exception a setter raised, if any.
class MARQUILL_API ELayoutError : public Exception {
 public:
  ELayoutError(std::string fileName, std::string componentName, std::string propertyName,
               std::string detail, std::exception_ptr cause = nullptr);
  const std::string& FileName() const { return FFileName; }
  const std::string& ComponentName() const { return FComponentName; }
  const std::string& PropertyName() const { return FPropertyName; }
  const std::string& Detail() const { return FDetail; }
  std::exception_ptr Cause() const { return FCause; }

 private:
  std::string FFileName;
  std::string FComponentName;
  std::string FPropertyName;
  std::string FDetail;
  std::exception_ptr FCause;
};

// The layout text of `root` and everything it owns. The same tree always gives the same
// text; numbers do not depend on the process locale. `fileName` only names errors.
MARQUILL_API std::string SaveLayoutToString(const TComponent& root,
                                            const std::string& fileName = "<memory>");
// Writes the text through WriteFileAtomically, so an earlier file survives a failed save
// and a link, the file's mode and its owner are kept.
MARQUILL_API void SaveLayout(const TComponent& root, const std::filesystem::path& fileName);

// Builds the tree a layout text describes; `fileName` names errors.
MARQUILL_API std::unique_ptr<TComponent> ParseLayout(std::string_view text,
                                                     const std::string& fileName = "<memory>");
// Reads `fileName`, which must be a regular file: a FIFO, a directory or a device is refused
// at once (it is opened without blocking and asked what it is), as is a file beyond 256 MB.
MARQUILL_API std::unique_ptr<TComponent> LoadLayout(const std::filesystem::path& fileName);

// LoadLayout for a root of class T (or derived): another root class raises ELayoutError.
template <class T>
std::unique_ptr<T> LoadLayoutAs(const std::filesystem::path& fileName) {
  std::unique_ptr<TComponent> root = LoadLayout(fileName);
  if (dynamic_cast<T*>(root.get()) == nullptr) {
    throw ELayoutError(fileName, "", "",
                       "the root is a " + root->ClassName() + ", not the class expected");
  }
  return std::unique_ptr<T>(static_cast<T*>(root.release()));
}

}  // namespace marquill::platform
