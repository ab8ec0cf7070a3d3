#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Controllers/PromptHandlers/ZVIdentityFormatCheck.h"

namespace {

using Check = ZVIdentityFormatCheck;

std::string repeated(const std::string& text, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += text;
    return out;
}

}  // namespace

// The system has always expanded "\N" group number by group number, for every number up to the
// template's length: a digit's value alone decides, so a short template keeps a high "\9".
TEST(ZVIdentityFormatCheck, TemplatesExpandAsTheyAlwaysHave) {
    const struct {
        const char* written;
        const char* expanded;
    } cases[] = {
        {"\\1", "$1"},
        {"\\2-\\1", "$2-$1"},
        {"\\10", "$10"},
        {"\\0", "$0"},
        {"\\12345678", "$12345678"},
        {"\\1\\1\\1", "$1$1$1"},
        {"\\9", "\\9"},              // 9 is more than the template's length
        {"\\9xxxxxx", "\\9xxxxxx"},  // still
        {"\\5abc", "$5abc"},         // 5 is the length
        {"\\\\1", "\\$1"},           // a doubled backslash does not escape the reference
        {"CORP\\\\\\1", "CORP\\\\$1"},
        {"a\\b\\1", "a\\b$1"},
        {"x\\", "x\\"},
        {"$1", "$1"},
        {"\xC3\xA9\\3", "\xC3\xA9$3"},
    };
    for (const auto& c : cases) EXPECT_EQ(Check::dollarTemplate(c.written), c.expanded) << c.written;

    // One pass over the template, however long: a megabyte once took about 10^12 steps.
    const std::string longTemplate = "\\1" + std::string(1 << 20, 'x') + "\\2";
    EXPECT_EQ(Check::dollarTemplate(longTemplate), "$1" + std::string(1 << 20, 'x') + "$2");
}

// A pattern, template or name past the bounds, a match that runs out of time, a POSIX pattern the
// C library would take gigabytes or minutes to compile, and a rewrite that grows past the bound:
// each fails the check, which the prompt answers with the invalid-format message.
TEST(ZVIdentityFormatCheck, ChecksPastTheirBoundsFail) {
    const std::string longest(Check::kMaxTextLength, 'a');
    const std::string tooLong(Check::kMaxTextLength + 1, 'a');
    const std::string longPattern = "a|" + std::string(Check::kMaxTextLength, 'b');  // matches "a"
    const struct {
        const char* what;
        bool icu;
        std::string pattern;
        std::string replacement;
        std::string name;
    } cases[] = {
        {"ICU: a long pattern", true, longPattern, "", "a"},
        {"ICU: a long template", true, "a", "b" + tooLong, "a"},
        {"ICU: a long name", true, "a", "", tooLong},
        {"ICU: matching that runs out of time", true, "(a+)+$", "", std::string(64, 'a') + "!"},
        {"ICU: a rewrite longer than the bound", true, "(?=(.*))", repeated("$1", 10), std::string(100, 'a')},
        {"POSIX: a long pattern", false, longPattern, "", "a"},
        {"POSIX: a long template", false, "a", "b" + tooLong, "a"},
        {"POSIX: a long name", false, "a", "", tooLong},
        {"POSIX: stacked quantifiers", false, repeated("(", 24) + "a" + repeated("+)", 24), "", "aaaa"},
        {"POSIX: nested stars repeated", false, "((a*)*){0,200}b", "", "aaab"},
        {"POSIX: a repetition of a repetition", false, "^a" + std::string(60, '*') + "-", "", "a-"},
        {"POSIX: deeply nested groups", false, "^" + repeated("(", 150) + "a" + repeated("*)", 150) + "-", "", "a-"},
        {"POSIX: a count above 255", false, "^a{0,256}$", "", "aaa"},
        {"POSIX: a back-reference", false, "^(a|aa)*\\1$", "", "aaaa"},
        // Each group's text names the next group again: 100 x 100 references of group 3.
        {"POSIX: a rewrite longer than the bound", false, "^(.*)-(.*)-(.*)$", "$1",
         repeated("$2", 100) + "-" + repeated("$3", 100) + "-xx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Check::Result result = c.icu ? Check::checkWithICU(c.pattern, c.replacement, c.name)
                                     : Check::checkWithPOSIX(c.pattern, c.replacement, c.name);
        EXPECT_FALSE(result.passed);
        EXPECT_EQ(result.rewritten, std::nullopt);
    }

    // At the bounds, and with the patterns documents use, the checks still pass.
    EXPECT_TRUE(Check::checkWithICU("a+", "", longest).passed);
    EXPECT_TRUE(Check::checkWithPOSIX("^a+$", "", longest).passed);
    EXPECT_TRUE(Check::checkWithPOSIX("^[a-z0-9._%+-]{1,64}@[a-z0-9.-]{1,190}\\.[a-z]{2,6}$", "",
                                      "alice.smith@mail.corp.net")
                    .passed);
    EXPECT_EQ(Check::checkWithPOSIX("^(.*)-(.*)-(.*)$", "$1", "$2$2-$3$3-x").rewritten, "xxxx");
    EXPECT_EQ(Check::checkWithICU("^([^@]+)@corp$", "$1", "alice@corp").rewritten, "alice");
}
