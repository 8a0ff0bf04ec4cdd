// The host's sources for building graphs: arithmetic, vectors, the light
// direction and the gradient of any number of stops with its presets, each as
// a table of cases with its defaults and its edges (division by 0,
// not-a-number, the zero vector, the poles); and the errors of a gradient's text.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "hostkit/errors.h"
#include "hostkit/graph.h"
#include "hostkit/json.h"
#include "hostkit/outputs.h"
#include "standin/fun_context.h"

namespace {

using nodehost::Json;
using ::testing::HasSubstr;

// NaN compares unequal to everything, itself included, so a row that wants it cannot be checked by
// equality. The loop over the table tests for it with std::isnan.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
// An infinity minus itself is NaN, so a distance within a tolerance says nothing about it. Rows
// that want it are compared for exact equality, which checks the sign too.
constexpr double kInf = std::numeric_limits<double>::infinity();

// One row of the table: a graph as JSON, the output asked of it and the numbers that must come
// back. One row type serves every output because ints, colours and vectors are all written as
// doubles.
struct SourceCase {
  const char* graph;
  // The same graph may be asked for different outputs. The ramp at 0.6 gives the grey 0.6, 0.6,
  // 0.6, 1 as ColorA and the single number 153 as Int, which is 0.6 times 255.
  nodehost::OutputType output;
  // The length has to match the output: one number for Double and Int, three for Vec3d, four for
  // ColorA. For the remap row with Value 5, From 4 and Span 2, the position is (5 - 4) / 2 = 0.5,
  // which lies at 15 between 10 and 20.
  std::vector<double> want;  // the output's components; NaN matches NaN
};

// Each with its defaults, then with values set or connected.
const SourceCase kCases[] = {
    // What a source gives for the parameters left out: each row sets the one
    // input that makes the defaults of the others show.
    {R"({"source": "ramp"})", nodehost::OutputType::ColorA, {0.0, 0.0, 0.0, 1.0}},
    {R"({"source": "ramp", "set": {"Value": 0.6}})", nodehost::OutputType::ColorA, {0.6, 0.6, 0.6, 1.0}},
    {R"({"source": "ramp", "set": {"Value": 2}})", nodehost::OutputType::ColorA, {1.0, 1.0, 1.0, 1.0}},
    {R"({"source": "ramp", "set": {"Value": 0.6}})", nodehost::OutputType::Int, {153.0}},
    {R"({"source": "ramp", "set": {"Value": 0.6, "Stop 4": 0.6, "Color 4": [1, 0, 0, 0.5]}})",
     nodehost::OutputType::ColorA, {1.0, 0.0, 0.0, 0.5}},
    {R"({"source": "remap"})", nodehost::OutputType::Double, {0.0}},
    {R"({"source": "remap", "set": {"Value": 0.25}})", nodehost::OutputType::Double, {0.25}},
    {R"({"source": "remap", "set": {"Value": 3}})", nodehost::OutputType::Double, {1.0}},
    {R"({"source": "remap", "set": {"Value": -3}})", nodehost::OutputType::Double, {0.0}},
    {R"({"source": "remap", "set": {"Value": 3, "Clamp": 0}})", nodehost::OutputType::Double, {3.0}},
    {R"({"source": "remap", "set": {"Value": 5, "From": 4, "Span": 2, "To Low": 10, "To High": 20}})",
     nodehost::OutputType::Double, {15.0}},
    {R"({"source": "remap", "set": {"Value": 4, "From": 4, "Span": 0, "To Low": 10, "To High": 20}})",
     nodehost::OutputType::Double, {20.0}},
    {R"({"source": "remap", "set": {"Value": 3.9, "From": 4, "Span": 0, "To Low": 10, "To High": 20}})",
     nodehost::OutputType::Double, {10.0}},
    {R"({"source": "offset"})", nodehost::OutputType::Vec3d, {0.0, 0.0, 0.0}},
    {R"({"source": "offset", "set": {"Position": [1, 2, 3]}})", nodehost::OutputType::Vec3d, {1.0, 2.0, 3.0}},
    {R"({"source": "offset", "set": {"Position": [1, 2, 3], "Direction": [0, -1, 0.5]}})",
     nodehost::OutputType::Vec3d, {1.0, 1.0, 3.5}},
    {R"({"source": "pixel"})", nodehost::OutputType::Double, {0.0}},
    {R"({"source": "subtract"})", nodehost::OutputType::Double, {0.0}},
    {R"({"source": "subtract", "set": {"A": 2}})", nodehost::OutputType::Double, {2.0}},
    {R"({"source": "multiply", "set": {"A": 3}})", nodehost::OutputType::Double, {3.0}},
    {R"({"source": "divide", "set": {"A": 3}})", nodehost::OutputType::Double, {3.0}},
    {R"({"source": "min", "set": {"A": 3}})", nodehost::OutputType::Double, {0.0}},
    {R"({"source": "max", "set": {"A": -3}})", nodehost::OutputType::Double, {0.0}},
    {R"({"source": "abs"})", nodehost::OutputType::Double, {0.0}},
    {R"({"source": "clamp", "set": {"Value": -0.5}})", nodehost::OutputType::Double, {0.0}},
    {R"({"source": "clamp", "set": {"Value": 0.75}})", nodehost::OutputType::Double, {0.75}},
    {R"({"source": "mix", "set": {"A": 3}})", nodehost::OutputType::Double, {2.0}},
    {R"({"source": "vector", "set": {"Y": 2}})", nodehost::OutputType::Vec3d, {0.0, 2.0, 0.0}},
    {R"({"source": "dot", "set": {"A": [1, 2, 3]}})", nodehost::OutputType::Double, {0.0}},
    {R"({"source": "cross", "set": {"A": [1, 2, 3]}})", nodehost::OutputType::Vec3d, {0.0, 0.0, 0.0}},
    // At the centre up is +z, east +y and north -x: 315 degrees, 45 up.
    {R"({"source": "light"})", nodehost::OutputType::Vec3d, {-0.5, -0.5, std::sqrt(0.5)}},
    {R"({"source": "gradient"})", nodehost::OutputType::ColorA, {0.0, 0.0, 0.0, 1.0}},
    {R"({"source": "gradient", "set": {"Value": 2}})", nodehost::OutputType::ColorA, {1.0, 1.0, 1.0, 1.0}},
    // Not-a-number: the ramps give their first colour, remap and arithmetic pass
    // it, normalize and light fall back to the zero vector and to up, and the
    // int output reads it as 0.
    {R"({"source": "ramp", "set": {"Value": "nan"}})", nodehost::OutputType::ColorA, {0.0, 0.0, 0.0, 1.0}},
    {R"({"source": "ramp", "set": {"Value": "nan", "Color 1": [0.1, 0.2, 0.3, 0.4]}})",
     nodehost::OutputType::ColorA, {0.1, 0.2, 0.3, 0.4}},
    {R"({"source": "remap", "set": {"Value": "nan"}})", nodehost::OutputType::Double, {kNan}},
    {R"({"source": "remap", "set": {"Value": "nan", "Clamp": 0}})", nodehost::OutputType::Double, {kNan}},
    {R"({"source": "remap", "set": {"Value": "nan", "Span": 0}})", nodehost::OutputType::Double, {kNan}},
    {R"({"source": "remap", "set": {"Value": 0.5, "From": "nan"}})", nodehost::OutputType::Double, {kNan}},
    {R"({"source": "remap", "set": {"Value": 0.5, "Span": "nan"}})", nodehost::OutputType::Double, {kNan}},
    {R"({"source": "remap", "set": {"Value": "nan"}})", nodehost::OutputType::Int, {0.0}},
    {R"({"source": "add", "set": {"A": -2.7}})", nodehost::OutputType::Int, {-2.0}},
    {R"({"source": "add", "set": {"A": 3e9}})", nodehost::OutputType::Int, {2147483647.0}},
    {R"({"source": "add", "set": {"A": "-inf"}})", nodehost::OutputType::Int, {-2147483648.0}},
    {R"({"source": "add", "set": {"A": "nan", "B": 1}})", nodehost::OutputType::Double, {kNan}},
    {R"({"source": "divide", "set": {"A": 1, "B": "nan"}})", nodehost::OutputType::Double, {kNan}},
    {R"({"source": "divide", "set": {"A": "nan", "B": 0}})", nodehost::OutputType::Double, {0.0}},
    {R"({"source": "mix", "set": {"T": "nan"}})", nodehost::OutputType::Double, {kNan}},
    {R"({"source": "offset", "set": {"Position": [1, 2, 3], "Distance": "nan"}})", nodehost::OutputType::Vec3d,
     {kNan, kNan, kNan}},
    {R"({"source": "normalize", "set": {"Vector": ["nan", 1, 0]}})", nodehost::OutputType::Vec3d, {0.0, 0.0, 0.0}},
    {R"({"source": "light", "set": {"Position": ["nan", 0, 0], "Elevation": 90}})", nodehost::OutputType::Vec3d,
     {0.0, 0.0, 1.0}},
    {R"({"source": "add"})", nodehost::OutputType::Double, {0.0}},
    {R"({"source": "add", "set": {"A": 2, "B": 3.5}})", nodehost::OutputType::Double, {5.5}},
    {R"({"source": "subtract", "set": {"A": 2, "B": 3.5}})", nodehost::OutputType::Double, {-1.5}},
    {R"({"source": "multiply"})", nodehost::OutputType::Double, {1.0}},
    {R"({"source": "multiply", "set": {"A": -2, "B": 3}})", nodehost::OutputType::Double, {-6.0}},
    {R"({"source": "divide"})", nodehost::OutputType::Double, {0.0}},
    {R"({"source": "divide", "set": {"A": 3, "B": 4}})", nodehost::OutputType::Double, {0.75}},
    {R"({"source": "divide", "set": {"A": 3, "B": 0}})", nodehost::OutputType::Double, {0.0}},
    {R"({"source": "min", "set": {"A": 3, "B": -1}})", nodehost::OutputType::Double, {-1.0}},
    {R"({"source": "min", "set": {"A": "nan", "B": 2}})", nodehost::OutputType::Double, {2.0}},
    {R"({"source": "max", "set": {"A": 3, "B": -1}})", nodehost::OutputType::Double, {3.0}},
    {R"({"source": "max", "set": {"A": 3, "B": "inf"}})", nodehost::OutputType::Double, {kInf}},
    {R"({"source": "abs", "set": {"Value": -2.5}})", nodehost::OutputType::Double, {2.5}},
    {R"({"source": "clamp", "set": {"Value": 1.5}})", nodehost::OutputType::Double, {1.0}},
    {R"({"source": "clamp", "set": {"Value": -3, "Low": -1, "High": 4}})", nodehost::OutputType::Double, {-1.0}},
    {R"({"source": "clamp", "set": {"Value": 0.5, "Low": 2, "High": 1}})", nodehost::OutputType::Double, {1.0}},
    {R"({"source": "clamp", "set": {"Value": "nan"}})", nodehost::OutputType::Double, {kNan}},
    {R"({"source": "mix"})", nodehost::OutputType::Double, {0.5}},
    {R"({"source": "mix", "set": {"A": 2, "B": 4, "T": 0.25}})", nodehost::OutputType::Double, {2.5}},
    {R"({"source": "mix", "set": {"A": 2, "B": 4, "T": 2}})", nodehost::OutputType::Double, {6.0}},
    // Sources connect to each other: (2 + 3) * 4.
    {R"({"source": "multiply", "set": {"A": {"source": "add", "set": {"A": 2, "B": 3}}, "B": 4}})",
     nodehost::OutputType::Double, {20.0}},
    {R"({"source": "vector", "set": {"X": 1, "Y": 2, "Z": 3}})", nodehost::OutputType::Vec3d, {1.0, 2.0, 3.0}},
    {R"({"source": "normalize", "set": {"Vector": [3, 0, 4]}})", nodehost::OutputType::Vec3d, {0.6, 0.0, 0.8}},
    {R"({"source": "normalize"})", nodehost::OutputType::Vec3d, {0.0, 0.0, 0.0}},
    {R"({"source": "normalize", "set": {"Vector": ["inf", 0, 0]}})", nodehost::OutputType::Vec3d, {0.0, 0.0, 0.0}},
    {R"({"source": "dot", "set": {"A": [1, 2, 3], "B": [4, -5, 6]}})", nodehost::OutputType::Double, {12.0}},
    {R"({"source": "cross", "set": {"A": [1, 0, 0], "B": [0, 1, 0]}})", nodehost::OutputType::Vec3d, {0.0, 0.0, 1.0}},
    // Light on the equator at longitude 0: up is +x, east +y, north +z.
    {R"({"source": "light", "set": {"Position": [6371000, 0, 0], "Azimuth": 0, "Elevation": 0}})",
     nodehost::OutputType::Vec3d, {0.0, 0.0, 1.0}},
    {R"({"source": "light", "set": {"Position": [6371000, 0, 0], "Azimuth": 90, "Elevation": 0}})",
     nodehost::OutputType::Vec3d, {0.0, 1.0, 0.0}},
    {R"({"source": "light", "set": {"Position": [6371000, 0, 0], "Elevation": 90}})", nodehost::OutputType::Vec3d,
     {1.0, 0.0, 0.0}},
    // The default: from the north-west, 45 degrees up.
    {R"({"source": "light", "set": {"Position": [0, 6371000, 0]}})", nodehost::OutputType::Vec3d,
     {0.5, std::sqrt(0.5), 0.5}},
    // At the north pole east is +y; at the centre up is +z.
    {R"({"source": "light", "set": {"Position": [0, 0, 1], "Azimuth": 90, "Elevation": 0}})",
     nodehost::OutputType::Vec3d, {0.0, 1.0, 0.0}},
    {R"({"source": "light", "set": {"Elevation": 90}})", nodehost::OutputType::Vec3d, {0.0, 0.0, 1.0}},
    {R"({"source": "gradient", "set": {"Value": 0.25}})", nodehost::OutputType::ColorA, {0.25, 0.25, 0.25, 1.0}},
    {R"({"source": "gradient", "set": {"Value": 0.5, "Preset": "terrain"}})", nodehost::OutputType::ColorA,
     {1.0, 1.0, 0.6, 1.0}},
    {R"({"source": "gradient", "set": {"Value": 0.25, "Stops": "0=0,0,0; 0.5=1,0,0,0.5; 2=0,0,1"}})",
     nodehost::OutputType::ColorA, {0.5, 0.0, 0.0, 0.75}},
    {R"({"source": "gradient", "set": {"Value": 1.25, "Stops": "0=0,0,0; 0.5=1,0,0,0.5; 2=0,0,1"}})",
     nodehost::OutputType::ColorA, {0.5, 0.0, 0.5, 0.75}},
    {R"({"source": "gradient", "set": {"Value": 9, "Stops": "0=0,0,0; 0.5=1,0,0,0.5; 2=0,0,1;"}})",
     nodehost::OutputType::ColorA, {0.0, 0.0, 1.0, 1.0}},
    {R"({"source": "gradient", "set": {"Value": "nan", "Stops": "0=0.1,0.2,0.3; 1=1,1,1"}})",
     nodehost::OutputType::ColorA, {0.1, 0.2, 0.3, 1.0}},
    // Two stops at one place make a hard edge.
    {R"({"source": "gradient", "set": {"Value": 0.5, "Stops": "0=0,0,0; 0.5=1,0,0; 0.5=0,1,0; 1=0,0,1"}})",
     nodehost::OutputType::ColorA, {1.0, 0.0, 0.0, 1.0}},
    {R"({"source": "gradient", "set": {"Value": 0.500001, "Stops": "0=0,0,0; 0.5=1,0,0; 0.5=0,1,0; 1=0,0,1"}})",
     nodehost::OutputType::ColorA, {0.0, 0.999998, 0.000002, 1.0}},
};

// Both tests go through Evaluate, which makes a new graph, context and builder for each text. Rows
// therefore share only the loaded module, and a row can be added or moved without regard to the
// others' graphs.
class HostSources : public ::testing::Test {
 protected:
  // GoogleTest makes a new fixture object for each test, so Load is called once per test and not
  // once per row.
  HostSources() : module_(nodehost::PluginModule::Load(VN_PLUGIN_PATH)) {}

  // Parses the text, builds its nodes into a local graph and evaluates the root node for the
  // output asked for. The result is returned by value, as the graph and the context end with the
  // call. Errors are not caught here: a Failure passes to the caller.
  nodehost::Value Evaluate(const std::string& text, nodehost::OutputType output) {
    // Declared before the builder that refers to it, so it is destroyed after the builder. It must
    // also live until the root node has been evaluated.
    nodehost::Graph graph;
    // Building and evaluating are given the same context object. A second one for the evaluation
    // could differ from what the builder was handed.
    FunContext context;
    nodehost::GraphBuilder builder(module_, graph, &context);
    // The pointer is used only while the graph is alive and is not deleted here.
    Function* node = builder.Build(Json::parse(text));
    // The namespace has to be written out: inside the class the plain name finds the member
    // function, which hides the free function of the same name.
    return nodehost::Evaluate(*node, output, &context);
  }
  // Runs a graph that is expected to fail and turns the Failure into its message. Exceptions of
  // other types are not caught, so GoogleTest reports them as a failure of the test.
  std::string BuildError(const std::string& text) {
    try {
      // The error rows name no output, so one is fixed here, and the value is dropped. A Failure
      // thrown while evaluating would be returned just like one thrown while building.
      Evaluate(text, nodehost::OutputType::Double);
    } catch (const nodehost::Failure& e) {
      // The message is copied into the returned string before the exception object is destroyed at
      // the end of the handler.
      return e.what();
    }
    // An empty text means that nothing was thrown. Every expected error in the table is a
    // non-empty text, so a graph accepted by mistake fails its row.
    return "";
  }

  // A reference, so the fixture does not own the module: the object that Load returns has to
  // outlive the fixture.
  const nodehost::PluginModule& module_;
};

// Brings each answer into one vector of doubles, whatever type it came in, and compares it with
// the row component by component.
TEST_F(HostSources, GiveTheirTableOfCases) {
  // A wrong component is reported and the loop goes on with the next row. A wrong number of
  // components, or an exception from Evaluate, ends the whole test, and the later rows are not
  // run.
  for (const SourceCase& c : kCases) {
    // The checks below print only a component's index, so the graph's text is needed to tell which
    // row failed.
    SCOPED_TRACE(c.graph);
    const nodehost::Value value = Evaluate(c.graph, c.output);
    // Stays empty when the value holds none of the three types read below. No row wants an empty
    // list, so the size check then fails.
    std::vector<double> got;
    // std::get_if gives null for a type the variant does not hold, so at most one of these three
    // lines fills the vector.
    if (const auto* d = std::get_if<double>(&value)) got = {*d};
    // A 32-bit int converts to double exactly, so the rows for the int limits lose nothing: 3e9
    // must arrive as 2147483647 and not as a neighbour.
    if (const auto* i = std::get_if<int>(&value)) got = {static_cast<double>(*i)};
    if (const auto* v = std::get_if<std::vector<double>>(&value)) got = *v;
    // Has to be fatal, because the loop below uses one index for both vectors and would read past
    // the end of the shorter one.
    ASSERT_EQ(got.size(), c.want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      // NaN and the infinities are sorted out before the tolerance is applied to finite numbers.
      // The tolerance absorbs rounding: at 0.500001 between stops at 0.5 and 1 the share is
      // 0.000001 / 0.5 = 0.000002, so green is 0.999998 and blue 0.000002, up to the last bits.
      if (std::isnan(c.want[i]))
        EXPECT_TRUE(std::isnan(got[i])) << i;
      else if (std::isinf(c.want[i]))
        EXPECT_EQ(got[i], c.want[i]) << i;
      else
        EXPECT_NEAR(got[i], c.want[i], 1e-12) << i;
    }
  }
}

// Compares a part of each message, so a row pins the wording that matters to it and leaves open
// what stands before or after.
TEST_F(HostSources, AGradientSaysWhatIsWrongWithItsText) {
  // Each pair is a graph and a part of its error. The row with 0.25 after 0.5 marks a limit: stops
  // may share a place, as the hard edge in the table above does, but may not go back.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"source": "gradient", "set": {"Preset": "terain"}})",
       R"(at /set/Preset: unknown preset "terain" of "gradient" (one of "grey", "terrain", "ocean", "heat", "snow"; )"
       R"(did you mean "terrain"?))"},
      {R"({"source": "gradient", "set": {"Stops": "0=0,0"}})",
       R"(at /set/Stops: a stop of "gradient" is T=R,G,B or T=R,G,B,A, not "0=0,0")"},
      {R"({"source": "gradient", "set": {"Stops": "0.5=0,0,0; 0.25=1,1,1"}})",
       R"(the stops of "gradient" rise: 0.25 comes after 0.5)"},
      {R"({"source": "gradient", "set": {"Stops": "x=0,0,0"}})", R"(not "x=0,0,0")"},
      {R"({"source": "gradient", "set": {"Stops": " ; "}})", R"("Stops" of "gradient" holds no stop)"},
  };
  // A non-fatal check, so one wrong message does not hide the rest. The graph's text is printed
  // with a failure to name the row.
  for (const auto& [text, error] : cases) EXPECT_THAT(BuildError(text), HasSubstr(error)) << text;
}

}  // namespace
