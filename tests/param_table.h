// A node's parameters as a table: one row per parameter, every value in the text
// form that Converter writes. That form is the shortest text that reads back to
// the same double, so two texts are equal only where the values are equal bit for
// bit ("-0" is not "0"), and one row shape covers double, Vec3d, ColorA and text
// parameters alike.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "standin/param.h"
#include "vorn/function.h"

namespace param_table {

struct Row {
  int index;
  std::string name;
  standin::ParamType type;
  std::string value;  // the default
  int flag;
  int kind;
  std::string minimum;
  std::string maximum;
};

// The four types by short names, for the rows.
inline constexpr standin::ParamType kDouble = standin::ParamType::Double;
inline constexpr standin::ParamType kVec3d = standin::ParamType::Vec3d;
inline constexpr standin::ParamType kColorA = standin::ParamType::ColorA;
inline constexpr standin::ParamType kString = standin::ParamType::String;

// The lowest and highest finite double, written out: a parameter without a range
// of its own has these in every component.
inline const std::string kLowest = "-1.7976931348623157e+308";
inline const std::string kHighest = "1.7976931348623157e+308";

// How many components a parameter type has: one for a double, three for a
// Vec3d, four for a ColorA; none for a text parameter.
inline int Components(standin::ParamType type) {
  switch (type) {
    case standin::ParamType::Double: return 1;
    case standin::ParamType::Vec3d: return 3;
    case standin::ParamType::ColorA: return 4;
    default: return 0;
  }
}

// `component` for each of `count` components, as Converter separates them; empty
// for none.
inline std::string Each(const std::string& component, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += (i == 0 ? "" : ", ") + component;
  return text;
}

// The extremes of a parameter type in each of its components (two empty texts
// for a text parameter).
inline std::string Lowest(standin::ParamType type) { return Each(kLowest, Components(type)); }
inline std::string Highest(standin::ParamType type) { return Each(kHighest, Components(type)); }

// Checks that `node` has exactly the parameters of `rows`, in any row order: as
// many parameters as rows, one row for each index, and each parameter with the
// row's name, type, default, flag, kind and range, owned by the node.
inline void ExpectParams(ParamObj& node, std::span<const Row> rows) {
  ASSERT_EQ(node.paramCount, static_cast<int>(rows.size())) << node.GetName();
  std::vector<int> listed(rows.size(), 0);
  for (const Row& row : rows) {
    SCOPED_TRACE(node.GetName() + ": " + row.name);
    ASSERT_GE(row.index, 0);
    ASSERT_LT(row.index, node.paramCount);
    ++listed[static_cast<std::size_t>(row.index)];
    ASSERT_NE(node.params[row.index], nullptr);
    const Param& p = *node.params[row.index];
    EXPECT_EQ(p.paramName, row.name);
    EXPECT_EQ(standin::TypeOf(p), row.type);
    EXPECT_EQ(standin::ValueText(p), row.value);
    EXPECT_EQ(p.paramFlag, row.flag);
    EXPECT_EQ(p.paramKind, row.kind);
    EXPECT_EQ(standin::MinimumText(p), row.minimum);
    EXPECT_EQ(standin::MaximumText(p), row.maximum);
    EXPECT_EQ(p.owner, &node);
  }
  for (std::size_t i = 0; i < listed.size(); ++i)
    EXPECT_EQ(listed[i], 1) << node.GetName() << ": rows for index " << i;
}

}  // namespace param_table
