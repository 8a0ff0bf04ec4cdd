// vorn's count of recording threads, which its getters and core queries test.
#include "recording.h"

namespace standin {

namespace internal {
std::atomic<int> vornRecordingThreads{0};
}  // namespace internal

void CountRecordingInVorn(int change) { internal::vornRecordingThreads.fetch_add(change, std::memory_order_relaxed); }

}  // namespace standin
