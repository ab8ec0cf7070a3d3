/*
 * Runs the simulated `profiles` command as a process and checks its exit status, its messages and
 * the store it leaves behind. A test writes a profile file below the machine's root or installs
 * one directly, calls profiles() with or without privilege, and then looks at computerLevel(),
 * userLevel() or the listing file. Privilege decides the scope: an unprivileged call works on
 * alex's profiles, a privileged install or removal on the computer's, and a privileged listing
 * covers both.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "PkiTestAuthority.h"
#include "ProfilesFixture.h"
#include "platform/Process.h"

namespace fs = std::filesystem;

// The `profiles` stand-in as the system's tool: what it accepts, where it installs, how it lists.
class ProfilesToolTests : public ProfilesFixture {
protected:
    platform::Process::Result profiles(const std::vector<std::string>& args, bool privileged) {
        return platform::Process::run({"/usr/bin/profiles", args, privileged, false});
    }
    std::string writeProfile(const std::string& name, const std::string& bytes) {
        std::string path = (root() / name).string();
        pki::writeFile(path, bytes);
        return path;
    }
};

TEST_F(ProfilesToolTests, InstallsPerScopeAndReplacesTheSameIdentifier) {
    ZVPropertyList first = profile("com.tornvale.Corp", {wifiPayload("Corp", "jdoe")});
    std::string file = writeProfile("a.mobileconfig", first.xmlData());
    EXPECT_EQ(profiles({"-I", "-F", file}, false).exitStatus, 0);
    EXPECT_EQ(userLevel(), std::vector<std::string>{"com.tornvale.Corp"});
    // The unprivileged install must not reach the computer scope.
    EXPECT_EQ(computerLevel(), std::vector<std::string>{});

    // The same file again, now privileged: it goes to the computer scope, which was empty so far.
    auto run = profiles({"-I", "-F", file}, true);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, "") << "an install prints nothing";
    // A binary property list of the same identifier replaces the installed one.
    ZVPropertyList second = profile("com.tornvale.Corp", {wifiPayload("Corp"), wifiPayload("Lab")});
    plist_t node = second.node();
    char* bin = nullptr;
    uint32_t length = 0;
    // libplist allocates the buffer. It is copied with its explicit length, since binary property
    // lists contain zero bytes, and then released with libplist's own function.
    plist_to_bin(node, &bin, &length);
    std::string binary(bin, length);
    plist_to_bin_free(bin);
    EXPECT_EQ(profiles({"-I", "-F", writeProfile("b.mobileconfig", binary)}, true).exitStatus, 0);
    // One entry, not two: the identifier alone decides what is replaced, although the UUID and the
    // payloads differ.
    EXPECT_EQ(computerLevel(), std::vector<std::string>{"com.tornvale.Corp"});
}

TEST_F(ProfilesToolTests, RefusesWhatIsNoConfigurationProfile) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Built with payload() directly, so the SSID_STR that wifiPayload() would add is absent.
    ZVPropertyList noSSID = profile("x", {payload("com.apple.wifi.managed", "n")});
    ZVPropertyList notConfiguration = profile("x", {});
    notConfiguration.setValue("PayloadType", ZVPropertyList::string("Other"));
    for (const Case& c : {Case{"text", "not a property list"}, Case{"empty", ""},
                          Case{"list", ZVPropertyList::array().xmlData()}, Case{"wifi without SSID", noSSID.xmlData()},
                          Case{"wrong type", notConfiguration.xmlData()}}) {
        auto run = profiles({"-I", "-F", writeProfile("bad.mobileconfig", c.bytes)}, true);
        EXPECT_NE(run.exitStatus, 0) << c.what;
        // The message has to name the refused file; the file's name is enough, whatever path
        // precedes it.
        EXPECT_NE(run.error.find("bad.mobileconfig"), std::string::npos) << c.what << ": " << run.error;
    }
    EXPECT_NE(profiles({"-I", "-F", (root() / "missing").string()}, true).exitStatus, 0);
    // Checked after all the refusals, so it also shows that none of them left an entry in the
    // store.
    EXPECT_EQ(computerLevel(), std::vector<std::string>{});
}

TEST_F(ProfilesToolTests, ListsInTheSystemsFormWithoutPasswords) {
    ZVPropertyList wifi = wifiPayload("Corp", "jdoe", {"radius.test"});
    ZVPropertyList eap = wifi.valueForKey("EAPClientConfiguration");
    eap.setValue("UserPassword", ZVPropertyList::string("s3cret"));
    // Set again after the change, so the test does not depend on whether valueForKey() hands out a
    // copy or the stored dictionary.
    wifi.setValue("EAPClientConfiguration", eap);
    install("_computerlevel", profile("com.tornvale.Corp", {rootPayload("Campus CA"), wifi}));
    install("alex", profile("user.one", {wiredPayload("Campus eth0")}));

    std::string out = (root() / "listing").string();
    auto asUser = profiles({"-P", "-o", out}, false);
    // Without privilege only alex's single profile counts; the privileged run below adds the
    // computer's one and reports 2.
    EXPECT_EQ(asUser.output, "There are 1 configuration profiles installed\n");
    auto run = profiles({"-P", "-o", out}, true);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, "There are 2 configuration profiles installed\n");
    std::ifstream in(out + ".plist");
    std::stringstream bytes;
    bytes << in.rdbuf();
    // The password was part of the installed profile, so its absence here shows that the listing
    // drops it, while UserName is kept (checked below).
    EXPECT_EQ(bytes.str().find("s3cret"), std::string::npos);
    ZVPropertyList listing = ZVPropertyList::fromData(bytes.str());
    // The top level of the listing is keyed by scope, and each scope holds a list of profiles.
    EXPECT_EQ(listing.keys(), (std::vector<std::string>{"_computerlevel", "alex"}));
    ZVPropertyList corp = listing.valueForKey("_computerlevel").items().at(0);
    EXPECT_EQ(corp.stringForKey("ProfileIdentifier"), "com.tornvale.Corp");
    std::vector<ZVPropertyList> items = corp.valueForKey("ProfileItems").items();
    // An assertion rather than an expectation, because the lines below index into the list.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].stringForKey("PayloadDisplayName"), "Campus CA");
    EXPECT_EQ(items[1].stringForKey("PayloadType"), "com.apple.wifi.managed");
    // The listing nests a payload's own settings under PayloadContent, whereas the installed
    // payload has SSID_STR beside PayloadType.
    ZVPropertyList settings = items[1].valueForKey("PayloadContent");
    EXPECT_EQ(settings.stringForKey("SSID_STR"), "Corp");
    EXPECT_EQ(settings.valueForKey("EAPClientConfiguration").stringForKey("UserName"), "jdoe");

    // With the folder gone the tool has nothing to list; it then prints a sentence of its own
    // instead of a count of 0.
    fs::remove_all(root() / "var/db");
    EXPECT_EQ(profiles({"-P", "-o", out}, true).output, "There are no configuration profiles installed\n");
}

TEST_F(ProfilesToolTests, RemovesByIdentifierInItsOwnScopeAndComplainsOtherwise) {
    install("_computerlevel", profile("com.tornvale.Corp", {wifiPayload("Corp")}));
    auto asUser = profiles({"-R", "-p", "com.tornvale.Corp"}, false);
    // The profile is in the computer scope, so an unprivileged removal does not find it, and the
    // error names the identifier that was asked for.
    EXPECT_NE(asUser.exitStatus, 0);
    EXPECT_NE(asUser.error.find("com.tornvale.Corp"), std::string::npos);
    EXPECT_EQ(profiles({"-R", "-p", "com.tornvale.Corp"}, true).exitStatus, 0);
    EXPECT_EQ(computerLevel(), std::vector<std::string>{});
    // The same command that just succeeded now fails, because the profile is gone.
    EXPECT_NE(profiles({"-R", "-p", "com.tornvale.Corp"}, true).exitStatus, 0);
    EXPECT_NE(profiles({"-X"}, true).exitStatus, 0);
}

// A store write cut short (here: the file-size limit) must keep the profiles already installed.
TEST_F(ProfilesToolTests, StoreWriteCutShortKeepsTheInstalledProfiles) {
    install("_computerlevel", profile("com.tornvale.Corp", {wifiPayload("Corp")}));
    // Written by the test process before the limit is set, so the limit affects the tool's writes
    // and not this file. The three payloads make the store grow.
    std::string file = writeProfile("big.mobileconfig",
                                    profile("com.tornvale.Lab", {wifiPayload("Lab"), wifiPayload("Lab 2"),
                                                                 wifiPayload("Lab 3")})
                                        .xmlData());
    // The limit lets the tool start but not write the grown store; the signal is ignored so the
    // write fails with an error instead of killing the tool.
    auto run = platform::Process::run(
        {"/bin/sh", {"-c", "trap '' XFSZ; ulimit -f 2; exec profiles -I -F \"$0\"", file}, true, true});
    // Corp must still be listed and Lab must not. In the command above, `exec` hands both the
    // limit and the ignored signal on to the tool, and "$0" is the profile's path, passed as an
    // argument so the shell does not parse it.
    EXPECT_EQ(computerLevel(), std::vector<std::string>{"com.tornvale.Corp"}) << run.output;
}
