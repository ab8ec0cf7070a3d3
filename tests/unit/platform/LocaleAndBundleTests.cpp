/*
 * Checks how locale settings become language tags and how the bundle path determines the folders
 * inside and beside it. The language test clears the process environment, then adds variables step
 * by step, so each expectation builds on the settings before it.
 */
#include <cstdlib>
#include <iterator>

#include "SimMacFixture.h"
#include "platform/Bundle.h"
#include "platform/Locale.h"

namespace {
// Clears the locale variables for one test and restores them after.
class LocaleEnvironment {
public:
    LocaleEnvironment() {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            // An empty optional records that the variable was unset, which the destructor must
            // tell apart from one set to an empty string.
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
    }
    ~LocaleEnvironment() {
        for (size_t i = 0; i < std::size(kNames); ++i) {
            if (saved_[i])
                ::setenv(kNames[i], saved_[i]->c_str(), 1);
            else
                ::unsetenv(kNames[i]);
        }
    }
    void set(const char* name, const char* value) { ::setenv(name, value, 1); }

private:
    static constexpr const char* kNames[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::optional<std::string>> saved_;
};
}  // namespace

class LocaleAndBundleTests : public SimMacFixture {};

TEST_F(LocaleAndBundleTests, NormalisesPosixLocaleNames) {
    struct Case {
        // The encoding after the dot and the modifier after the at sign are dropped, and the
        // underscore becomes a hyphen. C and POSIX name no language and give an empty tag.
        const char* in;
        const char* out;
    } cases[] = {{"de_CH.UTF-8", "de-CH"}, {"fr", "fr"}, {"sr_RS@latin", "sr-RS"}, {"en_US.ISO-8859-1@euro", "en-US"},
                 {"C", ""},           {"POSIX", ""},  {"C.UTF-8", ""},        {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(platform::Locale::normalizeLanguageTag(c.in), c.out) << c.in;
}

TEST_F(LocaleAndBundleTests, LanguageListComesFirstThenTheFirstSetLocaleVariable) {
    LocaleEnvironment env;
    EXPECT_TRUE(platform::Locale::preferredLanguages().empty());

    env.set("LANG", "it_IT.UTF-8");
    env.set("LC_MESSAGES", "de_CH.UTF-8");
    EXPECT_EQ(platform::Locale::preferredLanguages(), std::vector<std::string>({"de-CH"}));

    // The empty entry between the two colons adds no language, so four fields give three tags.
    env.set("LANGUAGE", "fr_CA:fr::de_CH");
    env.set("LC_ALL", "C");
    // LC_ALL overrides the others even when it names no language.
    EXPECT_EQ(platform::Locale::preferredLanguages(), std::vector<std::string>({"fr-CA", "fr", "de-CH"}));

    platform::Locale::setPreferredLanguagesOverride(std::vector<std::string>{"nl"});
    EXPECT_EQ(platform::Locale::preferredLanguages(), std::vector<std::string>({"nl"}));
}

TEST_F(LocaleAndBundleTests, BundleFoldersFollowTheBundlePath) {
    platform::Bundle::setBundlePathOverride("/Applications/Tornvale Vantrel.app");
    EXPECT_EQ(platform::Bundle::bundlePath(), "/Applications/Tornvale Vantrel.app");
    EXPECT_EQ(platform::Bundle::resourcePath(), "/Applications/Tornvale Vantrel.app/Contents/Resources");
    EXPECT_EQ(platform::Bundle::externalResourcesPath(), "/Applications/.Resources");
    // The trailing slash must not count as a path component, or the parent folder would come out
    // as the bundle itself.
    platform::Bundle::setBundlePathOverride("/Volumes/Kit/Tornvale Vantrel.app/");
    EXPECT_EQ(platform::Bundle::externalResourcesPath(), "/Volumes/Kit/.Resources");
}
