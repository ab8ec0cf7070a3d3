/*
 * Covers the small helpers of ZVExtensions: parsing and folding text, random strings, dates,
 * dictionaries and the run's folders under the home directory. Helpers that work on values alone
 * use plain TEST, while those that touch the disk use a fixture with a simulated home. The folder
 * tests depend on each other's rules: asking for a temporary path creates it, and the sweep in
 * ZVUtils later finds such folders by the marker in their name. Many checks are tables of inputs,
 * chosen so that each row differs from its neighbours in one rule.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <set>

#include "SimMacFixture.h"
#include "Utils/ZVExtensions.h"
#include "Utils/ZVUtils.h"
#include "platform/Bundle.h"
#include "platform/ProcessInfo.h"

namespace fs = std::filesystem;
using namespace ZVExtensions;

class ZVExtensionsTests : public SimMacFixture {};

TEST(ZVExtensionsStrings, ParsedBoolValueTrimsAndIgnoresCase) {
    struct Case {
        const char* text;
        // White space is dropped only at the ends, so "t rue" stays false, and "yes" and "1" do
        // not count as true.
        bool expected;
    } cases[] = {{" TRUE\n", true}, {"true", true}, {"\tTrue \r\n", true}, {"yes", false},
                 {"1", false},      {"", false},    {"truex", false},      {"t rue", false}};
    for (const auto& c : cases) EXPECT_EQ(parsedBoolValue(c.text), c.expected) << '"' << c.text << '"';
}

TEST(ZVExtensionsStrings, ParsedBoolValueErrorIsStrictAndDoesNotTrim) {
    struct Case {
        const char* text;
        bool expected;
        // "False" and "1" both return false; only the error tells a real false from text that
        // could not be parsed.
        bool error;
    } cases[] = {{"False", false, false}, {"TRUE", true, false}, {"1", false, true}, {" true", false, true},
                 {"", false, true}};
    for (const auto& c : cases) {
        // Declared inside the loop so that an error from one row cannot satisfy the next.
        ZVErrorPtr error;
        EXPECT_EQ(parsedBoolValueError(c.text, &error), c.expected) << c.text;
        ASSERT_EQ(error != nullptr, c.error) << c.text;
        if (error) {
            EXPECT_EQ(error->domain, "ZVStringParsingDomain");
            EXPECT_EQ(error->code, -100);
            EXPECT_TRUE(error->userInfo.empty());
        }
    }
    EXPECT_FALSE(parsedBoolValueError("maybe", nullptr));  // no out parameter: no crash
}

TEST(ZVExtensionsStrings, ComponentsSeparatedBySpacesKeepsQuotedRuns) {
    using V = std::vector<std::string>;
    struct Case {
        const char* text;
        // The quotes stay part of the token, so a caller that wants the bare words has to strip
        // them. A quote left open runs to the end of the text and gets its closing quote added.
        V tokens;
    } cases[] = {
        {"-a \"Two Words\" -b", {"-a", "\"Two Words\"", "-b"}},
        {"  -a    -b  ", {"-a", "-b"}},
        {"-x \"no closing quote", {"-x", "\"no closing quote\""}},
        {"\"\" after", {"\"\"", "after"}},
        {"", {}},
        {" \n ", {}},
        {"one", {"one"}},
    };
    for (const auto& c : cases) EXPECT_EQ(componentsSeparatedBySpaces(c.text), c.tokens) << c.text;
}

TEST(ZVExtensionsStrings, CaseIsFoldedBeyondASCIIAndAnEmptyPartIsNeverFound) {
    EXPECT_EQ(lowercaseString("ÉCOLE Wi-Fi ΣΑ"), "école wi-fi σα");
    EXPECT_TRUE(containsStringIgnoringCase("corp-guest", "CORP"));
    EXPECT_TRUE(containsStringIgnoringCase("Café Gäste", "GÄSTE"));
    EXPECT_FALSE(containsStringIgnoringCase("Home", "corp"));
    // std::string::find reports an empty text as found at 0, so this result needs a check of its
    // own.
    EXPECT_FALSE(containsStringIgnoringCase("anything", ""));
}

TEST(ZVExtensionsStrings, RandomTextsAreWellFormedAndDiffer) {
    // The form of a version 4 UUID in capitals: the third group starts with 4 and the fourth with
    // 8, 9, A or B.
    std::regex uuidForm("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$");
    std::string a = randomUUID(), b = randomUUID();
    EXPECT_TRUE(std::regex_match(a, uuidForm)) << a;
    EXPECT_NE(a, b);
    // Many in a row (past the refills of the random pool): all well formed, no two alike.
    std::set<std::string> many;
    for (int i = 0; i < 500; ++i) {
        std::string uuid = randomUUID();
        EXPECT_TRUE(std::regex_match(uuid, uuidForm)) << uuid;
        many.insert(uuid);
    }
    EXPECT_EQ(many.size(), 500u);
    // A child process after fork does not repeat the UUIDs its parent makes next.
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string uuid = randomUUID();
        // A UUID is 32 hex digits and 4 hyphens, 36 characters. The child leaves through _exit so
        // that it does not run the test program's exit handlers or flush output buffers copied
        // from the parent.
        ssize_t written = ::write(channel[1], uuid.data(), uuid.size());
        ::_exit(written == 36 ? 0 : 1);
    }
    ::close(channel[1]);
    // The parent has closed its own write end by now, so if the child dies without writing, the
    // read returns 0 instead of waiting forever. So short a write to a pipe arrives in one piece,
    // so one read is enough.
    std::string fromChild(36, '\0');
    EXPECT_EQ(::read(channel[0], fromChild.data(), fromChild.size()), 36);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // If the child had used a copied pool of random bytes, it would have drawn the very UUID that
    // the parent makes here.
    EXPECT_NE(fromChild, randomUUID());

    std::string text = randomStringWithLength(2000);
    EXPECT_EQ(text.size(), 2000u);
    std::set<char> seen(text.begin(), text.end());
    for (char c : seen) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << c;
    // Letters in both cases and digits make 62 characters, so 2000 draws give each about 32
    // chances to appear. The bound of 55 leaves room for chance but still catches a missing
    // alphabet or missing digits.
    EXPECT_GT(seen.size(), 55u);  // all 62 are drawn, not a subset
    EXPECT_EQ(randomStringWithLength(0), "");
    EXPECT_STREQ(utf8StringCopied("caf\xC3\xA9").get(), "caf\xC3\xA9");
}

TEST(ZVExtensionsDates, TimestampIsMillisecondsSinceTheEpoch) {
    using namespace std::chrono;
    // The date counts seconds in floating point: 1000 ms become 1.0, and 1500 ms keep their half
    // second.
    EXPECT_EQ(dateWithTimestamp(1000).time_since_epoch().count(), 1.0);
    EXPECT_EQ(duration_cast<milliseconds>(dateWithTimestamp(1500.0).time_since_epoch()).count(), 1500);
    // A hostile document's timestamp far beyond any clock is still a date, not undefined behaviour.
    EXPECT_EQ(dateWithTimestamp(1e30).time_since_epoch().count(), 1e27);
}

TEST(ZVExtensionsDictionaries, SafeSetObjectSkipsAbsentValues) {
    std::map<std::string, std::string> d{{"login", "alex"}};
    // An absent value leaves the old entry in place; it does not erase the key.
    safeSetObject(d, "login", std::optional<std::string>());
    safeSetObject(d, std::optional<std::string>(), std::optional<std::string>("x"));
    EXPECT_EQ(d, (std::map<std::string, std::string>{{"login", "alex"}}));
    safeSetObject(d, "pass", std::optional<std::string>("p"));
    EXPECT_EQ(d["pass"], "p");
}

TEST(ZVExtensionsDictionaries, ProxyInstallNeedsAirPortHardwareAndANonBluetoothName) {
    // Wraps the interface the way a network service holds it, one level down under "Interface".
    auto service = [](nlohmann::json interface) { return nlohmann::json{{"Interface", interface}}; };
    EXPECT_TRUE(isValidForProxyInstallDictionary(service({{"Hardware", "AirPort"}, {"UserDefinedName", "Wi-Fi"}})));
    EXPECT_FALSE(
        isValidForProxyInstallDictionary(service({{"Hardware", "AirPort"}, {"UserDefinedName", "Bluetooth PAN"}})));
    EXPECT_FALSE(isValidForProxyInstallDictionary(service({{"Hardware", "Ethernet"}, {"UserDefinedName", "Wi-Fi"}})));
    // A missing name is refused, not treated as "not Bluetooth".
    EXPECT_FALSE(isValidForProxyInstallDictionary(service({{"Hardware", "AirPort"}})));
    EXPECT_FALSE(isValidForProxyInstallDictionary(nlohmann::json{{"UserDefinedName", "Wi-Fi"}}));
    // A JSON value that is not an object gives false and does not throw.
    EXPECT_FALSE(isValidForProxyInstallDictionary(nlohmann::json("not a dictionary")));
}

TEST_F(ZVExtensionsTests, CheckDirectoryCreatesParentsAndReplacesAFile) {
    fs::path nested = home() / "a/b/c";
    checkDirectoryAndCreateIfNeeded(nested.string());
    EXPECT_TRUE(fs::is_directory(nested));

    fs::path occupied = home() / "occupied";
    // The unnamed stream closes at the end of the statement, so the file is complete on disk
    // before the call that replaces it; its content is lost.
    std::ofstream(occupied) << "plain file";
    checkDirectoryAndCreateIfNeeded(occupied.string());
    EXPECT_TRUE(fs::is_directory(occupied));
}

TEST_F(ZVExtensionsTests, RemovePathIfExistsTellsNothingFromRemoved) {
    ZVErrorPtr error;
    // False with no error means there was nothing to remove, so callers have to look at the error
    // as well before treating false as a failure.
    EXPECT_FALSE(removePathIfExists((home() / "nothing-here").string(), &error));
    EXPECT_EQ(error, nullptr);

    fs::create_directories(home() / "full/inner");
    std::ofstream(home() / "full/inner/file") << "x";
    EXPECT_TRUE(removePathIfExists((home() / "full").string(), &error));
    EXPECT_EQ(error, nullptr);
    EXPECT_FALSE(fs::exists(home() / "full"));
}

TEST_F(ZVExtensionsTests, RunFoldersAreNamedByProcessAndPrivate) {
    // The process id in the outer folder keeps runs that are active at the same time apart; the
    // inner folder carries the process name.
    std::string expected = (home() / ("ZelvaneTemp" + std::to_string(::getpid())) /
                            platform::ProcessInfo::processName())
                               .string();
    EXPECT_EQ(tempDirectoryPath(), expected);
    EXPECT_EQ(tempLogDirectoryPath(), expected + "/Tornvale_Vantrel_Help");
    for (const fs::path& folder : {fs::path(expected).parent_path(), fs::path(expected)}) {
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        // The mask keeps the permission bits and drops the file type. 0700 lets only the owner in,
        // and it is checked on the outer folder as well as the inner one.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
    // Removed in between: asked again, it is back.
    fs::remove_all(fs::path(expected).parent_path());
    EXPECT_TRUE(fs::is_directory(tempLogDirectoryPath()));

    EXPECT_EQ(userHomeDirectoryPath(), home().string());
    platform::Bundle::setBundlePathOverride("/Applications/Tornvale Vantrel.app");
    // The resources folder sits beside the application bundle, not inside it, so it follows the
    // bundle's parent folder.
    EXPECT_EQ(externalResourcesPath(), "/Applications/.Resources");
}

TEST_F(ZVExtensionsTests, SweepRemovesEveryMarkedHomeEntryAndLogsEach) {
    // Called for its side effect: it creates this process's own folder, so the sweep has one in
    // use to remove.
    tempLogDirectoryPath();
    fs::create_directories(home() / "ZelvaneTemp123/app");
    // The marker counts anywhere in the name and for plain files too, so "old" in front of it does
    // not protect this file.
    std::ofstream(home() / "oldZelvaneTemp.txt") << "x";
    fs::create_directories(home() / "zelvanetemp-lowercase");
    EXPECT_TRUE(ZVUtils::removeTempFolder());
    EXPECT_FALSE(fs::exists(home() / ("ZelvaneTemp" + std::to_string(::getpid()))));
    EXPECT_FALSE(fs::exists(home() / "ZelvaneTemp123"));
    EXPECT_FALSE(fs::exists(home() / "oldZelvaneTemp.txt"));
    EXPECT_TRUE(fs::exists(home() / "zelvanetemp-lowercase"));  // the marker is case-sensitive
    EXPECT_TRUE(fs::exists(home() / "Desktop"));
    EXPECT_TRUE(logContains("_INFO::removing temp folder: ZelvaneTemp123"));
    EXPECT_TRUE(logContains("_INFO::removing temp folder: oldZelvaneTemp.txt"));
}

TEST(ZVExtensionsStrings, TrimmedWhitespaceRemovesSpacesAndLineEndsAtBothEndsOnly) {
    // Tab, vertical tab and form feed go as well as spaces and line ends, while the space before x
    // stays because it is inside.
    EXPECT_EQ(trimmedWhitespace(" \t\v\f18G103 x\r\n"), "18G103 x");
    EXPECT_EQ(trimmedWhitespace(" \n "), "");
    EXPECT_EQ(trimmedWhitespace("\"quoted\""), "\"quoted\"");
}
