#include <gtest/gtest.h>

#include "ActionOperations/ZVProfilesUtils.h"
#include "ProfilesFixture.h"

using Calls = std::vector<std::vector<std::string>>;

class ZVProfilesUtilsTests : public ProfilesFixture {
protected:
    // Three profiles for the SSID "Corp" (in other cases) and two that must stay.
    void installCorpProfiles() {
        install("_computerlevel", profile("com.tornvale.Corp", {rootPayload("Campus CA"),
                                                                 wifiPayload("CORP", "jdoe", {"radius.test"})}));
        install("_computerlevel", profile("com.other.Corporate", {wifiPayload("Corporate", "x", {"other.test"})}));
        install("_computerlevel", profile("com.other.Wired", {wiredPayload("Campus Corp")}));
        install("alex", profile("user.corp", {wifiPayload("corp", "kim")}));
    }
};

TEST_F(ZVProfilesUtilsTests, AdministratorListsAndRemovesAsRootAndUserProfilesAsTheUser) {
    answerAdminPrompt(std::string(kAdminPassword));
    installCorpProfiles();
    std::vector<std::string> users, cas;
    ZVProfilesUtils::deleteProfilesForSSID("corp", &users, &cas);

    EXPECT_EQ(computerLevel(), (std::vector<std::string>{"com.other.Corporate", "com.other.Wired"}));
    EXPECT_EQ(userLevel(), std::vector<std::string>{});
    EXPECT_EQ(users, (std::vector<std::string>{"jdoe", "kim"}));
    // Every Wi-Fi payload's server names, matching or not, and every root certificate's name.
    EXPECT_EQ(cas, (std::vector<std::string>{"Campus CA", "radius.test", "other.test"}));
    EXPECT_EQ(callsOf({"profiles", "sudo"}), (Calls{{"profiles", "-P", "-o", listingPath(), "(root)"},
                                                   {"profiles", "-R", "-p", "com.tornvale.Corp", "(root)"},
                                                   {"profiles", "-R", "-p", "user.corp"}}));
    // Asked once, at the listing; the removal reuses the run's authorization.
    EXPECT_EQ(adminPromptCount(), 1);
    EXPECT_TRUE(logContains("Profile added to delete list"));
}

TEST_F(ZVProfilesUtilsTests, UserWithSudoRightsNeedsNoPrompt) {
    makeNonAdmin(/*sudoWithoutPassword=*/true);
    installCorpProfiles();
    ZVProfilesUtils::deleteProfilesForSSID("Corp");
    EXPECT_EQ(computerLevel(), (std::vector<std::string>{"com.other.Corporate", "com.other.Wired"}));
    EXPECT_EQ(userLevel(), std::vector<std::string>{});
    EXPECT_EQ(adminPromptCount(), 0);
    EXPECT_EQ(callsOf({"sudo"}), (Calls{{"sudo", "profiles", "-P", "-o", listingPath()},
                                       {"sudo", "profiles", "-R", "-p", "com.tornvale.Corp"}}));
}

TEST_F(ZVProfilesUtilsTests, UserWithoutSudoRightsIsAskedOnceAndEveryMatchGoes) {
    makeNonAdmin(/*sudoWithoutPassword=*/false);
    installCorpProfiles();
    install("_computerlevel", profile("com.tornvale.Corp2", {wifiPayload("Corp"), wifiPayload("Corp")}));
    ZVProfilesUtils::deleteProfilesForSSID("Corp");
    EXPECT_EQ(computerLevel(), (std::vector<std::string>{"com.other.Corporate", "com.other.Wired"}));
    EXPECT_EQ(adminPromptCount(), 1);
    // sudo refused the first removal, so every computer-level match is removed as root; the
    // profile with two payloads for the SSID is named twice, and the second removal only
    // complains.
    EXPECT_EQ(callsOf({"profiles"}), (Calls{{"profiles", "-P", "-o", listingPath(), "(root)"},
                                           {"profiles", "-R", "-p", "com.tornvale.Corp", "(root)"},
                                           {"profiles", "-R", "-p", "com.tornvale.Corp2", "(root)"},
                                           {"profiles", "-R", "-p", "com.tornvale.Corp2", "(root)"},
                                           {"profiles", "-R", "-p", "user.corp"}}));
}

TEST_F(ZVProfilesUtilsTests, CancelledPromptLeavesComputerProfilesInPlace) {
    makeNonAdmin(false);
    answerPromptAsAdministrator(false);
    installCorpProfiles();
    ZVProfilesUtils::deleteProfilesForSSID("Corp");
    // The listing as the user shows only the user's own profiles.
    EXPECT_EQ(computerLevel().size(), 3u);
    EXPECT_EQ(userLevel(), std::vector<std::string>{});
}

TEST_F(ZVProfilesUtilsTests, WiredLookupMatchesTheNetworkNameAtTheEndOfTheDisplayName) {
    answerAdminPrompt(std::string(kAdminPassword));
    install("_computerlevel", profile("a", {wiredPayload("Campus ETH0", "jdoe")}));
    install("_computerlevel", profile("b", {wiredPayload("Campus Net eth0")}));
    install("_computerlevel", profile("c", {wiredPayload("eth0")}));
    install("_computerlevel", profile("d", {wiredPayload("Campus xeth0")}));
    install("_computerlevel", profile("e", {wifiPayload("eth0")}));
    std::vector<std::string> ids, userIds, users;
    ZVProfilesUtils::retreiveProfileIdsForLAN("eth0", &ids, &userIds, &users, nullptr);
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(users, std::vector<std::string>{"jdoe"});
    EXPECT_EQ(computerLevel().size(), 5u) << "a lookup removes nothing";
}

TEST(ZVProfilesUtilsMatching, DisplayNameEndsWithSpaceAndTheNetworkName) {
    struct Case {
        const char* displayName;
        const char* lan;
        bool matches;
    };
    for (const Case& c : {Case{"Campus eth0", "ETH0", true}, Case{"eth0", "eth0", false},
                          Case{"Campus Net eth0", "eth0", true}, Case{"Campus Office Port", "office port", true},
                          Case{"Campus Port", "Office Port", false}, Case{"Campus xeth0", "eth0", false},
                          Case{"", "eth0", false}})
        EXPECT_EQ(ZVProfilesUtils::displayNameConfiguresLAN(c.displayName, c.lan), c.matches)
            << c.displayName << " / " << c.lan;
}

// Names from the document reach the tool as one argument each and never run as commands: any
// command they smuggled in would show up in the call log as a sysctl call.
TEST_F(ZVProfilesUtilsTests, HostileNamesStayOneArgument) {
    answerAdminPrompt(std::string(kAdminPassword));
    const std::vector<std::string> names = {"it's", "$(sysctl -n kern.a)", "`sysctl kern.b`", "x'; sysctl kern.c; '",
                                            "line\nsysctl kern.d", "\"quoted\" ; sysctl kern.e"};
    for (const auto& name : names) install("_computerlevel", profile("com.tornvale." + name, {wifiPayload(name)}));
    for (const auto& name : names) ZVProfilesUtils::deleteProfilesForSSID(name);
    EXPECT_EQ(computerLevel(), std::vector<std::string>{});
    EXPECT_EQ(callsOf({"sysctl"}), Calls{});
    Calls removals;
    for (const auto& call : callsOf({"profiles"}))
        if (call[1] == "-R") removals.push_back(call);
    ASSERT_EQ(removals.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(removals[i], (std::vector<std::string>{"profiles", "-R", "-p", "com.tornvale." + names[i], "(root)"}));
}
