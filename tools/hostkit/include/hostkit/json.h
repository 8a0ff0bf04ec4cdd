// JSON at the host's edges: numbers in JSON (non-finite ones as the texts "nan",
// "inf" and "-inf"), what a value is for messages, one-line output, and the
// parser with its limits.
#pragma once

#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace nodehost {

// Ordered, so that objects keep the order in which they are written and read.
using Json = nlohmann::ordered_json;

// A number for JSON: the number itself when finite, else its text.
Json NumberJson(double value);
// A finite JSON number, or one of the texts "nan", "inf" and "-inf".
std::optional<double> NumberFromJson(const Json& value);
// An array of `fewest` to `most` such numbers; else throws Failure "WHAT, not
// KIND" or "WHAT; item N is KIND".
std::vector<double> NumbersFromJson(const Json& value, std::size_t fewest, std::size_t most,
                                    const std::string& what);
// The float as JSON: the double that FloatText reads as (0.1, not
// 0.10000000149011612), or its text when not finite.
Json FloatJson(float value);
// The JSON value that a typed number stands for, so that typed text and JSON
// meet the same rule: a number as JSON reads it (too large: an infinite number,
// which NumberFromJson refuses), "nan", "inf" and "-inf" as those texts, and
// anything else as the text itself.
Json NumberTextJson(std::string_view text);

// The message of a JSON library error, without the library's "[json.exception...] "
// prefix.
std::string JsonErrorText(const std::exception& error);
// What a JSON value is, for messages: "a number", "an array of 2", "an object",
// "a number too large for a double"...
std::string KindOf(const Json& value);
// Writes `value` on one line; text that is not UTF-8 is replaced, never thrown on.
std::string DumpLine(const Json& value);

// JSON deeper than this is refused while it is parsed, before any recursive
// copy, dump or destruction could exhaust the stack.
inline constexpr int kMaxJsonDepth = 256;
// Whether /* */ and // comments may stand where white space may (graph files),
// or are refused as other text is (request lines).
enum class JsonComments { Refused, Allowed };
// Parses JSON text strictly, in time and memory linear in its size: a NUL
// byte, anything after the value and a key given twice in one object are
// refused. Throws Failure "not JSON: REASON AT LINE, COLUMN", "the key \"K\" is
// given twice in one object", "\"1e400\" is too large for a double" or "JSON
// nested deeper than 256 levels".
Json ParseJson(std::string_view text, JsonComments comments = JsonComments::Refused);
// As ParseJson, for text whose value must be an object: any other value is
// refused as it begins, before the rest of it is read, with Failure
// "WHAT, not KIND" ("an array" for an array, whose items are not read).
Json ParseJsonObject(std::string_view text, const std::string& what,
                     JsonComments comments = JsonComments::Refused);

}  // namespace nodehost
