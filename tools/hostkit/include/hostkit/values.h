// Values at the host's edges: the nine output types by name, numbers in JSON and
// in text (non-finite ones as "nan", "inf" and "-inf"), and one evaluation of a
// node as a JSON value or as readable text.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "vorn/function.h"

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
// A JSON number, or one of the texts "nan", "inf" and "-inf".
std::optional<double> NumberFromJson(const Json& value);
// The shortest text that reads back to the same double; "nan", "inf", "-inf".
std::string NumberText(double value);
std::optional<double> NumberFromText(std::string_view text);
// The shortest text that reads back to the same float, as a module's Version()
// is printed everywhere: "0.1", "3"; "nan", "inf", "-inf".
std::string FloatText(float value);
// The float as JSON: the double that FloatText reads as (0.1, not
// 0.10000000149011612), or its text when not finite.
Json FloatJson(float value);
// Numbers separated by ",", as in "1,0,0,1".
std::optional<std::vector<double>> NumbersFromText(std::string_view text);
std::string NumbersText(const std::vector<double>& numbers);
// A text in double quotes for messages: quotes and backslashes escaped, bytes
// outside printable ASCII as \xNN, and cut after 48 characters with its length.
std::string Quoted(std::string_view text);
// The message of a JSON library error, without the library's "[json.exception...] "
// prefix.
std::string JsonErrorText(const std::exception& error);
// What a JSON value is, for messages: "a number", "an array of 2", "an object"...
std::string KindOf(const Json& value);
// Writes `value` on one line; text that is not UTF-8 is replaced, never thrown on.
std::string DumpLine(const Json& value);

// One evaluation: a text, an int, a double, or the components of a vector or
// colour in storage order.
using Value = std::variant<std::string, int, double, std::vector<double>>;

Value Evaluate(Function& node, OutputType type, FunContext* context);
Json ToJson(const Value& value);
std::string ToText(const Value& value);

}  // namespace nodehost
