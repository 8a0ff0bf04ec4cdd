/*
 * Reads rules about what nodes' outputs must satisfy from a text file and judges values against
 * them. ReadPromises cuts each line into node, output and rule, and ReadRule turns these into a
 * Promise; PromisesOf then picks a node's rules by name, and Broken tests one value against one
 * rule. The ends of a range stay text until Broken runs, because an end may name a parameter whose
 * value depends on the node and the context. Bad syntax throws while the file is read, whereas a
 * rule that cannot be applied to a node counts as kept.
 */
#include "validate/promises.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "hostkit/errors.h"
#include "hostkit/files.h"
#include "hostkit/messages.h"
#include "hostkit/numbers.h"
#include "hostkit/platform.h"
#include "standin/function.h"
#include "standin/param.h"
#include "vorn/core.h"

namespace nodehost::validate {

namespace {

// A rules file is a few lines; a larger one is no rules file.
constexpr std::size_t kMostRulesBytes = 1 << 20;
// An absolute bound on the length itself, not on its square: 1 + 5e-10 passes, 1 + 2e-9 does not.
constexpr double kUnitTolerance = 1e-9;

std::string Trim(const std::string& text) {
  const std::size_t from = text.find_first_not_of(" \t\r");
  if (from == std::string::npos) return {};
  return text.substr(from, text.find_last_not_of(" \t\r") - from + 1);
}

std::vector<std::string> Split(const std::string& text, char at) {
  std::vector<std::string> parts;
  std::istringstream in(text);
  // getline yields nothing after a final separator, so "A | B |" gives two parts, while "A || B"
  // gives three with an empty one in the middle.
  for (std::string part; std::getline(in, part, at);) parts.push_back(Trim(part));
  return parts;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

bool ReadNumber(const std::string& text, double& number) {
  // The whole text has to be a number: "1.5x" parses up to the x and is refused, so End looks it
  // up as a parameter name instead. "inf" does parse, which lets a range be open at one end.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return error == std::errc() && end == text.data() + text.size();
}

// Every number a value holds.
std::vector<double> Numbers(const Value& value) {
  // A value of another kind gives an empty list, in which the range and finite rules find nothing
  // to break.
  if (const auto* n = std::get_if<double>(&value)) return {*n};
  if (const auto* i = std::get_if<int>(&value)) return {static_cast<double>(*i)};
  if (const auto* v = std::get_if<std::vector<double>>(&value)) return *v;
  return {};
}

Param* Named(Function& node, const std::string& name) {
  return standin::ParamAt(node, standin::FindParam(node, name));
}

// A range's end: a number, or the named parameter's double for the context;
// false where the node has no such parameter.
bool End(Function& node, FunContext* context, const std::string& end, double& value, std::string& shown) {
  // A number wins over a parameter of the same name.
  if (ReadNumber(end, value)) {
    shown = end;
    return true;
  }
  Param* param = Named(node, end);
  if (param == nullptr) return false;
  value = param->GetDouble(context);
  shown = end + " " + NumberText(value);
  return true;
}

// Whether every number the node's parameters give for the context is tame:
// finite, below 1e30 in size and 0 or above 1e-30, where careful arithmetic
// cannot overflow.
bool InputsFinite(Function& node, FunContext* context) {
  // Zero needs its own case because it fails the lower bound; NaN and the infinities already fail
  // isfinite.
  const auto tame = [](double x) { return std::isfinite(x) && std::abs(x) < 1e30 && (x == 0.0 || std::abs(x) > 1e-30); };
  for (int i = 0; i < node.paramCount; ++i) {
    Param* param = standin::ParamAt(node, i);
    if (param == nullptr) continue;
    std::vector<double> numbers;
    switch (standin::TypeOf(*param)) {
      case standin::ParamType::Double: numbers = {param->GetDouble(context)}; break;
      case standin::ParamType::Vec3d: numbers = Components(param->GetVec3d(context)); break;
      case standin::ParamType::ColorA: numbers = Components(param->GetColorA(context)); break;
      case standin::ParamType::String:
      case standin::ParamType::Other: break;
    }
    for (double x : numbers)
      if (!tame(x)) return false;
  }
  return true;
}

// On failure `why` is filled and the promise returned is incomplete, so the caller has to test
// `why` before using it. Needs three fields.
Promise ReadRule(const std::vector<std::string>& fields, std::string& why) {
  Promise promise;
  promise.node = fields[0];
  const std::optional<OutputType> output = ParseOutputType(fields[1]);
  if (!output) {
    why = "no output type is named " + Quoted(fields[1]) + " (" + OutputTypeNames() + ")";
    return promise;
  }
  promise.output = *output;
  std::vector<std::string> words = Words(fields[2]);
  const std::vector<std::string> where = {"where", "the", "inputs", "are", "finite"};
  // The size test keeps the iterator arithmetic within `words`. Being strict, it also leaves a
  // rule made of the condition alone uncut, so that it ends in the "no rule" error below.
  if (words.size() > where.size() && std::equal(where.begin(), where.end(), words.end() - where.size())) {
    promise.whereInputsFinite = true;
    words.resize(words.size() - where.size());
  }
  const std::string type = OutputTypeName(promise.output);
  if (words.size() == 3 && words[0] == "range") {
    promise.kind = Promise::Kind::Range;
    promise.low = words[1];
    promise.high = words[2];
    promise.what = type + " in [" + promise.low + ", " + promise.high + "]";
  } else if (words.size() == 1 && words[0] == "finite") {
    promise.kind = Promise::Kind::Finite;
    promise.what = type + " finite";
  } else if ((words.size() == 2 || (words.size() == 4 && words[2] == "or" && words[3] == "zero")) &&
             words[0] == "unit" && words[1] == "length") {
    promise.kind = Promise::Kind::UnitLength;
    promise.orZero = words.size() == 4;
    promise.what = type + " of length 1" + (promise.orZero ? ", or (0, 0, 0)" : "");
  } else {
    why = "no rule " + Quoted(fields[2]) + " (range LOW HIGH, finite, unit length [or zero], each may end in "
          "\"where the inputs are finite\")";
    return promise;
  }
  if (promise.whereInputsFinite) promise.what += " where the inputs are finite";
  return promise;
}

}  // namespace

// An empty result means that the rule holds or does not apply; otherwise the text says how the
// value breaks it.
std::string Promise::Broken(Function& function, FunContext* context, const Value& value) const {
  if (whereInputsFinite && !InputsFinite(function, context)) return {};
  const std::vector<double> numbers = Numbers(value);
  const std::string shown = std::string(OutputTypeName(output)) + " " + ToText(value);
  switch (kind) {
    case Kind::Range: {
      double lowValue = 0.0, highValue = 0.0;
      std::string lowShown, highShown;
      // The negated comparison also catches a NaN end. With ends such as 2 and 2, or 3 and 1, the
      // rule does not apply.
      if (!End(function, context, low, lowValue, lowShown) || !End(function, context, high, highValue, highShown) ||
          !(lowValue < highValue))
        return {};
      // Written as a negation so that NaN, for which both comparisons are false, counts as
      // outside.
      for (double x : numbers)
        if (!(x >= lowValue && x <= highValue)) return shown + " leaves [" + lowShown + ", " + highShown + "]";
      return {};
    }
    case Kind::Finite:
      for (double x : numbers)
        if (!std::isfinite(x)) return shown + " is not finite";
      return {};
    case Kind::UnitLength: {
      double square = 0.0;
      bool zero = true;
      for (double x : numbers) {
        square += x * x;
        zero = zero && x == 0.0;
      }
      // Only an exact zero in every component is excused (-0.0 included); (1e-12, 0, 0) goes on to
      // the length test and fails it.
      if (orZero && zero) return {};
      const double length = std::sqrt(square);
      // A NaN length fails this comparison and so is reported as broken.
      if (std::abs(length - 1.0) <= kUnitTolerance) return {};
      return shown + " has length " + NumberText(length) + (orZero ? ", neither 1 nor 0" : ", not 1");
    }
  }
  return {};
}

Promises ReadPromises(const std::string& path) {
  const std::string text = ReadFileText(path, "rules file", kMostRulesBytes);
  Promises promises;
  std::istringstream lines(text);
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    // Counted before blank and comment lines are skipped, so that the number in an error matches
    // the file.
    ++number;
    // A '#' starts a comment anywhere in the line, so no field can contain one. Without one, find
    // gives npos and substr keeps the whole line.
    line = Trim(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    const std::vector<std::string> fields = Split(line, '|');
    std::string why;
    if (fields.size() != 3 || fields[0].empty())
      why = "a rule is NODE | OUTPUT | RULE, not " + Quoted(line);
    Promise promise;
    // Skipped once `why` is set, since ReadRule indexes three fields unchecked.
    if (why.empty()) promise = ReadRule(fields, why);
    if (!why.empty()) throw UsageError("--rules " + path + " line " + std::to_string(number) + ": " + why);
    promises.push_back(std::move(promise));
  }
  return promises;
}

// For "dir/x.so" this looks for "dir/x.rules". The error code overload keeps a failed lookup from
// throwing; it gives an empty path, which RunValidate takes as no rules.
std::string RulesBeside(const std::string& plugin) {
  std::filesystem::path path = PathFromUtf8(plugin);
  path.replace_extension(".rules");
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return {};
  return Utf8(path);
}

// The pointers lead into `promises`, which must outlive them and not be resized meanwhile. Names
// match exactly, and file order is kept.
std::vector<const Promise*> PromisesOf(const Promises& promises, const std::string& node) {
  std::vector<const Promise*> found;
  for (const Promise& promise : promises)
    if (promise.node == node) found.push_back(&promise);
  return found;
}

}  // namespace nodehost::validate
