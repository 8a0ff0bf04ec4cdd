// Values at the host's edges: the nine output types by name, numbers in JSON and
// in text (non-finite ones as "nan", "inf" and "-inf"), and one evaluation of a
// node as a JSON value or as readable text.
#pragma once

#include <exception>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "vorn/function.h"
#include "vornutil/value_types.h"

namespace nodehost {

// Ordered, so that objects keep the order in which they are written and read.
using Json = nlohmann::ordered_json;

// The nine output types, in the order of the node interface.
enum class OutputType { String, ColorA, Color, Quaternion, Vec4d, Vec3d, Vec2d, Double, Int };
inline constexpr OutputType kOutputTypes[] = {
    OutputType::String, OutputType::ColorA, OutputType::Color,  OutputType::Quaternion, OutputType::Vec4d,
    OutputType::Vec3d,  OutputType::Vec2d,  OutputType::Double, OutputType::Int};

const char* OutputTypeName(OutputType type);
std::optional<OutputType> ParseOutputType(std::string_view name);
// "string, ColorA, ..., int", for messages.
std::string OutputTypeNames();

// A number for JSON: the number itself when finite, else its text.
Json NumberJson(double value);
// A finite JSON number, or one of the texts "nan", "inf" and "-inf".
std::optional<double> NumberFromJson(const Json& value);
// An array of `fewest` to `most` such numbers; else throws Failure "WHAT, not
// KIND" or "WHAT; item N is KIND".
std::vector<double> NumbersFromJson(const Json& value, std::size_t fewest, std::size_t most,
                                    const std::string& what);
// The shortest text that reads back to the same double; "nan", "inf", "-inf".
std::string NumberText(double value);
// Decimal text only ("0x10" is no number). A text too small for a double reads
// as the nearest one, 0 or subnormal, as a JSON parser reads it; one too large
// is refused, as "inf" stands for infinity.
std::optional<double> NumberFromText(std::string_view text);
// The shortest text that reads back to the same float, as a module's Version()
// is printed everywhere: "0.1", "3"; "nan", "inf", "-inf".
std::string FloatText(float value);
// The float as JSON: the double that FloatText reads as (0.1, not
// 0.10000000149011612), or its text when not finite.
Json FloatJson(float value);
// The JSON value that a typed number stands for, so that typed text and JSON
// meet the same rule: a number as JSON reads it (too large: an infinite number,
// which NumberFromJson refuses), "nan", "inf" and "-inf" as those texts, and
// anything else as the text itself.
Json NumberTextJson(std::string_view text);
// Why NumberFromText refuses `text`, for messages: "\"1e400\" is too large for a
// double", "\"0x10\" is not a decimal number".
std::string NumberTextProblem(std::string_view text);
// A whole number in decimal digits alone, from `least` to `most`.
std::optional<std::uint64_t> WholeNumberFromText(std::string_view text, std::uint64_t least, std::uint64_t most);
// The parts of `text` between its commas, each without its leading and
// trailing spaces: "1, 2 " gives "1" and "2", and an empty text one empty part.
std::vector<std::string_view> CommaParts(std::string_view text);
// Numbers separated by ",", as in "1,0,0,1".
std::optional<std::vector<double>> NumbersFromText(std::string_view text);
std::string NumbersText(const std::vector<double>& numbers);
// A text in double quotes for messages: quotes and backslashes escaped, bytes
// outside printable ASCII as \xNN, and cut after 48 characters with its length.
std::string Quoted(std::string_view text);
// The message of a JSON library error, without the library's "[json.exception...] "
// prefix.
std::string JsonErrorText(const std::exception& error);
// What a JSON value is, for messages: "a number", "an array of 2", "an object",
// "a number too large for a double"...
std::string KindOf(const Json& value);
// Writes `value` on one line; text that is not UTF-8 is replaced, never thrown on.
std::string DumpLine(const Json& value);

// User text in messages is cut at a readable length: at most `most` bytes, on a
// UTF-8 boundary, with "..." where it was cut (Quoted cuts a quoted name).
inline constexpr std::size_t kQuotedLength = 100;
// Paths are cut too, but longer.
inline constexpr std::size_t kPathLength = 260;
std::string Shortened(std::string_view text, std::size_t most = kQuotedLength);

// JSON deeper than this is refused while it is parsed, before any recursive
// copy, dump or destruction could exhaust the stack.
inline constexpr int kMaxJsonDepth = 256;
// Parses JSON text; throws Failure "not JSON: REASON" or "JSON nested deeper than
// 256 levels".
Json ParseJson(std::string_view text);

// The components of a vector or colour in storage order: x, y, z and w, or r, g,
// b and a.
std::vector<double> Components(const ColorA& v);
std::vector<double> Components(const Color& v);
std::vector<double> Components(const Quaternion& v);
std::vector<double> Components(const Vec4d& v);
std::vector<double> Components(const Vec3d& v);
std::vector<double> Components(const Vec2d& v);

// One evaluation: a text, an int, a double, or the components of a vector or
// colour in storage order.
using Value = std::variant<std::string, int, double, std::vector<double>>;

Value Evaluate(Function& node, OutputType type, FunContext* context);
Json ToJson(const Value& value);
std::string ToText(const Value& value);

}  // namespace nodehost
