#include "hostkit/json.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>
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

using ObjectItems = std::vector<std::pair<const std::string, Json>>;
static_assert(std::is_base_of_v<ObjectItems, Json::object_t>, "an object is a vector of its items");

// Builds the value as nlohmann's own DOM parser does, with three differences:
// a member is appended to its object without the ordered map's search for its
// key, and the object grows without a copy of what its members hold, so that
// an object of n keys costs n and not n squared, and a tree costs its size
// however deep it nests; a key given twice in one object is refused by name
// once the object closes; and nesting deeper than kMaxJsonDepth is refused as
// it opens.
class StrictBuilder {
 public:
  // `objectRoot`: what the root must be, or null for any value.
  StrictBuilder(Json& root, const std::string* objectRoot) : root_(root), objectRoot_(objectRoot) {}

  bool null() { return Put(nullptr); }
  bool boolean(bool value) { return Put(value); }
  bool number_integer(Json::number_integer_t value) { return Put(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return Put(value); }
  bool number_float(Json::number_float_t value, const std::string&) { return Put(value); }
  bool string(std::string& value) { return Put(std::move(value)); }
  bool binary(Json::binary_t& value) { return Put(std::move(value)); }

  bool start_object(std::size_t) { return Open(Json::value_t::object); }
  bool key(std::string& key) {
    ObjectItems& items = *open_.back();
    if (items.size() == items.capacity()) Grow(items);
    items.emplace_back(std::move(key), nullptr);
    slot_ = &items.back().second;
    return true;
  }
  bool end_object() {
    RefuseDuplicates(*open_.back());
    open_.pop_back();
    containers_.pop_back();
    return true;
  }
  bool start_array(std::size_t) { return Open(Json::value_t::array); }
  bool end_array() {
    containers_.pop_back();
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    // nlohmann refuses a number too large for a double: "number overflow
    // parsing '1e400'".
    const std::string what = error.what();
    const auto open = what.find('\'');
    const auto close = what.rfind('\'');
    if (error.id == 406 && open != std::string::npos && close > open)
      throw Failure(Quoted(what.substr(open + 1, close - open - 1)) + " is too large for a double");
    // Cuts what nlohmann quotes of the input.
    throw Failure("not JSON: " + Shortened(JsonErrorText(error), 200));
  }

 private:
  // Where the next value goes: the root, an array's new last element, or the
  // slot that the last key made.
  Json* Next() {
    if (containers_.empty()) return &root_;
    Json& container = *containers_.back();
    if (container.is_array()) {
      container.get_ref<Json::array_t&>().emplace_back();
      return &container.get_ref<Json::array_t&>().back();
    }
    return slot_;
  }
  template <class V>
  bool Put(V&& value) {
    *Next() = Json(std::forward<V>(value));
    if (containers_.empty() && objectRoot_ != nullptr) throw Failure(*objectRoot_ + ", not " + KindOf(root_));
    return true;
  }
  bool Open(Json::value_t type) {
    if (containers_.empty() && objectRoot_ != nullptr && type != Json::value_t::object)
      throw Failure(*objectRoot_ + ", not an array");
    if (containers_.size() >= static_cast<std::size_t>(kMaxJsonDepth))
      throw Failure("JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    Json* value = Next();
    *value = Json(type);
    containers_.push_back(value);
    if (type == Json::value_t::object) open_.push_back(&value->get_ref<Json::object_t&>());
    return true;
  }
  // Doubles the room of an object's items, moving each value across. The
  // vector's own growth would copy them, everything nested in them included:
  // an item's key is const, so the pair may throw as it moves.
  static void Grow(ObjectItems& items) {
    ObjectItems grown;
    grown.reserve(std::max<std::size_t>(1, 2 * items.size()));
    for (auto& [key, value] : items) grown.emplace_back(key, std::move(value));
    items.swap(grown);
  }
  // One pass over the keys through an open-addressed table, at most half full,
  // of each key's index beside 32 bits of its hash, so that a probe rarely
  // reads another key: linear time and 16 bytes or fewer a key, once.
  static void RefuseDuplicates(const ObjectItems& items) {
    if (items.size() < 2) return;
    std::size_t slots = 4;
    while (slots < 2 * items.size()) slots *= 2;
    std::vector<std::uint64_t> table(slots, 0);  // 0: empty; else index + 1, hash above
    const std::hash<std::string_view> hash;
    for (std::size_t i = 0; i < items.size(); ++i) {
      const std::string_view key = items[i].first;
      const std::size_t h = hash(key);
      const std::uint64_t mark = static_cast<std::uint64_t>(h >> (sizeof h > 4 ? 32 : 0)) << 32;
      for (std::size_t at = h & (slots - 1);; at = (at + 1) & (slots - 1)) {
        const std::uint64_t entry = table[at];
        if (entry == 0) {
          table[at] = mark | (i + 1);
          break;
        }
        if ((entry >> 32) == (mark >> 32) && items[(entry & 0xFFFFFFFFu) - 1].first == key)
          throw Failure("the key " + Quoted(key) + " is given twice in one object");
      }
    }
  }

  Json& root_;
  const std::string* objectRoot_;
  std::vector<Json*> containers_;  // the open arrays and objects, outermost first
  std::vector<ObjectItems*> open_;  // the open objects' items
  Json* slot_ = nullptr;
};

// Line and column of a byte, for messages, counted as nlohmann counts them.
std::string LineAndColumn(std::string_view text, std::size_t at) {
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < at; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

Json Parse(std::string_view text, JsonComments comments, const std::string* objectRoot) {
  // nlohmann's reader takes a NUL byte for the end of the input and would
  // ignore all after it.
  if (const auto nul = text.find('\0'); nul != std::string_view::npos)
    throw Failure("not JSON: a NUL byte at " + LineAndColumn(text, nul));
  Json root;
  StrictBuilder builder(root, objectRoot);
  Json::sax_parse(text.begin(), text.end(), &builder, Json::input_format_t::json, true,
                  comments == JsonComments::Allowed);
  return root;
}

}  // namespace

Json ParseJson(std::string_view text, JsonComments comments) { return Parse(text, comments, nullptr); }

Json ParseJsonObject(std::string_view text, const std::string& what, JsonComments comments) {
  return Parse(text, comments, &what);
}

}  // namespace nodehost
