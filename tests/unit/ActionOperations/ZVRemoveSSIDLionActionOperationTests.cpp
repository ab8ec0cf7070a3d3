/*
 * Checks the removal of a network where it is held both in installed configuration profiles and in
 * the AirPort preferences. SetUp installs one profile to remove and one to keep, and the tests
 * write the preferences file in the layout they need before calling run. Afterwards they compare
 * the remaining profiles, the file and the error. Several cases show the two parts coming apart,
 * with the profiles removed but the file left alone.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "ActionOperations/LionOperations/ZVRemoveSSIDLionActionOperation.h"
#include "Model/Actions/ZVRemoveSSIDAction.h"
#include "OperationRunSupport.h"
#include "ProfilesFixture.h"
#include "PropertyList.h"

using nlohmann::ordered_json;
using Calls = std::vector<std::vector<std::string>>;

// From 10.7: installed profiles for "Corp" and the AirPort preferences the system keeps.
class ZVRemoveSSIDLionActionOperationTests : public ProfilesFixture {
protected:
    // The defaults are 10.14.6 and an accepted prompt. Tests that need another version, user or
    // answer override them before calling run.
    void SetUp() override {
        ProfilesFixture::SetUp();
        setOSVersion(10, 14, 6);
        answerAdminPrompt(std::string(kAdminPassword));
        install("_computerlevel", profile("com.tornvale.Corp", {wifiPayload("Corp", "jdoe")}));
        install("_computerlevel", profile("com.other.Guest", {wifiPayload("Guest")}));
    }

    std::filesystem::path airportFile() const {
        return root() / "Library/Preferences/SystemConfiguration/com.apple.airport.preferences.plist";
    }
    // ASSERT_TRUE leaves only this helper when it fails. The calling test is marked as failed but
    // goes on.
    void writeAirport(const ordered_json& value) { ASSERT_TRUE(simmac::writePropertyListFile(airportFile(), value)); }
    // Content that does not parse as a property list is returned as null JSON.
    ordered_json readAirport() const {
        std::ifstream in(airportFile(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return simmac::propertyListFromBytes(bytes).value_or(ordered_json());
    }

    // With the default removeType of 0 both the profiles and the preferences are handled. Other
    // values are for the test that keeps the file unchanged.
    ZVErrorPtr run(const std::string& ssid, int32_t removeType = 0) {
        auto a = std::make_shared<ZVRemoveSSIDAction>();
        a->setType(16);
        a->setSsidName(ssid);
        a->setRemoveActionType(removeType);
        auto op = std::make_shared<ZVRemoveSSIDLionActionOperation>();
        op->setAction(a);
        EXPECT_TRUE(runOperationToEnd(op));
        return op->error();
    }

    static ordered_json known(const std::string& ssid) { return {{"SSIDString", ssid}, {"SecurityType", "WPA2"}}; }
    // PreferredOrder lists the keys of KnownNetworks, not SSIDs. Removing "Corp" therefore means
    // finding its entry by SSIDString and taking that entry's key out of both places.
    const ordered_json modernPrefs = {
        {"KnownNetworks", {{"wifi.ssid.<436f7270>", known("Corp")}, {"wifi.ssid.<4775657374>", known("Guest")},
                           {"wifi.ssid.<636f7270>", known("corp")}}},
        {"PreferredOrder", {"wifi.ssid.<4775657374>", "wifi.ssid.<436f7270>", "wifi.ssid.<636f7270>"}},
        {"Counter", 4}};
};

TEST_F(ZVRemoveSSIDLionActionOperationTests, RemovesProfilesAndTheKnownNetworkWithItsPlaceInTheOrder) {
    writeAirport(modernPrefs);
    ASSERT_EQ(run("Corp"), nullptr);

    EXPECT_EQ(computerLevel(), std::vector<std::string>{"com.other.Guest"});
    // One listing and one removal, both as root, and "com.other.Guest" is never named.
    EXPECT_EQ(callsOf({"profiles"}),
              (Calls{{"profiles", "-P", "-o", listingPath(), "(root)"},
                     {"profiles", "-R", "-p", "com.tornvale.Corp", "(root)"}}));

    ordered_json expected = modernPrefs;
    expected["KnownNetworks"].erase("wifi.ssid.<436f7270>");
    // The order of the remaining keys is kept, and "corp" stays because the comparison is exact.
    expected["PreferredOrder"] = {"wifi.ssid.<4775657374>", "wifi.ssid.<636f7270>"};
    EXPECT_EQ(readAirport(), expected);
    EXPECT_TRUE(logContains("Removed network dict from known networks"));
}

TEST_F(ZVRemoveSSIDLionActionOperationTests, OnLionAndMountainLionTheRememberedListLosesTheNetwork) {
    // On 10.8 the networks are a plain list under RememberedNetworks, with no keys and no separate
    // order to keep in step.
    setOSVersion(10, 8, 5);
    writeAirport({{"RememberedNetworks", {known("Guest"), known("Corp"), known("corp")}}, {"Counter", 2}});
    ASSERT_EQ(run("Corp"), nullptr);
    EXPECT_EQ(readAirport(), (ordered_json{{"RememberedNetworks", {known("Guest"), known("corp")}}, {"Counter", 2}}));

    // No file at all: an empty remembered list is written.
    std::filesystem::remove(airportFile());
    ASSERT_EQ(run("Corp"), nullptr);
    EXPECT_EQ(readAirport(), (ordered_json{{"RememberedNetworks", ordered_json::array()}}));
}

TEST_F(ZVRemoveSSIDLionActionOperationTests, RemoveTypeOtherThanZeroRemovesOnlyTheProfiles) {
    writeAirport(modernPrefs);
    ASSERT_EQ(run("Corp", 1), nullptr);
    EXPECT_EQ(computerLevel(), std::vector<std::string>{"com.other.Guest"});
    // The profile went, but type 1 leaves the whole file as it was, "Corp" included.
    EXPECT_EQ(readAirport(), modernPrefs);
}

TEST_F(ZVRemoveSSIDLionActionOperationTests, AUserWhoIsNoAdministratorRemovesOnlyTheProfiles) {
    makeNonAdmin(/*sudoWithoutPassword=*/false);
    writeAirport(modernPrefs);
    // A user without administrator rights gets no error, only an unchanged file. The refused
    // prompt in the next test does give one.
    ASSERT_EQ(run("Corp"), nullptr);
    EXPECT_EQ(readAirport(), modernPrefs);
}

TEST_F(ZVRemoveSSIDLionActionOperationTests, WithoutAuthorizationTheErrorIsMinus100) {
    answerAdminPrompt(std::nullopt);
    writeAirport(modernPrefs);
    ZVErrorPtr error = run("Corp");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain, "ZVRemoveSSIDErrorDomain");
    EXPECT_EQ(error->code, -100);
    EXPECT_TRUE(error->userInfo.empty());
    EXPECT_EQ(readAirport(), modernPrefs);
}

TEST_F(ZVRemoveSSIDLionActionOperationTests, AnOrderWithoutKnownNetworksFailsWithTheSharedProxyDomain) {
    // The order names a key, but there is no KnownNetworks dictionary to look it up in. This is
    // reported as an error and the file stays as it is.
    const ordered_json prefs = {{"PreferredOrder", {"wifi.ssid.<436f7270>"}}};
    writeAirport(prefs);
    ZVErrorPtr error = run("Corp");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain, "ZVSetProxyDomain");
    EXPECT_EQ(error->code, 29);
    // The domain is also used for proxy errors, so message and action are what identify this
    // operation.
    EXPECT_EQ(error->userInfo.at("message"), "remove ssid failed");
    EXPECT_EQ(error->userInfo.at("action"), "RemoveSSIDAction");
    EXPECT_EQ(readAirport(), prefs);
}

TEST_F(ZVRemoveSSIDLionActionOperationTests, HostileNamesAreComparedAsDataOnly) {
    // The entry keys are just "k" and "g", so a match can only come from the SSIDString value,
    // which holds the name with its quotes and backslashes.
    for (const std::string name : {"Corp'; touch pwned; '", "$(id)", "a\"b\\c"}) {
        writeAirport({{"KnownNetworks", {{"k", known(name)}, {"g", known("Guest")}}}, {"PreferredOrder", {"g", "k"}}});
        ASSERT_EQ(run(name), nullptr) << name;
        EXPECT_EQ(readAirport(), (ordered_json{{"KnownNetworks", {{"g", known("Guest")}}}, {"PreferredOrder", {"g"}}}))
            << name;
    }
    EXPECT_FALSE(std::filesystem::exists(root() / "pwned"));
}
