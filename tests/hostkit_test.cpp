// Hostkit's pieces on their own: a parameter seen through ParamView (typed
// reading and writing, the component count, the type name, the choices), and
// decimal text read at the edges of the double range without the C library.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hostkit/numbers.h"
#include "hostkit/param_view.h"
#include "standin/param.h"

namespace {

using nodehost::ParamView;
using nodehost::Value;

// Runs the same steps on a number, a vector, a colour and a text: read, refuse what does not fit,
// write, read back. The checks after the loop rely on the values the loop wrote.
TEST(ParamView, ReadsAndWritesEachTypeByItsComponents) {
  SParam<double> number(nullptr, 2.5);
  SParam<Vec3d> vector(nullptr, 1, 2, 3);
  SParam<ColorA> colour(nullptr, 0.25, 0.5, 0.75, 0.5);
  SParam<std::string> text(nullptr, std::string("text"));
  // Holds a reference, so writing through a row's view changes the local parameter declared above
  // and not a copy.
  struct Row {
    Param& param;
    const char* type;
    std::size_t components;
    Value own;
    std::vector<double> written;
  };
  const Row rows[] = {
      {number, "double", 1, 2.5, {-7.0}},
      {vector, "Vec3d", 3, std::vector<double>{1, 2, 3}, {4, 5, 6}},
      {colour, "ColorA", 4, std::vector<double>{0.25, 0.5, 0.75, 0.5}, {0.1, 0.2, 0.3, 0.4}},
      {text, "string", 0, std::string("text"), {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    const ParamView view(row.param);
    EXPECT_STREQ(view.TypeName(), row.type);
    EXPECT_EQ(view.Components(), row.components);
    EXPECT_EQ(view.Own(), row.own);
    if (row.components == 0) {
      // A text has no numeric components and takes no numbers. The row must stop here: further
      // down, 0 - 1 would wrap around to a huge size in the resize.
      EXPECT_FALSE(view.SetNumbers(std::vector<double>{1.0}));
      continue;
    }
    // One number too few or too many changes nothing.
    std::vector<double> wrong = row.written;
    // For the vector this offers 4, 5, 6, 9, and the resize below then cuts it to 4, 5. For the
    // plain number the short list is empty.
    wrong.push_back(9.0);
    EXPECT_FALSE(view.SetNumbers(wrong));
    wrong.resize(row.components - 1);
    EXPECT_FALSE(view.SetNumbers(wrong));
    // Has to come before the successful write, while the parameter still holds its first value.
    EXPECT_EQ(view.Own(), row.own);
    // Text is refused by a numeric parameter even when it would read as a number.
    EXPECT_FALSE(view.SetText("1"));
    ASSERT_TRUE(view.SetNumbers(row.written));
    EXPECT_EQ(view.Numbers(), row.written);
  }
  const ParamView textView(text);
  ASSERT_TRUE(textView.SetText("other"));
  // Text() gives a pointer, which is null for a parameter that holds no text, as the next check
  // shows.
  EXPECT_EQ(*textView.Text(), "other");
  EXPECT_EQ(ParamView(number).Text(), nullptr);
  // A view of a const parameter only reads.
  const Param& fixed = number;
  EXPECT_FALSE(ParamView(fixed).SetNumbers(std::vector<double>{1.0}));
  // The -7 was written by the first row of the loop, so it also shows that the refused write left
  // the value alone.
  EXPECT_EQ(std::get<double>(*ParamView(fixed).Own()), -7.0);
}

TEST(ParamView, GivesTheRangeAndTheChoicesOfAChoiceListOnly) {
  SParam<double> number(nullptr, 0.5);
  number.SetRange(-1.0, 2.0);
  EXPECT_EQ(std::get<double>(*ParamView(number).Minimum()), -1.0);
  EXPECT_EQ(std::get<double>(*ParamView(number).Maximum()), 2.0);

  // In the text itself a single backslash stands before the bar, which makes the bar part of a
  // name. The leading 1 selects counting from 0: Normal is 0 and Sc|reen is 1.
  SParam<std::string> list(nullptr, std::string("1|Normal|Sc\\|reen|Multiply"));
  EXPECT_TRUE(ParamView(list).Choices().empty());  // not of the choice kind
  list.paramKind = nodehost::kChoiceKind;
  EXPECT_EQ(ParamView(list).Choices(), (std::vector<std::string>{"Normal", "Sc|reen", "Multiply"}));
  EXPECT_EQ(nodehost::SelectedChoice(*ParamView(list).Text()), "Sc|reen");
  EXPECT_TRUE(nodehost::IsChoiceListText("0|Normal"));
  EXPECT_FALSE(nodehost::IsChoiceListText("Sc\\|reen"));
  // An index past the two names, no index, one that is not a number and one far too large all
  // select nothing, which reads as an empty text.
  for (const char* outside : {"3|Normal|Screen", "|Normal", "x|Normal", "1000|Normal"})
    EXPECT_EQ(nodehost::SelectedChoice(outside), "") << outside;
}

TEST(NumberText, ReadsTheEdgesOfTheDoubleRangeAsAJsonParserDoes) {
  // About 4.94e-324, so the tie with zero lies near 2.47e-324. The first two rows differ in their
  // last digit and fall on either side of it.
  const double tiniest = std::numeric_limits<double>::denorm_min();
  struct Row {
    const char* text;
    double value;
  };
  // Half the smallest subnormal and below round to zero, with the sign kept.
  const Row numbers[] = {{"2.4703282292062328e-324", tiniest},
                         {"2.4703282292062327e-324", 0.0},
                         {"1e-400", 0.0},
                         {"-1e-400", -0.0},
                         {"0.000001e-99999999999999999999", 0.0},
                         {"1.7976931348623158e308", std::numeric_limits<double>::max()},
                         {"+1.5", 1.5}};
  for (const Row& row : numbers) {
    const auto value = nodehost::NumberFromText(row.text);
    ASSERT_TRUE(value) << row.text;
    EXPECT_EQ(*value, row.value) << row.text;
    // Needed besides the equality above, because -0.0 and 0.0 compare equal.
    EXPECT_EQ(std::signbit(*value), std::signbit(row.value)) << row.text;
  }
  // The first text lies just beyond the point where rounding still gives the largest double, while
  // 1.7976931348623158e308 above stays within it.
  for (const char* large : {"1.797693134862316e308", "-1e400", "100000000000000000000e99999999999999999999"}) {
    EXPECT_FALSE(nodehost::NumberFromText(large)) << large;
    EXPECT_NE(nodehost::NumberTextProblem(large).find("too large"), std::string::npos) << large;
  }
  for (const char* other : {"0x10", "1,5", "infinity", "nan(1)", "", "-", "1e"})
    EXPECT_FALSE(nodehost::NumberFromText(other)) << other;
}

}  // namespace
