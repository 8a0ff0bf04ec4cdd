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
// records, each of these operations costs one load of a count that its own
// library keeps unexported, and a branch, and allocates nothing. vorn and VornUtil
// count for themselves (a count exported by one library would be reached through
// the GOT, or an import pointer on Windows, a load more on every getter), so a
// recording is counted in both: VornUtil's by SwapRecording, vorn's by
// CountRecordingInVorn. CallRecording does both.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vorn/export.h"
#include "vornutil/export.h"

namespace standin {

// Whether any thread records.
VORNUTIL_API bool Recording();

// Appends "operation" or "operation(name)" to this thread's recording, if it has one.
VORNUTIL_API void RecordCall(std::string_view operation, std::string_view name = {});

// Makes `log` this thread's recording and returns the one it replaces (null for
// none); VornUtil counts a thread that starts or stops recording.
VORNUTIL_API std::vector<std::string>* SwapRecording(std::vector<std::string>* log);

// Adds `change` (1 for a thread that starts recording, -1 for one that stops) to
// vorn's count of recording threads.
VORN_API void CountRecordingInVorn(int change);

// Records this thread's calls for as long as it lives; a nested recording takes
// over until it ends.
class CallRecording {
 public:
  CallRecording() : outer_(SwapRecording(&calls_)) {
    if (outer_ == nullptr) CountRecordingInVorn(1);
  }
  ~CallRecording() {
    if (outer_ == nullptr) CountRecordingInVorn(-1);
    SwapRecording(outer_);
  }
  CallRecording(const CallRecording&) = delete;
  CallRecording& operator=(const CallRecording&) = delete;

  const std::vector<std::string>& Calls() const { return calls_; }
  void Clear() { calls_.clear(); }

 private:
  std::vector<std::string> calls_;
  std::vector<std::string>* outer_;
};

}  // namespace standin
