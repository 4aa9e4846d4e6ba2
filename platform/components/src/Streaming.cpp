// Layout files: component trees saved as JSON and built back, and the property tables.
#include "marquill/platform/Streaming.h"
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "LayoutText.h"
#include "marquill/platform/AtomicFile.h"
#include "marquill/platform/Stream.h"
#include "marquill/platform/Text.h"

namespace marquill::platform {

namespace {

// Insertion-ordered objects keep properties in declaration order in the file.
using Json = nlohmann::ordered_json;
using internal::ParseLayoutJson;
using internal::ReadLayoutFile;
using internal::TLongTextCheck;

// LayoutWriter puts both constants at the top of a file and LayoutReader demands exactly these
// values, so a changed kVersion makes this program refuse the layouts it saved before.
constexpr const char* kFormat = "marquill-layout";
constexpr int kVersion = 1;

}  // namespace

// ---------------------------------------------------------------------------------------
// Properties.

bool TPropInfo::IsStored(const TComponent& component) const {
  // Without a default there is nothing to compare with, so the value goes into the file each time.
  // With one, an equal value is left out, and loading then leaves the property as the component's
  // factory made it.
  if (!DefaultValue) return true;
  return Get(component) != *DefaultValue;
}

// Narrows the bounds that Decode checks on loading. A call can only tighten them: a limit wider
// than the present one leaves it as it is. Returns the property itself so that calls can be
// chained.
TPropInfo& TPropInfo::Range(double min, double max) {
  switch (Kind) {
    case TPropKind::Integer: {
      // Integer properties hold at most 32 bits, so their bounds are exact as doubles.
      const double low = std::ceil(min);
      // Rounding inwards keeps only whole numbers inside the range: 0.5 to 10.2 becomes 1 to 10,
      // while 0.2 to 0.8 becomes 1 to 0 and is refused below.
      const double high = std::floor(max);
      // Written as a negated comparison so that a NaN bound, which compares false with everything,
      // is refused too. The other two tests refuse a range lying wholly outside the bounds already
      // in force.
      if (!(low <= high) || low > static_cast<double>(MaxValue) ||
          high < static_cast<double>(MinValue)) {
        throw EInvalidOperation("Range of " + Name + ": no value of the property's type in it");
      }
      if (low > static_cast<double>(MinValue)) MinValue = static_cast<std::int64_t>(low);
      if (high < static_cast<double>(MaxValue)) MaxValue = static_cast<std::int64_t>(high);
      break;
    }
    case TPropKind::Float:
    case TPropKind::DateTime:
      if (!(min <= max)) {
        throw EInvalidOperation("Range of " + Name + ": the minimum exceeds the maximum");
      }
      MinFloat = std::max(MinFloat, min);
      MaxFloat = std::min(MaxFloat, max);
      break;
    default:
      throw EInvalidOperation("Range of " + Name + ": only numbers have a range");
  }
  return *this;
}

const TPropInfo* TPropertyList::Find(std::string_view name) const {
  for (const TPropInfo& info : FItems) {
    if (info.Name == name) return &info;
  }
  return nullptr;
}

// A property put again under the same name replaces the earlier entry in its old place. That
// position matters: the list's order is both the order of properties in the file and the order in
// which ReadProperties sets them.
TPropInfo& TPropertyList::Put(TPropInfo info) {
  for (TPropInfo& existing : FItems) {
    if (existing.Name == info.Name) {
      existing = std::move(info);
      return existing;
    }
  }
  FItems.push_back(std::move(info));
  return FItems.back();
}

// Asks the component for its properties afresh on each call. Saving and loading both go through
// here, so what one writes the other knows by the same names, kinds and limits.
TPropertyList PublishedProperties(const TComponent& component) {
  TPropertyList list;
  component.PublishProperties(list);
  return list;
}

// ---------------------------------------------------------------------------------------
// The class registry.

namespace {

// Takes the registry as a parameter because it runs while TComponentClasses::Instance() is still
// setting it up. The typeid stored with the name is what LayoutWriter::CheckClass later compares
// with the component being saved.
template <class T>
void RegisterBuiltIn(TComponentClasses& classes, std::u16string name) {
  classes.Register(std::move(name), typeid(T),
                   [] { return std::unique_ptr<TComponent>(std::make_unique<T>()); });
}

// Layout class names are ASCII identifiers; the registry keys classes by UTF-16 name.
std::u16string RegistryName(std::string_view className) {
  return Utf8ToUtf16(className);
}

}  // namespace

void RegisterComponentClass(std::string className, std::type_index type,
                            TComponentFactory factory) {
  TComponentClasses::Instance().Register(RegistryName(className), type, std::move(factory));
}

void UnregisterComponentClass(std::string_view className) {
  TComponentClasses::Instance().Unregister(RegistryName(className));
}

bool IsComponentClassRegistered(std::string_view className) {
  return TComponentClasses::Instance().Contains(RegistryName(className));
}

// An unregistered name gives nullptr, not an exception, so that the caller can word the error:
// LayoutReader turns it into "unknown class" with the component's label.
std::unique_ptr<TComponent> CreateComponentByClassName(std::string_view className) {
  const TComponentFactory* factory = TComponentClasses::Instance().Find(RegistryName(className));
  if (factory == nullptr) return nullptr;
  return (*factory)();
}

// The owner takes over the new component, and the pointer returned is only a way to reach it; the
// caller must not delete it. It is nullptr for an unknown class, and the owner is then left
// unchanged.
TComponent* CreateComponentByClassName(std::string_view className, TComponent& owner) {
  std::unique_ptr<TComponent> made = CreateComponentByClassName(className);
  if (made == nullptr) return nullptr;
  return &owner.InsertComponent(std::move(made));
}

// ---------------------------------------------------------------------------------------
// Errors.

namespace {

// Leaves out the parts that are empty. With all of them the text reads: form.json: component
// "Button1", property "Width": detail. Without a component the property follows the file name
// after a colon instead of a comma.
std::string ComposeMessage(const std::string& file, const std::string& component,
                           const std::string& property, const std::string& detail) {
  std::string message = file;
  if (!component.empty()) message += ": component \"" + component + "\"";
  if (!property.empty()) {
    message += component.empty() ? ": property \"" : ", property \"";
    message += property + "\"";
  }
  return message + ": " + detail;
}

// How messages name a component: its name, or its class when it has none.
std::string Label(const TComponent& c) {
  if (!c.Name().empty()) return Utf16ToUtf8(c.Name());
  return "(unnamed " + c.ClassName() + ")";
}

const char* KindNoun(TPropKind kind) {
  switch (kind) {
    case TPropKind::Integer:
      return "an integer";
    case TPropKind::Float:
      return "a number";
    case TPropKind::Boolean:
      return "true or false";
    case TPropKind::String:
      return "a string";
    case TPropKind::Enumeration:
      return "a value name as a string";
    case TPropKind::Set:
      return "an array of value names";
    case TPropKind::Color:
      return "a colour name, a \"$\" hex string or an integer";
    case TPropKind::DateTime:
      return "a number of days";
  }
  return "a value";
}

std::string JoinNames(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) {
    if (!out.empty()) out += ", ";
    out += n;
  }
  return out;
}

// Goes through an unsigned 32-bit value so that a negative colour gives eight digits as well: 255
// becomes $000000FF and -1 becomes $FFFFFFFF. DecodeColor reads this form back.
std::string HexColor(TColor color) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "$%08X",
                static_cast<unsigned>(static_cast<std::uint32_t>(color)));
  return buffer;
}

// The shortest text that reads back as `d`, in the C locale.
std::string ShortNumber(double d) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
  return std::string(buffer, ec == std::errc() ? end : buffer);
}

// The double whose shortest text is the shortest text of `f` when that reads back as `f`
// through a double; else the exact value of `f`. Either way the file gives back `f`.
double SingleForText(float f) {
  // For 0.1f the shortest text is "0.1", which reads as the double 0.1 and narrows to the same
  // float, so the file says 0.1. A plain widening would have written 0.10000000149011612.
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, f);
  double d = 0;
  if (ec == std::errc() && std::from_chars(buffer, end, d).ec == std::errc() &&
      static_cast<float>(d) == f) {
    return d;
  }
  return static_cast<double>(f);
}

}  // namespace

// The base class is initialised first, so the message is composed from the arguments before they
// are moved into the fields. The cause, when there is one, keeps the exception that led to this
// error.
ELayoutError::ELayoutError(std::string fileName, std::string componentName,
                           std::string propertyName, std::string detail, std::exception_ptr cause)
    : Exception(ComposeMessage(fileName, componentName, propertyName, detail)),
      FFileName(std::move(fileName)),
      FComponentName(std::move(componentName)),
      FPropertyName(std::move(propertyName)),
      FDetail(std::move(detail)),
      FCause(std::move(cause)) {}

// ---------------------------------------------------------------------------------------
// Writing.

namespace {

// Turns a root and the components it owns into layout text, by a recursive walk that notes each
// component in FWritten. An instance serves for one Write, since a second would find the root
// already noted. It holds references to the root and the file name, which must both outlive it.
class LayoutWriter {
 public:
  LayoutWriter(const TComponent& root, const std::string& file) : FRoot(root), FFile(file) {}

  std::string Write() {
    Json doc = Json::object();
    doc["format"] = kFormat;
    doc["version"] = kVersion;
    doc["root"] = Node(FRoot);
    // The walk reaches components through GetChildren, not through ownership. One that the root
    // owns but no parent lists would silently be missing from the file, so the save fails instead.
    for (int i = 0; i < FRoot.ComponentCount(); ++i) {
      const TComponent& owned = FRoot.Components(i);
      if (FWritten.count(&owned) == 0) {
        Fail(owned, "", "is not placed on any control of the layout, so it cannot be stored");
      }
    }
    // With the strict handler, dump throws on text that is not valid UTF-8 instead of replacing or
    // dropping bytes. Characters outside ASCII are written as they are, not as escapes.
    return doc.dump(2, ' ', false, Json::error_handler_t::strict) + "\n";
  }

 private:
  [[noreturn]] void Fail(const TComponent& c, const std::string& property,
                         const std::string& detail) {
    throw ELayoutError(FFile, Label(c), property, detail);
  }

  void CheckClass(const TComponent& c) {
    const std::u16string name = RegistryName(c.ClassName());
    if (!TComponentClasses::Instance().Contains(name)) {
      Fail(c, "", "the class " + c.ClassName() + " is not registered");
    }
    // The name alone is not enough. A component whose ClassName gives the name of another
    // registered class would be saved without complaint and come back as an object of that other
    // class.
    if (TComponentClasses::Instance().TypeOf(name) != std::type_index(typeid(c))) {
      Fail(c, "", "the class name " + c.ClassName() + " is registered for another class");
    }
  }

  Json Node(const TComponent& c) {
    // Besides catching a child listed under two parents, this ends the recursion should
    // GetChildren ever lead back to a component already visited.
    if (!FWritten.insert(&c).second) Fail(c, "", "is listed twice");
    // The file has no place for an owner, and LayoutReader inserts every component below the root
    // into the root. A component with any other owner could not be restored as it was.
    if (&c != &FRoot && c.Owner() != &FRoot) Fail(c, "", "is not owned by the root");
    CheckClass(c);
    Json node = Json::object();
    node["class"] = c.ClassName();
    node["name"] = Utf16ToUtf8(c.Name());
    Json properties = Json::object();
    const TPropertyList list = PublishedProperties(c);
    for (const TPropInfo& info : list.Items()) {
      if (info.IsStored(c)) properties[info.Name] = Encode(c, info, info.Get(c));
    }
    if (!properties.empty()) node["properties"] = std::move(properties);
    Json children = Json::array();
    // Children are written in the order GetChildren gives them, and loading creates and parents
    // them in that same order. An empty list leaves out the "children" key, as with "properties"
    // above.
    c.GetChildren([&](const TComponent& child) { children.push_back(Node(child)); }, FRoot);
    if (!children.empty()) node["children"] = std::move(children);
    return node;
  }

  Json Encode(const TComponent& c, const TPropInfo& info, const TPropValue& value) {
    switch (info.Kind) {
      case TPropKind::Integer:
        return std::get<std::int64_t>(value);
      case TPropKind::Float:
      case TPropKind::DateTime: {
        double d = std::get<double>(value);
        // JSON has no notation for NaN or infinity; the library would write null, which Decode
        // then refuses as the wrong type. Failing here reports the problem while the component
        // still exists.
        if (!std::isfinite(d)) Fail(c, info.Name, "the value is not a finite number");
        if (info.SinglePrecision) return SingleForText(static_cast<float>(d));
        return d;
      }
      case TPropKind::Boolean:
        return std::get<bool>(value);
      case TPropKind::String:
        return Utf16ToUtf8(std::get<std::u16string>(value));
      case TPropKind::Enumeration: {
        std::int64_t ordinal = std::get<std::int64_t>(value);
        // Enumerations are stored by name, with the ordinal as the index into ValueNames, so the
        // names may be reordered without changing what a saved file means. Renaming one makes
        // files that use it unreadable.
        if (ordinal < 0 || ordinal >= static_cast<std::int64_t>(info.ValueNames.size())) {
          Fail(c, info.Name, "the value " + std::to_string(ordinal) + " has no name");
        }
        return info.ValueNames[static_cast<std::size_t>(ordinal)];
      }
      case TPropKind::Set: {
        auto bits = static_cast<std::uint64_t>(std::get<std::int64_t>(value));
        Json names = Json::array();
        // Bit i stands for ValueNames[i], and each bit visited is cleared. With three names, 5
        // (binary 101) writes the first and third and leaves 0; 8 writes none and leaves bit 3
        // set, which fails below. The limit of 64 keeps the shift within the width of the type.
        for (std::size_t i = 0; i < info.ValueNames.size() && i < 64; ++i) {
          if (bits & (std::uint64_t{1} << i)) names.push_back(info.ValueNames[i]);
          bits &= ~(std::uint64_t{1} << i);
        }
        if (bits != 0) Fail(c, info.Name, "the set holds values that have no name");
        return names;
      }
      case TPropKind::Color: {
        auto color = static_cast<TColor>(std::get<std::int64_t>(value));
        std::string ident = ColorToIdent(color);
        return ident.empty() ? HexColor(color) : ident;
      }
    }
    // Every case above returns or throws, so this is reached only by a Kind that has no case here.
    return nullptr;
  }

  const TComponent& FRoot;
  const std::string& FFile;
  std::set<const TComponent*> FWritten;
};

}  // namespace

std::string SaveLayoutToString(const TComponent& root, const std::string& fileName) {
  return LayoutWriter(root, fileName).Write();
}

void SaveLayout(const TComponent& root, const std::filesystem::path& file) {
  const std::string fileName = file.string();
  // The whole text is made before the file is touched, so a component that cannot be saved leaves
  // an existing layout as it was. Standing outside the try block, its ELayoutError also keeps the
  // component and property it names.
  const std::string text = SaveLayoutToString(root, fileName);
  try {
    WriteFileAtomically(std::filesystem::path(fileName), text);
  } catch (const std::exception& e) {
    throw ELayoutError(fileName, "", "", std::string("cannot be written: ") + e.what(),
                       std::current_exception());
  }
}

// ---------------------------------------------------------------------------------------
// Reading.

namespace {

// Builds a component tree from layout text. FRoot owns the root until Read hands it over, so an
// error midway destroys it and the caller never receives a half-built tree. FCreated holds plain
// pointers in order of creation, for the final EndLoading pass. An instance serves for one Read.
class LayoutReader {
 public:
  explicit LayoutReader(const std::string& file) : FFile(file) {}

  std::unique_ptr<TComponent> Read(std::string_view text) {
    Json doc = ParseLayoutJson(text, FFile);
    if (!doc.is_object()) Fail("", "", "the layout must be a JSON object");
    // Unknown keys are errors here, in component entries and among properties alike, since a
    // misspelt key would otherwise be skipped and its value lost without notice.
    for (const auto& [key, value] : doc.items()) {
      if (key != "format" && key != "version" && key != "root") {
        Fail("", "", "unknown key \"" + key + "\"");
      }
    }
    if (!doc.contains("format") || doc["format"] != kFormat) {
      Fail("", "", std::string("not a layout file (\"format\" must be \"") + kFormat + "\")");
    }
    if (!doc.contains("version") || doc["version"] != kVersion) {
      Fail("", "",
           "unsupported layout version (this program reads version " + std::to_string(kVersion) +
               ")");
    }
    if (!doc.contains("root")) Fail("", "", "the layout has no \"root\"");
    Build(doc["root"], nullptr);
    // Runs only once the whole tree stands, so EndLoading can count on every component being
    // created, parented and given its properties. The order is that of creation: a parent comes
    // before the components listed under it.
    for (TComponent* c : FCreated) {
      try {
        c->EndLoading();
      } catch (const std::exception& e) {
        Fail(Label(*c), "", e.what(), std::current_exception());
      }
    }
    return std::move(FRoot);
  }

 private:
  [[noreturn]] void Fail(const std::string& component, const std::string& property,
                         const std::string& detail, std::exception_ptr cause = nullptr) {
    throw ELayoutError(FFile, component, property, detail, std::move(cause));
  }

  // Far deeper than any layout is drawn, and shallow enough that a file
  // nesting its components without end is refused instead of running the
  // loader (and every walk over the tree after it) out of stack.
  static constexpr int kMaxDepth = 200;

  // Makes one component and then, by recursion, those listed under it. The order is fixed: create,
  // begin loading, name, insert into the root, parent, set properties, and only then build
  // children. Setters therefore run with the parent in place but before any child exists.
  void Build(const Json& node, TComponent* listedUnder, int depth = 0) {
    std::string label;
    // The name is picked up before the entry is checked, so that even an error about its shape or
    // its class can say which component is meant.
    if (node.is_object() && node.contains("name") && node["name"].is_string()) {
      label = node["name"].get<std::string>();
    }
    const std::string where = listedUnder == nullptr ? "the root" : "a component entry";
    if (!node.is_object()) Fail(label, "", where + " must be a JSON object");
    for (const auto& [key, value] : node.items()) {
      if (key != "class" && key != "name" && key != "properties" && key != "children") {
        Fail(label, "", "unknown key \"" + key + "\"");
      }
    }
    if (!node.contains("class") || !node["class"].is_string()) {
      Fail(label, "", "\"class\" must be a string naming the component's class");
    }
    if (node.contains("name") && !node["name"].is_string()) {
      Fail(label, "", "\"name\" must be a string");
    }
    const std::string className = node["class"].get<std::string>();
    std::unique_ptr<TComponent> made = CreateComponentByClassName(className);
    if (made == nullptr) Fail(label, "", "unknown class \"" + className + "\"");
    // A class registered under one name that reports another would load here, but saving writes
    // the name it reports, and the layout would then name a different class or an unknown one.
    if (made->ClassName() != className) {
      Fail(label, "",
           "the class registered as " + className + " calls itself " + made->ClassName());
    }
    made->BeginLoading();
    // The name is set before InsertComponent, so the root already sees it when it takes the
    // component in. A refusal at that point is therefore reported against "Name".
    made->SetName(Utf8ToUtf16(label));
    if (label.empty()) label = Label(*made);

    // Ownership moves away in the next lines and leaves `made` empty, so the plain pointer has to
    // be taken first.
    TComponent* component = made.get();
    // Only the first call, the one for the root entry, finds FRoot empty. Every later component is
    // owned by the root, however deep it is nested.
    if (FRoot == nullptr) {
      FRoot = std::move(made);
    } else {
      try {
        FRoot->InsertComponent(std::move(made));
      } catch (const std::exception& e) {
        Fail(label, "Name", e.what(), std::current_exception());
      }
    }
    FCreated.push_back(component);
    if (listedUnder != nullptr) Place(*component, *listedUnder, label);

    if (node.contains("properties")) ReadProperties(*component, node["properties"], label);
    if (node.contains("children")) {
      const Json& children = node["children"];
      if (!children.is_array()) Fail(label, "", "\"children\" must be a JSON array");
      // The root has depth 0, so a component at depth 200 may still exist but may not list
      // children. An empty "children" array is accepted at any depth.
      if (!children.empty() && depth >= kMaxDepth) {
        Fail(label, "",
             "components are nested more than " + std::to_string(kMaxDepth) + " levels deep");
      }
      for (const Json& child : children) Build(child, component, depth + 1);
    }
  }

  // Gives a control its parent. A component that is not a control has none: it is already owned by
  // the root, and being listed anywhere else would suggest a position that saving could not
  // reproduce.
  void Place(TComponent& component, TComponent& listedUnder, const std::string& label) {
    auto* control = dynamic_cast<TControl*>(&component);
    if (control == nullptr) {
      if (&listedUnder != FRoot.get()) {
        Fail(label, "",
             "a " + component.ClassName() +
                 " is not a control; it can only be listed under the root");
      }
      return;
    }
    // The parent is the component that the listing one names for its children, which need not be
    // the listing one itself; that is why the message below speaks of the target's class.
    TComponent& target = listedUnder.GetChildParent();
    auto* parent = dynamic_cast<TWinControl*>(&target);
    if (parent == nullptr)
      Fail(label, "Parent", "a " + target.ClassName() + " cannot hold controls");
    try {
      control->SetParent(parent);
    } catch (const std::exception& e) {
      Fail(label, "Parent", e.what(), std::current_exception());
    }
  }

  void ReadProperties(TComponent& component, const Json& values, const std::string& label) {
    if (!values.is_object()) Fail(label, "", "\"properties\" must be a JSON object");
    const TPropertyList list = PublishedProperties(component);
    // All keys are checked before the first setter runs, so an unknown property is reported ahead
    // of any bad value.
    for (const auto& [key, value] : values.items()) {
      if (list.Find(key) == nullptr) {
        Fail(label, key, "unknown property of " + component.ClassName());
      }
    }
    // Goes through the declared properties and not the file's keys, so setters run in declaration
    // order even if the file was reordered by hand. A property that is absent is not set at all.
    for (const TPropInfo& info : list.Items()) {
      auto it = values.find(info.Name);
      if (it == values.end()) continue;
      // Decode stays outside the try block because its errors already name the component and
      // property. Only what the setter itself throws needs wrapping.
      TPropValue value = Decode(info, *it, label);
      try {
        info.Set(component, value);
      } catch (const std::exception& e) {
        Fail(label, info.Name, e.what(), std::current_exception());
      }
    }
  }

  [[noreturn]] void WrongType(const TPropInfo& info, const Json& value, const std::string& label) {
    Fail(label, info.Name,
         std::string("expected ") + KindNoun(info.Kind) + ", found " + value.type_name());
  }

  TPropValue Decode(const TPropInfo& info, const Json& value, const std::string& label) {
    auto outOfRange = [&](const std::string& shown, const std::string& range) {
      Fail(label, info.Name, "the value " + shown + " is out of range (" + range + ")");
    };
    switch (info.Kind) {
      case TPropKind::Integer: {
        // A number written with a fraction or exponent is a float to the library, so even 3.0 is
        // refused for an integer property.
        if (!value.is_number_integer()) WrongType(info, value, label);
        const std::string range =
            std::to_string(info.MinValue) + " to " + std::to_string(info.MaxValue);
        // The comparison is made unsigned, before the conversion below. 18446744073709551615 would
        // turn into -1 as a signed 64-bit value and could then pass for a small number.
        if (value.is_number_unsigned() &&
            value.get<std::uint64_t>() > static_cast<std::uint64_t>(info.MaxValue)) {
          outOfRange(value.dump(), range);
        }
        auto n = value.get<std::int64_t>();
        if (n < info.MinValue || n > info.MaxValue) outOfRange(value.dump(), range);
        return n;
      }
      case TPropKind::Float:
      case TPropKind::DateTime: {
        if (!value.is_number()) WrongType(info, value, label);
        auto d = value.get<double>();
        if (!std::isfinite(d)) outOfRange(value.dump(), "a finite number");
        if (d < info.MinFloat || d > info.MaxFloat) {
          outOfRange(value.dump(),
                     ShortNumber(info.MinFloat) + " to " + ShortNumber(info.MaxFloat));
        }
        // Beyond the midpoint between the largest float and 2^128 a number rounds to infinity.
        if (info.SinglePrecision && std::fabs(d) >= 0x1.ffffffp+127) {
          outOfRange(value.dump(), "a 32-bit float");
        }
        return d;
      }
      case TPropKind::Boolean:
        if (!value.is_boolean()) WrongType(info, value, label);
        return value.get<bool>();
      case TPropKind::String:
        if (!value.is_string()) WrongType(info, value, label);
        return Utf8ToUtf16(value.get<std::string>());
      case TPropKind::Enumeration: {
        if (!value.is_string()) WrongType(info, value, label);
        return static_cast<std::int64_t>(Ordinal(info, value.get<std::string>(), label));
      }
      case TPropKind::Set: {
        if (!value.is_array()) WrongType(info, value, label);
        std::uint64_t bits = 0;
        for (const Json& item : value) {
          if (!item.is_string()) WrongType(info, value, label);
          // Ordinal returns at most 63, which keeps the shift valid. The first and third names
          // give 1 and 4, together 5; a repeated name finds its bit already set and is refused.
          std::uint64_t bit = std::uint64_t{1} << Ordinal(info, item.get<std::string>(), label);
          if (bits & bit) Fail(label, info.Name, item.get<std::string>() + " is given twice");
          bits |= bit;
        }
        return static_cast<std::int64_t>(bits);
      }
      case TPropKind::Color:
        return static_cast<std::int64_t>(DecodeColor(info, value, label));
    }
    WrongType(info, value, label);
  }

  // The position of a name in ValueNames, compared exactly, including case. Positions from 64 on
  // are refused because a set has only 64 bits; the limit holds for enumerations too.
  std::size_t Ordinal(const TPropInfo& info, const std::string& name, const std::string& label) {
    auto it = std::find(info.ValueNames.begin(), info.ValueNames.end(), name);
    if (it == info.ValueNames.end() || it - info.ValueNames.begin() >= 64) {
      Fail(label, info.Name,
           "unknown value \"" + name + "\" (one of " + JoinNames(info.ValueNames) + ")");
    }
    return static_cast<std::size_t>(it - info.ValueNames.begin());
  }

  TColor DecodeColor(const TPropInfo& info, const Json& value, const std::string& label) {
    if (value.is_number_integer()) {
      // Refuses large unsigned numbers before they are converted to signed, as for integers. A
      // colour with the top bit set must be given as a negative number or in hex: 2147483648 is
      // refused, while $80000000 is read.
      if (value.is_number_unsigned() && value.get<std::uint64_t>() > 0x7FFFFFFFu) {
        Fail(label, info.Name, "the value " + value.dump() + " is out of range (32-bit colour)");
      }
      auto n = value.get<std::int64_t>();
      if (n < std::numeric_limits<std::int32_t>::min() ||
          n > std::numeric_limits<std::int32_t>::max()) {
        Fail(label, info.Name, "the value " + value.dump() + " is out of range (32-bit colour)");
      }
      return static_cast<TColor>(n);
    }
    if (!value.is_string()) WrongType(info, value, label);
    const std::string text = value.get<std::string>();
    // Names are tried first, so the hex form is looked at only for text that IdentToColor does not
    // know.
    if (auto color = IdentToColor(text)) return *color;
    // Two to nine characters means "$" and one to eight digits, which always fit in 32 bits. "$FF"
    // gives 255. Comparing `end` with the end of the text refuses "$12G", where parsing would stop
    // after 12.
    if (text.size() >= 2 && text.size() <= 9 && text[0] == '$') {
      std::uint32_t bits = 0;
      auto [end, ec] = std::from_chars(text.data() + 1, text.data() + text.size(), bits, 16);
      if (ec == std::errc() && end == text.data() + text.size()) return static_cast<TColor>(bits);
    }
    Fail(label, info.Name,
         "\"" + text + "\" is neither a colour name nor a \"$\" and up to 8 hex digits");
  }

  const std::string& FFile;
  std::unique_ptr<TComponent> FRoot;
  std::vector<TComponent*> FCreated;
};

}  // namespace

std::unique_ptr<TComponent> ParseLayout(std::string_view text, const std::string& fileName) {
  return LayoutReader(fileName).Read(text);
}

std::unique_ptr<TComponent> LoadLayout(const std::filesystem::path& file) {
  const std::string fileName = file.string();
  std::string text;
  TLongTextCheck longText(fileName);
  try {
    text = ReadLayoutFile(fileName, longText);
  } catch (const ELayoutError&) {
    // An error from longText already names the component and property, so it passes through
    // unchanged; the handler below would put it in a new error that has only the file name in
    // those fields.
    throw;
  } catch (const std::exception& e) {
    throw ELayoutError(fileName, "", "", e.what(), std::current_exception());
  }
  return ParseLayout(text, fileName);
}

}  // namespace marquill::platform

// The component registry starts with the framework's own containers, whatever looks at it
// first.
template <>
marquill::platform::TComponentClasses& marquill::platform::TComponentClasses::Instance() {
  // Built on the first call, so registrations made during the start-up of other source files find
  // a finished registry whatever order those files are initialised in.
  static TClassRegistry registry;
  // A static initialiser runs once, even with several threads calling. It must pass `registry`
  // directly: RegisterComponentClass would call Instance() again while this variable is still
  // being initialised, which the language leaves undefined.
  static const bool registered = [] {
    marquill::platform::RegisterBuiltIn<marquill::platform::TForm>(registry, u"TForm");
    marquill::platform::RegisterBuiltIn<marquill::platform::TScrollBox>(registry, u"TScrollBox");
    return true;
  }();
  (void)registered;
  return registry;
}
