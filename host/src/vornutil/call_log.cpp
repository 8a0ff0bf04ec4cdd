#include "standin/call_log.h"

#include <utility>

namespace standin {

std::atomic<int> recordingThreads{0};

namespace {
thread_local std::vector<std::string>* threadLog = nullptr;
}  // namespace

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
  if (previous == nullptr && log != nullptr) recordingThreads.fetch_add(1, std::memory_order_relaxed);
  if (previous != nullptr && log == nullptr) recordingThreads.fetch_sub(1, std::memory_order_relaxed);
  return previous;
}

}  // namespace standin
