// Declarative descriptions of persisted classes. A persisted class lists its properties once,
// in declaration order, each in one line: its name, how to read and write it, and its
// persistence annotations. The value kind follows from the C++ type at compile time.
//
//   static const TClassDescription<TMySettings>& Description() {
//     static const TClassDescription<TMySettings> d{
//         "TMySettings", PersistSectionName("MySection"),
//         {Field("Enabled", &TMySettings::FEnabled, PersistDefaultPropertyValue("True")),
//          Field("Secret", &TMySettings::FSecret, PersistIgnoreProperty())}};
//     return d;
//   }
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace kl {

enum class TValueKind { Integer, Int64, Boolean, Float, String };

using TPropertyValue = std::variant<int32_t, int64_t, bool, double, std::string>;

// Annotations. Where a property carries several of one kind, the first counts.
struct PersistIgnoreProperty {};
struct PersistDefaultPropertyValue {
  std::string_view DefaultValue;
};
struct PersistPropertyName {
  std::string_view PropertyName;
};
struct PersistSectionName {
  std::string_view SectionName;  // empty: the class name
};

struct TPersistAnnotations {
  bool Ignore = false;
  std::optional<std::string_view> DefaultValue;
  std::optional<std::string_view> PropertyName;

  void Add(PersistIgnoreProperty) { Ignore = true; }
  void Add(PersistDefaultPropertyValue a) {
    if (!DefaultValue) DefaultValue = a.DefaultValue;
  }
  void Add(PersistPropertyName a) {
    if (!PropertyName) PropertyName = a.PropertyName;
  }
};

template <class Owner>
struct TPropertyDescription {
  std::string_view Name;
  TValueKind Kind;
  std::function<TPropertyValue(const Owner&)> Read;
  std::function<void(Owner&, const TPropertyValue&)> Write;  // empty: read-only
  TPersistAnnotations Annotations;
};

template <class Owner>
struct TClassDescription {
  std::string_view ClassName;
  std::optional<PersistSectionName> Section;  // none: the class is not persisted
  std::vector<TPropertyDescription<Owner>> Properties;
};

template <class T>
constexpr TValueKind KindOf() {
  if constexpr (std::is_same_v<T, bool>) {
    return TValueKind::Boolean;
  } else if constexpr (std::is_same_v<T, int32_t>) {
    return TValueKind::Integer;
  } else if constexpr (std::is_same_v<T, int64_t>) {
    return TValueKind::Int64;
  } else if constexpr (std::is_same_v<T, double>) {
    return TValueKind::Float;
  } else {
    static_assert(std::is_same_v<T, std::string>,
                  "persisted properties are numbers, booleans or text");
    return TValueKind::String;
  }
}

// The value a property of this kind holds before anything is assigned.
inline TPropertyValue EmptyValueOf(TValueKind kind) {
  switch (kind) {
    case TValueKind::Integer:
      return int32_t{0};
    case TValueKind::Int64:
      return int64_t{0};
    case TValueKind::Boolean:
      return false;
    case TValueKind::Float:
      return 0.0;
    case TValueKind::String:
      break;
  }
  return std::string();
}

template <class... A>
TPersistAnnotations Annotate(A... annotations) {
  TPersistAnnotations result;
  (result.Add(annotations), ...);
  return result;
}

// A property held in a field.
template <class Owner, class T, class... A>
TPropertyDescription<Owner> Field(std::string_view name, T Owner::*field, A... annotations) {
  return {name, KindOf<T>(), [field](const Owner& o) { return TPropertyValue(o.*field); },
          [field](Owner& o, const TPropertyValue& v) { o.*field = std::get<T>(v); },
          Annotate(annotations...)};
}

// A property reached through a getter and a setter (nullptr for a read-only property).
template <class Owner, class Get, class Set, class... A>
TPropertyDescription<Owner> Property(std::string_view name, Get getter, Set setter,
                                     A... annotations) {
  using T = std::decay_t<std::invoke_result_t<Get, const Owner&>>;
  std::function<void(Owner&, const TPropertyValue&)> write;
  if constexpr (!std::is_null_pointer_v<Set>) {
    write = [setter](Owner& o, const TPropertyValue& v) { (o.*setter)(std::get<T>(v)); };
  }
  return {name, KindOf<T>(), [getter](const Owner& o) { return TPropertyValue((o.*getter)()); },
          std::move(write), Annotate(annotations...)};
}

}  // namespace kl
