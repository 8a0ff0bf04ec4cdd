// The call log: what a node asks of its host, call by call, for the tests that
// check the order in which a node calls the host (a host sees that order: a source
// connected to a parameter is evaluated when the parameter is read). Only the
// stand-in has it; nodes/ and plugin/ never include it.
//
// While a CallRecording lives on a thread, these operations called on that thread
// append one entry each, in the order of the calls:
//
//   the nine parameter getters        "GetDouble(Opacity)": the getter and the paramName
//   Color::RGBtoHSV, HSVtoRGB         "RGBtoHSV", "HSVtoRGB"
//   Matrix::SetAxisAngle, operator*   "SetAxisAngle", "operator*"
//   the Core's queries                "PlanetHeight", "PlanetSlope", "PlanetRadius", "SeaLevel"
//   EnumStringParser::GetSelection    "GetSelection"
//
// A getter's entry comes before whatever the source connected to it records. The
// host's own objects (a planet object's SampleAt, a source node) add their entries
// with RecordCall. Recording is off unless a test turns it on; while no thread
// records, each of these operations costs one relaxed load and a branch, and
// allocates nothing.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "vornutil/export.h"

namespace standin {

// How many threads are recording. Checked first, so that the thread-local log,
// which costs a call to reach from a shared library, is looked up only while a
// test records.
extern VORNUTIL_API std::atomic<int> recordingThreads;

inline bool Recording() { return recordingThreads.load(std::memory_order_relaxed) != 0; }

// Appends "operation" or "operation(name)" to this thread's recording, if it has one.
VORNUTIL_API void RecordCall(std::string_view operation, std::string_view name = {});

// What an operation calls first: nothing but the load of the count while no
// thread records.
inline void Note(std::string_view operation) {
  if (Recording()) [[unlikely]] RecordCall(operation);
}

#if defined(_MSC_VER) && !defined(__clang__)
#  define STANDIN_COLD __declspec(noinline)
#else
#  define STANDIN_COLD [[gnu::noinline, gnu::cold]]
#endif

// Records `operation`, then does the work. The small operations, for which even
// the registers saved around a call in Note would count, take the form
//   if (standin::Recording()) [[unlikely]] return standin::RecordThen("Op", {}, work);
//   return work();
// This is out of line and reached by a tail call, so that while no thread
// records the operation pays the test alone.
template <class Work>
STANDIN_COLD auto RecordThen(std::string_view operation, std::string_view name, Work work) {
  RecordCall(operation, name);
  return work();
}

// Makes `log` this thread's recording and returns the one it replaces (null for none).
VORNUTIL_API std::vector<std::string>* SwapRecording(std::vector<std::string>* log);

// Records this thread's calls for as long as it lives; a nested recording takes
// over until it ends.
class CallRecording {
 public:
  CallRecording() : outer_(SwapRecording(&calls_)) {}
  ~CallRecording() { SwapRecording(outer_); }
  CallRecording(const CallRecording&) = delete;
  CallRecording& operator=(const CallRecording&) = delete;

  const std::vector<std::string>& Calls() const { return calls_; }
  void Clear() { calls_.clear(); }

 private:
  std::vector<std::string> calls_;
  std::vector<std::string>* outer_;
};

}  // namespace standin
