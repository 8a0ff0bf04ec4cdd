#include "hostkit/numbers.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "hostkit/messages.h"
#include "vornutil/converter.h"

namespace nodehost {

namespace {

// Whether decimal text that from_chars found out of range stands for a
// magnitude below 1 (it rounded to zero) rather than above (to infinity): the
// decimal order of its first non-zero digit plus its exponent.
bool BelowOne(std::string_view text) {
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  long long order = 0;
  bool seenDigit = false, afterPoint = false;
  std::size_t i = 0;
  for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
    const char c = text[i];
    if (c == '.') {
      afterPoint = true;
    } else if (!seenDigit && c == '0') {
      if (afterPoint) --order;
    } else if (!seenDigit) {
      seenDigit = true;
      if (afterPoint) --order;
    } else if (!afterPoint) {
      ++order;
    }
  }
  long long exponent = 0;
  bool negative = false;
  if (i < text.size()) {
    ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    // Saturates: a thousand million is beyond any double either way.
    for (; i < text.size(); ++i) exponent = std::min(exponent * 10 + (text[i] - '0'), 1000000000LL);
  }
  return order + (negative ? -exponent : exponent) < 0;
}

}  // namespace

Reading ReadDecimal(std::string_view text, double& value) {
  // from_chars reads no leading '+', which a user may well type.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // from_chars also reads "infinity" and "nan(...)"; those are no decimals.
  if (text.empty() || (text.front() != '-' && text.front() != '.' && (text.front() < '0' || text.front() > '9')))
    return Reading::NotDecimal;
  if (text.front() == '-' && (text.size() < 2 || (text[1] != '.' && (text[1] < '0' || text[1] > '9'))))
    return Reading::NotDecimal;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (end != text.data() + text.size()) return Reading::NotDecimal;
  if (error == std::errc::result_out_of_range) {
    // from_chars leaves `value` alone. It reads every subnormal, so what it
    // finds out of range rounds to a zero or to an infinity.
    const bool negative = text.front() == '-';
    if (!BelowOne(text)) {
      value = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
      return Reading::TooLarge;
    }
    value = negative ? -0.0 : 0.0;
    return Reading::Number;
  }
  return error == std::errc() ? Reading::Number : Reading::NotDecimal;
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

std::optional<double> NumberFromText(std::string_view text) {
  if (text == "nan") return std::numeric_limits<double>::quiet_NaN();
  if (text == "inf") return std::numeric_limits<double>::infinity();
  if (text == "-inf") return -std::numeric_limits<double>::infinity();
  double value = 0.0;
  if (ReadDecimal(text, value) != Reading::Number) return std::nullopt;
  return value;
}

std::string NumberTextProblem(std::string_view text) {
  double value = 0.0;
  switch (ReadDecimal(text, value)) {
    case Reading::TooLarge: return Quoted(text) + " is too large for a double";
    case Reading::NotDecimal: return Quoted(text) + " is not a decimal number";
    case Reading::Number: break;
  }
  return Quoted(text) + " is a number";
}

std::optional<std::uint64_t> WholeNumberFromText(std::string_view text, std::uint64_t least, std::uint64_t most) {
  std::uint64_t value = 0;
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < least || value > most) return std::nullopt;
  return value;
}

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

}  // namespace nodehost
