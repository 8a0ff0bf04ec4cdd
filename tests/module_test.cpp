// The built plug-in module, loaded by its path through its five exports as a
// host loads it: the about and version answers, the seven factories and the
// nodes they make.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "standin/param.h"
#include "standin/plugin_module.h"
#include "vorn/function.h"

namespace {

// Loads the module once for all tests of the suite and keeps the result in static members. Loading
// only records success or the error; SetUp then checks it before each test, so every test that
// needs the module reports why it is not there.
class Module : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    loaded = standin::LoadPluginModule(VN_PLUGIN_PATH, exports, error);
    loadError = error;
  }
  // A fatal failure here makes GoogleTest skip the test's body, so no test calls through exports
  // that were not loaded.
  void SetUp() override { ASSERT_TRUE(loaded) << loadError; }

  static inline standin::PluginExports exports;
  static inline bool loaded = false;
  static inline std::string loadError;
};

TEST_F(Module, AnswersItsAboutAndVersionTexts) {
  const std::string about = exports.aboutString();
  const auto newline = about.find('\n');
  // Fatal because npos + 1 wraps around to 0: without a line break the size check below would pass
  // for any non-empty text.
  ASSERT_NE(newline, std::string::npos);
  EXPECT_EQ(about.substr(0, newline), "Various useful function nodes plugins.");
  EXPECT_GT(about.size(), newline + 1);  // a line of credits follows
  EXPECT_STREQ(exports.versionString(), "v3.0.0");
  const float version = exports.version();
  EXPECT_EQ(version, 3.0f);
  EXPECT_EQ(exports.numPlugs(), 7);
}

TEST_F(Module, HandsOutSevenFactoriesAndNullOutsideThem) {
  const char* names[] = {"Planet Slope", "Smooth Ocean Depth", "Real Power", "dP",
                         "Slope Ratio",  "Color Blends",       "Compass Vector"};
  for (int i = 0; i < exports.numPlugs(); ++i) {
    Plugin* factory = exports.plugin(i);
    ASSERT_NE(factory, nullptr) << i;
    // The type IDs follow the index, from 0x80000600 for Planet Slope to 0x80000606 for Compass
    // Vector, so the order of the factories matters as well as their number.
    EXPECT_EQ(factory->GetTypeID(), 0x80000600u + static_cast<unsigned>(i));
    EXPECT_EQ(factory->GetName(), names[i]);
    Plugged* made = factory->CreateNode();
    ASSERT_NE(made, nullptr) << names[i];
    // CreateNode returns the base type Plugged. The cast gives null if the object is not a
    // Function, and only a Function can be evaluated below.
    auto* node = dynamic_cast<Function*>(made);
    ASSERT_NE(node, nullptr) << names[i];
    EXPECT_EQ(node->GetTypeID(), factory->GetTypeID());
    EXPECT_EQ(node->GetName(), names[i]);
    FunContext context;
    double d = 0;
    node->Eval(&d, &context);
    std::string text;
    node->Eval(&text, &context);
    EXPECT_FALSE(text.empty());
    // The caller owns the node it had made. The factory is not deleted here.
    delete node;
  }
  // Indices run from 0 to 6, so 7 and -1 are the nearest ones outside on each side.
  EXPECT_EQ(exports.plugin(7), nullptr);
  EXPECT_EQ(exports.plugin(-1), nullptr);
}

TEST_F(Module, RealPowerEvaluatesThroughTheModule) {
  Plugin* factory = exports.plugin(2);
  ASSERT_NE(factory, nullptr);
  std::unique_ptr<Function> node(dynamic_cast<Function*>(factory->CreateNode()));
  ASSERT_NE(node, nullptr);
  standin::SetValueText(*node->params[0], "-8");
  standin::SetValueText(*node->params[1], "0.5");
  FunContext context;
  double d = 0;
  node->Eval(&d, &context);
  // The root is taken of the magnitude and the sign put back: -8 to the power 0.5 gives about
  // -2.83, where std::pow gives NaN. The comparison is exact, without a tolerance.
  EXPECT_EQ(d, -std::sqrt(8.0));
}

TEST(ModuleLoading, ReportsAMissingModuleOrExport) {
  standin::PluginExports none;
  std::string error;
  EXPECT_FALSE(standin::LoadPluginModule("/nonexistent/module.so", none, error));
  EXPECT_NE(error.find("/nonexistent/module.so"), std::string::npos);
  // The table was empty before the call, and a failed load must leave it so.
  EXPECT_EQ(none.plugin, nullptr);

  // A library that loads but is no plug-in: the first missing export is named.
  EXPECT_FALSE(standin::LoadPluginModule(VN_NOT_A_PLUGIN_PATH, none, error));
  EXPECT_NE(error.find("does not export AboutString"), std::string::npos) << error;
  EXPECT_EQ(none.plugin, nullptr);
}

}  // namespace
