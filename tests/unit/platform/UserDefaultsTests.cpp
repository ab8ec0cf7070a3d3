/*
 * Checks the preference store through its one shared instance. The first test tells a missing key
 * from a stored false or empty text. The second follows values into the property list under the
 * home folder, then points SIMMAC_ROOT elsewhere and back to force a fresh read.
 */
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "SimMacFixture.h"
#include "platform/UserDefaults.h"

using platform::UserDefaults;

class UserDefaultsTests : public SimMacFixture {
protected:
    // Opens the file anew on each call, so it shows what is on disk now, not what the store
    // remembers.
    std::string fileText() {
        std::ifstream in(UserDefaults::standard().filePath());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(UserDefaultsTests, AbsentDiffersFromFalseAndEmpty) {
    auto& defaults = UserDefaults::standard();
    EXPECT_FALSE(defaults.hasKey("ZVEnableAdvancedLoggingPreferenceKey"));
    // boolForKey answers false both before and after the set, so only hasKey shows the difference.
    EXPECT_FALSE(defaults.boolForKey("ZVEnableAdvancedLoggingPreferenceKey"));
    defaults.setBool("ZVEnableAdvancedLoggingPreferenceKey", false);
    EXPECT_TRUE(defaults.hasKey("ZVEnableAdvancedLoggingPreferenceKey"));
    EXPECT_FALSE(defaults.boolForKey("ZVEnableAdvancedLoggingPreferenceKey"));

    defaults.setString("deviceRadioBand", "");
    EXPECT_EQ(defaults.stringForKey("deviceRadioBand"), std::optional<std::string>(""));
    // A value of another kind is not a text.
    EXPECT_EQ(defaults.stringForKey("ZVEnableAdvancedLoggingPreferenceKey"), std::nullopt);
}

TEST_F(UserDefaultsTests, ValuesAreSavedInTheHomePreferencesAndOutliveTheProcess) {
    auto& defaults = UserDefaults::standard();
    EXPECT_EQ(defaults.filePath(),
              (home() / "Library/Preferences" / (std::string(UserDefaults::domain()) + ".plist")).string());
    // The apostrophe, angle brackets and ampersand have a meaning in XML, so this text only
    // survives if it is escaped and read back properly.
    defaults.setString("userDescription", "Alex's <MacBook> & co");
    defaults.setBool("ZVEnableAdvancedLoggingPreferenceKey", true);
    EXPECT_NE(fileText().find("<key>userDescription</key>"), std::string::npos);

    // Another machine folder and back: the values are read again from disk.
    std::string mine = root().string();
    // This folder lies beside root(), not inside it, so the test removes it itself.
    std::string other = mine + "-other";
    ::setenv("SIMMAC_ROOT", other.c_str(), 1);
    EXPECT_FALSE(defaults.hasKey("userDescription"));
    ::setenv("SIMMAC_ROOT", mine.c_str(), 1);
    std::filesystem::remove_all(other);
    EXPECT_EQ(defaults.stringForKey("userDescription"), "Alex's <MacBook> & co");
    EXPECT_TRUE(defaults.boolForKey("ZVEnableAdvancedLoggingPreferenceKey"));

    defaults.removeObjectForKey("userDescription");
    EXPECT_EQ(fileText().find("userDescription"), std::string::npos);
}
