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

TEST_F(ZVProfilesUtilsTests, WiredLookupMatchesThisDocumentsDisplayNameOrTheSecondWord) {
    // This document's device configuration is "Corp" and its network "Office".
    answerAdminPrompt(std::string(kAdminPassword));
    install("_computerlevel", profile("written", {wiredPayload("CORP OFFICE", "jdoe")}));
    install("_computerlevel", profile("other-config", {wiredPayload("Campus office")}));
    install("_computerlevel", profile("back-office", {wiredPayload("Corp Back Office")}));
    install("_computerlevel", profile("one-word", {wiredPayload("Office")}));
    install("_computerlevel", profile("wifi", {wifiPayload("Office")}));
    std::vector<std::string> ids, userIds, users;
    ZVProfilesUtils::retreiveProfileIdsForLAN("Office", "Corp Office", &ids, &userIds, &users, nullptr);
    EXPECT_EQ(ids, (std::vector<std::string>{"written", "other-config"}));
    EXPECT_EQ(users, std::vector<std::string>{"jdoe"});
    EXPECT_EQ(computerLevel().size(), 5u) << "a lookup removes nothing";
}

TEST(ZVProfilesUtilsMatching, DisplayNameIsTheWrittenOneOrItsSecondWordIsTheNetwork) {
    struct Case {
        const char* displayName;
        const char* lan;
        const char* written;  // what this document writes for the network
        bool matches;
    };
    for (const Case& c : {
             // Written by this document, names with and without spaces, in any case.
             Case{"Campus eth0", "ETH0", "Campus ETH0", true},
             Case{"Head Office Back Office", "Back Office", "Head Office Back Office", true},
             Case{"head office lab", "Lab", "Head Office Lab", true},
             Case{"Corp Back Office", "Back Office", "Corp Back Office", true},
             // Another network whose name ends like this one's.
             Case{"Corp Back Office", "Office", "Corp Office", false},
             // The second word of a two-word device configuration name, as the rule reads it.
             Case{"Head Office Back Office", "Office", "Head Office Office", true},
             // Written by another document: the second word rule only.
             Case{"Other eth0", "eth0", "Campus eth0", true},
             Case{"Other Net eth0", "eth0", "Campus eth0", false},
             Case{"Other Office Port", "Office Port", "Campus Office Port", false},
             Case{"Campus xeth0", "eth0", "Campus eth0", false},
             Case{"eth0", "eth0", "Campus eth0", false},
             Case{"", "eth0", "Campus eth0", false},
         })
        EXPECT_EQ(ZVProfilesUtils::displayNameConfiguresLAN(c.displayName, c.lan, c.written), c.matches)
            << c.displayName << " / " << c.lan << " / " << c.written;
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
