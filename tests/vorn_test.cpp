// vorn: what a new parameter starts with, the parameter conversion table,
// connected parameters, saving and loading, the batch evaluation, connections
// through SetSubPlug and the planet core.
#include <cfloat>
#include <cmath>
#include <limits>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#include "param_table.h"
#include "standin/core.h"
#include "standin/function.h"
#include "standin/param.h"
#include "standin/streams.h"
#include "vorn/core.h"
#include "vorn/function.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A node whose every output says which Eval made it and for which context.
class Probe final : public Function {
 public:
  // The slots are fixed: tests below cast params[0] to SParam<double>, params[1] to Vec3d and
  // params[3] to std::string with an unchecked static_cast, so reordering them here breaks those
  // casts. The table is value-initialised, so its slots are null until filled.
  Probe() {
    paramCount = 4;
    params = new Param*[4]();
    params[0] = new SParam<double>(this, 2.5);
    params[1] = new SParam<Vec3d>(this, 1, 2, 3);
    params[2] = new SParam<ColorA>(this, 0.25, 0.5, 0.75, 0.5);
    params[3] = new SParam<std::string>(this, std::string("text"));
  }
  std::uint32_t GetTypeID() override { return 0x1234; }
  std::string GetName() override { return "Probe"; }
  std::string GetCategory() override { return "Test"; }
  // std::to_string writes six decimals, so an area of 0.5 gives "string 0.500000". That differs
  // from the parameter's own text form, "0.5", and shows which side made the string.
  void Eval(std::string* out, FunContext* c) override { *out = "string " + std::to_string(c->minimumArea); }
  // The leading constant names the overload and the last component carries the context's
  // minimumArea, so one result shows both which Eval ran and which context reached it.
  void Eval(ColorA* out, FunContext* c) override { *out = {1, 1, 1, c->minimumArea}; }
  void Eval(Color* out, FunContext* c) override { *out = {2, 2, c->minimumArea}; }
  void Eval(Quaternion* out, FunContext* c) override { *out = {3, 3, 3, c->minimumArea}; }
  void Eval(Vec4d* out, FunContext* c) override { *out = {4, 4, 4, c->minimumArea}; }
  void Eval(Vec3d* out, FunContext* c) override { *out = {5, 5, c->minimumArea}; }
  void Eval(Vec2d* out, FunContext* c) override { *out = {6, c->minimumArea}; }
  // A scalar has no spare component, so marker and context are added: an area of 0.5 gives 7.5.
  void Eval(double* out, FunContext* c) override { *out = 7 + c->minimumArea; }
  // The int overload reads coreBypass instead of the area, so its result cannot be mistaken for a
  // truncated double result.
  void Eval(int* out, FunContext* c) override { *out = 8 + c->coreBypass; }
};

// Shared by the reads of unconnected parameters, where the stored value answers. Tests whose
// result depends on the context make their own.
FunContext context;

struct Reads {
  int i;
  double d;
  Vec2d v2;
  Vec3d v3;
  Vec4d v4;
  Quaternion q;
  Color c;
  ColorA ca;
  std::string s;
};

// The initialisers are matched to the fields of Reads by position, so the two lists must be
// changed together.
Reads ReadAll(Param& p) {
  return {p.GetInt(&context),     p.GetDouble(&context), p.GetVec2d(&context),
          p.GetVec3d(&context),   p.GetVec4d(&context),  p.GetQuaternion(&context),
          p.GetColor(&context),   p.GetColorA(&context), p.GetString(&context)};
}

TEST(ParamConversion, ADoubleSpreadsOverEveryComponent) {
  SParam<double> p(nullptr, -2.75);
  const Reads r = ReadAll(p);
  // Conversion truncates toward zero; rounding down would give -3.
  EXPECT_EQ(r.i, -2);
  EXPECT_EQ(r.d, -2.75);
  // The last component of each type is checked, since it is the one a partial fill would leave at
  // zero.
  EXPECT_EQ(r.v2.y, -2.75);
  EXPECT_EQ(r.v3.z, -2.75);
  EXPECT_EQ(r.v4.w, -2.75);
  EXPECT_EQ(r.q.w, -2.75);
  EXPECT_EQ(r.c.b, -2.75);
  EXPECT_EQ(r.ca.a, -2.75);
  EXPECT_EQ(r.s, "-2.75");
}

TEST(ParamConversion, AVectorFillsMissingComponentsWithZeroAndAlphaWithOne) {
  SParam<Vec3d> p(nullptr, 1.5, 2, 3);
  const Reads r = ReadAll(p);
  // A scalar read takes the first component, so the int is 1.5 truncated.
  EXPECT_EQ(r.i, 1);
  EXPECT_EQ(r.d, 1.5);
  EXPECT_EQ(r.v2.y, 2);
  EXPECT_EQ(r.v4.z, 3);
  EXPECT_EQ(r.v4.w, 0);
  EXPECT_EQ(r.q.w, 0);
  EXPECT_EQ(r.c.b, 3);
  // Alpha is the exception to zero filling: the same three numbers give w = 0 in a Vec4d but a = 1
  // in a ColorA.
  EXPECT_EQ(r.ca.a, 1);
  EXPECT_EQ(r.s, "1.5, 2, 3");
}

TEST(ParamConversion, AColourKeepsItsAlphaWhereTheTypeHasRoom) {
  SParam<ColorA> p(nullptr, 0.25, 0.5, 0.75, 0.5);
  const Reads r = ReadAll(p);
  // Red is the first component, and 0.25 truncates to 0.
  EXPECT_EQ(r.i, 0);
  EXPECT_EQ(r.d, 0.25);
  EXPECT_EQ(r.c.b, 0.75);
  EXPECT_EQ(r.v4.w, 0.5);
  EXPECT_EQ(r.q.w, 0.5);
  EXPECT_EQ(r.ca.a, 0.5);
  EXPECT_EQ(r.s, "0.25, 0.5, 0.75, 0.5");
}

// The count of numbers picks the form: one spreads like a double, three read as a vector with
// alpha 1, four as a colour. Anything else, such as "1, 2" or a word, reads as 0 in all
// components, alpha included. "-inf" is accepted, but "1e999", too large for a double, gives 0 and
// not infinity.
TEST(ParamConversion, ATextReadsAsTheValueItsFormWrites) {
  struct Case {
    const char* text;
    double d;
    double z;
    double alpha;
  } cases[] = {
      {"2.5", 2.5, 2.5, 2.5},     {"1, 2, 3", 1, 3, 1},  {"1,2,3,0.5", 1, 3, 0.5},
      {"Screen", 0, 0, 0},        {"", 0, 0, 0},         {"1, 2", 0, 0, 0},
      {"-inf", -kInf, -kInf, -kInf},        {"1e999", 0, 0, 0},
  };
  for (const auto& c : cases) {
    SParam<std::string> p(nullptr, c.text);
    EXPECT_EQ(p.GetDouble(&context), c.d) << c.text;
    EXPECT_EQ(p.GetVec3d(&context).z, c.z) << c.text;
    EXPECT_EQ(p.GetColorA(&context).a, c.alpha) << c.text;
    // The text itself comes back unchanged even when it does not parse as a number.
    EXPECT_EQ(p.GetString(&context), c.text);
  }
  // Kept out of the table because NaN compares unequal to itself, so EXPECT_EQ could not check it.
  SParam<std::string> nan(nullptr, "nan");
  EXPECT_EQ(nan.GetInt(&context), 0);
  EXPECT_TRUE(std::isnan(nan.GetDouble(&context)));
}

// In C++ a cast from a double outside the int range is undefined, so the read must clamp first and
// map NaN to 0. The cases straddle the limits: 2147483647.5 still truncates to INT32_MAX, while
// 2147483648.0 is the first whole number that needs clamping.
TEST(ParamConversion, IntReadsAreDefinedForEveryDouble) {
  struct Case {
    double value;
    int expected;
  } cases[] = {{2.7, 2}, {-2.7, -2}, {kNaN, 0}, {1e300, INT32_MAX}, {-1e300, INT32_MIN},
               {kInf, INT32_MAX}, {-kInf, INT32_MIN}, {2147483647.5, INT32_MAX}, {-0.0, 0},
               {2147483648.0, INT32_MAX}, {-2147483648.5, INT32_MIN}, {-2147483649.0, INT32_MIN}};
  for (const auto& c : cases) {
    SParam<double> p(nullptr, c.value);
    EXPECT_EQ(p.GetInt(&context), c.expected) << c.value;
  }
}

// Each of the four constructors: the default whole, the type's extremes as the
// range, flag 1, kind 11, the owner given and the global converter.
TEST(Param, StartsWithItsDefaultTheExtremesFlagOneAndKindEleven) {
  using namespace param_table;
  // Defaults and limits are held as text, which lets one row type describe parameters of different
  // value types. The first column is the index in the node's table.
  const Row rows[] = {
      {0, "", kDouble, "2.5", 1, 11, Lowest(kDouble), Highest(kDouble)},
      {1, "", kVec3d, "1, 2, 3", 1, 11, Lowest(kVec3d), Highest(kVec3d)},
      {2, "", kColorA, "0.25, 0.5, 0.75, 0.5", 1, 11, Lowest(kColorA), Highest(kColorA)},
      {3, "", kString, "text", 1, 11, "", ""},
  };
  Probe node;
  ExpectParams(node, rows);
  // Addresses are compared: the parameters must share the one global converter object, not hold
  // equal ones.
  for (int i = 0; i < node.paramCount; ++i) EXPECT_EQ(node.params[i]->converter, &globalConverter) << i;
}

TEST(Param, StoresValuesAsGiven) {
  SParam<double> p(nullptr, 1.0);
  // The range does not limit what is stored: 5.0 and -3 both lie outside 0 to 1 and are read back
  // unchanged.
  p.SetRange(0.0, 1.0);
  standin::SetValue(p, 5.0);
  EXPECT_EQ(p.GetDouble(&context), 5.0);
  EXPECT_TRUE(standin::SetValueText(p, "-3"));
  EXPECT_EQ(p.GetDouble(&context), -3.0);
  // A text with the wrong number of components is refused, and the stored -3 stays.
  EXPECT_FALSE(standin::SetValueText(p, "1, 2, 3"));
  EXPECT_EQ(standin::Value(p), -3.0);
  // A colour's text may leave out the alpha, which is then 1.
  SParam<ColorA> c(nullptr, 0, 0, 0, 0);
  // The alpha starts at 0, so the 1 read below can only come from the parse.
  EXPECT_TRUE(standin::SetValueText(c, "0.25, 0.5, 1"));
  EXPECT_EQ(standin::Value(c).b, 1.0);
  EXPECT_EQ(standin::Value(c).a, 1.0);
  EXPECT_TRUE(standin::SetValueText(c, "1, 2, 3, 0.5"));
  EXPECT_EQ(standin::Value(c).a, 0.5);
  EXPECT_FALSE(standin::SetValueText(c, "1, 2"));
  // Red is still 1 from the last accepted text, so the refused one wrote nothing.
  EXPECT_EQ(standin::Value(c).r, 1.0);
}

TEST(Param, AConnectedParameterRunsTheSourceForTheTypeAskedWithTheSameContext) {
  Probe source;
  SParam<double> p(nullptr, 0.0);
  standin::Connect(p, &source);
  FunContext c;
  c.minimumArea = 0.5;
  c.coreBypass = 1;
  // 8 + coreBypass. Reading the source as a double and truncating would give 7.
  EXPECT_EQ(p.GetInt(&c), 9);
  EXPECT_EQ(p.GetDouble(&c), 7.5);
  EXPECT_EQ(p.GetVec2d(&c).y, 0.5);
  EXPECT_EQ(p.GetVec3d(&c).z, 0.5);
  // Vec4d and Quaternion both have four components and the same last one, so the marker in x is
  // what tells their overloads apart.
  EXPECT_EQ(p.GetVec4d(&c).x, 4);
  EXPECT_EQ(p.GetQuaternion(&c).x, 3);
  EXPECT_EQ(p.GetColor(&c).b, 0.5);
  EXPECT_EQ(p.GetColorA(&c).a, 0.5);
  EXPECT_EQ(p.GetString(&c), "string 0.500000");
  // Connecting to null disconnects, and the parameter's own value, untouched while connected,
  // answers again.
  standin::Connect(p, nullptr);
  EXPECT_EQ(p.GetDouble(&c), 0.0);
}

TEST(Function, SetSubPlugConnectsFunctionsOnlyAndOnlyInsideTheTable) {
  Probe node, source;
  EXPECT_EQ(node.SetSubPlug(0, &source), 1);
  EXPECT_EQ(standin::Source(*node.params[0]), &source);
  // With four parameters the valid indices are 0 to 3, so 4 is the first one refused. The result
  // is 1 for a change made and 0 for a bad index.
  EXPECT_EQ(node.SetSubPlug(4, &source), 0);
  EXPECT_EQ(node.SetSubPlug(-1, &source), 0);
  // Null is a valid argument: it removes the connection and still counts as success.
  EXPECT_EQ(node.SetSubPlug(0, nullptr), 1);
  EXPECT_EQ(standin::Source(*node.params[0]), nullptr);
  EXPECT_EQ(standin::FindParam(node, "missing"), -1);
}

// The values are ones that ordinary comparison or text handling would lose: negative zero equals
// zero, NaN differs from itself, DBL_MIN / 4 is subnormal, and the text has a zero byte inside.
TEST(Function, SaveAndLoadCarryEveryValueBitForBit) {
  Probe saved;
  auto& d = static_cast<SParam<double>&>(*saved.params[0]);
  standin::SetValue(d, -0.0);
  standin::SetValue(static_cast<SParam<Vec3d>&>(*saved.params[1]), {kNaN, DBL_MIN / 4, -kInf});
  // The explicit length 5 is needed, as building from the literal alone would stop at the zero
  // byte and keep just "a".
  standin::SetValue(static_cast<SParam<std::string>&>(*saved.params[3]), std::string("a\0b|c", 5));
  VornOutputStream out;
  ASSERT_EQ(saved.Save(out), 1);

  Probe loaded;
  VornInputStream in(out.Bytes());
  ASSERT_EQ(loaded.Load(in), 1);
  EXPECT_TRUE(in.AtEnd());
  // Each value is saved again and the bytes are compared, because == would fail on NaN and would
  // accept a zero of the wrong sign.
  for (int i = 0; i < 4; ++i) {
    VornOutputStream a, b;
    standin::SaveValue(*saved.params[i], a);
    standin::SaveValue(*loaded.params[i], b);
    EXPECT_EQ(a.Bytes(), b.Bytes()) << i;
  }
  // Comparing bytes alone would also pass if saving dropped the sign on both sides, so the loaded
  // value is checked directly.
  EXPECT_TRUE(std::signbit(standin::Value(static_cast<SParam<double>&>(*loaded.params[0]))));
}

TEST(Function, LoadRejectsForeignAndDamagedRecordsAndChangesNothing) {
  Probe saved;
  // The record holds 99 where a fresh Probe has 2.5, so a value applied before the record is
  // refused would show.
  standin::SetValue(static_cast<SParam<double>&>(*saved.params[0]), 99.0);
  VornOutputStream out;
  saved.Save(out);
  const std::string bytes = out.Bytes();

  std::string foreign = bytes;
  // The identifier comes first and little-endian, so byte 0 is the 0x34 of 0x1234 and becomes
  // 0x35.
  foreign[0] ^= 1;  // another type identifier
  std::string otherCount = bytes;
  otherCount[4] ^= 1;  // five parameters, not four
  std::string wrongType = bytes;
  wrongType[8] = 2;  // the first parameter claims to be a colour
  // The cuts fall at different depths: nothing at all, inside the identifier, just past the eight
  // bytes of identifier and count, and one byte before the end. The last shows that Load must
  // check the whole record before it changes a parameter.
  const std::string damaged[] = {"",      bytes.substr(0, bytes.size() - 1), bytes.substr(0, 2), bytes.substr(0, 9),
                                 foreign, otherCount, wrongType, std::string(64, '\xff')};
  for (const std::string& record : damaged) {
    SCOPED_TRACE(record.size());
    Probe target;
    // The record follows other bytes: a refused one leaves the stream where it
    // starts, as good as before.
    VornInputStream in("head" + record);
    in.Seek(4);
    EXPECT_EQ(target.Load(in), 0);
    EXPECT_EQ(in.Position(), 4u);
    EXPECT_FALSE(in.Failed());
    EXPECT_EQ(target.params[0]->GetDouble(&context), 2.5);
    EXPECT_EQ(target.params[3]->GetString(&context), "text");
  }

  // A stream that has failed already is refused as it is.
  VornInputStream failed(bytes);
  std::string tooLong;
  // Two bytes are too few even for the four-byte length, so ReadString fails without moving the
  // position.
  failed.Seek(bytes.size() - 2);
  EXPECT_FALSE(failed.ReadString(tooLong));
  Probe target;
  EXPECT_EQ(target.Load(failed), 0);
  // Load must not clear a failure it did not cause, unlike the loop above, where the stream was
  // good on entry and is handed back good.
  EXPECT_TRUE(failed.Failed());
  EXPECT_EQ(failed.Position(), bytes.size() - 2);
  EXPECT_EQ(target.params[0]->GetDouble(&context), 2.5);
}

// The bytes of a saved value: little-endian integers and bit patterns, a text as
// its length and then its bytes.
TEST(Streams, WriteLittleEndianWhateverTheMachine) {
  // Appending byte by byte keeps the zero bytes, at which a string made from a plain literal would
  // end.
  const auto bytes = [](std::initializer_list<int> list) {
    std::string b;
    for (int x : list) b += static_cast<char>(x);
    return b;
  };
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*write)(VornOutputStream&);
    std::string expected;
  } cases[] = {
      {"int 0x01020304", [](VornOutputStream& o) { o.WriteInt32(0x01020304); }, bytes({4, 3, 2, 1})},
      {"int -2", [](VornOutputStream& o) { o.WriteInt32(-2); }, bytes({0xfe, 0xff, 0xff, 0xff})},
      {"double 1", [](VornOutputStream& o) { o.WriteDouble(1.0); }, bytes({0, 0, 0, 0, 0, 0, 0xf0, 0x3f})},
      {"double -0", [](VornOutputStream& o) { o.WriteDouble(-0.0); }, bytes({0, 0, 0, 0, 0, 0, 0, 0x80})},
      {"double nan", [](VornOutputStream& o) { o.WriteDouble(-kNaN); },
       bytes({0, 0, 0, 0, 0, 0, 0xf8, 0xff})},
      {"text", [](VornOutputStream& o) { o.WriteString("ab"); }, bytes({2, 0, 0, 0, 'a', 'b'})},
  };
  for (const Case& c : cases) {
    VornOutputStream out;
    c.write(out);
    EXPECT_EQ(out.Bytes(), c.expected) << c.what;
  }
}

// Each read takes what is there and no more: a read that needs more bytes than
// are left fails, and the stream stays failed until a Seek.
TEST(Streams, ReadOnlyWhatIsThere) {
  // The length is given because the literal holds zero bytes: 4 + 8 + 4 + 2 = 18. The pieces stay
  // separate because a hex escape takes as many hex digits as follow, so "\x00" joined to "ab"
  // would swallow the letters.
  const std::string record("\x04\x03\x02\x01"                  // 0x01020304
                           "\x00\x00\x00\x00\x00\x00\xf0\xbf"  // -1.0
                           "\x02\x00\x00\x00"                  // length 2
                           "ab",
                           18);
  VornInputStream in(record);
  std::int32_t i = 0;
  double d = 0;
  std::string text;
  ASSERT_TRUE(in.ReadInt32(i));
  EXPECT_EQ(i, 0x01020304);
  ASSERT_TRUE(in.ReadDouble(d));
  EXPECT_EQ(d, -1.0);
  ASSERT_TRUE(in.ReadString(text));  // exactly the bytes that are left
  EXPECT_EQ(text, "ab");
  EXPECT_TRUE(in.AtEnd());
  EXPECT_FALSE(in.ReadInt32(i));
  EXPECT_TRUE(in.Failed());

  in.Seek(record.size() - 3);  // three bytes left: too few for an int
  EXPECT_FALSE(in.Failed());
  EXPECT_FALSE(in.ReadInt32(i));
  EXPECT_TRUE(in.Failed());
  in.Seek(4);
  EXPECT_FALSE(in.Failed());
  // The double fills offsets 4 to 11, which leaves the position at 12 with six bytes to go, too
  // few for another.
  EXPECT_TRUE(in.ReadDouble(d));
  EXPECT_FALSE(in.ReadDouble(d));  // only the text is left
  // Six bytes would be enough for an int, so it is the failed state and not the length that stops
  // this read.
  EXPECT_FALSE(in.ReadInt32(i));   // failed: nothing more is read
  EXPECT_EQ(in.Position(), 12u);

  in.Seek(100);  // past the end: at the end
  EXPECT_TRUE(in.AtEnd());
  in.Seek(record.size());
  EXPECT_EQ(in.Position(), record.size());

  // A negative length must be refused, not turned into a huge unsigned count.
  VornInputStream negative(std::string("\xff\xff\xff\xff"  // length -1
                                       "ab",
                                       6));
  EXPECT_FALSE(negative.ReadString(text));
  EXPECT_TRUE(negative.Failed());
}

TEST(Function, SimdEvalRunsTheNodesEvalForEachPoint) {
  Probe node;
  FunContext contexts[4];
  for (int i = 0; i < 4; ++i) contexts[i].minimumArea = i;
  // The -1 entries are sentinels: the arguments 1 and 2 cover indices 1 and 2, and the neighbours
  // must stay untouched. Each output uses the context at its own index, so out[1] is 7 + 1 and
  // out[2] is 7 + 2.
  double out[4] = {-1, -1, -1, -1};
  node.SIMDEval(out, contexts, 1, 2);
  EXPECT_EQ(out[0], -1);
  EXPECT_EQ(out[1], 8);
  EXPECT_EQ(out[2], 9);
  EXPECT_EQ(out[3], -1);
}

// Height uses x and a sum, Slope uses y and a product, so swapped calls or arguments give
// different numbers.
class FixedPlanet final : public standin::PlanetModel {
 public:
  double Radius() const override { return 100; }
  double SeaLevel() const override { return 2; }
  double Height(const Vec3d& p, double area) const override { return p.x + area; }
  double Slope(const Vec3d& p, double area) const override { return p.y * area; }
};

// The tests here only compare its address, to see which object is installed.
class FixedObject final : public PlanetObject {
 public:
  double SampleAt(Vec3d p) override { return p.z; }
};

TEST(Core, AnswersFromTheInstalledPlanetOrTheBareSphere) {
  // These stop the test on failure, since the lines below dereference the pointer.
  ASSERT_NE(globalCore, nullptr);
  ASSERT_NE(globalCore->defaultContext, nullptr);
  // The core is global, so this also relies on earlier tests having put back what they installed.
  EXPECT_EQ(globalCore->planetObject, nullptr);
  EXPECT_EQ(globalCore->PlanetRadius(), 1.0);
  // Declared outside the block so that it outlives the scope that installs it.
  FixedPlanet planet;
  {
    const standin::PlanetScope scope(&planet);
    EXPECT_EQ(globalCore->PlanetRadius(), 100);
    EXPECT_EQ(globalCore->SeaLevel(), 2);
    // x + area = 3 + 0.5.
    EXPECT_EQ(globalCore->PlanetHeight({3, 4, 5}, 0.5), 3.5);
    EXPECT_EQ(globalCore->PlanetSlope({3, 4, 5}, 0.5), 2);
  }
  // With no planet the height is that of the sphere of radius 1, whatever the point and area.
  EXPECT_EQ(globalCore->PlanetHeight({3, 4, 5}, 0.5), 1.0);
}

// Scopes nest: each puts back what was installed before it, not the bare core,
// and one given only the planet or only the object leaves the other alone.
TEST(Core, PlanetScopesPutBackWhatWasInstalledBefore) {
  FixedPlanet planet, other;
  FixedObject object, another;
  {
    const standin::PlanetScope outer(&planet, &object);
    {
      const standin::PlanetScope planetOnly(&other);
      EXPECT_EQ(standin::Planet(*globalCore), &other);
      EXPECT_EQ(globalCore->planetObject, &object);
      {
        // The argument's type picks the constructor: a PlanetObject replaces the object and leaves
        // the planet installed by the enclosing scope.
        const standin::PlanetScope objectOnly(&another);
        EXPECT_EQ(standin::Planet(*globalCore), &other);
        EXPECT_EQ(globalCore->planetObject, &another);
        // Passing both as null clears both, unlike leaving one out. This scope shares a block with
        // objectOnly and is destroyed first, so it puts back other and another before objectOnly
        // puts back object.
        const standin::PlanetScope neither(nullptr, nullptr);
        EXPECT_EQ(globalCore->PlanetRadius(), 1.0);
        EXPECT_EQ(globalCore->planetObject, nullptr);
      }
      EXPECT_EQ(standin::Planet(*globalCore), &other);
      EXPECT_EQ(globalCore->planetObject, &object);
    }
    EXPECT_EQ(standin::Planet(*globalCore), &planet);
    EXPECT_EQ(globalCore->planetObject, &object);
  }
  EXPECT_EQ(globalCore->PlanetRadius(), 1.0);
  EXPECT_EQ(globalCore->planetObject, nullptr);
}

}  // namespace
