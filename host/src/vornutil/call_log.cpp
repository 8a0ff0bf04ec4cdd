/*
 * Keeps a pointer per thread to the list that receives its calls, and a count of the threads that
 * have one. SwapRecording installs a list and hands back the previous one, which the caller passes
 * in again to end a nested recording.
 */
#include "standin/call_log.h"

#include <utility>

#include "recording.h"

namespace standin {

namespace internal {
std::atomic<int> vornUtilRecordingThreads{0};
}  // namespace internal

namespace {
thread_local std::vector<std::string>* threadLog = nullptr;
}  // namespace

bool Recording() { return internal::Recording(); }

void RecordCall(std::string_view operation, std::string_view name) {
  std::vector<std::string>* log = threadLog;
  if (log == nullptr) return;
  std::string entry(operation);
  if (!name.empty()) {
    entry += '(';
    entry += name;
    entry += ')';
  }
  log->push_back(std::move(entry));
}

std::vector<std::string>* SwapRecording(std::vector<std::string>* log) {
  std::vector<std::string>* previous = threadLog;
  threadLog = log;
  // One count per thread that has a recording, whatever the nesting.
  std::atomic<int>& count = internal::vornUtilRecordingThreads;
  // Going from null to a list adds 1, and from one list to another adds nothing.
  if (previous == nullptr && log != nullptr) count.fetch_add(1, std::memory_order_relaxed);
  if (previous != nullptr && log == nullptr) count.fetch_sub(1, std::memory_order_relaxed);
  return previous;
}

}  // namespace standin
