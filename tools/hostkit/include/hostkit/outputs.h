// A node's outputs: the nine output types by name, and one evaluation of a node
// as a value, as JSON or as readable text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "hostkit/json.h"
#include "vorn/function.h"
#include "vornutil/value_types.h"

namespace nodehost {

// The nine output types, in the order of the node interface.
enum class OutputType { String, ColorA, Color, Quaternion, Vec4d, Vec3d, Vec2d, Double, Int };
inline constexpr OutputType kOutputTypes[] = {
    OutputType::String, OutputType::ColorA, OutputType::Color,  OutputType::Quaternion, OutputType::Vec4d,
    OutputType::Vec3d,  OutputType::Vec2d,  OutputType::Double, OutputType::Int};

const char* OutputTypeName(OutputType type);
std::optional<OutputType> ParseOutputType(std::string_view name);
// "string, ColorA, ..., int", for messages.
std::string OutputTypeNames();

// What a request asks for by name: one of the nine types, or "all" of them in
// their order. `eval --output` and a batch request's "output" read it here.
struct OutputRequest {
  std::vector<OutputType> types;
  bool all = false;
};
// None for a name that is neither a type nor "all".
std::optional<OutputRequest> ParseOutputRequest(std::string_view name);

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
