/*
 * Pins the text ZVStringWithFormat builds from a printf-like format and typed C++ arguments, where
 * %@ stands for a described value. The cases go from plain numbers and text to null values,
 * placeholders that cannot be filled, and shared objects and errors. They need no fixture and
 * compare returned strings.
 */
#include <gtest/gtest.h>

#include <optional>

#include "Utils/ZVFormat.h"

// 300 under %hhu keeps its low byte, 300 - 256 = 44, and 0x12345 under %hx keeps 0x2345.
TEST(ZVFormat, SubstitutesTypedArguments) {
    EXPECT_EQ(ZVStringWithFormat("%@ has %ld items (%d%%)", std::string("list"), 3L, 50), "list has 3 items (50%)");
    EXPECT_EQ(ZVStringWithFormat("%02X:%02X", 0xa, 255), "0A:FF");
    EXPECT_EQ(ZVStringWithFormat("%s/%i", "a", -4), "a/-4");
    EXPECT_EQ(ZVStringWithFormat("%.2f", 1.5), "1.50");
    EXPECT_EQ(ZVStringWithFormat("%lu", 7UL), "7");
    // Length modifiers of one and two letters; a short one narrows as the C call would.
    EXPECT_EQ(ZVStringWithFormat("%lld|%hhu|%hx|%zu|%qd", -5LL, 300, 0x12345, size_t{7}, 3), "-5|44|2345|7|3");
}

TEST(ZVFormat, NilTextShowsAsNull) {
    std::optional<std::string> none;
    const char* nothing = nullptr;
    EXPECT_EQ(ZVStringWithFormat("Enrollment Succeeded [%@]", none), "Enrollment Succeeded [(null)]");
    EXPECT_EQ(ZVStringWithFormat("[%s]", nothing), "[(null)]");
}

TEST(ZVFormat, NeverInterpretsWhatItCannotFill) {
    // Placeholders without arguments, %n and unknown conversions stay as written.
    EXPECT_EQ(ZVStringWithFormat("Limit %s%n %@"), "Limit %s%n %@");
    // The kept %n uses up no argument, so "x" still reaches the %@ after it.
    EXPECT_EQ(ZVStringWithFormat("%n%@", std::string("x")), "%nx");
    EXPECT_EQ(ZVStringWithFormat("100%"), "100%");
    // A width given by * is not taken from the arguments: the 5 is left unused.
    EXPECT_EQ(ZVStringWithFormat("%*d", 5), "%*d");
    // An argument's own text is inserted, never formatted again.
    EXPECT_EQ(ZVStringWithFormat("%@", std::string("%s%n%@")), "%s%n%@");
}

TEST(ZVFormat, ObjectsWithoutDescriptionShowOnlyTheirAddress) {
    struct Secretive {
        std::string psk = "hunter2";
    };
    auto object = std::make_shared<Secretive>();
    std::string text = ZVStringWithFormat("%@", object);
    // The description must not reveal field values, since such text can end up in a log.
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
    EXPECT_EQ(text.front(), '<');
}

TEST(ZVFormat, ErrorsShowDomainCodeAndInfo) {
    auto error = ZVMakeError("ScriptExecutionDomain", 0);
    EXPECT_EQ(ZVStringWithFormat("%@", error), "Error Domain=ScriptExecutionDomain Code=0 \"(null)\"");
    auto withInfo = ZVMakeError("ZVAuthorizationDomain", 2306, {{"message", "wrong password"}});
    EXPECT_EQ(ZVStringWithFormat("%@", withInfo),
              "Error Domain=ZVAuthorizationDomain Code=2306 UserInfo={message=wrong password}");
}
