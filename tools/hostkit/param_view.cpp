/*
 * Reads and writes a parameter through a view that picks the C++ type from a runtime type tag, and
 * parses choice lists stored as text. Reads go through ParamView::Read, which hands the typed
 * parameter to a small accessor and wraps the answer as a Value. Writes need an editable parameter
 * of the matching type and report false otherwise. A choice list is one string, the selected index
 * followed by the choices, separated by bars.
 */
#include "hostkit/param_view.h"

#include <algorithm>

namespace nodehost {

namespace {

// Splits at unescaped '|' and removes the escapes; `bars` counts the splits.
std::vector<std::string> SplitChoices(const std::string& text, int& bars) {
  // Starts with one empty field, so there is always one field more than bars, even for empty text.
  std::vector<std::string> fields(1);
  bars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escaped character is taken literally: "1|a\|b|c" gives "1", "a|b" and "c" with two bars.
    // A backslash at the very end has nothing to escape and is kept.
    if (text[i] == '\\' && i + 1 < text.size()) {
      fields.back() += text[++i];
    } else if (text[i] == '|') {
      fields.emplace_back();
      ++bars;
    } else {
      fields.back() += text[i];
    }
  }
  return fields;
}

// A free function, so that Components here finds the overloads for vectors and colours; inside
// ParamView the member of that name would hide them.
template <class V>
Value AsValue(const V& v) {
  if constexpr (std::is_same_v<V, double> || std::is_same_v<V, std::string>)
    return v;
  else
    return Components(v);
}

}  // namespace

std::vector<std::string> ChoicesOf(const std::string& text) {
  int bars = 0;
  std::vector<std::string> fields = SplitChoices(text, bars);
  if (bars == 0) return {};
  fields.erase(fields.begin());  // the selected index
  return fields;
}

std::string SelectedChoice(const std::string& text) {
  int bars = 0;
  const std::vector<std::string> fields = SplitChoices(text, bars);
  const std::string& index = fields.front();
  // Digits only, and at most three of them, so std::stoul below can neither throw nor overflow.
  if (bars == 0 || index.empty() || index.size() > 3 ||
      !std::all_of(index.begin(), index.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return "";
  // Field 0 is the index itself, so choices start at field 1: "1|red|green" selects field 2,
  // "green". An index past the last choice gives an empty string.
  const std::size_t selected = std::stoul(index) + 1;
  return selected < fields.size() ? fields[selected] : "";
}

bool IsChoiceListText(const std::string& text) {
  int bars = 0;
  SplitChoices(text, bars);
  return bars > 0;
}

const char* TypeName(standin::ParamType type) {
  switch (type) {
    case standin::ParamType::Double: return "double";
    case standin::ParamType::Vec3d: return "Vec3d";
    case standin::ParamType::ColorA: return "ColorA";
    case standin::ParamType::String: return "string";
    case standin::ParamType::Other: break;
  }
  return "unknown";
}

// Zero marks a type without numeric components; a string counts zero whatever its length.
std::size_t ComponentCount(standin::ParamType type) {
  switch (type) {
    case standin::ParamType::Double: return 1;
    case standin::ParamType::Vec3d: return 3;
    case standin::ParamType::ColorA: return 4;
    case standin::ParamType::String:
    case standin::ParamType::Other: break;
  }
  return 0;
}

// The reader is compiled for all four types, so whatever it calls must accept strings as well as
// numbers. Only the case matching type_ runs, and Other gives nullopt.
template <class Reader>
std::optional<Value> ParamView::Read(Reader read) const {
  switch (type_) {
    case standin::ParamType::Double: return AsValue(read(As<double>()));
    case standin::ParamType::Vec3d: return AsValue(read(As<Vec3d>()));
    case standin::ParamType::ColorA: return AsValue(read(As<ColorA>()));
    case standin::ParamType::String: return AsValue(read(As<std::string>()));
    case standin::ParamType::Other: break;
  }
  return std::nullopt;
}

std::optional<Value> ParamView::Own() const {
  return Read([](const auto& p) { return standin::Value(p); });
}
std::optional<Value> ParamView::Minimum() const {
  return Read([](const auto& p) { return standin::Minimum(p); });
}
std::optional<Value> ParamView::Maximum() const {
  return Read([](const auto& p) { return standin::Maximum(p); });
}

std::vector<double> ParamView::Numbers() const {
  // This must come before the reads below: an empty optional may not be dereferenced, and std::get
  // would throw on a string.
  if (Components() == 0) return {};
  const std::optional<Value> own = Own();
  if (const auto* number = std::get_if<double>(&*own)) return {*number};
  return std::get<std::vector<double>>(*own);
}

const std::string* ParamView::Text() const { return IsText() ? &standin::Value(As<std::string>()) : nullptr; }

// Const because the view itself stays the same; the change goes to the parameter behind editable_.
// The count must match exactly, so two numbers for a Vec3d return false and write nothing.
bool ParamView::SetNumbers(std::span<const double> n) const {
  if (editable_ == nullptr || Components() == 0 || n.size() != Components()) return false;
  switch (type_) {
    case standin::ParamType::Double: standin::SetValue(Edit<double>(), n[0]); break;
    case standin::ParamType::Vec3d: standin::SetValue(Edit<Vec3d>(), {n[0], n[1], n[2]}); break;
    case standin::ParamType::ColorA: standin::SetValue(Edit<ColorA>(), {n[0], n[1], n[2], n[3]}); break;
    case standin::ParamType::String:
    case standin::ParamType::Other: return false;
  }
  return true;
}

bool ParamView::SetText(const std::string& text) const {
  if (editable_ == nullptr || !IsText()) return false;
  // The text is passed on as given, so for a choice list it must already carry the index and the
  // escapes.
  standin::SetValue(Edit<std::string>(), text);
  return true;
}

std::vector<std::string> ParamView::Choices() const {
  const std::string* text = Text();
  // The kind decides, not the text: a bar in an ordinary string does not make it a choice list.
  if (param_->paramKind != kChoiceKind || text == nullptr) return {};
  return ChoicesOf(*text);
}

}  // namespace nodehost
