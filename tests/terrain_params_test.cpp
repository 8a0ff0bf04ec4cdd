// The identity and parameter tables of the five terrain nodes: names, types,
// defaults, flags and ranges, in index order.
#include <cfloat>
#include <string>

#include <gtest/gtest.h>

#include "plugin/make_node.h"
#include "standin/param.h"

namespace {

struct Row {
  int registryIndex;
  int index;
  const char* name;
  standin::ParamType type;
  double x, y, z;        // the default; a double's is x
  int flag;
  bool ranged;           // otherwise the type's extremes
  double minimum, maximum;
};

constexpr Row kRows[] = {
    {0, 0, "Position", standin::ParamType::Vec3d, 0, 0, 0, 1, false, 0, 0},
    {0, 1, "Smoothing Area", standin::ParamType::Double, 1.0, 0, 0, 1, true, 0.0, 1e50},
    {1, 0, "Position", standin::ParamType::Vec3d, 0, 0, 0, 1, false, 0, 0},
    {1, 1, "Smoothing Area", standin::ParamType::Double, 1.0, 0, 0, 1, true, 0.0, 1e50},
    {3, 0, "Position", standin::ParamType::Vec3d, 0, 0, 0, 1, false, 0, 0},
    {4, 0, "Slope", standin::ParamType::Double, 0.0, 0, 0, 1, false, 0, 0},
    {4, 1, "Floor", standin::ParamType::Double, 0.0001, 0, 0, 0, true, 1e-8, 1.0},
    {4, 2, "Cieling", standin::ParamType::Double, 1000.0, 0, 0, 0, true, 1.0, 1e7},
    {6, 0, "Position", standin::ParamType::Vec3d, 0, 0, 0, 1, false, 0, 0},
    {6, 1, "Compass Heading", standin::ParamType::Double, 1.0, 0, 0, 1, true, 0.0, 360.0},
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
    EXPECT_EQ(node->GetTypeID(), 0x80000600u + static_cast<unsigned>(id.registryIndex));
    EXPECT_EQ(node->GetCategory(), "Utilities") << id.name;
    EXPECT_EQ(node->paramCount, id.paramCount) << id.name;
  }
}

TEST(TerrainNodes, HaveTheirParameters) {
  for (const Row& row : kRows) {
    auto node = testing_nodes::MakeNode(row.registryIndex);
    ASSERT_NE(node, nullptr);
    SCOPED_TRACE(node->GetName() + ": " + row.name);
    ASSERT_LT(row.index, node->paramCount);
    Param& p = *node->params[row.index];
    EXPECT_EQ(p.paramName, row.name);
    ASSERT_EQ(standin::TypeOf(p), row.type);
    EXPECT_EQ(p.paramFlag, row.flag);
    EXPECT_EQ(p.paramKind, 11);
    if (row.type == standin::ParamType::Double) {
      auto& d = static_cast<SParam<double>&>(p);
      EXPECT_EQ(standin::Value(d), row.x);
      EXPECT_EQ(standin::Minimum(d), row.ranged ? row.minimum : -DBL_MAX);
      EXPECT_EQ(standin::Maximum(d), row.ranged ? row.maximum : DBL_MAX);
    } else {
      auto& v = static_cast<SParam<Vec3d>&>(p);
      EXPECT_EQ(standin::Value(v).x, row.x);
      EXPECT_EQ(standin::Value(v).y, row.y);
      EXPECT_EQ(standin::Value(v).z, row.z);
      Vec3d lowest, highest;
      ExtremeHelper::GetExtremes(lowest, highest);
      EXPECT_EQ(standin::Minimum(v).x, lowest.x);
      EXPECT_EQ(standin::Maximum(v).z, highest.z);
    }
  }
}

}  // namespace
