// Numbers as text at the host's edges: the shortest text that reads back,
// non-finite ones as "nan", "inf" and "-inf", and decimal text read strictly.
// Reading and writing never depend on the process's locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nodehost {

// The shortest text that reads back to the same double; "nan", "inf", "-inf".
std::string NumberText(double value);
// Decimal text only ("0x10" is no number). A text too small for a double reads
// as the nearest one, 0 or subnormal, as a JSON parser reads it; one too large
// is refused, as "inf" stands for infinity.
std::optional<double> NumberFromText(std::string_view text);
// The shortest text that reads back to the same float, as a module's Version()
// is printed everywhere: "0.1", "3"; "nan", "inf", "-inf".
std::string FloatText(float value);
// Why NumberFromText refuses `text`, for messages: "\"1e400\" is too large for a
// double", "\"0x10\" is not a decimal number".
std::string NumberTextProblem(std::string_view text);

// How decimal text reads, as a JSON parser reads it: a double (the nearest one,
// subnormal or 0 when too small), too large for one (`value` becomes an
// infinity), or no decimal number at all.
enum class Reading { Number, TooLarge, NotDecimal };
Reading ReadDecimal(std::string_view text, double& value);

// A whole number in decimal digits alone, from `least` to `most`.
std::optional<std::uint64_t> WholeNumberFromText(std::string_view text, std::uint64_t least, std::uint64_t most);
// The parts of `text` between its commas, each without its leading and
// trailing spaces: "1, 2 " gives "1" and "2", and an empty text one empty part.
std::vector<std::string_view> CommaParts(std::string_view text);
// Numbers separated by ",", as in "1,0,0,1".
std::optional<std::vector<double>> NumbersFromText(std::string_view text);
std::string NumbersText(const std::vector<double>& numbers);

}  // namespace nodehost
