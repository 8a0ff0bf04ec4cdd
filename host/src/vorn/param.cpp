/*
 * Reads, converts, parses and stores parameter values. Every getter goes through Get, which
 * converts the parameter's own value with OwnAs or, if a node is connected, has that node evaluate
 * directly into the requested type; the conversion rules here thus apply to own values alone. The
 * standin functions at the end take a plain Param, find its concrete type through Visit, and work
 * on the own value and the bounds whether or not a node is connected.
 */
#include "vorn/param.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

#include "recording.h"
#include "standin/param.h"
#include "standin/streams.h"
#include "vorn/function.h"

Converter globalConverter;

namespace {

// A value as the conversion table sees it: up to four components, and the alpha
// that a ColorA read takes.
struct Spread {
  // Narrower reads take components from the front, so (1, 2, 3) read as a Vec2d gives (1, 2).
  double c[4];
  double alpha;
};

// A number fills every component and the alpha: 0.5 read as a ColorA is (0.5, 0.5, 0.5, 0.5).
Spread SpreadOf(double d) { return {{d, d, d, d}, d}; }
// The fourth component and the alpha differ here: (0.2, 0.4, 0.6) read as a Vec4d ends in 0, but
// read as a ColorA it has alpha 1.
Spread SpreadOf(const Vec3d& v) { return {{v.x, v.y, v.z, 0.0}, 1.0}; }
Spread SpreadOf(const ColorA& c) { return {{c.r, c.g, c.b, c.a}, c.a}; }

int TruncateToInt(double d) {
  // Every double strictly between the two bounds, both exact, truncates to an
  // int: one test on the common path, which not-a-number fails.
  if (d > -2147483649.0 && d < 2147483648.0) [[likely]] return static_cast<int>(d);
  // Casting what is left to int would be undefined behaviour, so not-a-number becomes 0 and the
  // rest saturate: 3e9 gives 2147483647.
  if (std::isnan(d)) return 0;
  return d < 0.0 ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
}

// The numbers of a text such as Converter writes, or nothing for any other text.
std::optional<std::vector<double>> ParseNumbers(const std::string& text) {
  std::vector<double> numbers;
  const char* p = text.data();
  const char* const end = p + text.size();
  while (true) {
    while (p != end && *p == ' ') ++p;
    double value = 0.0;
    // from_chars ignores the locale, so the decimal point is always a dot. It skips no leading
    // blanks, hence the loops around it, and it reports an error for empty text and for a number
    // too large for a double.
    const auto [next, error] = std::from_chars(p, end, value);
    if (error != std::errc()) return std::nullopt;
    numbers.push_back(value);
    p = next;
    while (p != end && *p == ' ') ++p;
    // Text may end only after a number: "1, 2" gives two numbers, while "1, 2," is refused because
    // nothing follows the last comma.
    if (p == end) return numbers;
    if (*p != ',') return std::nullopt;
    ++p;
  }
}

// Reading never fails: text that is not a list of one, three or four numbers, such as "1, 2",
// counts as the number 0, which makes the alpha 0 as well. Of four numbers, the last is both the
// fourth component and the alpha.
Spread SpreadOf(const std::string& text) {
  const auto numbers = ParseNumbers(text);
  if (!numbers) return SpreadOf(0.0);
  const std::vector<double>& n = *numbers;
  switch (n.size()) {
    case 1: return SpreadOf(n[0]);
    case 3: return SpreadOf(Vec3d{n[0], n[1], n[2]});
    case 4: return SpreadOf(ColorA{n[0], n[1], n[2], n[3]});
    default: return SpreadOf(0.0);
  }
}

std::string TextOf(double d) {
  std::string text;
  Converter::convert(d, text);
  return text;
}
std::string TextOf(const Vec3d& v) {
  std::string text;
  Converter::convert(v, text);
  return text;
}
std::string TextOf(const ColorA& c) {
  std::string text;
  Converter::convert(c, text);
  return text;
}
std::string TextOf(const std::string& s) { return s; }

// The value starts from its type's default, 0 throughout but alpha 1 for a ColorA, so that is the
// result if the node's Eval writes nothing.
template <class U>
U FromSource(Function* source, FunContext* context) {
  U value{};
  source->Eval(&value, context);
  return value;
}

// Stricter than SpreadOf: the text must have the right number of components for T, and on failure
// `value` is left unchanged.
template <class T>
bool ParseValue(const std::string& text, T& value);

template <>
bool ParseValue(const std::string& text, double& value) {
  const auto n = ParseNumbers(text);
  if (!n || n->size() != 1) return false;
  value = (*n)[0];
  return true;
}

template <>
bool ParseValue(const std::string& text, Vec3d& value) {
  const auto n = ParseNumbers(text);
  if (!n || n->size() != 3) return false;
  value = {(*n)[0], (*n)[1], (*n)[2]};
  return true;
}

// Three numbers are enough for a colour: "0.2, 0.4, 0.6" gets alpha 1.
template <>
bool ParseValue(const std::string& text, ColorA& value) {
  const auto n = ParseNumbers(text);
  if (!n || (n->size() != 3 && n->size() != 4)) return false;
  value = {(*n)[0], (*n)[1], (*n)[2], n->size() == 4 ? (*n)[3] : 1.0};
  return true;
}

template <>
bool ParseValue(const std::string& text, std::string& value) {
  value = text;
  return true;
}

// Each overload writes its components in the order in which the matching ReadValue takes them
// back, so the two must change together.
void WriteValue(VornOutputStream& out, double v) { out.WriteDouble(v); }
void WriteValue(VornOutputStream& out, const Vec3d& v) {
  out.WriteDouble(v.x);
  out.WriteDouble(v.y);
  out.WriteDouble(v.z);
}
void WriteValue(VornOutputStream& out, const ColorA& v) {
  out.WriteDouble(v.r);
  out.WriteDouble(v.g);
  out.WriteDouble(v.b);
  out.WriteDouble(v.a);
}
void WriteValue(VornOutputStream& out, const std::string& v) { out.WriteString(v); }

bool ReadValue(VornInputStream& in, double& v) { return in.ReadDouble(v); }
bool ReadValue(VornInputStream& in, Vec3d& v) { return in.ReadDouble(v.x) && in.ReadDouble(v.y) && in.ReadDouble(v.z); }
// The chain stops at the first failed read and leaves `v` partly filled, which is why LoadValue
// reads into a local.
bool ReadValue(VornInputStream& in, ColorA& v) {
  return in.ReadDouble(v.r) && in.ReadDouble(v.g) && in.ReadDouble(v.b) && in.ReadDouble(v.a);
}
bool ReadValue(VornInputStream& in, std::string& v) { return in.ReadString(v); }

using standin::Access;
using standin::ParamType;

// Double is the fallback for any T without a specialisation, so a new parameter type needs its own
// or it is tagged as a double. The numbers behind these tags are written into saved records, so
// renumbering them makes existing records unreadable.
template <class T>
constexpr ParamType kTypeOf = ParamType::Double;
template <>
constexpr ParamType kTypeOf<Vec3d> = ParamType::Vec3d;
template <>
constexpr ParamType kTypeOf<ColorA> = ParamType::ColorA;
template <>
constexpr ParamType kTypeOf<std::string> = ParamType::String;

// SParam<T>, const where P is.
template <class P, class T>
using Like = std::conditional_t<std::is_const_v<P>, const SParam<T>, SParam<T>>;

// The type of the own value of an SParam, however qualified.
template <class S>
using ValueType = std::remove_cvref_t<decltype(Access::Value(std::declval<S&>()))>;

// Calls `f` with `p` as the SParam<T> it is, or gives `otherwise` for a Param of
// another class.
template <class R, class P, class F>
R Visit(P& p, R otherwise, F f) {
  // SParam is final, so at most one cast succeeds and the order does not affect the result. A
  // further SParam type must be added here, or it is treated as a Param of another class.
  if (auto* q = dynamic_cast<Like<P, double>*>(&p)) return f(*q);
  if (auto* q = dynamic_cast<Like<P, Vec3d>*>(&p)) return f(*q);
  if (auto* q = dynamic_cast<Like<P, ColorA>*>(&p)) return f(*q);
  if (auto* q = dynamic_cast<Like<P, std::string>*>(&p)) return f(*q);
  return otherwise;
}

// An own value of type T read as Out, by the conversion table of standin/param.h.
template <class Out, class T>
Out OwnAs(const T& value) {
  // Text is handled before any spread, so a string parameter returns its text untouched even when
  // it holds no numbers.
  if constexpr (std::is_same_v<Out, std::string>) {
    return TextOf(value);
  } else if constexpr (std::is_same_v<Out, T>) {
    return value;  // double as double, Vec3d as Vec3d: no spread
  } else {
    const Spread s = SpreadOf(value);
    // The int read uses the first component alone: (2.7, 5, 9) gives 2.
    if constexpr (std::is_same_v<Out, int>) return TruncateToInt(s.c[0]);
    else if constexpr (std::is_same_v<Out, double>) return s.c[0];
    else if constexpr (std::is_same_v<Out, Vec2d>) return {s.c[0], s.c[1]};
    else if constexpr (std::is_same_v<Out, Vec3d> || std::is_same_v<Out, Color>) return {s.c[0], s.c[1], s.c[2]};
    else if constexpr (std::is_same_v<Out, ColorA>) return {s.c[0], s.c[1], s.c[2], s.alpha};
    else return {s.c[0], s.c[1], s.c[2], s.c[3]};  // Vec4d, Quaternion
  }
}

template <class Out, class T>
Out Read(const SParam<T>& p, FunContext* context) {
  if (Access::Source(p) != nullptr) return FromSource<Out>(Access::Source(p), context);
  return OwnAs<Out>(Access::Value(p));
}

// The common case, an own value read while no thread records, is one test of the
// source and the count together, and a branch not taken; a connected parameter
// read while no thread records takes one test more. A recording takes the call
// out of line.
template <class Out, class T>
Out Get(const SParam<T>& p, const char* getter, FunContext* context) {
  const unsigned recording = standin::internal::RecordingThreads();
  Function* const source = Access::Source(p);
  if ((reinterpret_cast<std::uintptr_t>(source) | recording) == 0) [[likely]] return OwnAs<Out>(Access::Value(p));
  if (recording == 0) return FromSource<Out>(source, context);
  // Capturing `p` by reference is sound because RecordThen runs the lambda before it returns.
  return standin::internal::RecordThen(getter, p.paramName, [&p, context] { return Read<Out>(p, context); });
}

}  // namespace

Param::Param(Plugged* owner_)
    : owner(owner_), paramFlag(1), paramKind(11), converter(&globalConverter), source_(nullptr) {}
Param::~Param() = default;

template <class T>
int SParam<T>::GetInt(FunContext* context) {
  return Get<int>(*this, "GetInt", context);
}
template <class T>
double SParam<T>::GetDouble(FunContext* context) {
  return Get<double>(*this, "GetDouble", context);
}
template <class T>
Vec2d SParam<T>::GetVec2d(FunContext* context) {
  return Get<Vec2d>(*this, "GetVec2d", context);
}
template <class T>
Vec3d SParam<T>::GetVec3d(FunContext* context) {
  return Get<Vec3d>(*this, "GetVec3d", context);
}
template <class T>
Vec4d SParam<T>::GetVec4d(FunContext* context) {
  return Get<Vec4d>(*this, "GetVec4d", context);
}
template <class T>
Quaternion SParam<T>::GetQuaternion(FunContext* context) {
  return Get<Quaternion>(*this, "GetQuaternion", context);
}
template <class T>
Color SParam<T>::GetColor(FunContext* context) {
  return Get<Color>(*this, "GetColor", context);
}
template <class T>
ColorA SParam<T>::GetColorA(FunContext* context) {
  return Get<ColorA>(*this, "GetColorA", context);
}
template <class T>
std::string SParam<T>::GetString(FunContext* context) {
  return Get<std::string>(*this, "GetString", context);
}

// These must follow the getter definitions, because an explicit instantiation emits only the
// members defined by that point.
template class VORN_API SParam<double>;
template class VORN_API SParam<Vec3d>;
template class VORN_API SParam<ColorA>;
template class VORN_API SParam<std::string>;

ParamType standin::TypeOf(const Param& p) {
  return Visit(p, ParamType::Other, [](const auto& s) { return kTypeOf<ValueType<decltype(s)>>; });
}

// Parses into a local first, so a refused text leaves the old value in place. The bounds are not
// consulted, and while a node is connected the getters go on reading that node instead of the new
// value.
bool standin::SetValueText(Param& p, const std::string& text) {
  return Visit(p, false, [&](auto& s) {
    ValueType<decltype(s)> parsed{};
    if (!ParseValue(text, parsed)) return false;
    Access::Value(s) = std::move(parsed);
    return true;
  });
}

// An empty result may be a string parameter's own value or mean a Param of another class; TypeOf
// tells them apart.
std::string standin::ValueText(const Param& p) {
  return Visit(p, std::string(), [](const auto& s) { return TextOf(Access::Value(s)); });
}

std::string standin::MinimumText(const Param& p) {
  return Visit(p, std::string(), [](const auto& s) { return TextOf(Access::Minimum(s)); });
}

std::string standin::MaximumText(const Param& p) {
  return Visit(p, std::string(), [](const auto& s) { return TextOf(Access::Maximum(s)); });
}

bool standin::SaveValue(const Param& p, VornOutputStream& out) {
  return Visit(p, false, [&](const auto& s) {
    // The tag goes ahead of the value so that LoadValue can reject a mismatch before it interprets
    // any of the value's bytes.
    out.WriteInt32(static_cast<std::int32_t>(kTypeOf<ValueType<decltype(s)>>));
    WriteValue(out, Access::Value(s));
    return true;
  });
}

bool standin::LoadValue(Param& p, VornInputStream& in, bool apply) {
  return Visit(p, false, [&](auto& s) {
    using T = ValueType<decltype(s)>;
    std::int32_t type = -1;
    if (!in.ReadInt32(type) || type != static_cast<std::int32_t>(kTypeOf<T>)) return false;
    T loaded{};
    if (!ReadValue(in, loaded)) return false;
    // The value is read even when it is not stored, since the stream must move on to the next
    // parameter for Function::Load to check the whole record.
    if (apply) Access::Value(s) = std::move(loaded);
    return true;
  });
}
