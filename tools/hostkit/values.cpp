/*
 * Carries values between nodes, JSON and text. Evaluate runs a node for one output type and packs
 * the result in a Value, which ToJson and ToText then write out. Numbers that JSON cannot hold
 * travel as the words "nan", "inf" and "-inf", and the readers take the same words back. Text is
 * parsed by one shared decimal reader, and refusals are worded with Quoted, KindOf and Shortened,
 * which keep quoted input short.
 */
#include "hostkit/values.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>

#include "hostkit/errors.h"
#include "vornutil/converter.h"

namespace nodehost {

namespace {

// Indexed by the enumerator's number in OutputTypeName, so the order must follow OutputType. The
// assertion below compares only the lengths and would not notice two names swapped.
constexpr const char* kOutputNames[] = {"string", "ColorA", "Color", "Quaternion", "Vec4d",
                                        "Vec3d",  "Vec2d",  "double", "int"};
static_assert(std::size(kOutputNames) == std::size(kOutputTypes));

// The type of `value` selects the node's Eval overload. Text, int and double go into the Value as
// they are; the vector and colour types are flattened to a list of doubles by the matching
// Components overload.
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

std::vector<double> Components(const ColorA& v) { return {v.r, v.g, v.b, v.a}; }
std::vector<double> Components(const Color& v) { return {v.r, v.g, v.b}; }
std::vector<double> Components(const Quaternion& v) { return {v.x, v.y, v.z, v.w}; }
std::vector<double> Components(const Vec4d& v) { return {v.x, v.y, v.z, v.w}; }
std::vector<double> Components(const Vec3d& v) { return {v.x, v.y, v.z}; }
std::vector<double> Components(const Vec2d& v) { return {v.x, v.y}; }

const char* OutputTypeName(OutputType type) { return kOutputNames[static_cast<int>(type)]; }

// The match is exact, case included: "Vec3d" is found, "vec3d" is not.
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

// JSON has no notation for infinities or not-a-number, so those become strings that NumberFromJson
// reads back.
Json NumberJson(double value) {
  if (std::isfinite(value)) return value;
  return NumberText(value);
}

std::optional<double> NumberFromJson(const Json& value) {
  if (value.is_number()) {
    // A JSON number too large for a double is read as infinite.
    const double number = value.get<double>();
    if (!std::isfinite(number)) return std::nullopt;
    return number;
  }
  if (value.is_string()) {
    // Only the three words count as numbers here; a string such as "1.5" is refused.
    const std::string& text = value.get_ref<const std::string&>();
    if (text == "nan") return std::numeric_limits<double>::quiet_NaN();
    if (text == "inf") return std::numeric_limits<double>::infinity();
    if (text == "-inf") return -std::numeric_limits<double>::infinity();
  }
  return std::nullopt;
}

// Both bounds are inclusive. `what` opens the message, and items are counted from 1: for [1, true]
// the text ends in "; item 2 is a boolean".
std::vector<double> NumbersFromJson(const Json& value, std::size_t fewest, std::size_t most,
                                    const std::string& what) {
  if (!value.is_array() || value.size() < fewest || value.size() > most) throw Failure(what + ", not " + KindOf(value));
  std::vector<double> numbers;
  for (const Json& item : value) {
    const auto number = NumberFromJson(item);
    if (!number) throw Failure(what + "; item " + std::to_string(numbers.size() + 1) + " is " + KindOf(item));
    numbers.push_back(*number);
  }
  return numbers;
}

std::string NumberText(double value) {
  // Converter writes the shortest text that reads back, "inf" and "-inf"
  // included; a not-a-number is "nan" whatever its sign bit.
  if (std::isnan(value)) return "nan";
  std::string text;
  Converter::convert(value, text);
  return text;
}

// Writes the shortest text that reads back as the same float: 0.1f gives "0.1", where the same
// value widened to double would give "0.10000000149011612".
std::string FloatText(float value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0.0f ? "-inf" : "inf";
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return {text, end};
}

// Goes through the text so that the JSON shows the float's short digits and not those of its
// widened double. The fallback 0.0 is not reached, as NumberFromText reads whatever FloatText
// writes.
Json FloatJson(float value) { return NumberJson(NumberFromText(FloatText(value)).value_or(0.0)); }
namespace {

// TooLarge is kept apart from NotDecimal so that messages can tell "1e400" from "abc", and so that
// NumberTextJson can still treat the former as a number.
enum class Reading { Number, TooLarge, NotDecimal };

// Reads decimal text as a JSON parser does: underflow to the nearest double,
// overflow to an infinity.
Reading ReadDecimal(std::string_view text, double& value) {
  // from_chars reads no leading '+', which a user may well type.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // from_chars also reads "infinity" and "nan(...)"; those are no decimals.
  if (text.empty() || (text.front() != '-' && text.front() != '.' && (text.front() < '0' || text.front() > '9')))
    return Reading::NotDecimal;
  // A minus must be followed by a digit or a point, which keeps "-inf" and "-nan" from reaching
  // from_chars.
  if (text.front() == '-' && (text.size() < 2 || (text[1] != '.' && (text[1] < '0' || text[1] > '9'))))
    return Reading::NotDecimal;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Tested before the range error, so that "1e400x" counts as no decimal and not as too large.
  if (end != text.data() + text.size()) return Reading::NotDecimal;
  // Both ends of the range arrive here: "1e-400" rounds to 0 and is a Number, "1e400" becomes
  // infinite and is TooLarge.
  if (error == std::errc::result_out_of_range) {
    // from_chars leaves `value` alone; strtod gives the rounded one.
    value = std::strtod(std::string(text).c_str(), nullptr);
    return std::isfinite(value) ? Reading::Number : Reading::TooLarge;
  }
  return error == std::errc() ? Reading::Number : Reading::NotDecimal;
}

}  // namespace

// The three words are matched first because ReadDecimal refuses them. Text too large for a double
// gives nothing, not an infinity.
std::optional<double> NumberFromText(std::string_view text) {
  if (text == "nan") return std::numeric_limits<double>::quiet_NaN();
  if (text == "inf") return std::numeric_limits<double>::infinity();
  if (text == "-inf") return -std::numeric_limits<double>::infinity();
  double value = 0.0;
  if (ReadDecimal(text, value) != Reading::Number) return std::nullopt;
  return value;
}

Json NumberTextJson(std::string_view text) {
  if (text == "nan" || text == "inf" || text == "-inf") return std::string(text);
  double value = 0.0;
  // Text too large for a double passes on as an infinite JSON number, which NumberFromJson refuses
  // and KindOf describes as too large; "abc" stays a string.
  if (ReadDecimal(text, value) == Reading::NotDecimal) return std::string(text);
  return value;
}

// Explains a text that NumberFromText has refused. Asked about "nan", which that function accepts,
// it would answer that it is not a decimal number.
std::string NumberTextProblem(std::string_view text) {
  double value = 0.0;
  switch (ReadDecimal(text, value)) {
    case Reading::TooLarge: return Quoted(text) + " is too large for a double";
    case Reading::NotDecimal: return Quoted(text) + " is not a decimal number";
    case Reading::Number: break;
  }
  return Quoted(text) + " is a number";
}

// Takes decimal digits only, with no sign or spaces, and both bounds are inclusive. "007" gives 7;
// "12a" and 18446744073709551616, one past the largest 64-bit value, give nothing.
std::optional<std::uint64_t> WholeNumberFromText(std::string_view text, std::uint64_t least, std::uint64_t most) {
  std::uint64_t value = 0;
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < least || value > most) return std::nullopt;
  return value;
}

// The parts are views into the caller's text, which must outlive them. There is one part more than
// there are commas: "" gives one empty part, and "1, 2," gives "1", "2" and "". Only spaces are
// trimmed, not tabs.
std::vector<std::string_view> CommaParts(std::string_view text) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto comma = text.find(',');
    std::string_view part = text.substr(0, comma);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    parts.push_back(part);
    if (comma == std::string_view::npos) return parts;
    text.remove_prefix(comma + 1);
  }
}

// One bad part refuses the whole list, and an empty part is bad: "1, 2" gives two numbers, "1,,2"
// and "" give nothing.
std::optional<std::vector<double>> NumbersFromText(std::string_view text) {
  std::vector<double> numbers;
  for (std::string_view part : CommaParts(text)) {
    const auto number = NumberFromText(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  return numbers;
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
    case Json::value_t::string: return "the text " + Quoted(value.get_ref<const std::string&>());
    case Json::value_t::array: return "an array of " + std::to_string(value.size());
    case Json::value_t::object: return "an object";
    case Json::value_t::number_float:
      // The parser refuses such numbers, but NumberTextJson can make one.
      if (!std::isfinite(value.get<double>())) return "a number too large for a double";
      return "a number";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "a number";
    default: return "a value of another kind";
  }
}

// Indent -1 keeps the output on one line. Bytes that are not valid UTF-8 are replaced; the default
// handler would throw on them.
std::string DumpLine(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// `most` counts bytes, and the three dots come on top of it. Cutting "né" (6E C3 A9) to 2 would
// split the é, so the cut moves back to 1 and gives "n...".
std::string Shortened(std::string_view text, std::size_t most) {
  if (text.size() <= most) return std::string(text);
  std::size_t end = most;
  // Never inside a character: back off over continuation bytes.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end)) + "...";
}


namespace {

// A type of its own, so that ParseJson can tell its own depth stop from the parser's exceptions.
struct TooDeep {};

}  // namespace

Json ParseJson(std::string_view text) {
  // The callback sees each object and array as it opens, with the number of
  // those around it.
  const Json::parser_callback_t limit = [](int depth, Json::parse_event_t event, Json&) {
    // The outermost container has depth 0, so exactly kMaxJsonDepth nested levels pass and the
    // next one throws. Throwing ends the parse at once, before deeper input is read.
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
        depth >= kMaxJsonDepth)
      throw TooDeep{};
    return true;
  };
  try {
    return Json::parse(text, limit);
  } catch (const TooDeep&) {
    throw Failure("JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  } catch (const Json::out_of_range& e) {
    // nlohmann refuses a number too large for a double: "number overflow
    // parsing '1e400'".
    const std::string what = e.what();
    const auto open = what.find('\'');
    const auto close = what.rfind('\'');
    // Id 406 is the number overflow. Other range errors, or a text without two separate quote
    // marks, get the general message.
    if (e.id != 406 || open == std::string::npos || close <= open)
      throw Failure("not JSON: " + Shortened(JsonErrorText(e), 200));
    throw Failure(Quoted(what.substr(open + 1, close - open - 1)) + " is too large for a double");
  } catch (const Json::parse_error& e) {
    // Cuts what nlohmann quotes of the input.
    throw Failure("not JSON: " + Shortened(JsonErrorText(e), 200));
  }
}

// Each case names the C++ type whose Eval overload is to run. A `type` outside the enumerators
// falls out of the switch and yields the int 0.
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

// The alternative held decides the JSON type: an int stays an integer, a double may turn into one
// of the three words, and a list becomes an array in which each component may do the same.
Json ToJson(const Value& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* integer = std::get_if<int>(&value)) return *integer;
  if (const auto* number = std::get_if<double>(&value)) return NumberJson(*number);
  Json array = Json::array();
  for (double component : std::get<std::vector<double>>(value)) array.push_back(NumberJson(component));
  return array;
}

// Text comes out as it is, without quotes, and a list as comma-separated numbers: {1, 0.5} gives
// "1,0.5".
std::string ToText(const Value& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* integer = std::get_if<int>(&value)) return std::to_string(*integer);
  if (const auto* number = std::get_if<double>(&value)) return NumberText(*number);
  return NumbersText(std::get<std::vector<double>>(value));
}

std::string Quoted(std::string_view text) {
  // Counts bytes of the input; escapes can make the output longer.
  constexpr std::size_t kShown = 48;
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size() && i < kShown; ++i) {
    // Unsigned, so that bytes from 0x80 up compare as large and the shift below gives an index
    // from 0 to 15.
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
  // The library's messages open with a bracketed tag such as "[json.exception.parse_error.101] ";
  // the text after the first "] " is kept, or all of it where there is none.
  const auto end = what.find("] ");
  return end == std::string::npos ? what : what.substr(end + 2);
}

}  // namespace nodehost
