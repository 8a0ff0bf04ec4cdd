/*
 * Builds test inputs for a node's parameters, writes them into the node and renders them as text
 * for reports. DescribeParams comes first: it checks the parameter table and records type, range
 * and initial value, and that list then drives the functions that generate, apply and describe
 * values. An Assignment matches the list by position, so entry i belongs to parameter i. The
 * random functions draw from one Rng passed by reference, so a seed reproduces a run only while
 * the order and number of draws stay the same. SameBits and ValueText serve to compare and print
 * results down to the last bit.
 */
#include "validate/validate_cases.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <set>
#include <span>

#include "hostkit/messages.h"
#include "hostkit/numbers.h"
#include "hostkit/outputs.h"
#include "hostkit/param_view.h"
#include "hostkit/splitmix64.h"
#include "standin/fun_context.h"
#include "standin/function.h"
#include "standin/param.h"
#include "vorn/core.h"

namespace nodehost::validate {

namespace {

using Limits = std::numeric_limits<double>;

// Ordinary values: what a user or a connected node gives most of the time.
constexpr double kOrdinaryMagnitudeLow = -6.0;  // decimal exponents
constexpr double kOrdinaryMagnitudeHigh = 7.0;  // up to planet radii
// Chance that a numeric component, an enum text or a context's minimum area comes from the hostile
// values instead of the ordinary ones.
constexpr double kOrdinaryHostileShare = 0.2;
constexpr double kConnectShare = 0.15;

Setting OwnValue(const ParamView& view) {
  Setting s;
  const std::vector<double> numbers = view.Numbers();
  // The copy has no bound of its own, so s.n must have room for as many numbers as the view
  // returns; the rest of s.n keeps its defaults.
  std::copy(numbers.begin(), numbers.end(), s.n.begin());
  if (const std::string* text = view.Text()) s.text = *text;
  return s;
}

void SetOwnValue(const ParamView& view, const Setting& s) {
  if (view.IsText())
    view.SetText(s.text);
  else
    view.SetNumbers(std::span<const double>(s.n.data(), view.Components()));
}

// The host's enum parser writes "selected|choice|choice|..."; a text of that form
// selects the choice its index names. Every index of the list gives one choice.
std::vector<std::string> EnumChoices(const std::string& text) {
  // The text needs at least one leading digit followed directly by '|'; plain text, an empty
  // string or digits alone give no choices. With a count of two, "1|Normal|Screen" becomes
  // "0|Normal|Screen" and "1|Normal|Screen".
  const std::size_t head = text.find_first_not_of("0123456789");
  if (head == 0 || head == std::string::npos || text[head] != '|') return {};
  const std::string rest = text.substr(head);
  std::vector<std::string> choices;
  const std::size_t count = ChoicesOf(text).size();
  for (std::size_t k = 0; k < count; ++k) choices.push_back(std::to_string(k) + rest);
  return choices;
}

std::string Tuple(const double* n, int count) {
  if (count == 1) return NumberText(n[0]);
  std::string out = "(";
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += ", ";
    out += NumberText(n[i]);
  }
  return out + ")";
}

double OrdinaryDouble(const ParamInfo& param, Rng& rng) {
  const double span = param.maximum - param.minimum;
  // Uniform sampling needs a usable range. The default bounds of plus and minus the largest double
  // give an infinite span, so they fall through to the magnitudes below.
  if (param.type == standin::ParamType::Double && std::isfinite(span) && span > 0.0 && span < 1e12)
    return param.minimum + span * rng.Uniform();
  // The exponent is uniform, not the value, so small and large magnitudes are equally likely: a
  // draw of 0.5 gives 10^0.5, about 3.16. The sign is a separate draw.
  const double magnitude =
      std::pow(10.0, kOrdinaryMagnitudeLow + (kOrdinaryMagnitudeHigh - kOrdinaryMagnitudeLow) * rng.Uniform());
  return rng.Chance(0.5) ? magnitude : -magnitude;
}

double RandomComponent(const ParamInfo& param, Rng& rng) {
  if (rng.Chance(kOrdinaryHostileShare)) return rng.Pick(HostileDoubles());
  // Colours live mostly in [0, 1], a little beyond.
  if (param.type == standin::ParamType::ColorA) return -0.25 + 1.5 * rng.Uniform();
  return OrdinaryDouble(param, rng);
}

std::vector<std::string> HostileTexts(const ParamInfo& param, int strictness) {
  // The explicit length of 10 keeps the embedded null and the text after it; without it the string
  // would end at "nul".
  std::vector<std::string> texts = {"", "names nothing", "|", "\\", "0|", "-1|x", "99|Normal|Screen",
                                    "2147483648|x", "nan", "1, 2, 3", std::string("nul\0inside", 10),
                                    "\xff\xfe not UTF-8"};
  texts.emplace_back(256, 'x');
  // The length grows with strictness, which must not be negative because the cast to an unsigned
  // size would make it enormous.
  texts.emplace_back(static_cast<std::size_t>(4096) * static_cast<std::size_t>(strictness), '|');
  const std::string& initial = param.initial.text;
  texts.push_back(initial + initial);
  texts.push_back(initial.substr(0, initial.size() / 2));
  // Choices exist only if the initial text has a '|' after its index, so the find below cannot
  // fail. With two choices, "0|Normal|Screen" yields "2|Normal|Screen".
  if (!param.choices.empty()) {
    // An index one past the list, and every choice in the parser's form.
    texts.push_back(std::to_string(param.choices.size()) + initial.substr(initial.find('|')));
    texts.insert(texts.end(), param.choices.begin(), param.choices.end());
  }
  return texts;
}

std::string RandomText(const ParamInfo& param, int strictness, Rng& rng) {
  // A parameter without choices skips the Chance draw and always takes a hostile text.
  if (!param.choices.empty() && !rng.Chance(kOrdinaryHostileShare)) return rng.Pick(param.choices);
  return rng.Pick(HostileTexts(param, strictness));
}

const std::vector<double>* Components(const Value& value) { return std::get_if<std::vector<double>>(&value); }

}  // namespace

Rng::Rng(std::uint64_t seed) : state_(seed) {}

std::uint64_t Rng::Next() { return SplitMix64(state_); }

// The top 53 bits fill a double's mantissa exactly, so the result lies in [0, 1) and is at most 1
// - 2^-53; it never rounds up to 1.
double Rng::Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

// A count of zero returns 0 without advancing the state, so callers must not use that 0 as an
// index into an empty list.
std::size_t Rng::Below(std::size_t count) { return count == 0 ? 0 : static_cast<std::size_t>(Next() % count); }

// On failure, reason is set and params holds only the entries before the bad one. On success,
// reason is left untouched. A null table is accepted when the count is zero.
bool DescribeParams(Function& node, std::vector<ParamInfo>& params, std::string& reason) {
  params.clear();
  if (node.paramCount < 0 || (node.paramCount > 0 && node.params == nullptr)) {
    reason = "paramCount is " + std::to_string(node.paramCount) + " with " +
             (node.params == nullptr ? "no" : "a") + " parameter table";
    return false;
  }
  std::set<std::string> names;
  for (int i = 0; i < node.paramCount; ++i) {
    const Param* p = node.params[i];
    if (p == nullptr) {
      reason = "parameter " + std::to_string(i) + " is null";
      return false;
    }
    const ParamView view(*p);
    if (!view.Known()) {
      reason = "parameter " + std::to_string(i) + " has unknown type " + std::to_string(static_cast<int>(view.Type()));
      return false;
    }
    // The insert both tests for a duplicate and records the name; an empty name is rejected before
    // it reaches the set.
    if (p->paramName.empty() || !names.insert(p->paramName).second) {
      reason = "parameter " + std::to_string(i) + " has " + (p->paramName.empty() ? "no name" : "the name " +
               Quoted(p->paramName) + " of an earlier one");
      return false;
    }
    ParamInfo info;
    info.name = p->paramName;
    info.type = view.Type();
    info.initial = OwnValue(view);
    // Types other than Double keep this widest range.
    info.minimum = -Limits::max();
    info.maximum = Limits::max();
    if (view.Type() == standin::ParamType::Double) {
      info.minimum = std::get<double>(*view.Minimum());
      info.maximum = std::get<double>(*view.Maximum());
    }
    if (info.type == standin::ParamType::String) info.choices = EnumChoices(info.initial.text);
    params.push_back(std::move(info));
  }
  return true;
}

Assignment Initial(const std::vector<ParamInfo>& params) {
  Assignment values;
  for (const ParamInfo& p : params) values.push_back(p.initial);
  return values;
}

// The params must describe this same node, since its table is indexed here without checks. If
// values is shorter than params, the remaining numeric parameters keep what an earlier call left,
// while text parameters are still reset.
void Apply(Function& node, const std::vector<ParamInfo>& params, const Assignment& values) {
  FunContext* context = globalCore->defaultContext;
  // Text parameters first go back to their initial text, unconnected, and the node is told of
  // each. The second pass therefore starts from the same texts whatever the previous assignment
  // was.
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (params[i].type != standin::ParamType::String) continue;
    Param& p = *node.params[i];
    standin::Connect(p, nullptr);
    SetOwnValue(ParamView(p), params[i].initial);
    node.Update(static_cast<int>(i), context);
  }
  for (std::size_t i = 0; i < params.size() && i < values.size(); ++i) {
    Param& p = *node.params[i];
    SetOwnValue(ParamView(p), values[i]);
    // A null source disconnects the parameter. Otherwise a raw pointer is passed, which shares no
    // ownership, so the assignment has to outlive the node's use of the source. The update follows
    // once both value and connection are in place.
    standin::Connect(p, values[i].source.get());
    node.Update(static_cast<int>(i), context);
  }
}

std::string Describe(const std::vector<ParamInfo>& params, const Assignment& values) {
  std::string out;
  for (std::size_t i = 0; i < params.size() && i < values.size(); ++i) {
    const Setting& s = values[i];
    if (!out.empty()) out += ", ";
    out += params[i].name;
    // A connected parameter is described by its source alone, although Apply also writes the
    // parameter's own value.
    if (s.source != nullptr) {
      const SourceNode& src = *s.source;
      out += " <- source " + Tuple(src.n.data(), 4) + " int " + std::to_string(src.integer) + " text " +
             Quoted(src.text);
    } else if (params[i].type == standin::ParamType::String) {
      out += " = " + Quoted(s.text);
    } else {
      out += " = " + Tuple(s.n.data(), static_cast<int>(ComponentCount(params[i].type)));
    }
  }
  return out.empty() ? "no parameters" : out;
}

std::string Describe(const FunContext& context) {
  const FunContext initial;
  // Comparing bits makes a NaN equal to itself and tells -0.0 from 0.0, so a context with a
  // minimum area of NaN or a position of -0.0 is judged by its exact contents. A context that
  // matches the defaults gives an empty string.
  const auto same = [](double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); };
  const Vec3d& p = standin::Position(context);
  if (context.coreBypass == initial.coreBypass && same(context.minimumArea, initial.minimumArea) &&
      same(p.x, 0.0) && same(p.y, 0.0) && same(p.z, 0.0))
    return {};
  const double position[] = {p.x, p.y, p.z};
  return "context bypass " + std::to_string(context.coreBypass) + ", minimum area " + NumberText(context.minimumArea) +
         ", position " + Tuple(position, 3);
}

const std::vector<double>& HostileDoubles() {
  // Besides NaNs, infinities and subnormals, the list holds values just outside the 32-bit int
  // range, and 2^53 + 1, which a double cannot hold and which rounds to 2^53. The last entry is
  // the largest double below 1.
  static const std::vector<double> values = {
      Limits::quiet_NaN(), -Limits::quiet_NaN(), Limits::infinity(), -Limits::infinity(),
      Limits::max(), Limits::lowest(), Limits::min(), -Limits::min(),
      Limits::denorm_min(), -Limits::denorm_min(), std::nextafter(Limits::min(), 0.0), -0.0,
      0.0, 1.0, -1.0, 0.5,
      1e300, -1e300, 1e-300, 2147483648.0,
      -2147483649.0, 2147483647.5, 9007199254740993.0, 1.0 - 0x1.0p-53};
  return values;
}

const std::vector<int>& HostileInts() {
  static const std::vector<int> values = {0, 1, -1, 7, 1000000, std::numeric_limits<int>::min(),
                                          std::numeric_limits<int>::max()};
  return values;
}

std::vector<Setting> HostileSettings(const ParamInfo& param, int strictness) {
  std::vector<Setting> settings;
  if (param.type == standin::ParamType::String) {
    for (std::string& text : HostileTexts(param, strictness)) {
      Setting s;
      s.text = std::move(text);
      settings.push_back(std::move(s));
    }
    return settings;
  }
  const int count = static_cast<int>(ComponentCount(param.type));
  std::vector<double> values = HostileDoubles();
  if (param.type == standin::ParamType::Double) {
    const double low = param.minimum;
    const double high = param.maximum;
    const double span = high - low;
    // Adds the bounds, their nearest neighbours outside and points far outside: a range of 0 to 1
    // gives -11 and 12. The extra 1 still moves outward when the span is zero. With the default
    // range the outer points overflow to infinity and are dropped, as the list already has the
    // infinities.
    for (double v : {low, high, std::nextafter(low, -Limits::infinity()), std::nextafter(high, Limits::infinity()),
                     low - 10.0 * span - 1.0, high + 10.0 * span + 1.0})
      if (std::isfinite(v)) values.push_back(v);
  }
  for (double v : values) {
    // Each value goes into all components at once.
    Setting s = param.initial;
    for (int c = 0; c < count; ++c) s.n[static_cast<std::size_t>(c)] = v;
    settings.push_back(s);
  }
  // Higher strictness also varies one component at a time with the others at their initial value.
  // A three-component parameter that isn't Double then gets 24 + 3 * 24 = 96 settings.
  if (strictness >= 4 && count > 1) {
    for (int c = 0; c < count; ++c) {
      for (double v : values) {
        Setting s = param.initial;
        s.n[static_cast<std::size_t>(c)] = v;
        settings.push_back(s);
      }
    }
  }
  return settings;
}

Setting RandomSetting(const ParamInfo& param, int strictness, bool connect, Rng& rng) {
  Setting s = param.initial;
  if (param.type == standin::ParamType::String) s.text = RandomText(param, strictness, rng);
  for (int c = 0; c < static_cast<int>(ComponentCount(param.type)); ++c) s.n[static_cast<std::size_t>(c)] = RandomComponent(param, rng);
  // With connect false, no number is drawn here, so the flag changes the rest of a seeded
  // sequence. A connected setting keeps its own random value as well.
  if (connect && rng.Chance(kConnectShare)) {
    auto source = std::make_shared<SourceNode>();
    for (double& n : source->n) n = RandomComponent(param, rng);
    // Half of the integers are hostile, the others lie in -1000 to 1000.
    source->integer = rng.Chance(0.5) ? rng.Pick(HostileInts()) : static_cast<int>(rng.Below(2001)) - 1000;
    source->text = RandomText(param, strictness, rng);
    s.source = std::move(source);
  }
  return s;
}

Assignment RandomAssignment(const std::vector<ParamInfo>& params, int strictness, bool connect, Rng& rng) {
  Assignment values;
  for (const ParamInfo& p : params) values.push_back(RandomSetting(p, strictness, connect, rng));
  return values;
}

std::vector<FunContext> HostileContexts() {
  // The first context is left at its defaults; each later one changes a single field, so a failure
  // points to that field.
  std::vector<FunContext> contexts(1);
  for (double area : HostileDoubles()) {
    FunContext c;
    c.minimumArea = area;
    contexts.push_back(c);
  }
  for (int bypass : {1, -1, std::numeric_limits<int>::min()}) {
    FunContext c;
    c.coreBypass = bypass;
    contexts.push_back(c);
  }
  return contexts;
}

FunContext RandomContext(Rng& rng) {
  FunContext c;
  if (rng.Chance(0.1)) c.coreBypass = rng.Chance(0.5) ? 1 : rng.Pick(HostileInts());
  c.minimumArea = rng.Chance(kOrdinaryHostileShare) ? rng.Pick(HostileDoubles()) : 10.0 * rng.Uniform();
  // Braced initialisers are evaluated left to right, which fixes the order in which the three
  // coordinates are drawn.
  standin::SetPosition(c, {rng.Uniform(), rng.Uniform(), rng.Uniform()});
  return c;
}

// Values holding different alternatives are never the same. Doubles are compared by bits, so
// identical NaNs match and 0.0 differs from -0.0, the opposite of what == gives; the other
// alternatives use ==.
bool SameBits(const Value& a, const Value& b) {
  if (a.index() != b.index()) return false;
  if (const auto* d = std::get_if<double>(&a))
    return std::bit_cast<std::uint64_t>(*d) == std::bit_cast<std::uint64_t>(std::get<double>(b));
  if (const auto* v = Components(a)) {
    const auto& w = std::get<std::vector<double>>(b);
    // The empty check keeps memcmp from receiving the null pointer that data() may return for an
    // empty vector.
    return v->size() == w.size() && (v->empty() || std::memcmp(v->data(), w.data(), v->size() * sizeof(double)) == 0);
  }
  return a == b;
}

std::string ValueText(const Value& value, const Value& other) {
  std::string text = ToText(value);
  // Bits are added only when both values print alike, so that a reported difference is visible.
  // Were both zeros to print the same, 0.0 would show 0000000000000000 and -0.0 would show
  // 8000000000000000.
  if (text != ToText(other)) return text;
  std::vector<double> numbers;
  if (const auto* d = std::get_if<double>(&value)) numbers = {*d};
  if (const auto* v = Components(value)) numbers = *v;
  if (numbers.empty()) return text;
  text += " [bits";
  for (double n : numbers) {
    // A space, 16 hex digits and the terminator take 18 of the 24 characters.
    char hex[24];
    std::snprintf(hex, sizeof hex, " %016llx", static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(n)));
    text += hex;
  }
  return text + "]";
}

}  // namespace nodehost::validate
