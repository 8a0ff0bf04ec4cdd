// A parameter as a host sees it: its type by name, its own value, minimum and
// maximum as values, typed reading and writing of the own value, and the
// entries of a choice list. The one place in tools/ that knows which SParam<T>
// a parameter is.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hostkit/outputs.h"
#include "standin/param.h"
#include "vorn/param.h"

namespace nodehost {

// The paramKind of a text parameter that holds a choice list, such as "Blend
// Type"; a bare choice name selects that entry.
inline constexpr int kChoiceKind = 8;

// The choices of a choice list's text ("0|Normal|Screen|..."), or none when the
// text is not in that form.
std::vector<std::string> ChoicesOf(const std::string& text);
// The name of the entry a choice list's text selects, or "" when it selects none.
std::string SelectedChoice(const std::string& text);
// Whether `text` is a whole choice-list text (it holds an unescaped '|') rather
// than a bare choice name.
bool IsChoiceListText(const std::string& text);

// "double", "Vec3d", "ColorA", "string", or "unknown" for a class this host
// cannot read.
const char* TypeName(standin::ParamType type);
// The numbers of an own value of this type: 1 for a double, 3 for a Vec3d, 4
// for a ColorA; 0 for a text and an unknown type.
std::size_t ComponentCount(standin::ParamType type);

class ParamView {
 public:
  // A view that reads and writes.
  explicit ParamView(Param& param) : param_(&param), editable_(&param), type_(standin::TypeOf(param)) {}
  // A view that only reads: the Set calls answer false.
  explicit ParamView(const Param& param) : param_(&param), type_(standin::TypeOf(param)) {}

  const Param& Get() const { return *param_; }
  standin::ParamType Type() const { return type_; }
  const char* TypeName() const { return nodehost::TypeName(type_); }
  bool Known() const { return type_ != standin::ParamType::Other; }
  bool IsText() const { return type_ == standin::ParamType::String; }
  std::size_t Components() const { return ComponentCount(type_); }

  // The own value, minimum and maximum: a double, the components in storage
  // order, or a text; none for an unknown type.
  std::optional<Value> Own() const;
  std::optional<Value> Minimum() const;
  std::optional<Value> Maximum() const;
  // The components of the own value (Components() of them).
  std::vector<double> Numbers() const;
  // The own text of a text parameter, else null.
  const std::string* Text() const;

  // Writes the own value; false, changing nothing, when the count is not
  // Components() or the type does not match.
  bool SetNumbers(std::span<const double> numbers) const;
  bool SetText(const std::string& text) const;

  // The entries of a choice-list parameter (kind kChoiceKind, a text that
  // lists them); empty for any other.
  std::vector<std::string> Choices() const;

 private:
  template <class T>
  const SParam<T>& As() const {
    return static_cast<const SParam<T>&>(*param_);
  }
  template <class T>
  SParam<T>& Edit() const {
    return static_cast<SParam<T>&>(*editable_);
  }
  template <class Reader>
  std::optional<Value> Read(Reader read) const;

  const Param* param_;
  Param* editable_ = nullptr;
  standin::ParamType type_;
};

}  // namespace nodehost
