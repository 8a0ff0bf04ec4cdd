// What the stand-in's operations test before they record (standin/call_log.h),
// for vorn's and VornUtil's sources alone. Each library tests its own count of
// recording threads, which it neither exports nor imports: a hidden variable is
// one PC-relative load away, where an exported one takes a load of its address
// from the GOT (an import pointer on Windows) first.
#pragma once

#include <atomic>
#include <string_view>

#include "standin/call_log.h"

#if defined(_WIN32)
#  define STANDIN_HIDDEN
#else
#  define STANDIN_HIDDEN __attribute__((visibility("hidden")))
#endif

#if defined(_MSC_VER) && !defined(__clang__)
#  define STANDIN_COLD __declspec(noinline)
#else
#  define STANDIN_COLD [[gnu::noinline, gnu::cold]]
#endif

namespace standin::internal {

// The count of each library, defined in it: CountRecordingInVorn keeps vorn's,
// SwapRecording VornUtil's.
extern STANDIN_HIDDEN std::atomic<int> vornRecordingThreads;
extern STANDIN_HIDDEN std::atomic<int> vornUtilRecordingThreads;

// How many threads record, by the count of the library being built.
inline unsigned RecordingThreads() {
#if defined(VORN_BUILD)
  return static_cast<unsigned>(vornRecordingThreads.load(std::memory_order_relaxed));
#else
  return static_cast<unsigned>(vornUtilRecordingThreads.load(std::memory_order_relaxed));
#endif
}

inline bool Recording() { return RecordingThreads() != 0; }

// What an operation calls first: nothing but the load of the count while no
// thread records.
inline void Note(std::string_view operation) {
  if (Recording()) [[unlikely]] RecordCall(operation);
}

// Records `operation`, then does the work. The small operations, for which even
// the registers saved around a call in Note would count, take the form
//   if (internal::Recording()) [[unlikely]] return internal::RecordThen("Op", {}, work);
//   return work();
// This is out of line and reached by a tail call, so that while no thread
// records the operation pays the test alone.
template <class Work>
STANDIN_COLD auto RecordThen(std::string_view operation, std::string_view name, Work work) {
  RecordCall(operation, name);
  return work();
}

}  // namespace standin::internal
