/*
 * Tests the simulated Wi-Fi world itself: scans, association, power, DHCP leases and reachability,
 * first through the CoreWLAN-like interface and then through the command-line tools. The fixture
 * describes three networks and a lease delay, and the tests change that description as they go.
 * Time is a virtual clock that tests move by hand, so delays in the description are reached
 * exactly. The interface and the tools act on the same machine state, so a change made by one
 * shows in the other, and the call log gives the order and outcome of calls.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>

#include "KeychainTestIdentities.h"
#include "KeychainToolRun.h"
#include "Machine.h"
#include "SimMacFixture.h"
#include "VirtualClock.h"
#include "platform/Network.h"
#include "platform/Process.h"
#include "platform/Reachability.h"
#include "platform/WiFi.h"

using namespace std::chrono_literals;
using nlohmann::json;
using platform::WiFi::CWError;
using platform::WiFi::CWInterface;

namespace {

// Gives the first IPv4 address of en0 and skips other interfaces and families. An empty result
// means that the interface holds no address at the moment.
std::optional<std::string> wifiAddress() {
    for (const auto& a : platform::Network::interfaceAddresses())
        if (a.name == "en0" && a.family == platform::Network::AddressFamily::IPv4) return a.address;
    return std::nullopt;
}

}  // namespace

class WiFiWorldTests : public SimMacFixture {
protected:
    void SetUp() override {
        SimMacFixture::SetUp();
        editMachine([](json& m) {
            // Later edits address these networks by position: 0 is Guest, 1 is Home and 2 is
            // Staff. Staff appears only five seconds into the world's time, so tests that need it
            // either move the clock or set visibleAfter to 0.
            m["wifi"]["networks"] = json::array({
                {{"ssid", "Tornvale Guest"}, {"bssid", "00:1c:b3:00:00:01"}, {"security", "open"}},
                {{"ssid", "Tornvale Home"},
                 {"bssid", "00:1c:b3:00:00:02"},
                 {"security", "wpa2-personal"},
                 {"accepts", {{"psk", "right key"}}}},
                {{"ssid", "Tornvale Staff"},
                 {"bssid", "00:1c:b3:00:00:03"},
                 {"security", "wpa2-enterprise"},
                 {"visibleAfter", 5},
                 {"accepts",
                  {{"users", json::array({{{"user", "sam"}, {"password", "s3cret"}}})},
                   {"identities", json::array({"AB"})}}}},
            });
            // An address arrives three seconds after a join, which is why the tests below sleep
            // for 3s before they expect one.
            m["wifi"]["dhcp"] = {{"after", 3}, {"address", "10.20.30.40"}};
        });
    }

    // Keeps the log order, which lets tests pick calls by index; entries of the command-line tools
    // are left out.
    std::vector<json> coreWLANCalls() const {
        std::vector<json> calls;
        for (const auto& c : toolCalls())
            if (c["tool"] == "CoreWLAN") calls.push_back(c);
        return calls;
    }

    ScopedVirtualClock clock_;
};

TEST_F(WiFiWorldTests, ScansSeeNetworksFromTheirTimeAndFailOnTheInjectedScan) {
    // Only the third scan of this test fails; the fourth works again.
    editMachine([](json& m) { m["wifi"]["failures"]["scan"] = {{"onScan", 3}, {"code", -3905}}; });
    auto wifi = CWInterface::interfaceWithName("en0");
    ASSERT_TRUE(wifi);
    EXPECT_FALSE(CWInterface::interfaceWithName("en1")) << "a wired interface is no Wi-Fi interface";
    EXPECT_FALSE(CWInterface::interfaceWithName(std::nullopt));

    std::optional<CWError> error;
    // No error comes with this empty result: a network out of sight is a normal answer, unlike the
    // failed scan further down.
    EXPECT_TRUE(wifi->scanForNetworksWithName("Tornvale Staff", &error).empty()) << "not visible yet";
    EXPECT_FALSE(error);
    // Reaches visibleAfter of Staff, which is 5, exactly.
    clock_.clock().sleepFor(5s);
    auto found = wifi->scanForNetworksWithName("Tornvale Staff", &error);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->bssid, "00:1c:b3:00:00:03");
    EXPECT_EQ(found[0]->security, platform::WiFi::CWSecurity::Enterprise);
    EXPECT_TRUE(wifi->scanForNetworksWithName("Tornvale Staff", &error).empty());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, -3905);
    // Without a name the scan returns all three networks. It also clears the error that the failed
    // scan left in the same variable.
    EXPECT_EQ(wifi->scanForNetworksWithName(std::nullopt, &error).size(), 3u);
    EXPECT_FALSE(error);

    auto calls = coreWLANCalls();
    // Four scans give four entries, the failed one included; looking up an interface is not
    // logged. Index 2 is therefore the third scan with its injected code.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0]["argv"], json({"CoreWLAN", "scanForNetworksWithName", "Tornvale Staff"}));
    EXPECT_EQ(calls[2]["status"], -3905);
}

TEST_F(WiFiWorldTests, AssociationDecidesByCredentialKindAndLogsNeverTheSecret) {
    auto wifi = CWInterface::interfaceWithName("en0");
    EXPECT_TRUE(wifi->powerOn());  // the world's time starts at its first look
    clock_.clock().sleepFor(5s);
    std::optional<CWError> error;
    // Scans anew for each use. at(0) throws when the network is not found, which fails the test
    // instead of reading past the end of an empty list.
    auto network = [&](const std::string& ssid) { return wifi->scanForNetworksWithName(ssid, &error).at(0); };

    EXPECT_FALSE(wifi->associateToNetwork(network("Tornvale Home"), std::string("wrong key"), &error));
    EXPECT_EQ(error->code, platform::WiFi::kCWAssociationDeniedErr);
    EXPECT_FALSE(wifi->ssid());
    // The denied attempt before does not block this one: the right key works at once.
    EXPECT_TRUE(wifi->associateToNetwork(network("Tornvale Home"), std::string("right key"), &error));
    EXPECT_EQ(wifi->ssid(), "Tornvale Home");
    EXPECT_EQ(wifi->bssid(), "00:1c:b3:00:00:02");

    EXPECT_FALSE(wifi->associateToNetwork(network("Tornvale Staff"), std::nullopt, &error))
        << "an 802.1X network takes no pre-shared key";
    EXPECT_FALSE(wifi->associateToEnterpriseNetwork(network("Tornvale Staff"), nullptr, std::string("sam"),
                                                    std::string("wrong"), &error));
    EXPECT_EQ(error->code, platform::WiFi::kCWEAPOLErr);
    // The interface is still on Home here; associating with another network needs no
    // disassociation in between.
    EXPECT_TRUE(wifi->associateToEnterpriseNetwork(network("Tornvale Staff"), nullptr, std::string("sam"),
                                                   std::string("s3cret"), &error));
    EXPECT_TRUE(wifi->associateToNetwork(network("Tornvale Guest"), std::nullopt, &error));

    // The failure is tied to the network's name and overrides its normal answer: the same open
    // network accepted the association just before.
    editMachine([](json& m) { m["wifi"]["failures"]["associate"] = {{"code", -3909}, {"ssid", "Tornvale Guest"}}; });
    EXPECT_FALSE(wifi->associateToNetwork(network("Tornvale Guest"), std::nullopt, &error));
    EXPECT_EQ(error->code, -3909);

    std::vector<json> associations;
    for (const auto& c : coreWLANCalls()) {
        std::string line = c.dump();
        EXPECT_EQ(line.find("right key"), std::string::npos);
        EXPECT_EQ(line.find("s3cret"), std::string::npos);
        // Scans are logged too, so only the association entries are collected for the checks by
        // index.
        if (c["argv"][1] == "associate") associations.push_back(c["argv"]);
    }
    // In order: Home with the wrong and the right key, Staff without credentials, with the wrong
    // and the right password, then Guest twice. Refused attempts are logged as well. The last word
    // of an entry names the kind of credential, never its value.
    ASSERT_EQ(associations.size(), 7u);
    EXPECT_EQ(associations[1], json({"CoreWLAN", "associate", "Tornvale Home", "key"}));
    EXPECT_EQ(associations[4], json({"CoreWLAN", "associate", "Tornvale Staff", "username+password"}));
    EXPECT_EQ(associations[5], json({"CoreWLAN", "associate", "Tornvale Guest", "open"}));
}

TEST_F(WiFiWorldTests, AnIdentityIsAcceptedByItsCertificate) {
    auto authority = pki::TestAuthority::make("World CA");
    auto [key, certificate] = authority.issueSigner("alex", 1);
    auto identity = addTestIdentity(platform::Keychain::login(), key, certificate, "alex");
    // The network's list of accepted identities holds certificate fingerprints as upper-case hex,
    // so this exact form has to go into the description.
    const std::string sha1 = certificate.sha1UpperHex();
    editMachine([&](json& m) {
        m["wifi"]["networks"][2]["accepts"]["identities"] = json::array({sha1});
        // Makes Staff visible from the start, so the scan below finds it without moving the clock.
        m["wifi"]["networks"][2]["visibleAfter"] = 0;
    });
    auto wifi = CWInterface::interfaceWithName("en0");
    std::optional<CWError> error;
    auto staff = wifi->scanForNetworksWithName("Tornvale Staff", &error).at(0);
    EXPECT_TRUE(wifi->associateToEnterpriseNetwork(staff, identity, std::nullopt, std::nullopt, &error));
    // A SHA-1 fingerprint has 40 hex digits, so 00 matches no certificate. The network object from
    // the earlier scan is used again, which shows that acceptance is decided when associating and
    // not when scanning.
    editMachine([](json& m) { m["wifi"]["networks"][2]["accepts"]["identities"] = json::array({"00"}); });
    EXPECT_FALSE(wifi->associateToEnterpriseNetwork(staff, identity, std::nullopt, std::nullopt, &error));
    EXPECT_EQ(coreWLANCalls().back()["argv"], json({"CoreWLAN", "associate", "Tornvale Staff", "identity"}));
}

TEST_F(WiFiWorldTests, TheAddressFollowsTheLeaseOnTheClock) {
    // Link-local and loopback addresses are handed out unchanged like the normal one; a null
    // address means that no lease ever comes.
    struct Case {
        json address;
        std::optional<std::string> expected;
    } cases[] = {{"10.20.30.40", "10.20.30.40"}, {"169.254.7.9", "169.254.7.9"}, {"127.0.0.1", "127.0.0.1"}, {nullptr, {}}};
    auto wifi = CWInterface::interfaceWithName("en0");
    for (const auto& c : cases) {
        // The new address takes effect with the join that follows, not for the lease already held.
        editMachine([&](json& m) { m["wifi"]["dhcp"]["address"] = c.address; });
        std::optional<CWError> error;
        ASSERT_TRUE(wifi->associateToNetwork(wifi->scanForNetworksWithName("Tornvale Guest", &error).at(0),
                                             std::nullopt, &error));
        EXPECT_FALSE(wifiAddress()) << "joining drops the old address; the lease comes later";
        // With a delay of 3, two seconds after the join are still too early and the third brings
        // the address.
        clock_.clock().sleepFor(2s);
        EXPECT_FALSE(wifiAddress());
        clock_.clock().sleepFor(1s);
        EXPECT_EQ(wifiAddress(), c.expected);
    }
    wifi->disassociate();
    EXPECT_FALSE(wifiAddress());
    EXPECT_FALSE(wifi->ssid());
    int leases = 0;
    // Adds one for each entry whose verb is lease. Four joins give three leases, because the null
    // address yields none.
    for (const auto& c : coreWLANCalls()) leases += c["argv"][1] == "lease";
    EXPECT_EQ(leases, 3);
}

TEST_F(WiFiWorldTests, PowerChangesAndTheirInjectedFailure) {
    auto wifi = CWInterface::interfaceWithName("en0");
    std::optional<CWError> error;
    EXPECT_TRUE(wifi->setPower(false, &error));
    EXPECT_FALSE(wifi->powerOn());
    EXPECT_TRUE(wifi->scanForNetworksWithName("Tornvale Guest", &error).empty());
    // While the power is off a scan gives an empty list together with an error, so callers can
    // tell this from a scan that found nothing.
    EXPECT_EQ(error->code, platform::WiFi::kCWPowerOffErr);
    editMachine([](json& m) { m["wifi"]["failures"]["power"] = {{"code", -3902}}; });
    // The injected failure leaves the radio as it was, which here is off.
    EXPECT_FALSE(wifi->setPower(true, &error));
    EXPECT_EQ(error->code, -3902);
    EXPECT_FALSE(wifi->powerOn());
    EXPECT_EQ(coreWLANCalls()[0]["argv"], json({"CoreWLAN", "setPower", "off"}));
}

TEST_F(WiFiWorldTests, ReachabilityAnswers) {
    using namespace platform::Reachability;
    editMachine([](json& m) {
        // fromProbe counts the probes of this host: the first two answer 0 and the third says
        // reachable.
        m["wifi"]["reachability"]["hosts"]["late.example"] = {{"reachable", true}, {"fromProbe", 3}};
        m["wifi"]["reachability"]["hosts"]["dial.example"] = {{"reachable", true}, {"connectionRequired", true}};
    });
    EXPECT_FALSE(SCNetworkReachabilityCreateWithName(""));
    SCNetworkReachabilityFlags flags = 0;
    // A null target makes the call itself fail, which differs from a successful call that reports
    // no flags.
    EXPECT_FALSE(SCNetworkReachabilityGetFlags(nullptr, &flags));
    // Makes a new target each time. The probe count of late.example still goes up, so it belongs
    // to the host name and not to the target object.
    auto probe = [&](const std::string& host) {
        EXPECT_TRUE(SCNetworkReachabilityGetFlags(SCNetworkReachabilityCreateWithName(host), &flags));
        return flags;
    };
    EXPECT_EQ(probe("late.example"), 0u);
    EXPECT_EQ(probe("late.example"), 0u);
    EXPECT_EQ(probe("late.example"), kSCNetworkReachabilityFlagsReachable);
    // Reachable alone is not enough for a caller to go ahead here: the second flag says that a
    // connection has to be set up first.
    EXPECT_EQ(probe("dial.example"), kSCNetworkReachabilityFlagsReachable | kSCNetworkReachabilityFlagsConnectionRequired);

    // Unlisted hosts: reachable while the Wi-Fi holds a usable lease.
    EXPECT_EQ(probe("other.example"), 0u);
    auto wifi = CWInterface::interfaceWithName("en0");
    std::optional<CWError> error;
    wifi->associateToNetwork(wifi->scanForNetworksWithName("Tornvale Guest", &error).at(0), std::nullopt, &error);
    // Waits out the lease delay of three seconds; before that the interface has joined but holds
    // no address.
    clock_.clock().sleepFor(3s);
    EXPECT_EQ(probe("other.example"), kSCNetworkReachabilityFlagsReachable);
    // This address contains 169.254 but does not start with it, so a plain search in the text
    // would take it for link-local by mistake.
    editMachine([](json& m) { m["wifi"]["dhcp"]["address"] = "10.169.254.7"; });
    wifi->associateToNetwork(wifi->scanForNetworksWithName("Tornvale Guest", &error).at(0), std::nullopt, &error);
    clock_.clock().sleepFor(3s);
    EXPECT_EQ(probe("other.example"), kSCNetworkReachabilityFlagsReachable) << "only the prefix makes it link-local";
    editMachine([](json& m) { m["wifi"]["dhcp"]["address"] = "169.254.7.9"; });
    wifi->associateToNetwork(wifi->scanForNetworksWithName("Tornvale Guest", &error).at(0), std::nullopt, &error);
    clock_.clock().sleepFor(3s);
    EXPECT_EQ(probe("other.example"), 0u);
}

class WiFiToolsTests : public WiFiWorldTests {
protected:
    // The variable is set to 1 or 0 on every run, so what a tool may do depends on the argument
    // alone. Without the argument the tool runs unprivileged.
    KeychainToolResult tool(const std::string& name, const std::vector<std::string>& args, bool privileged = false) {
        return runStandInTool(name, args, {{"SIMMAC_PRIVILEGED", privileged ? "1" : "0"}});
    }
};

TEST_F(WiFiToolsTests, NetworksetupLineFormsByVersion) {
    // The wording changes from AirPort to Wi-Fi with 10.7, so 6 and 7 stand on both sides of the
    // change and 14 shows that it lasts.
    struct Case {
        int minor;
        const char* network;
        const char* power;
    } cases[] = {
        {6, "Current AirPort Network: Tornvale Guest\n", "AirPort Power (en0): On\n"},
        {7, "Current Wi-Fi Network: Tornvale Guest\n", "Wi-Fi Power (en0): On\n"},
        {14, "Current Wi-Fi Network: Tornvale Guest\n", "Wi-Fi Power (en0): On\n"},
    };
    auto wifi = CWInterface::interfaceWithName("en0");
    std::optional<CWError> error;
    wifi->associateToNetwork(wifi->scanForNetworksWithName("Tornvale Guest", &error).at(0), std::nullopt, &error);
    for (const auto& c : cases) {
        setOSVersion(10, c.minor, 0);
        EXPECT_EQ(tool("networksetup", {"-getairportnetwork", "en0"}).out, c.network);
        EXPECT_EQ(tool("networksetup", {"-getairportpower", "en0"}).out, c.power);
    }
    auto wrong = tool("networksetup", {"-getairportnetwork", "en1"});
    EXPECT_EQ(wrong.out, "en1 is not a Wi-Fi interface.\n** Error: Error obtaining wireless information.\n");

    // Power off leaves the network; 10.5's form names no interface.
    EXPECT_EQ(tool("networksetup", {"-setairportpower", "off"}).status, 0);
    // The tool changed the machine's state, and the interface object created earlier sees it
    // without being looked up again.
    EXPECT_FALSE(wifi->powerOn());
    EXPECT_FALSE(wifi->ssid());
    // The version is still 10.14 from the loop, yet this message keeps the word AirPort; only the
    // second line says Wi-Fi.
    EXPECT_EQ(tool("networksetup", {"-getairportnetwork", "en0"}).out,
              "You are not associated with an AirPort network.\nWi-Fi power is currently off.\n");
    EXPECT_EQ(tool("networksetup", {"-setairportpower", "en0", "on"}).status, 0);
    EXPECT_TRUE(wifi->powerOn());
    // Guest is not set to join by itself, so turning the power on does not bring the old
    // connection back.
    EXPECT_EQ(tool("networksetup", {"-getairportnetwork", "en0"}).out,
              "You are not associated with an AirPort network.\n");
}

// A change of the machine's state whose write is cut short (here: the file-size limit of the tool
// that makes it) leaves the state as it was: read back cut short, it would be an empty machine.
TEST_F(WiFiToolsTests, StateWriteCutShortKeepsTheMachineAsItWas) {
    // Reads the raw bytes, so the comparison below notices any difference in the file, not just a
    // changed value.
    auto readState = [] {
        std::ifstream in(simmac::root() / "machine.json", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string before = readState();
    // sh counts ulimit -f in blocks of 512 bytes, so a limit of 2 allows 1024 bytes. A smaller
    // state would be written whole and the test would prove nothing. An ignored signal stays
    // ignored across exec, so the trap set in the shell still holds inside networksetup.
    ASSERT_GT(before.size(), 1024u) << "the state must not fit under the limit";
    // The signal is ignored so the write fails with an error instead of killing the tool.
    platform::Process::run(
        {"/bin/sh", {"-c", "trap '' XFSZ; ulimit -f 2; exec networksetup -setairportpower en0 off"}, false, true});
    EXPECT_EQ(readState(), before);
    // Besides the bytes being equal, the state still reads as a working machine with its power on,
    // so the tool's change did not get through.
    EXPECT_TRUE(CWInterface::interfaceWithName("en0")->powerOn());
    EXPECT_FALSE(std::filesystem::exists(simmac::root() / "machine.json.new")) << "the cut-short copy is removed";
}

TEST_F(WiFiToolsTests, PowerOnJoinsAnAutomaticNetworkOnTheAppsClock) {
    // Entry 1 is Home, which asks for a key when associated by hand; the automatic join below
    // succeeds without the test giving one.
    editMachine([](json& m) { m["wifi"]["networks"][1]["autoJoin"] = true; });
    // Power must go off first, since the automatic join happens when it comes on.
    tool("networksetup", {"-setairportpower", "en0", "off"});
    tool("networksetup", {"-setairportpower", "en0", "on"});
    auto wifi = CWInterface::interfaceWithName("en0");
    EXPECT_EQ(wifi->ssid(), "Tornvale Home");
    EXPECT_FALSE(wifiAddress());
    // The join was started by a tool, but the lease delay runs on this test's virtual clock:
    // moving it by three seconds is enough for the address.
    clock_.clock().sleepFor(3s);
    EXPECT_EQ(wifiAddress(), "10.20.30.40");
    EXPECT_EQ(tool("networksetup", {"-getairportnetwork", "en0"}).out, "Current Wi-Fi Network: Tornvale Home\n");
}

TEST_F(WiFiToolsTests, IpconfigAndIfconfigNeedRootAndMoveTheLease) {
    auto wifi = CWInterface::interfaceWithName("en0");
    std::optional<CWError> error;
    wifi->associateToNetwork(wifi->scanForNetworksWithName("Tornvale Guest", &error).at(0), std::nullopt, &error);
    clock_.clock().sleepFor(3s);
    ASSERT_EQ(wifiAddress(), "10.20.30.40");

    // Without root both commands fail and the address stays, so a refused command changes nothing.
    EXPECT_EQ(tool("ipconfig", {"set", "en0", "NONE"}).status, 1);
    EXPECT_EQ(tool("ifconfig", {"en0", "down"}).status, 1);
    EXPECT_EQ(wifiAddress(), "10.20.30.40");

    EXPECT_EQ(tool("ipconfig", {"set", "en0", "NONE"}, true).status, 0);
    EXPECT_FALSE(wifiAddress());
    // Ten seconds are well beyond the lease delay of three, so this shows that no lease is coming
    // at all, not that it is merely late.
    clock_.clock().sleepFor(10s);
    EXPECT_FALSE(wifiAddress()) << "no DHCP, no lease";
    // Going back to DHCP starts a new lease with the full delay, while the network itself was
    // never left.
    EXPECT_EQ(tool("ipconfig", {"set", "en0", "DHCP"}, true).status, 0);
    EXPECT_FALSE(wifiAddress());
    clock_.clock().sleepFor(3s);
    EXPECT_EQ(wifiAddress(), "10.20.30.40");

    EXPECT_EQ(tool("ifconfig", {"en0", "down"}, true).status, 0);
    EXPECT_FALSE(wifi->ssid());
    // Without this flag the loop would pass without checking anything if en0 were missing from the
    // list. An interface that is down must still be listed, just neither up nor running.
    bool seen = false;
    for (const auto& a : platform::Network::interfaceAddresses())
        if (a.name == "en0") {
            seen = true;
            EXPECT_FALSE(a.up);
            EXPECT_FALSE(a.running);
        }
    EXPECT_TRUE(seen);
    // Run with privileges, so status 1 here comes from the unknown interface, and below from the
    // unsupported method, and not from missing rights.
    EXPECT_EQ(tool("ifconfig", {"en9", "up"}, true).status, 1);
    EXPECT_EQ(tool("ipconfig", {"set", "en0", "BOOTP"}, true).status, 1);
}
