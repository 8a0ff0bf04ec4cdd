/*
 * Runs a node's Eval on stack storage prepared for its output type and turns what it leaves there
 * into a GuardedValue. EvaluateGuarded picks the C++ type for the run-time OutputType, and
 * EvaluateInto fills the slot, evaluates, checks the guards and compares the output with the fill.
 * An overrun ends the work at once, while an unwritten output is known only after the last run.
 */
#include "guarded_eval.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

namespace nodehost::validate {

namespace {

constexpr std::size_t kGuard = 64;
// Two fills whose every byte differs: an output that a node writes cannot be
// both by chance.
constexpr unsigned char kFills[kGuardedRuns] = {0xA5, 0x5A};
// Raw fill bytes would break a std::string object, so each run starts it from a valid text of its
// own instead.
const char* const kFillTexts[kGuardedRuns] = {"\x01validator fill", "\x02validator fill"};

bool AllAre(const unsigned char* bytes, std::size_t size, unsigned char fill) {
  return std::all_of(bytes, bytes + size, [fill](unsigned char b) { return b == fill; });
}

template <class T>
Value ToValue(const T& out) {
  if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, int> || std::is_same_v<T, double>)
    return out;
  else
    return Components(out);
}

template <class T>
GuardedValue EvaluateInto(Function& node, FunContext* context, OutputType type) {
  GuardedValue result;
  bool unwritten = true;
  for (int run = 0; run < kGuardedRuns; ++run) {
    alignas(std::max_align_t) unsigned char slot[kGuard + sizeof(T) + kGuard];
    std::memset(slot, kFills[run], sizeof slot);
    unsigned char* const at = slot + kGuard;
    T* out = nullptr;
    if constexpr (std::is_same_v<T, std::string>) {
      out = new (at) std::string(kFillTexts[run]);
    } else {
      out = new (at) T;
      std::memset(at, kFills[run], sizeof(T));
    }
    try {
      node.Eval(out, context);
    } catch (...) {
      // The object was built by placement new, so nothing destroys it on its own: this path must
      // do so before the exception goes on.
      out->~T();
      throw;
    }
    const bool overrun = !AllAre(slot, kGuard, kFills[run]) || !AllAre(at + sizeof(T), kGuard, kFills[run]);
    if constexpr (std::is_same_v<T, std::string>)
      unwritten = unwritten && *out == kFillTexts[run];
    else
      unwritten = unwritten && AllAre(at, sizeof(T), kFills[run]);
    if (run == 0) result.value = ToValue(*out);
    out->~T();
    if (overrun) {
      result.fault = std::string("writes past its ") + OutputTypeName(type) + " output";
      return result;
    }
  }
  // An int set to 0xA5A5A5A5 matches the first fill but not the second, 0x5A5A5A5A, so it counts
  // as written, as does an output changed in a single byte.
  if (unwritten) result.fault = std::string("leaves its ") + OutputTypeName(type) + " output unwritten";
  return result;
}

}  // namespace

GuardedValue EvaluateGuarded(Function& node, OutputType type, FunContext* context) {
  switch (type) {
    case OutputType::String: return EvaluateInto<std::string>(node, context, type);
    case OutputType::ColorA: return EvaluateInto<ColorA>(node, context, type);
    case OutputType::Color: return EvaluateInto<Color>(node, context, type);
    case OutputType::Quaternion: return EvaluateInto<Quaternion>(node, context, type);
    case OutputType::Vec4d: return EvaluateInto<Vec4d>(node, context, type);
    case OutputType::Vec3d: return EvaluateInto<Vec3d>(node, context, type);
    case OutputType::Vec2d: return EvaluateInto<Vec2d>(node, context, type);
    case OutputType::Double: return EvaluateInto<double>(node, context, type);
    case OutputType::Int: return EvaluateInto<int>(node, context, type);
  }
  return {};
}

}  // namespace nodehost::validate
