// The node skeleton: the shared answers of every node, the construction sequence
// and the conversions from a double to the nine output types.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "every_output.h"
#include "nodes/node_base.h"
#include "plugin/make_node.h"

namespace {

// Infinity and NaN feed the int conversion cases, where a plain C++ cast from double to int would
// be undefined.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using testing_nodes::MakeNode;

// Every answer differs from the framework's own (Plugged::kUnanswered), so each
// row shows that the node answers.
TEST(Skeleton, EveryNodeGivesTheSharedAnswers) {
  // Walks every registry index from 0 up to kNodeCount. A null node ends the whole test at the
  // ASSERT, because the lines after it dereference the pointer.
  for (int index = 0; index < plugin::kNodeCount; ++index) {
    auto node = MakeNode(index);
    ASSERT_TRUE(node) << index;
    SCOPED_TRACE(node->GetName());
    Function& n = *node;
    // The braced list makes all the calls in the order written, before any answer is compared.
    // Each result is widened to intptr_t so that one table can hold them all, and the braces
    // reject a return type that would narrow.
    struct Answer {
      const char* what;
      std::intptr_t got, expected;
    } answers[] = {
        {"QueryA", n.QueryA(), 0},
        {"QueryB", n.QueryB(), 0},
        {"QueryC", n.QueryC(nullptr, nullptr, nullptr, nullptr), 0},
        {"PostLoad", n.PostLoad(nullptr), 1},
        {"QueryD", n.QueryD(nullptr), 1},
        {"QueryE", n.QueryE(nullptr), 1},
        {"QueryF", n.QueryF(nullptr), 1},
        {"QueryG", n.QueryG(), 0},
        {"QueryH", n.QueryH(), 1},
        {"QueryI", n.QueryI(nullptr, nullptr), 0},
        {"QueryJ(1)", n.QueryJ(1), 1},
        {"QueryJ(0)", n.QueryJ(0), -1},
        {"QueryJ(2)", n.QueryJ(2), -1},
        {"QueryK", n.QueryK(&n, nullptr), -1},
        {"QueryL", n.QueryL(), 1},
        {"QueryN", n.QueryN(), 1},
        {"QueryP", n.QueryP(), 1},
        {"QueryQ", n.QueryQ(), 0},
        {"QueryR", n.QueryR(), 1},
        {"GetNodeCode", n.GetNodeCode(), 3},
    };
    // EXPECT rather than ASSERT, so one wrong answer doesn't hide the others; the label tells
    // which row failed.
    for (const auto& a : answers) EXPECT_EQ(a.got, a.expected) << a.what;

    // Two different numbers, so a query that read the other's field would fail.
    n.memberM = 17;
    n.memberO = 23;
    EXPECT_EQ(n.QueryM(&n), 17);
    EXPECT_EQ(n.QueryO(nullptr), 23);

    // The list starts with entries, since an empty one would pass even if the call did nothing.
    std::vector<std::string> list = {"a", "b", "c"};
    n.FillStringList(nullptr, list);
    EXPECT_TRUE(list.empty());

    n.SetTextPair("first", "second");
    EXPECT_EQ(n.textFirst, "first");
    EXPECT_EQ(n.textSecond, "second");
    const TextTriple triple = n.GetTextTriple();
    EXPECT_EQ(triple.first + triple.second + triple.third, "");

    EXPECT_EQ(n.Clone(0, 0), nullptr);  // the framework's answer, passed on
  }
}

TEST(Skeleton, ConstructionNamesTheNodeAndSetsItUp) {
  for (int index = 0; index < plugin::kNodeCount; ++index) {
    auto node = MakeNode(index);
    ASSERT_TRUE(node) << index;
    SCOPED_TRACE(node->GetName());
    EXPECT_EQ(node->GetInstanceName(), node->GetName());
    EXPECT_EQ(node->nodeCode, 3);
    // Without a parameter the loop below would check nothing and still pass.
    ASSERT_GT(node->paramCount, 0);
    for (int i = 0; i < node->paramCount; ++i) {
      ASSERT_NE(node->params[i], nullptr);
      // The back pointer must be this very node, so addresses are compared.
      EXPECT_EQ(node->params[i]->owner, node.get());
      EXPECT_FALSE(node->params[i]->paramName.empty());
    }
  }
}

// A double-native node whose double output is whatever the test sets.
class Constant final : public nodes::ScalarNode<Constant> {
 public:
  using ScalarNode::Eval;
  std::uint32_t GetTypeID() override { return 1; }
  std::string GetName() override { return "Constant"; }
  std::string GetCategory() override { return "Test"; }
  // Counts the call before looking at the switch, so an evaluation that writes nothing is counted
  // too. With writes off, *out keeps whatever the caller put there.
  void Eval(double* out, FunContext*) override {
    ++evaluations;
    if (writes) *out = value;
  }
  double value = 0.0;
  bool writes = true;
  int evaluations = 0;
};

TEST(ScalarConversions, EveryOutputDerivesFromOneDoubleEvaluation) {
  Constant node;
  Function& n = node;
  FunContext c;
  // 0.25 is a power of two and so exact in binary floating point, which lets the checks below
  // compare with plain equality.
  node.value = 0.25;
  const terrain_testing::Outputs o = terrain_testing::EveryOutput(n, &c, terrain_testing::Filled(9));
  EXPECT_EQ(o.colorA.r, 0.25);
  EXPECT_EQ(o.colorA.b, 0.25);
  // Alpha is fixed at 1 and doesn't follow the value.
  EXPECT_EQ(o.colorA.a, 1.0);
  EXPECT_EQ(o.quaternion.x, 0.0);
  EXPECT_EQ(o.quaternion.z, 0.0);
  // The quaternion carries the value in w alone, while the vectors repeat it in their components.
  EXPECT_EQ(o.quaternion.w, 0.25);
  EXPECT_EQ(o.v4.x, 0.25);
  EXPECT_EQ(o.v4.w, 0.25);
  EXPECT_EQ(o.v3.z, 0.25);
  EXPECT_EQ(o.v2.y, 0.25);
  EXPECT_EQ(o.color.g, 0.25);
  EXPECT_EQ(o.text, "0.25");
  EXPECT_EQ(o.d, 0.25);
  EXPECT_EQ(o.i, 0);
  EXPECT_EQ(node.evaluations, 9);  // one for each of the nine outputs
}

// The fraction is dropped, NaN gives 0 and values beyond the int range are held to its nearer end.
// For example, 2147483647.9 still truncates to INT32_MAX, while 2147483648.0 is the first value
// past the range and is held to the same number.
TEST(ScalarConversions, IntTruncatesTowardZeroAndIsDefinedEverywhere) {
  struct Case {
    double value;
    int expected;
  } cases[] = {{2.7, 2},     {-2.7, -2},        {0.99, 0},           {-0.99, 0},
               {kNaN, 0},     {1e10, INT32_MAX}, {-1e10, INT32_MIN},  {kInf, INT32_MAX},
               {-kInf, INT32_MIN},          {2147483646.9, 2147483646}, {-2147483648.9, INT32_MIN},
               // The ends of the int range, where the test of the range decides.
               {2147483647.0, INT32_MAX}, {2147483647.9, INT32_MAX}, {2147483648.0, INT32_MAX},
               {-2147483648.0, INT32_MIN}, {-2147483649.0, INT32_MIN}, {-2147483647.9, -2147483647}};
  Constant node;
  Function& n = node;
  FunContext c;
  for (const auto& k : cases) {
    node.value = k.value;
    // 12345 is no case's expected result, so an Eval that left the output alone would fail.
    int out = 12345;
    n.Eval(&out, &c);
    EXPECT_EQ(out, k.expected) << k.value;
  }
}

TEST(ScalarConversions, ANativeEvalThatWritesNothingDerivesFromZero) {
  Constant node;
  // The native Eval now leaves its double untouched, so the zeros expected below must come from
  // the double the conversion handed to it.
  node.writes = false;
  Function& n = node;
  FunContext c;
  // Filled with fives so that leftover contents can't be mistaken for a derived colour.
  ColorA ca{5, 5, 5, 5};
  n.Eval(&ca, &c);
  EXPECT_EQ(ca.r, 0.0);
  EXPECT_EQ(ca.a, 1.0);
  int i = 5;
  n.Eval(&i, &c);
  EXPECT_EQ(i, 0);
}

}  // namespace
