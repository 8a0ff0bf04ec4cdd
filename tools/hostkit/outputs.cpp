/*
 * Turns a caller's type name into output types, evaluates a node as one of them and renders the
 * result as JSON or text. A name goes through ParseOutputRequest to a list of types, Evaluate runs
 * the node for one type, and ToJson or ToText formats the Value it returns. Colours, vectors and
 * quaternions travel as plain lists of doubles, so the formatters handle four alternatives only.
 */
#include "hostkit/json.h"
#include "hostkit/numbers.h"
#include "hostkit/outputs.h"

#include <iterator>
#include <type_traits>


namespace nodehost {

namespace {

// Indexed by the enumerator's integer value, so the order must follow OutputType; the assertion
// below compares lengths and would not notice two swapped names.
constexpr const char* kOutputNames[] = {"string", "ColorA", "Color", "Quaternion", "Vec4d",
                                        "Vec3d",  "Vec2d",  "double", "int"};
static_assert(std::size(kOutputNames) == std::size(kOutputTypes));

template <class T>
Value EvaluateAs(Function& node, FunContext* context) {
  // Value-initialised, so a number that Eval leaves unwritten reads as zero.
  T value{};
  node.Eval(&value, context);
  if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, int> || std::is_same_v<T, double>)
    return value;
  else
    return Components(value);
}

}  // namespace

std::vector<double> Components(const ColorA& v) { return {v.r, v.g, v.b, v.a}; }
std::vector<double> Components(const Color& v) { return {v.r, v.g, v.b}; }
std::vector<double> Components(const Quaternion& v) { return {v.x, v.y, v.z, v.w}; }
std::vector<double> Components(const Vec4d& v) { return {v.x, v.y, v.z, v.w}; }
std::vector<double> Components(const Vec3d& v) { return {v.x, v.y, v.z}; }
std::vector<double> Components(const Vec2d& v) { return {v.x, v.y}; }

const char* OutputTypeName(OutputType type) { return kOutputNames[static_cast<int>(type)]; }

// The match is exact and case-sensitive: "Color" parses, "color" gives nullopt.
std::optional<OutputType> ParseOutputType(std::string_view name) {
  for (OutputType type : kOutputTypes)
    if (name == OutputTypeName(type)) return type;
  return std::nullopt;
}

std::optional<OutputRequest> ParseOutputRequest(std::string_view name) {
  // The flag tells "all" apart from a request that names a single type.
  if (name == "all") return OutputRequest{{std::begin(kOutputTypes), std::end(kOutputTypes)}, true};
  if (const auto type = ParseOutputType(name)) return OutputRequest{{*type}, false};
  return std::nullopt;
}

std::string OutputTypeNames() {
  std::string names;
  for (OutputType type : kOutputTypes) {
    if (!names.empty()) names += ", ";
    names += OutputTypeName(type);
  }
  return names;
}

Value Evaluate(Function& node, OutputType type, FunContext* context) {
  switch (type) {
    case OutputType::String: return EvaluateAs<std::string>(node, context);
    case OutputType::ColorA: return EvaluateAs<ColorA>(node, context);
    case OutputType::Color: return EvaluateAs<Color>(node, context);
    case OutputType::Quaternion: return EvaluateAs<Quaternion>(node, context);
    case OutputType::Vec4d: return EvaluateAs<Vec4d>(node, context);
    case OutputType::Vec3d: return EvaluateAs<Vec3d>(node, context);
    case OutputType::Vec2d: return EvaluateAs<Vec2d>(node, context);
    case OutputType::Double: return EvaluateAs<double>(node, context);
    case OutputType::Int: return EvaluateAs<int>(node, context);
  }
  // Reached only by a value outside the enumerators; the result then holds the int 0.
  return 0;
}

Json ToJson(const Value& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* integer = std::get_if<int>(&value)) return *integer;
  if (const auto* number = std::get_if<double>(&value)) return NumberJson(*number);
  Json array = Json::array();
  // Components keep their order, so a ColorA becomes a four-element array with alpha last.
  for (double component : std::get<std::vector<double>>(value)) array.push_back(NumberJson(component));
  return array;
}

// Tests the alternatives as ToJson does; a string comes back as it is, without quotes.
std::string ToText(const Value& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* integer = std::get_if<int>(&value)) return std::to_string(*integer);
  if (const auto* number = std::get_if<double>(&value)) return NumberText(*number);
  return NumbersText(std::get<std::vector<double>>(value));
}

}  // namespace nodehost
