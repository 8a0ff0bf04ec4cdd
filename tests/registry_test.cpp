// The registry: seven rows in index order with their identifiers and names, the
// factories' answers, and null outside the range.
#include <gtest/gtest.h>

#include "plugin/make_node.h"

namespace {

struct RegistryRow {
  std::uint32_t typeId;
  const char* name;
  const char* category;
};

const RegistryRow kRows[] = {
    {0x80000600, "Planet Slope", "Utilities"},   {0x80000601, "Smooth Ocean Depth", "Utilities"},
    {0x80000602, "Real Power", "Math Nodes"},    {0x80000603, "dP", "Utilities"},
    {0x80000604, "Slope Ratio", "Utilities"},    {0x80000605, "Color Blends", "Utilities"},
    {0x80000606, "Compass Vector", "Utilities"},
};

TEST(Registry, RowsHaveTheirIdentifiersAndNamesInIndexOrder) {
  for (int index = 0; index < plugin::kNodeCount; ++index) {
    SCOPED_TRACE(index);
    Plugin* factory = plugin::MakeFactory(index);
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->GetTypeID(), kRows[index].typeId);
    EXPECT_EQ(factory->GetName(), kRows[index].name);
    EXPECT_EQ(factory->PlugQueryA(), 0);
    EXPECT_EQ(factory->PlugQueryB(), 0);
    EXPECT_EQ(factory->PlugQueryC(), 0);
    auto node = testing_nodes::MakeNode(*factory);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->GetTypeID(), kRows[index].typeId);
    EXPECT_EQ(node->GetName(), kRows[index].name);
    EXPECT_EQ(node->GetCategory(), kRows[index].category);
  }
}

TEST(Registry, OutsideTheRangeThereIsNoFactory) {
  for (int index : {-1, 7, 8, INT32_MIN, INT32_MAX}) EXPECT_EQ(plugin::MakeFactory(index), nullptr) << index;
}

TEST(Registry, EachCallGivesAnIndependentFactory) {
  Plugin* a = plugin::MakeFactory(2);
  Plugin* b = plugin::MakeFactory(2);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  auto first = testing_nodes::MakeNode(*a);
  auto second = testing_nodes::MakeNode(*b);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.get(), second.get());
}

}  // namespace
