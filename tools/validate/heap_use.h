// The bytes the C library's heap holds in use, for the check that a node does
// not grow the heap with each evaluation.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace nodehost::validate {

// Empty where this build cannot tell: another C library than glibc, or a
// sanitizer's allocator in its place. `why` says which.
std::optional<std::size_t> HeapInUse();
std::string HeapUnmeasuredReason();

}  // namespace nodehost::validate
