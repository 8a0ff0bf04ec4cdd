/*
 * Sums the bytes glibc reports as allocated, or gives nothing where the preprocessor tests rule
 * that out. Both functions branch on the same macro, so the reason is empty exactly when there is
 * a count.
 */
#include "heap_use.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#  define VN_HEAP_SANITIZED 1
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#    define VN_HEAP_SANITIZED 1
#  endif
#endif

#if defined(__GLIBC__) && !defined(VN_HEAP_SANITIZED)
#  include <malloc.h>
#  define VN_HEAP_MEASURED 1
#endif

namespace nodehost::validate {

std::optional<std::size_t> HeapInUse() {
#if defined(VN_HEAP_MEASURED)
  // mallinfo2 counts in size_t, where the int fields of mallinfo would wrap past 2 GiB.
  const struct mallinfo2 info = mallinfo2();
  // The small blocks in the arenas and the large ones mapped of their own.
  return info.uordblks + info.hblkhd;
#else
  return std::nullopt;
#endif
}

std::string HeapUnmeasuredReason() {
#if defined(VN_HEAP_MEASURED)
  return {};
#elif defined(VN_HEAP_SANITIZED)
  return "the heap's growth is not measured under a sanitizer, whose leak check sees lost memory instead";
#else
  return "the heap's growth is not measured on this platform";
#endif
}

}  // namespace nodehost::validate
