#include "hostkit/values.h"

#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>

#include "vornutil/converter.h"

namespace nodehost {

namespace {

constexpr const char* kOutputNames[] = {"string", "ColorA", "Color", "Quaternion", "Vec4d",
                                        "Vec3d",  "Vec2d",  "double", "int"};
static_assert(std::size(kOutputNames) == std::size(kOutputTypes));

std::vector<double> Components(const ColorA& v) { return {v.r, v.g, v.b, v.a}; }
std::vector<double> Components(const Color& v) { return {v.r, v.g, v.b}; }
std::vector<double> Components(const Quaternion& v) { return {v.x, v.y, v.z, v.w}; }
std::vector<double> Components(const Vec4d& v) { return {v.x, v.y, v.z, v.w}; }
std::vector<double> Components(const Vec3d& v) { return {v.x, v.y, v.z}; }
std::vector<double> Components(const Vec2d& v) { return {v.x, v.y}; }

template <class T>
Value EvaluateAs(Function& node, FunContext* context) {
  T value{};
  node.Eval(&value, context);
  if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, int> || std::is_same_v<T, double>)
    return value;
  else
    return Components(value);
}

}  // namespace

const char* OutputTypeName(OutputType type) { return kOutputNames[static_cast<int>(type)]; }

std::optional<OutputType> ParseOutputType(std::string_view name) {
  for (OutputType type : kOutputTypes)
    if (name == OutputTypeName(type)) return type;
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

Json NumberJson(double value) {
  if (std::isfinite(value)) return value;
  return NumberText(value);
}

std::optional<double> NumberFromJson(const Json& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (text == "nan") return std::numeric_limits<double>::quiet_NaN();
    if (text == "inf") return std::numeric_limits<double>::infinity();
    if (text == "-inf") return -std::numeric_limits<double>::infinity();
  }
  return std::nullopt;
}

std::string NumberText(double value) {
  // Converter writes the shortest text that reads back, "inf" and "-inf"
  // included; a not-a-number is "nan" whatever its sign bit.
  if (std::isnan(value)) return "nan";
  std::string text;
  Converter::convert(value, text);
  return text;
}

std::string FloatText(float value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0.0f ? "-inf" : "inf";
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return {text, end};
}

Json FloatJson(float value) { return NumberJson(NumberFromText(FloatText(value)).value_or(0.0)); }

std::optional<double> NumberFromText(std::string_view text) {
  if (text == "nan") return std::numeric_limits<double>::quiet_NaN();
  if (text == "inf") return std::numeric_limits<double>::infinity();
  if (text == "-inf") return -std::numeric_limits<double>::infinity();
  // from_chars reads no leading '+', which a user may well type.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Out of range is a finite text too large or too small for a double.
  if (text.empty() || end != text.data() + text.size()) return std::nullopt;
  if (error == std::errc::result_out_of_range) return std::nullopt;
  if (error != std::errc()) return std::nullopt;
  // from_chars also reads "infinity" and "nan(...)"; only the three texts stand
  // for non-finite values.
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<std::vector<double>> NumbersFromText(std::string_view text) {
  std::vector<double> numbers;
  while (true) {
    const auto comma = text.find(',');
    std::string_view part = text.substr(0, comma);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    const auto number = NumberFromText(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
    if (comma == std::string_view::npos) return numbers;
    text.remove_prefix(comma + 1);
  }
}

std::string NumbersText(const std::vector<double>& numbers) {
  std::string text;
  for (double number : numbers) {
    if (!text.empty()) text += ',';
    text += NumberText(number);
  }
  return text;
}

std::string KindOf(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::string: return "the text " + DumpLine(value.get_ref<const std::string&>().substr(0, 40));
    case Json::value_t::array: return "an array of " + std::to_string(value.size());
    case Json::value_t::object: return "an object";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return "a number";
    default: return "a value of another kind";
  }
}

std::string DumpLine(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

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
  return 0;
}

Json ToJson(const Value& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* integer = std::get_if<int>(&value)) return *integer;
  if (const auto* number = std::get_if<double>(&value)) return NumberJson(*number);
  Json array = Json::array();
  for (double component : std::get<std::vector<double>>(value)) array.push_back(NumberJson(component));
  return array;
}

std::string ToText(const Value& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* integer = std::get_if<int>(&value)) return std::to_string(*integer);
  if (const auto* number = std::get_if<double>(&value)) return NumberText(*number);
  return NumbersText(std::get<std::vector<double>>(value));
}

std::string Quoted(std::string_view text) {
  constexpr std::size_t kShown = 48;
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size() && i < kShown; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  if (text.size() > kShown) out += "... (" + std::to_string(text.size()) + " characters)";
  return out;
}

std::string JsonErrorText(const std::exception& error) {
  const std::string what = error.what();
  const auto end = what.find("] ");
  return end == std::string::npos ? what : what.substr(end + 2);
}

}  // namespace nodehost
