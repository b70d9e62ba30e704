/*
 * Pins down the template filler through both overloads: a table of single-argument cases, then
 * lists with several, surplus or no arguments. The expected texts show that only "%s" and "%%" are
 * special and that long arguments arrive whole.
 */
#include "datacom/core/format_string.h"

#include <gtest/gtest.h>

namespace {

TEST(FormatString, FillsItsPlaceWithOneArgument) {
    struct Case {
        const char* format;
        const char* argument;
        const char* out;
    };
    const Case cases[] = {
        {R"("renewFlag":%s)", "true", R"("renewFlag":true)"},
        {"no place", "x", "no place"},
        {"a%sb", "", "ab"},
        {"a%sb", nullptr, "ab"},
        {"", "x", ""},
        {"100%% of %s", "it", "100% of it"},
        // Conversions other than %s are text: a template from a file reads no argument.
        {"%d %n %x %S %", "v", "%d %n %x %S %"},
        {"https://h/p?a=%3A%2F&g=%s", "7", "https://h/p?a=%3A%2F&g=7"},
        {"%s", "%s%d", "%s%d"},  // an argument is inserted, not read as a template
        {"%s|%s", "1", "1|"},
    };
    for (const Case& c : cases) {
        // Names the template in a failure message, since all cases share one assertion.
        SCOPED_TRACE(c.format);
        EXPECT_EQ(FormatString(c.format, c.argument), c.out);
    }
}

TEST(FormatString, FillsPlacesInOrderAndNeverCuts) {
    EXPECT_EQ(FormatString(R"({"market":"%s","symbol":"%s","tradingDay":%s})", {"sh", "600000", "17"}),
              R"({"market":"sh","symbol":"600000","tradingDay":17})");
    EXPECT_EQ(FormatString("%s-%s", {"a", "b", "c"}), "a-b");
    // The empty braces select the list overload, so the place meets no argument at all, unlike the
    // null pointer case above, which passes one empty text.
    EXPECT_EQ(FormatString("%s", {}), "");
    const std::string longText(100000, 'x');
    EXPECT_EQ(FormatString("[%s]", longText.c_str()), "[" + longText + "]");
}

}  // namespace
