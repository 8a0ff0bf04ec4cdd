// Typed values as the host's editor takes them: a number outside a parameter's
// range is held to it, with a warning that names the parameter, its place, the
// value and the range, in `eval`, in `batch` and in graph files alike; a value
// from a connected node is not held. A choice name is checked against the
// entries the parameter declared, however often it was set before.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "hostkit/json.h"
#include "nodehost_run.h"

namespace {

using nodehost::Json;
using testing_nodehost::Nodehost;
using testing_nodehost::Outcome;
using ::testing::HasSubstr;

struct HeldCase {
  const char* node;
  const char* param;
  const char* typed;
  const char* within;  // what the typed value is held to
  const char* output;
  const char* at;
  const char* warning;
};

const HeldCase kHeld[] = {
    {"Color Blends", "Opacity", "-1", "0", "Color", "0,0,0",
     R"(parameter "Opacity" of "Color Blends" at /set/Opacity: -1 lies outside 0 to 1, held to 0)"},
    {"Slope Ratio", "Floor", "5", "1", "double", "0,0,0",
     R"(parameter "Floor" of "Slope Ratio" at /set/Floor: 5 lies outside 1e-08 to 1, held to 1)"},
    {"Slope Ratio", "Cieling", "-inf", "1", "double", "0,0,0", "-inf lies outside 1 to 1e+07, held to 1"},
    {"Compass Vector", "Compass Heading", "450", "360", "Vec3d", "4000000,3000000,2000000",
     "450 lies outside 0 to 360, held to 360"},
};

// The node's output with one parameter set, through eval.
Outcome Eval(const HeldCase& c, const std::string& value) {
  return Nodehost({"eval", c.node, "--set", std::string("Base Color=0.2,0.6,0.4"), "--set",
                   std::string(c.param) + "=" + value, "--output", c.output, "--at", c.at});
}

TEST(TypedValues, AreHeldToTheRangeWithAWarningInEvalBatchAndGraphFiles) {
  for (const HeldCase& c : kHeld) {
    SCOPED_TRACE(std::string(c.node) + " " + c.param);
    // Color Blends alone has a "Base Color"; the others refuse it.
    const bool blends = std::string(c.node) == "Color Blends";
    const auto eval = [&](const std::string& value) {
      if (blends) return Eval(c, value);
      return Nodehost({"eval", c.node, "--set", std::string(c.param) + "=" + value, "--output", c.output, "--at", c.at});
    };
    const Outcome typed = eval(c.typed), within = eval(c.within);
    ASSERT_EQ(typed.status, 0) << typed.err;
    EXPECT_EQ(typed.out, within.out);
    EXPECT_THAT(typed.err, HasSubstr("nodehost: warning: "));
    EXPECT_THAT(typed.err, HasSubstr(c.warning));
    EXPECT_EQ(within.err, "");

    // A batch request answers the held value and the warning.
    Json request{{"node", c.node}, {"output", c.output}, {"set", {{c.param, nodehost::NumberTextJson(c.typed)}}}};
    const Outcome batch = Nodehost({"batch"}, request.dump() + "\n");
    ASSERT_EQ(batch.status, 0) << batch.out;
    const Json answer = Json::parse(batch.out);
    ASSERT_TRUE(answer.contains("warnings")) << batch.out;
    EXPECT_THAT(answer["warnings"][0].get<std::string>(), HasSubstr(c.warning));

    // So does a graph file, here read by the probe from standard input.
    const Outcome probe = Nodehost({"probe", "-", "--lonlat", "10,20"}, request.dump());
    ASSERT_EQ(probe.status, 0) << probe.err;
    EXPECT_THAT(probe.err, HasSubstr(c.warning));
  }
}

TEST(TypedValues, AConnectedValueIsNotHeld) {
  // Real Power with the exponent 1 hands on its base: an opacity of -1 that the
  // editor would not take.
  const std::string connected = R"(Opacity={"node": "Real Power", "set": {"Base": -1}})";
  const Outcome through = Nodehost({"eval", "Color Blends", "--set", "Base Color=0.2,0.6,0.4", "--set",
                                    "Blend Color=0.9,0.1,0.1", "--set", connected, "--output", "Color"});
  const Outcome held = Nodehost({"eval", "Color Blends", "--set", "Base Color=0.2,0.6,0.4", "--set",
                                 "Blend Color=0.9,0.1,0.1", "--set", "Opacity=-1", "--output", "Color"});
  ASSERT_EQ(through.status, 0) << through.err;
  EXPECT_EQ(through.err, "");
  EXPECT_NE(through.out, held.out);
  EXPECT_EQ(held.out, "0.2,0.6,0.4\n");  // opacity 0: the base colour
}

TEST(TypedValues, AChoiceIsCheckedAgainstTheDeclaredEntriesAfterAnEarlierChoice) {
  const std::vector<std::vector<std::string>> sets{
      {"Blend Type=Scren"},
      {"Blend Type=Darken", "Blend Type=Scren"},
      {"Blend Type=Darken", "Blend Type=Screen", "Blend Type=Scren"},
  };
  for (const auto& choices : sets) {
    std::vector<std::string> args{"eval", "Color Blends"};
    for (const std::string& set : choices) args.insert(args.end(), {"--set", set});
    const Outcome run = Nodehost(args);
    EXPECT_NE(run.status, 0) << choices.size();
    EXPECT_THAT(run.err, HasSubstr(R"(unknown choice "Scren" for parameter "Blend Type")")) << choices.size();
  }
  // Sets that name entries still select the last one.
  const Outcome screen = Nodehost({"eval", "Color Blends", "--set", "Blend Type=Darken", "--set", "Blend Type=Screen",
                                   "--set", "Base Color=0.5,0.5,0.5", "--set", "Blend Color=0.5,0.5,0.5", "--output",
                                   "Color"});
  ASSERT_EQ(screen.status, 0) << screen.err;
  EXPECT_EQ(screen.out, "0.75,0.75,0.75\n");
}

}  // namespace
