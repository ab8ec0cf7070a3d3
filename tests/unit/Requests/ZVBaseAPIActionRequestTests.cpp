/*
 * Checks the JSON body that the API requests build: the attributes that describe the machine, and
 * which keys appear under which conditions. The tests alter the simulated Mac, its adapters,
 * system version and directory binding, and then ask the request classes directly, without sending
 * anything. Domain and adapter answers are cached for the process, so a change to the machine
 * shows only after the matching cache has been reset.
 */
#include <gtest/gtest.h>

#include "EnrollmentTestSupport.h"
#include "Model/ZVConfiguration.h"
#include "Model/ZVOrganization.h"
#include "Requests/ZVRevokeRequest.h"
#include "Requests/ZVSCEPRequest.h"
#include "Requests/ZVTLSChallenge.h"
#include "Utils/ZVUtils.h"
#include "platform/Locale.h"

using platform::Keychain;

class ZVBaseAPIActionRequestTests : public SimMacFixture {
protected:
    void SetUp() override {
        SimMacFixture::SetUp();
        ZVDomainUtils::resetCachesForTesting();
    }
    // The language override and the domain cache are process-wide, so they are undone here and do
    // not reach the next test.
    void TearDown() override {
        platform::Locale::setPreferredLanguagesOverride(std::nullopt);
        ZVDomainUtils::resetCachesForTesting();
        SimMacFixture::TearDown();
    }
    // Writing the attributes out and parsing them again gives plain JSON, whose comparison does
    // not depend on the order of the keys.
    static nlohmann::json attributes(const std::optional<std::string>& description = std::nullopt) {
        return nlohmann::json::parse(ZVBaseAPIActionRequest::defaultAttributes(description).dump());
    }
};

// The adapters the machine has, as the request reports them.
TEST_F(ZVBaseAPIActionRequestTests, AdaptersByTheirUserDefinedNames) {
    struct Case {
        std::string name;
        std::vector<std::string> keep;  // user-defined names of the services kept
        // The two lists are not symmetric: without a wireless adapter the key is left out, while
        // without a wired one an empty list stays. A service that is neither Wi-Fi nor Ethernet is
        // in neither list.
        std::string expected;
    } cases[] = {
        {"both", {"Wi-Fi", "Ethernet", "Bluetooth PAN"},
         R"({"wireless":[{"name":"Wi-Fi","macAddress":"A4:83:E7:1C:5B:20"}],"wired":[{"name":"Ethernet","macAddress":"A4:83:E7:1C:5B:21"}]})"},
        {"wired only", {"Ethernet"}, R"({"wired":[{"name":"Ethernet","macAddress":"A4:83:E7:1C:5B:21"}]})"},
        {"neither", {"Bluetooth PAN"}, R"({"wired":[]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        editMachine([&](nlohmann::json& m) {
            nlohmann::json kept = nlohmann::json::array();
            for (const auto& service : m["network"]["services"])
                if (std::find(c.keep.begin(), c.keep.end(), service["userDefinedName"]) != c.keep.end()) kept.push_back(service);
            m["network"]["services"] = kept;
        });
        // Drops the adapters remembered from the case before, which would otherwise be compared
        // with this case's expectation.
        ZVUtils::resetCachesForTesting();
        EXPECT_EQ(attributes()["adapters"], nlohmann::json::parse(c.expected));
    }
}

TEST_F(ZVBaseAPIActionRequestTests, TheDefaultAttributesOfThisMac) {
    setOSVersion(10, 11, 6);
    // With no preferred language at all, the language falls back to "en".
    platform::Locale::setPreferredLanguagesOverride(std::vector<std::string>{});
    auto a = attributes("Lab laptop");
    EXPECT_EQ(a["language"], "en");
    EXPECT_EQ(a["buildModel"], "Mac OS X");
    EXPECT_EQ(a["operatingSystem"], "Mac OS X");
    EXPECT_EQ(a["osVersion"], "10.11.6");
    EXPECT_EQ(a["osServicePack"], nlohmann::json({{"major", 0}, {"minor", 0}}));
    EXPECT_EQ(a["userDescription"], "Lab laptop");
    EXPECT_FALSE(a.contains("domain"));
    EXPECT_TRUE(a.contains("computerIdentity"));  // the host name when not bound

    // Bound, but the machine account's name cannot be found: no computer identity at all.
    editMachine([&](nlohmann::json& m) { m["directory"] = {{"domain", "corp.example.com"}, {"node", "CORP"}}; });
    // The answer "not bound" is cached from the first call, so without this reset the new
    // directory data would not be looked at.
    ZVDomainUtils::resetCachesForTesting();
    a = attributes();
    EXPECT_EQ(a["domain"], "corp.example.com");
    EXPECT_FALSE(a.contains("computerIdentity"));
    EXPECT_FALSE(a.contains("userDescription"));

    // The version is reduced to its digits, and reading ends where other text begins: 5.0.3beta2
    // gives 503, not 5032. Parts are not padded, so 10.4 gives 104.
    EXPECT_EQ(ZVBaseAPIActionRequest::applicationVersion(std::string("4.2.1")), "421");
    EXPECT_EQ(ZVBaseAPIActionRequest::applicationVersion(std::string("5.0.3beta2")), "503");
    EXPECT_EQ(ZVBaseAPIActionRequest::applicationVersion(std::string("10.4")), "104");
}

TEST_F(ZVBaseAPIActionRequestTests, TheBodyKeysAndTheirPresence) {
    auto challenge = ZVTLSChallenge::challenge();
    ZVAPIRequestValues values;
    values.identity = "bob";
    values.organization = std::make_shared<ZVOrganization>();
    values.organization->setUid("org-1");
    values.challenge = challenge;  // no record: no "challenge" key
    values.attributes = nlohmann::ordered_json{{"computerAuth-Digest", "ZGln"}, {"language", "fr"}};
    values.reuseCertificate = true;
    ZVSCEPRequest request(values);
    // The body is parsed into ordered JSON, so the comparison of the keys covers their order as
    // well as their presence.
    auto body = nlohmann::ordered_json::parse(request.jsonData().value());
    std::vector<std::string> keys;
    for (const auto& [key, value] : body.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"version", "type", "identity", "certificateRequests", "deviceAttributes",
                                              "configInfo"}));
    EXPECT_EQ(body["deviceAttributes"]["computerAuth-Digest"], "ZGln");
    EXPECT_EQ(body["deviceAttributes"]["language"], "fr");  // laid over the default
    EXPECT_EQ(body["configInfo"], nlohmann::ordered_json({{"organizationId", "org-1"}}));
    EXPECT_EQ(request.jsonData(), request.jsonData());  // built once

    // A request without any values still carries its version, its type and an empty configInfo
    // object. The optional keys are left out rather than sent as null.
    ZVRevokeRequest revoke(ZVAPIRequestValues{});
    auto revokeBody = nlohmann::json::parse(revoke.jsonData().value());
    EXPECT_EQ(revokeBody, nlohmann::json::parse(R"({"version":"1.1","type":"revoke","configInfo":{}})"));

    // A login that is not UTF-8 cannot be written as JSON: no body, and the log says why.
    ZVAPIRequestValues broken;
    // The bytes FF and FE cannot occur in UTF-8 at all, so the text is certain to be refused when
    // the JSON is written.
    broken.identity = std::string("\xff\xfe");
    broken.reuseCertificate = true;
    ZVSCEPRequest unusable(broken);
    EXPECT_EQ(unusable.jsonData(), std::nullopt);
    EXPECT_TRUE(logContains("Could not convert to JSON: "));
}
