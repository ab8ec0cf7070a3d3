/*
 * Checks how the Mac describes itself in the XML device element and in the JSON device object:
 * application version, OS names, network adapters, language and user description. The fixture
 * swaps the sources of these facts for known ones, namely an application bundle written to disk, a
 * language override and an edited machine description. The bundle and language overrides are
 * global, so TearDown removes them again. ZVUtils caches what it reads, so its caches are reset
 * whenever the network description is replaced.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>

#include "Model/Device/ZVDevice.h"
#include "Model/ZVActionsContext.h"
#include "SimMacFixture.h"
#include "Utils/ZVUtils.h"
#include "Utils/ZVXMLElement.h"
#include "platform/Bundle.h"
#include "platform/Locale.h"
#include "platform/UserDefaults.h"

class ZVDeviceTests : public SimMacFixture {
protected:
    // The base class goes first because setBundleVersion writes below root(). Clearing the caches
    // and the shared context keeps facts and credentials of an earlier test out of this one.
    void SetUp() override {
        SimMacFixture::SetUp();
        ZVUtils::resetCachesForTesting();
        ZVActionsContext::sharedContext().resetForTesting();
        platform::Locale::setPreferredLanguagesOverride(std::vector<std::string>{"de-CH", "en"});
        // The version ends in a letter suffix on purpose, so that both outputs show the cut: the
        // XML gets 321 and the JSON 3.2.1.
        setBundleVersion("3.2.1b4");
    }
    // The overrides go before the base class is torn down, since the bundle path points into its
    // root().
    void TearDown() override {
        platform::Bundle::setBundlePathOverride(std::nullopt);
        platform::Locale::setPreferredLanguagesOverride(std::nullopt);
        SimMacFixture::TearDown();
    }
    void setBundleVersion(const std::string& version) {
        auto bundle = root() / "Applications" / "Tornvale Vantrel.app";
        std::filesystem::create_directories(bundle / "Contents");
        // The stream is a temporary that closes at the end of this statement, so the property list
        // is complete on disk before the bundle override points at it.
        std::ofstream(bundle / "Contents" / "Info.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
               "<key>CFBundleShortVersionString</key><string>"
            << version << "</string></dict></plist>";
        platform::Bundle::setBundlePathOverride(bundle.string());
    }
    // The caches are reset after the edit. Without that, a second call in the same test could
    // still see the adapters of the first.
    void setServices(const nlohmann::json& services, const nlohmann::json& interfaces) {
        editMachine([&](nlohmann::json& m) {
            m["network"]["services"] = services;
            m["network"]["interfaces"] = interfaces;
        });
        ZVUtils::resetCachesForTesting();
    }
    // The id joins name and device, so two services both named "Ethernet" on en1 and en4 stay
    // distinct.
    static nlohmann::json service(const std::string& name, const std::string& device) {
        return {{"id", name + device}, {"userDefinedName", name}, {"type", "Ethernet"}, {"hardware", "Ethernet"},
                {"device", device}};
    }
    // A service finds its interface through the device name, so bsdName here has to equal the
    // device given to service(). An empty mac stands for an interface without an address.
    static nlohmann::json interface(const std::string& device, const std::string& mac) {
        return {{"bsdName", device}, {"kind", "Ethernet"}, {"mac", mac}, {"ipv4", nlohmann::json::array()},
                {"ipv6", nlohmann::json::array()}};
    }
    // The buffer starts zeroed and gethostname is given one byte less than its size, so the name
    // is terminated even if it was cut short.
    static std::string hostName() {
        char name[HOST_NAME_MAX + 1] = {};
        ::gethostname(name, sizeof name - 1);
        return name;
    }
};

// The XML lists every service that has an address, including Bluetooth PAN, whereas the JSON in
// the next test has just the Wi-Fi and Ethernet ones.
TEST_F(ZVDeviceTests, XMLDeviceElementOfTheDefaultMac) {
    EXPECT_EQ(ZVDevice::makeDeviceForXML()->generateXML()->XMLString(),
              "<device id=\"564D8A1C-3F2B-4E6A-9C1D-7B0E2F4A6C8D\"><applicationVersionCode>321</applicationVersionCode>"
              "<applicationVersionName>Vantrel for Mac OS X (Native)</applicationVersionName>"
              "<buildModel>macOS</buildModel><buildVersion>10.14.6</buildVersion><OSArchitecture>64-bit</OSArchitecture>"
              "<adapters><adapter><description>Wi-Fi</description><MACAddress>A4:83:E7:1C:5B:20</MACAddress></adapter>"
              "<adapter><description>Ethernet</description><MACAddress>A4:83:E7:1C:5B:21</MACAddress></adapter>"
              "<adapter><description>Bluetooth PAN</description><MACAddress>A4:83:E7:1C:5B:23</MACAddress></adapter>"
              "</adapters></device>");
}

TEST_F(ZVDeviceTests, JSONDeviceObjectOfTheDefaultMac) {
    auto object = ZVDevice::makeDeviceForJSON()->generateJSONObject(false);
    ASSERT_TRUE(object.has_value());
    // An ordered object keeps the keys in the order written here, so comparing the dumps checks
    // the order of the output too.
    nlohmann::ordered_json expected = nlohmann::ordered_json::parse(R"j({
        "clientId": "564D8A1C-3F2B-4E6A-9C1D-7B0E2F4A6C8D",
        "applicationFriendlyName": "Vantrel for Mac OS X (Native)",
        "applicationVersion": "3.2.1",
        "buildModel": "macOS",
        "operatingSystem": "macOS",
        "osVersion": "10.14.6",
        "osVersionFriendlyName": "Mojave",
        "osBuild": "18G103",
        "osArchitecture": "64-bit",
        "osServicePack": {"major": 10, "minor": 14},
        "adapters": {"wireless": [{"name": "Wi-Fi", "macAddress": "A4:83:E7:1C:5B:20"}],
                     "wired": [{"name": "Ethernet", "macAddress": "A4:83:E7:1C:5B:21"}]},
        "computerIdentity": "HOST",
        "language": "de-CH"})j");
    // The real host name differs between machines. Assigning to a key that already exists replaces
    // its value and keeps its position, which is why the literal carries an entry for it.
    expected["computerIdentity"] = hostName();
    EXPECT_EQ(object->dump(), expected.dump());
}

// The second argument of versionCode asks for the dots to be removed. The text is first cut before
// its first letter, so "5.0.3beta2" becomes 5.0.3 and then 503, and "b7" leaves an empty string. A
// missing version stays missing and does not become empty.
TEST_F(ZVDeviceTests, VersionCodesAndOSNames) {
    EXPECT_EQ(ZVDevice::versionCode(std::string("4.0"), true), "40");
    EXPECT_EQ(ZVDevice::versionCode(std::string("4.0"), false), "4.0");
    EXPECT_EQ(ZVDevice::versionCode(std::string("b7"), true), "");
    EXPECT_EQ(ZVDevice::versionCode(std::nullopt, true), std::nullopt);
    // The cut comes before the first letter of any script, not only A to Z.
    struct Case {
        const char* shortVersion;
        const char* withoutDots;
        const char* withDots;
    };
    // The texts are UTF-8, so the cut has to work on whole characters, not on bytes. In the
    // Cyrillic row a trailing dot remains: "7." with dots, "7" without. The middle dot is neither
    // a letter nor a full stop, so it survives both steps.
    const Case cases[] = {
        {"5.0.3beta2", "503", "5.0.3"},
        {"5.0\u03B22", "50", "5.0"},           // Greek beta
        {"2.1\u00AA", "21", "2.1"},             // feminine ordinal, a letter
        {"3.0a\u0308", "30", "3.0"},            // a letter with a combining mark
        {"7.\u0430.1", "7", "7."},              // Cyrillic a
        {"1.2\u00B73", "12\u00B73", "1.2\u00B73"},  // a middle dot is no letter
        {"4.2.1", "421", "4.2.1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZVDevice::versionCode(std::string(c.shortVersion), true), c.withoutDots) << c.shortVersion;
        EXPECT_EQ(ZVDevice::versionCode(std::string(c.shortVersion), false), c.withDots) << c.shortVersion;
    }

    // The system's name changes between these two versions: 10.11 is still "Mac OS X" and 10.12 is
    // the first to report "macOS".
    setOSVersion(10, 11, 6);
    EXPECT_EQ(ZVDevice::makeDeviceForXML()->buildModel(), "Mac OS X");
    auto json = ZVDevice::makeDeviceForJSON()->generateJSONObject(false);
    EXPECT_EQ((*json)["buildModel"], "Mac OS X");
    EXPECT_EQ((*json)["operatingSystem"], "Mac OS X");
    setOSVersion(10, 12, 0);
    EXPECT_EQ(ZVDevice::makeDeviceForXML()->buildModel(), "macOS");
}

TEST_F(ZVDeviceTests, AdaptersListEachMACOnceAndTheLastOfEachKind) {
    // en2 repeats the address of en1 and en5 has none, so neither gets an adapter element. Two
    // remain, and both are called "Ethernet".
    setServices(nlohmann::json::array({service("Ethernet", "en1"), service("Ethernet 2", "en2"),
                                       service("Ethernet", "en4"), service("Thunderbolt", "en5")}),
                nlohmann::json::array({interface("en1", "00:11:22:33:44:01"), interface("en2", "00:11:22:33:44:01"),
                                       interface("en4", "00:11:22:33:44:04"), interface("en5", "")}));
    auto device = ZVDevice::makeDeviceForXML();
    EXPECT_EQ(device->adaptersNode()->XMLString(),
              "<adapters><adapter><description>Ethernet</description><MACAddress>00:11:22:33:44:01</MACAddress>"
              "</adapter><adapter><description>Ethernet</description><MACAddress>00:11:22:33:44:04</MACAddress>"
              "</adapter></adapters>");
    // No "Wi-Fi" service: no "wireless" key; the last "Ethernet" is the wired one.
    EXPECT_EQ(device->adaptersNodeJSON().dump(), R"({"wired":[{"name":"Ethernet","macAddress":"00:11:22:33:44:04"}]})");

    // The same device object is asked again, so adapters are read at the time of the call and not
    // when the device is made. A Wi-Fi service without an address keeps its entry and loses just
    // the macAddress key. A missing Ethernet service gives an empty "wired" list, whereas a
    // missing Wi-Fi service drops its key.
    setServices(nlohmann::json::array({service("Wi-Fi", "en0")}), nlohmann::json::array({interface("en0", "")}));
    EXPECT_EQ(device->adaptersNodeJSON().dump(), R"({"wireless":[{"name":"Wi-Fi"}],"wired":[]})");
}

// The flag of generateJSONObject selects the source of the description: false reads the
// credentials in the shared context, true reads the user defaults.
TEST_F(ZVDeviceTests, UserDescriptionFromContextOrDefaultsOnlyWhenNotEmpty) {
    auto device = ZVDevice::makeDeviceForJSON();
    EXPECT_FALSE(device->generateJSONObject(false)->contains("userDescription"));

    auto& context = ZVActionsContext::sharedContext();
    context.ensureCredentialsForUUID("U");
    // An empty description counts as none, so the key is left out instead of being written with an
    // empty string.
    context.updateCredentialsForUUID("U", [](ZVCredentialsEntry& e) { e.userDescription = ""; });
    EXPECT_FALSE(device->generateJSONObject(false)->contains("userDescription"));
    context.updateCredentialsForUUID("U", [](ZVCredentialsEntry& e) { e.userDescription = "Alex's laptop"; });
    EXPECT_EQ((*device->generateJSONObject(false))["userDescription"], "Alex's laptop");

    // The context still holds "Alex's laptop" at this point. Passing true must not fall back to it
    // while the defaults have no entry.
    EXPECT_FALSE(device->generateJSONObject(true)->contains("userDescription"));
    platform::UserDefaults::standard().setString("userDescription", "Kiosk");
    EXPECT_EQ((*device->generateJSONObject(true))["userDescription"], "Kiosk");
}

TEST_F(ZVDeviceTests, LanguageFallsBackToEnglish) {
    // An empty list means that there are no preferred languages, which differs from the nullopt in
    // TearDown that removes the override. The fallback to "en" also leaves a line with
    // "Exception:" in the log.
    platform::Locale::setPreferredLanguagesOverride(std::vector<std::string>{});
    EXPECT_EQ(ZVDevice::makeDeviceForJSON()->language(), "en");
    EXPECT_TRUE(logContains("Exception:"));
}
