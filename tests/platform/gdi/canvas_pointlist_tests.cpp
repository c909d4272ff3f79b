// The point list: items split by commas and blanks, quoted items, numbers in
// decimal and hexadecimal, and everything that reads as 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/PointList.h"

using gdi::Point;
using gdi::parsePointList;

namespace {

struct PointCase {
    std::string text;
    std::vector<Point> points;
};

class PointListTest : public ::testing::TestWithParam<PointCase> {};

TEST_P(PointListTest, ReadsPairs) {
    const auto& c = GetParam();
    const auto got = parsePointList(c.text);
    ASSERT_EQ(got.size(), c.points.size()) << "text: " << c.text;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].x, c.points[i].x) << "text: " << c.text << " point " << i;
        EXPECT_EQ(got[i].y, c.points[i].y) << "text: " << c.text << " point " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PointListTest,
    ::testing::Values(
        PointCase{"10,20, 30 40,50", {{10, 20}, {30, 40}}},  // odd last item ignored
        PointCase{"10,,20,30", {{10, 0}, {20, 30}}},          // two commas: an empty item
        PointCase{"$10,0x20", {{16, 32}}},
        PointCase{"x1F,0X10", {{31, 16}}},
        PointCase{"a,b", {{0, 0}}},
        PointCase{"", {}},
        PointCase{"   ", {}},
        PointCase{"7", {}},
        PointCase{"10,20,", {{10, 20}}},                  // trailing comma: a third, empty item
        PointCase{"10,20,30,", {{10, 20}, {30, 0}}},      // ... which pairs with 30
        PointCase{"1 2\t3\r\n4", {{1, 2}, {3, 4}}},       // any control character or blank separates
        PointCase{"  5 , 6  ", {{5, 6}}},
        PointCase{"\"10\" \"20\"", {{10, 20}}},           // quoted items
        PointCase{"\" 7\",1", {{7, 1}}},                   // leading blanks inside a number
        PointCase{"\"7 \",1", {{0, 1}}},                   // trailing ones spoil it
        PointCase{"\"1,2\",3", {{0, 3}}},                  // a comma inside quotes belongs to the item
        PointCase{"\"4\"\"\",5", {{0, 5}}},                // doubled quote stands for one
        PointCase{"\"12", {}},                             // unclosed quote runs to the end
        PointCase{"+5,-5", {{5, -5}}},
        PointCase{"-$10,-0x10", {{-16, -16}}},
        PointCase{"2147483647,-2147483648", {{2147483647, -2147483647 - 1}}},
        PointCase{"2147483648,-2147483649", {{0, 0}}},     // overflow reads as 0
        PointCase{"$FFFFFFFF,$100000000", {{-1, 0}}},      // hex fills 32 bits, no more
        PointCase{"0x,$", {{0, 0}}},                       // a prefix without digits
        PointCase{"1.5,2e3", {{0, 0}}},
        PointCase{std::string("1,2\0,3,4", 8), {{1, 2}}}));  // a NUL ends the text

TEST(PointItems, SplitLikeTheListDoes) {
    EXPECT_EQ(gdi::splitPointItems("a,,b"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(gdi::splitPointItems(",a"), (std::vector<std::string>{"", "a"}));
    EXPECT_EQ(gdi::splitPointItems("a ,b"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(gdi::splitPointItems("\"a b\"c"), (std::vector<std::string>{"a b", "c"}));
    EXPECT_EQ(gdi::splitPointItems("\xC5\x82,1"), (std::vector<std::string>{"\xC5\x82", "1"}));
}

}  // namespace
