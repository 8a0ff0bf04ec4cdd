// Evaluation allocates nothing: every node of the registry evaluates every output
// but text while a replaced global operator new counts the allocations, and Color
// Blends does so under each of its blend types. The same operator new runs out of
// memory on request, for the factories' answer to that.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "color_blends_model.h"
#include "nodes/color_blends.h"
#include "plugin/make_node.h"
#include "standin/core.h"
#include "standin/fun_context.h"
#include "standin/param.h"
#include "vorn/core.h"

namespace {
std::atomic<long> allocations{0};
// When set to n > 0, the n-th allocation from then on runs out of memory.
std::atomic<long> failingAllocation{0};
// While set, the first blocks allocated are recorded, in order.
std::atomic<bool> recordingBlocks{false};
void* recordedBlocks[64];
std::atomic<int> recordedCount{0};
}

// The replacements below pair operator new with malloc and operator delete with
// free. Where g++ inlines both into one caller (at -O1 and -O2) it sees free on a
// pointer from operator new and warns, wrongly for replaced operators.
#if defined(__GNUC__) && !defined(__clang__)
#  pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (failingAllocation.load() > 0 && failingAllocation.fetch_sub(1) == 1) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) {
    if (recordingBlocks.load()) {
      const int n = recordedCount.fetch_add(1);
      if (n < 64) recordedBlocks[n] = p;
    }
    return p;
  }
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

template <class T>
long AllocationsOf(Function& node, FunContext& context) {
  T out{};
  const long before = allocations.load();
  for (int i = 0; i < 100; ++i) node.Eval(&out, &context);
  return allocations.load() - before;
}

// A planet object, so that dP reads its position and samples it instead of
// returning at once.
class PlainObject final : public PlanetObject {
 public:
  double SampleAt(Vec3d p) override { return p.x + p.y + p.z; }
};

TEST(Allocation, EvaluatingANonTextOutputAllocatesNothing) {
  PlainObject object;
  const standin::PlanetScope scope(&object);
  int evaluated = 0;
  for (int index = 0; index < plugin::kNodeCount; ++index) {
    auto node = testing_nodes::MakeNode(index);
    if (!node) continue;
    ++evaluated;
    SCOPED_TRACE(node->GetName());
    // Nodes that read the core read its default context's planet; give them a
    // position off the origin too, through the context the host would pass.
    FunContext context;
    standin::SetPosition(context, {1, 2, 3});
    EXPECT_EQ(AllocationsOf<ColorA>(*node, context), 0);
    EXPECT_EQ(AllocationsOf<Color>(*node, context), 0);
    EXPECT_EQ(AllocationsOf<Quaternion>(*node, context), 0);
    EXPECT_EQ(AllocationsOf<Vec4d>(*node, context), 0);
    EXPECT_EQ(AllocationsOf<Vec3d>(*node, context), 0);
    EXPECT_EQ(AllocationsOf<Vec2d>(*node, context), 0);
    EXPECT_EQ(AllocationsOf<double>(*node, context), 0);
    EXPECT_EQ(AllocationsOf<int>(*node, context), 0);
    // The counter works: the text output does allocate for a long text.
    std::string text;
    const long before = allocations.load();
    std::string probe(100, 'x');
    EXPECT_GT(allocations.load(), before);
  }
  EXPECT_EQ(evaluated, plugin::kNodeCount);
}

// Memory that runs out at any allocation while a node is made: CreateNode answers
// null, and releases what the constructor had made (the leak check of the
// sanitizer build sees the rest).
TEST(Allocation, CreateNodeAnswersNullWhereverMemoryRunsOut) {
  for (int index = 0; index < plugin::kNodeCount; ++index) {
    Plugin* factory = plugin::MakeFactory(index);
    ASSERT_NE(factory, nullptr);
    SCOPED_TRACE(factory->GetName());
    int failures = 0;
    for (long n = 1;; ++n) {
      failingAllocation = n;
      Plugged* node = nullptr;
      EXPECT_NO_THROW(node = factory->CreateNode()) << "allocation " << n;
      const bool ranOut = failingAllocation.exchange(0) == 0;
      if (!ranOut) {  // made with fewer allocations than n
        ASSERT_NE(node, nullptr);
        delete node;
        break;
      }
      EXPECT_EQ(node, nullptr) << "allocation " << n;
      ++failures;
    }
    EXPECT_GT(failures, 2);  // the node, its table and its parameters
  }
}

// Color Blends makes room for its four parameters before it builds its choice
// list: the parameter array is the first block its constructor allocates (here
// the list's blocks come after it; in the Windows build they are VornUtil.dll's
// and not seen).
TEST(Allocation, ColorBlendsMakesRoomForItsParametersBeforeItsChoiceList) {
  recordedCount = 0;
  recordingBlocks = true;
  FColorBlends node;
  recordingBlocks = false;
  // The array and the four parameters at least.
  const int count = std::min(recordedCount.load(), 64);
  ASSERT_GE(count, 5);
  // A freed block's address comes back: the array is the last block recorded at
  // its address, which it holds to the end.
  int array = -1;
  for (int i = 0; i < count; ++i)
    if (recordedBlocks[i] == static_cast<void*>(node.params)) array = i;
  EXPECT_EQ(array, 0);
}

TEST(Allocation, ColorBlendsAllocatesNothingUnderAnyBlendType) {
  FColorBlends node;
  standin::SetValue(static_cast<SParam<ColorA>&>(*node.params[FColorBlends::kBaseColor]), {0.8, 0.3, 0.1, 1.0});
  standin::SetValue(static_cast<SParam<ColorA>&>(*node.params[FColorBlends::kBlendColor]), {0.2, 0.6, 0.9, 1.0});
  standin::SetValue(static_cast<SParam<double>&>(*node.params[FColorBlends::kOpacity]), 0.7);
  FunContext context;
  for (int type = 0; type < FColorBlends::kBlendTypeCount; ++type) {
    SCOPED_TRACE(type);
    // Selected as a host does; the selecting may allocate, the evaluations not.
    standin::SetValue(static_cast<SParam<std::string>&>(*node.params[FColorBlends::kBlendType]),
                      std::string(color_blends_model::kNames[type]));
    node.Update(FColorBlends::kBlendType, &context);
    Color c;
    static_cast<Function&>(node).Eval(&c, &context);
    const Color want = color_blends_model::Evaluate(type, {0.8, 0.3, 0.1}, {0.2, 0.6, 0.9}, 0.7).output;
    ASSERT_TRUE(c.r == want.r && c.g == want.g && c.b == want.b) << "not the type measured";
    EXPECT_EQ(AllocationsOf<Color>(node, context), 0);
    EXPECT_EQ(AllocationsOf<ColorA>(node, context), 0);
    EXPECT_EQ(AllocationsOf<int>(node, context), 0);
  }
}

}  // namespace
