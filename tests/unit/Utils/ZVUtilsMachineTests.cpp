/*
 * Checks what ZVUtils reports about the machine: its Wi-Fi interface, addresses and radio band,
 * network services, system build, hardware and default applications. A test shapes the simulated
 * Mac with editMachine, calls a getter, and may count the recorded tool calls to see whether the
 * answer was worked out or remembered. Answers are remembered in two places: caches inside
 * ZVUtils, cleared by resetCachesForTesting, and the band kept in the user defaults under
 * deviceRadioBand.
 */
#include <filesystem>
#include <fstream>

#include "SimMacFixture.h"
#include "Utils/ZVUtils.h"
#include "platform/UserDefaults.h"

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

namespace {
nlohmann::json channelList(std::initializer_list<int> channels) {
    return nlohmann::json(std::vector<int>(channels));
}

// Counts over the test so far, so later checks in the same test see a running total.
int callsOf(const std::vector<nlohmann::json>& calls, const std::string& tool) {
    int n = 0;
    for (const auto& c : calls)
        if (c["tool"] == tool) ++n;
    return n;
}
}  // namespace

class ZVUtilsMachineTests : public SimMacFixture {
protected:
    void removeWifi() {
        editMachine([](nlohmann::json& m) {
            auto& interfaces = m["network"]["interfaces"];
            // erase returns the element after the removed one, so the iterator advances by itself
            // only when an interface is kept. Advancing after a removal as well would skip an
            // entry.
            for (auto it = interfaces.begin(); it != interfaces.end();)
                it = (*it)["kind"] == "IEEE80211" ? interfaces.erase(it) : it + 1;
        });
    }
};

// One simulated Wi-Fi report and the band expected from it; an empty band means that none could be
// determined. The name becomes part of the test's name, so it must be unique and hold no spaces.
struct BandCase {
    const char* name;
    const char* phyModes;
    nlohmann::json channels;
    std::optional<std::string> band;
};

class ZVUtilsBandTests : public ZVUtilsMachineTests, public ::testing::WithParamInterface<BandCase> {};

TEST_P(ZVUtilsBandTests, BandComesFromModesAndChannelsAndIsStored) {
    const BandCase& c = GetParam();
    editMachine([&](nlohmann::json& m) {
        m["wifi"]["phyModes"] = c.phyModes;
        m["wifi"]["channels"] = c.channels;
    });
    EXPECT_EQ(ZVUtils::runningDeviceSupportedWirelessBand(), c.band);
    // The stored text must equal the returned one, and nothing may be stored when no band was
    // found.
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("deviceRadioBand"), c.band);
    EXPECT_EQ(callsOf(toolCalls(), "system_profiler"), 2);
}

// 5 GHz needs both a fitting mode and a high channel: b/g/n with channel 149 remains 2.4ghz, and
// a/ac with channels 1, 6 and 11 gets no band at all. An empty channel list gives 2.4ghz even
// without mode b or g.
INSTANTIATE_TEST_SUITE_P(
    Machines, ZVUtilsBandTests,
    ::testing::Values(
        BandCase{"AllModesBothRanges", "802.11 a/b/g/n/ac", channelList({1, 2, 11, 36, 40, 165}), "dual-band"},
        BandCase{"TwoGigOnlyWhateverTheChannels", "802.11 b/g/n", channelList({1, 6, 36, 149}), "2.4ghz"},
        BandCase{"AWithoutHighChannels", "802.11 a/ac", channelList({1, 6, 11}), std::nullopt},
        BandCase{"AWithTwoGigModesButLowChannels", "802.11 a/b/g/n", channelList({1, 6, 11}), "2.4ghz"},
        BandCase{"FiveGigOnly", "802.11 a/ac", channelList({36, 40}), "5ghz"},
        BandCase{"NoChannelsAtAll", "802.11 a/n/ac", nlohmann::json::array(), "2.4ghz"},
        // The last mode keeps the output's line end and never matches as a whole piece.
        BandCase{"LastModeKeepsTheLineEnd", "802.11 a", channelList({36, 40}), std::nullopt},
        BandCase{"NoWifiReport", "", channelList({36}), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ZVUtilsBandRules, ChannelsAreReadFromTheirLeadingDigits) {
    // The space before the number is skipped and reading stops after the digits, so " 36 (5GHz)"
    // counts as 36. "x36" does not start with a number and is no high channel.
    EXPECT_TRUE(ZVUtils::doesDeviceSupport5ghz({"a"}, {" 1", " 36 (5GHz)"}));
    EXPECT_FALSE(ZVUtils::doesDeviceSupport5ghz({"a"}, {"x36", " 11"}));
    EXPECT_FALSE(ZVUtils::doesDeviceSupport5ghz({}, {"36"}));
    EXPECT_TRUE(ZVUtils::doesDeviceSupport5ghz({"b", "ac"}, {"36"}));
    // The last mode keeps the line end that ended the output, so it is not a whole "ac".
    EXPECT_FALSE(ZVUtils::doesDeviceSupport5ghz({"n", "ac\n"}, {"36"}));
    // The 2.4 GHz rule looks for a mode such as g and needs no channel; channel 1 alone does not
    // satisfy it.
    EXPECT_TRUE(ZVUtils::doesDeviceSupport2Dot4ghz({"a", "g"}, {}));
    EXPECT_FALSE(ZVUtils::doesDeviceSupport2Dot4ghz({"a", "ac"}, {"1"}));
}

TEST_F(ZVUtilsMachineTests, StoredBandIsReturnedWithoutAskingTheSystem) {
    platform::UserDefaults::standard().setString("deviceRadioBand", "5ghz");
    EXPECT_EQ(ZVUtils::runningDeviceSupportedWirelessBand(), "5ghz");
    EXPECT_EQ(callsOf(toolCalls(), "system_profiler"), 0);

    // An empty stored text counts as not stored.
    platform::UserDefaults::standard().setString("deviceRadioBand", "");
    // The first call runs system_profiler twice and stores the result; the second reads the stored
    // text, so the total stays at 2.
    EXPECT_EQ(ZVUtils::runningDeviceSupportedWirelessBand(), "dual-band");
    EXPECT_EQ(ZVUtils::runningDeviceSupportedWirelessBand(), "dual-band");
    EXPECT_EQ(callsOf(toolCalls(), "system_profiler"), 2);
}

TEST_F(ZVUtilsMachineTests, MacWithoutWifiHasNoWifiFacts) {
    removeWifi();
    // Clears any stored band, which would otherwise be returned without looking at the hardware.
    platform::UserDefaults::standard().setString("deviceRadioBand", "");
    EXPECT_EQ(ZVUtils::wirelessInterfaceName(), std::nullopt);
    EXPECT_EQ(ZVUtils::wirelessMacAddress(), std::nullopt);
    EXPECT_EQ(ZVUtils::wirelessInerfaceIpAddress(), std::nullopt);
    EXPECT_EQ(ZVUtils::runningDeviceSupportedWirelessBand(), std::nullopt);
    // The key was set to an empty text above, so its absence shows that finding no band removes
    // the entry.
    EXPECT_FALSE(platform::UserDefaults::standard().hasKey("deviceRadioBand"));
}

TEST_F(ZVUtilsMachineTests, WifiInterfaceIsTheLastOneAndIsCachedOnceFound) {
    editMachine([](nlohmann::json& m) {
        // Added behind the built-in en0, so two Wi-Fi interfaces exist and the later one must win.
        m["network"]["interfaces"].push_back({{"bsdName", "en5"}, {"kind", "IEEE80211"}, {"mac", "02:00:00:00:00:05"},
                                              {"ipv4", nlohmann::json::array()}, {"ipv6", {"fe80::5"}}});
    });
    EXPECT_EQ(ZVUtils::wirelessInterfaceName(), "en5");
    EXPECT_EQ(ZVUtils::wirelessMacAddress(), "02:00:00:00:00:05");
    // Only an IPv6 address: no IPv4 text.
    EXPECT_EQ(ZVUtils::wirelessInerfaceIpAddress(), std::nullopt);
    removeWifi();
    // The interface is gone, but its name is still answered from the cache until the reset below.
    EXPECT_EQ(ZVUtils::wirelessInterfaceName(), "en5");
    ZVUtils::resetCachesForTesting();
    EXPECT_EQ(ZVUtils::wirelessInterfaceName(), std::nullopt);
}

TEST_F(ZVUtilsMachineTests, AddressesOfTheDefaultMac) {
    EXPECT_EQ(ZVUtils::wirelessInterfaceName(), "en0");
    EXPECT_EQ(ZVUtils::wirelessMacAddress(), "A4:83:E7:1C:5B:20");
    EXPECT_EQ(ZVUtils::wirelessInerfaceIpAddress(), "10.0.42.17");
    EXPECT_EQ(ZVUtils::macAddressStringForInterfaceName("en1"), "A4:83:E7:1C:5B:21");
    // en1 exists and has a hardware address but no IPv4 address; en9 does not exist at all. Both
    // give an empty optional.
    EXPECT_EQ(ZVUtils::ipAddressForInterfaceWithName("en1"), std::nullopt);
    EXPECT_EQ(ZVUtils::macAddressStringForInterfaceName("en9"), std::nullopt);

    using Bytes = std::vector<uint8_t>;
    // Each byte gives two upper-case digits, so 0 becomes "00". Eight bytes are refused rather
    // than cut to six.
    EXPECT_EQ(ZVUtils::macAddressStringForMacAddress(Bytes{0x0a, 0xbc, 0, 1, 0xff, 0x10}), "0A:BC:00:01:FF:10");
    EXPECT_EQ(ZVUtils::macAddressStringForMacAddress(Bytes{1, 2, 3, 4, 5, 6, 7, 8}), std::nullopt);
    EXPECT_EQ(ZVUtils::macAddressStringForMacAddress(std::nullopt), std::nullopt);
}

TEST_F(ZVUtilsMachineTests, ServicesAndAdapters) {
    editMachine([](nlohmann::json& m) {
        auto& services = m["network"]["services"];
        // A PPP service and one without a device are added to show that neither is listed as an
        // adapter.
        services.push_back({{"id", "S-PPP"}, {"userDefinedName", "Modem"}, {"type", "PPP"}, {"device", "ppp0"}});
        services.push_back({{"id", "S-NODEV"}, {"userDefinedName", "Virtual"}, {"type", "Ethernet"}});
    });
    EXPECT_EQ(ZVUtils::allAdapters(), (Strings{"en0", "en1", "en3"}));
    EXPECT_EQ(ZVUtils::propertyWithName("UserDefinedName", "en0"), "Wi-Fi");
    EXPECT_EQ(ZVUtils::propertyWithName("Hardware", "en1"), "Ethernet");
    EXPECT_EQ(ZVUtils::propertyWithName("UserDefinedName", "en7"), std::nullopt);
    // With three arguments the lookup runs the other way: it finds the service whose
    // UserDefinedName is "Bluetooth PAN" and returns its DeviceName. "Virtual" is found by no
    // device name, so the result is empty.
    EXPECT_EQ(ZVUtils::propertyWithName("DeviceName", "UserDefinedName", "Bluetooth PAN"), "en3");
    EXPECT_EQ(ZVUtils::propertyWithName("DeviceName", "UserDefinedName", "Virtual"), std::nullopt);

    nlohmann::ordered_json services = ZVUtils::networkDicts();
    // Services are keyed by their identifier, with the hardware type nested under "Interface".
    ASSERT_TRUE(services.contains("8A6E1F3C-2B4D-4C5E-9F70-1A2B3C4D5E6F"));
    EXPECT_EQ(services["8A6E1F3C-2B4D-4C5E-9F70-1A2B3C4D5E6F"]["Interface"]["Hardware"], "AirPort");
}

TEST_F(ZVUtilsMachineTests, BuildTextIsAskedOnceAndEmptyIsRememberedAsNil) {
    EXPECT_EQ(ZVUtils::runningOSBuildVersion(), "18G103");
    EXPECT_EQ(ZVUtils::runningOSBuildVersion(), "18G103");
    EXPECT_EQ(callsOf(toolCalls(), "sysctl"), 1);

    // Without the reset the earlier build text would still be returned after the edit.
    ZVUtils::resetCachesForTesting();
    editMachine([](nlohmann::json& m) { m["os"]["build"] = ""; });
    EXPECT_EQ(ZVUtils::runningOSBuildVersion(), std::nullopt);
    EXPECT_EQ(ZVUtils::runningOSBuildVersion(), std::nullopt);
    // One call before the reset and one after it: the empty answer is remembered too, so the
    // second request does not run sysctl again.
    EXPECT_EQ(callsOf(toolCalls(), "sysctl"), 2);
}

TEST_F(ZVUtilsMachineTests, DeviceFacts) {
    EXPECT_EQ(ZVUtils::runningDeviceIdentifier(), "564D8A1C-3F2B-4E6A-9C1D-7B0E2F4A6C8D");
    EXPECT_EQ(ZVUtils::runningDevice(), "64-bit");
    editMachine([](nlohmann::json& m) {
        m["hardware"]["architecture"] = "i386";
        m["hardware"].erase("uuid");
    });
    // The edit shows at once without a cache reset, so these two facts are read anew on each call
    // here.
    EXPECT_EQ(ZVUtils::runningDevice(), "32-bit");
    EXPECT_EQ(ZVUtils::runningDeviceIdentifier(), std::nullopt);
}

TEST_F(ZVUtilsMachineTests, EapolClientPrefersTheContentsLayout) {
    const std::string contents = "/System/Library/SystemConfiguration/EAPOLController.bundle/Contents/Resources/eapolclient";
    EXPECT_EQ(ZVUtils::pathForEAPOLClient(),
              "/System/Library/SystemConfiguration/EAPOLController.bundle/Resources/eapolclient");
    // The leading slash is cut off because joining an absolute path to root() would discard root()
    // and point at the real system directory.
    fs::create_directories((root() / contents.substr(1)).parent_path());
    // An empty file is enough, as its presence decides. The returned path is the system path,
    // without the fixture's root in front.
    std::ofstream(root() / contents.substr(1)) << "";
    EXPECT_EQ(ZVUtils::pathForEAPOLClient(), contents);
}

TEST_F(ZVUtilsMachineTests, DefaultMailApplication) {
    EXPECT_EQ(ZVUtils::defaultMailingApplication(), "/Applications/Mail.app");
    editMachine([](nlohmann::json& m) { m.erase("defaultMail"); });
    EXPECT_EQ(ZVUtils::defaultMailingApplication(), std::nullopt);
    // A missing mail application is logged as an error besides giving an empty result.
    EXPECT_EQ(logLines().back(), "_ERROR::Can not get default mailing application");
}
