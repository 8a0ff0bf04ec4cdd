#include "hostkit/json.h"

#include <cmath>
#include <limits>

#include "hostkit/errors.h"
#include "hostkit/messages.h"
#include "hostkit/numbers.h"

namespace nodehost {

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
    const std::string& text = value.get_ref<const std::string&>();
    if (text == "nan") return std::numeric_limits<double>::quiet_NaN();
    if (text == "inf") return std::numeric_limits<double>::infinity();
    if (text == "-inf") return -std::numeric_limits<double>::infinity();
  }
  return std::nullopt;
}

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

Json FloatJson(float value) { return NumberJson(NumberFromText(FloatText(value)).value_or(0.0)); }

Json NumberTextJson(std::string_view text) {
  if (text == "nan" || text == "inf" || text == "-inf") return std::string(text);
  double value = 0.0;
  if (ReadDecimal(text, value) == Reading::NotDecimal) return std::string(text);
  return value;
}

std::string KindOf(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::string: return "the text " + Quoted(value.get_ref<const std::string&>());
    case Json::value_t::array: return "an array of " + std::to_string(value.size());
    case Json::value_t::object: return "an object";
    case Json::value_t::number_float:
      if (!std::isfinite(value.get<double>())) return "a number too large for a double";
      return "a number";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "a number";
    default: return "a value of another kind";
  }
}

std::string DumpLine(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string JsonErrorText(const std::exception& error) {
  const std::string what = error.what();
  const auto end = what.find("] ");
  return end == std::string::npos ? what : what.substr(end + 2);
}

namespace {

struct TooDeep {};

}  // namespace

Json ParseJson(std::string_view text) {
  // The callback sees each object and array as it opens, with the number of
  // those around it.
  const Json::parser_callback_t limit = [](int depth, Json::parse_event_t event, Json&) {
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
    if (e.id != 406 || open == std::string::npos || close <= open)
      throw Failure("not JSON: " + Shortened(JsonErrorText(e), 200));
    throw Failure(Quoted(what.substr(open + 1, close - open - 1)) + " is too large for a double");
  } catch (const Json::parse_error& e) {
    // Cuts what nlohmann quotes of the input.
    throw Failure("not JSON: " + Shortened(JsonErrorText(e), 200));
  }
}

}  // namespace nodehost
