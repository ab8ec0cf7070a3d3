#include <gtest/gtest.h>

#include "Model/Localization/ZVTextFormat.h"

// Document texts are filled, never interpreted: only the expected placeholder changes.
TEST(ZVTextFormat, FillsOnlyTheExpectedPlaceholder) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case integers[] = {
        {"Limit %s%n %@(%ld)", "Limit %s%n %@(310)"},
        {"Max %ld(%ld)", "Max %ld(310)"},  // the appended one is the last
        {"Failed.(%d)", "Failed.(310)"},
        {"No placeholder", "No placeholder"},
        {"100%%ld", "100%%ld"},  // an escaped percent is not a placeholder
        {"%", "%"},
        {"", ""},
    };
    for (const Case& c : integers) EXPECT_EQ(ZVTextFormat::fillingIntegerPlaceholder(c.text, 310), c.expected) << c.text;

    const Case objects[] = {
        {"Signing in to %@…", "Signing in to Corp%s…"},
        {"%s %@ %@ %n", "%s Corp%s %@ %n"},
        {"%%@ then %@", "%%@ then Corp%s"},
        {"nothing", "nothing"},
    };
    for (const Case& c : objects) EXPECT_EQ(ZVTextFormat::fillingObjectPlaceholder(c.text, "Corp%s"), c.expected) << c.text;
}
