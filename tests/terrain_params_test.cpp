// The identity and parameter tables of the five terrain nodes: names, types,
// defaults, flags, kinds and ranges, in index order.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "param_table.h"
#include "plugin/make_node.h"
#include "standin/param.h"

namespace {

using param_table::Highest;
using param_table::kDouble;
using param_table::kVec3d;
using param_table::Lowest;
using param_table::Row;

// A position that no range limits: each node's first parameter but Slope Ratio's.
const Row kPosition = {0, "Position", kVec3d, "0, 0, 0", 1, 11, Lowest(kVec3d), Highest(kVec3d)};
// Shared by the first two entries of kNodes, so a change here alters what both nodes are expected
// to have. Unlike the position, it has a lower bound of 0.
const Row kSmoothingArea = {1, "Smoothing Area", kDouble, "1", 1, 11, "0", "1e+50"};

// Pairs a node's registry index with its expected rows, each of which repeats its own parameter
// index as its first field.
struct Node {
  int registryIndex;
  std::vector<Row> rows;
};

// The registry indices aren't consecutive, so a node is found by the number in its entry and not
// by its place in this array.
const Node kNodes[] = {
    {0, {kPosition, kSmoothingArea}},
    {1, {kPosition, kSmoothingArea}},
    {3, {kPosition}},
    {4,
     {
         {0, "Slope", kDouble, "0", 1, 11, Lowest(kDouble), Highest(kDouble)},
         {1, "Floor", kDouble, "1e-04", 0, 11, "1e-08", "1"},
         {2, "Cieling", kDouble, "1000", 0, 11, "1", "1e+07"},
     }},
    {6,
     {
         kPosition,
         {1, "Compass Heading", kDouble, "1", 1, 11, "0", "360"},
     }},
};

TEST(TerrainNodes, HaveTheirIdentities) {
  struct Identity {
    int registryIndex;
    const char* name;
    int paramCount;
  } identities[] = {{0, "Planet Slope", 2}, {1, "Smooth Ocean Depth", 2}, {3, "dP", 1}, {4, "Slope Ratio", 3},
                    {6, "Compass Vector", 2}};
  for (const auto& id : identities) {
    auto node = testing_nodes::MakeNode(id.registryIndex);
    ASSERT_NE(node, nullptr) << id.name;
    EXPECT_EQ(node->GetName(), id.name);
    EXPECT_EQ(node->GetInstanceName(), id.name);
    // The type id is a fixed base plus the registry index: index 4 gives 0x80000604. Moving a node
    // in the registry therefore breaks this check unless its id moves too.
    EXPECT_EQ(node->GetTypeID(), 0x80000600u + static_cast<unsigned>(id.registryIndex));
    EXPECT_EQ(node->GetCategory(), "Utilities") << id.name;
    EXPECT_EQ(node->paramCount, id.paramCount) << id.name;
  }
}

TEST(TerrainNodes, HaveTheirParameters) {
  for (const Node& n : kNodes) {
    auto node = testing_nodes::MakeNode(n.registryIndex);
    // Stops before the dereference below; the index is printed because these entries hold no node
    // name.
    ASSERT_NE(node, nullptr) << n.registryIndex;
    param_table::ExpectParams(*node, n.rows);
  }
}

}  // namespace
