/*
 * Checks the report that a configuration run produces, both as a JSON array holding one code and
 * action object and as a deviceConfiguration XML element. The expected values are whole serialized
 * strings, so the order of the keys is checked along with their values. Builders get their input
 * either from a RunResult passed in or from the values stored on the configuration. The text for a
 * run without an error also depends on the connected SSID in the shared ZVActionsContext, so tests
 * set that before they build.
 */
#include <gtest/gtest.h>

#include "Model/ZVActionsContext.h"
#include "Model/ZVConfiguration.h"
#include "Model/Localization/ZVErrorExtensions.h"
#include "Model/ZVReportingDetails.h"
#include "Utils/ZVXMLElement.h"
#include "SimMacFixture.h"

class ZVConfigurationPayloadTests : public SimMacFixture {
protected:
    static std::string dump(const std::optional<nlohmann::ordered_json>& list) {
        return list ? list->dump() : std::string("<none>");
    }
    ZVConfiguration configuration;
};

// The error domain decides the outer code, and for some domains the action type takes part:
// ZVTimeCheckErrorDomain gives 3 with type 27 but 1201 with type 12. The inner errorCode is the
// error's own code for domains such as ZVActionErrorDomain, while the time check's 801 and the 5
// of "SomethingElse" are both reported as 29.
TEST_F(ZVConfigurationPayloadTests, FinalResultByErrorDomain) {
    struct Case {
        const char* domain;  // nullptr: no error
        long code;
        const char* message;  // nullptr: no message
        // Without a type the "type" key is left out of the action object; it is not written as
        // null or 0.
        std::optional<long> actionType;
        // nullptr clears the SSID and "" stores an empty one. Both give the 2300 enrollment text;
        // a non-empty name gives 1200 and the connection text when there is no error.
        const char* connected;
        const char* json;
    };
    const Case cases[] = {
        {nullptr, 0, nullptr, 23, "Corp",
         R"([{"code":0,"action":{"type":23,"errorCode":1200,"errorMessage":"Connection to \"Corp\" succeeded"}}])"},
        {nullptr, 0, nullptr, std::nullopt, nullptr,
         R"([{"code":0,"action":{"errorCode":2300,"errorMessage":"Enrollment Succeeded"}}])"},
        {nullptr, 0, nullptr, 12, "", R"([{"code":0,"action":{"type":12,"errorCode":2300,"errorMessage":"Enrollment Succeeded"}}])"},
        {"ZVTimeCheckErrorDomain", 801, "clock is off", 27, "Corp",
         R"([{"code":3,"action":{"type":27,"errorCode":29,"errorMessage":"clock is off"}}])"},
        {"ZVTimeCheckErrorDomain", 801, "clock is off", 12, nullptr,
         R"([{"code":1201,"action":{"type":12,"errorCode":29,"errorMessage":"clock is off"}}])"},
        {"SomethingElse", 5, nullptr, 23, nullptr,
         R"([{"code":2301,"action":{"type":23,"errorCode":29,"errorMessage":"Unknown Error"}}])"},
        {"ZVCredentialsOperationErrorDomain", 401, nullptr, 23, nullptr,
         R"([{"code":2301,"action":{"type":23,"errorCode":401,"errorMessage":"Unknown Error"}}])"},
        {"ZVActionErrorDomain", 1, "bad url", 8, nullptr,
         R"([{"code":1,"action":{"type":8,"errorCode":1,"errorMessage":"bad url"}}])"},
        {"ZVInstallSoftwareErrorDomain", 7, "", 11, nullptr,
         R"([{"code":1,"action":{"type":11,"errorCode":7,"errorMessage":"Unknown Error"}}])"},
        {"add_wlan_lion+", 4, "m", 5, nullptr, R"([{"code":1201,"action":{"type":5,"errorCode":4,"errorMessage":"m"}}])"},
        {"ZVAddWLANProfileErrorDomain", 3, "m", 5, nullptr, R"([{"code":3,"action":{"type":5,"errorCode":3,"errorMessage":"m"}}])"},
        {"ZVSetProxyDomain", 3, "m", 13, nullptr, R"([{"code":3,"action":{"type":13,"errorCode":3,"errorMessage":"m"}}])"},
        {"ZVAddWlanActionOperationLionErrorDomain", 29, "m", 5, nullptr,
         R"([{"code":3,"action":{"type":5,"errorCode":29,"errorMessage":"m"}}])"},
        {"ZVAddLanActionOperationErrorDomain", 29, "m", 25, nullptr,
         R"([{"code":3,"action":{"type":25,"errorCode":29,"errorMessage":"m"}}])"},
        {"User Cancelled", 29, "m", 23, "Corp", R"([{"code":2,"action":{"type":23,"errorCode":29,"errorMessage":"m"}}])"},
        {"Configuration Success", 30, "ok", 5, "Corp", R"([{"code":0,"action":{"type":5,"errorCode":30,"errorMessage":"ok"}}])"},
        {"Enrollment Success", 2300, "ok", 23, nullptr, R"([{"code":0,"action":{"type":23,"errorCode":2300,"errorMessage":"ok"}}])"},
        {"ZVPreAuthFailed", 2309, "denied", 23, nullptr,
         R"([{"code":2309,"action":{"type":23,"errorCode":2309,"errorMessage":"denied"}}])"},
    };
    for (const auto& c : cases) {
        // The context is shared by the whole loop, so the SSID is written on every pass, even when
        // there is none. Otherwise "Corp" from the first row would still be set in the second and
        // turn its expected 2300 into 1200.
        ZVActionsContext::sharedContext().setConnectedSSID(c.connected ? std::optional<std::string>(c.connected)
                                                                       : std::nullopt);
        ZVConfiguration::RunResult result;
        if (c.domain) {
            std::map<std::string, std::string> info;
            // A null message leaves the key out and "" stores it empty. The rows with codes 5 and
            // 7 cover one each, and both expect "Unknown Error".
            if (c.message) info["message"] = c.message;
            result.error = ZVMakeError(c.domain, c.code, info);
        }
        result.actionTypeValue = c.actionType;
        EXPECT_EQ(dump(configuration.generateJSONObjectConfig(result)), c.json) << (c.domain ? c.domain : "no error");
    }
}

// generateJSONObjectConfigSuccess chooses its text by action type: 23 gives code 2300 with the
// serial in brackets, 25 gives code 30 with the LAN wording, and 5 or no type gives code 30 with
// the plain wording. The remaining builders report fixed events; those called without arguments
// bring their own action type, such as 21 for the antivirus check.
TEST_F(ZVConfigurationPayloadTests, FixedEventsAndSuccessVariants) {
    // The braces fill the RunResult by position: error, action type, certificate serial.
    // Reordering its members would break these calls or change their meaning.
    auto success = [&](std::optional<long> type, std::optional<std::string> serial) {
        return dump(configuration.generateJSONObjectConfigSuccess({nullptr, type, std::move(serial)}));
    };
    EXPECT_EQ(success(23, std::string("0A1B")),
              R"([{"code":0,"action":{"type":23,"errorCode":2300,"errorMessage":"Enrollment Succeeded [0A1B]"}}])");
    // A missing serial still keeps the brackets and prints as "(null)" inside them, so this exact
    // text is part of the reported message.
    EXPECT_EQ(success(23, std::nullopt),
              R"([{"code":0,"action":{"type":23,"errorCode":2300,"errorMessage":"Enrollment Succeeded [(null)]"}}])");
    EXPECT_EQ(success(25, std::nullopt),
              R"([{"code":0,"action":{"type":25,"errorCode":30,"errorMessage":"Configuration Succeeded LAN"}}])");
    EXPECT_EQ(success(5, std::nullopt),
              R"([{"code":0,"action":{"type":5,"errorCode":30,"errorMessage":"Configuration Succeeded"}}])");
    EXPECT_EQ(success(std::nullopt, std::nullopt),
              R"([{"code":0,"action":{"errorCode":30,"errorMessage":"Configuration Succeeded"}}])");
    EXPECT_EQ(dump(configuration.generateJSONObjectPreAuthSuccess({nullptr, 23, std::nullopt})),
              R"([{"code":0,"action":{"type":23,"errorCode":48,"errorMessage":"PreAuth Succeeded"}}])");
    EXPECT_EQ(dump(configuration.generateJSONObjectConfigUserCancelled()),
              R"([{"code":2,"action":{"type":23,"errorCode":29,"errorMessage":"User Cancelled"}}])");
    EXPECT_EQ(dump(configuration.generateJSONObjectConfigSysCheckAntivirusFailed()),
              R"([{"code":2018,"action":{"type":21,"errorCode":12,"errorMessage":"No AV detected"}}])");
    // The raw string needs its own delimiter because the message ends in (1460) followed by a
    // quote, which would close a plain raw string early. The two adjacent literals join into one.
    EXPECT_EQ(dump(configuration.generateJSONObjectConfigNTPSyncFailed()),
              R"j([{"code":2701,"action":{"type":27,"errorCode":-1,"errorMessage":"Time synchronization failed )j"
              R"j([TVL_ZELVANE_ACTION_TYPE_TIMECHECK] (1460)"}}])j");
}

TEST_F(ZVConfigurationPayloadTests, BuildersWithoutArgumentsUseTheStoredRunResult) {
    // Nothing is passed to the builders in this test, so the type, serial and error set here have
    // to come back out of the configuration.
    configuration.setActionTypeValue(23);
    std::string serial = "7F";
    configuration.setCertSerialNum(serial);
    serial = "changed";  // the configuration holds its own copy
    EXPECT_EQ(dump(configuration.generateJSONObjectConfigSuccess()),
              R"([{"code":0,"action":{"type":23,"errorCode":2300,"errorMessage":"Enrollment Succeeded [7F]"}}])");
    // The stored error now decides the outcome: its domain gives the outer code 1, while the type
    // 23 set earlier is still used. The serial plays no part in the error text.
    configuration.setError(ZVMakeError("ZVActionErrorDomain", 1, {{"message", "bad url"}}));
    EXPECT_EQ(dump(configuration.generateJSONObjectConfig()),
              R"([{"code":1,"action":{"type":23,"errorCode":1,"errorMessage":"bad url"}}])");
}

TEST_F(ZVConfigurationPayloadTests, XMLResultElement) {
    configuration.setConfigId(std::string("cfg-1"));
    configuration.setName(std::string("Corp & Co"));
    // With no error and no SSID the element carries errorCode 0 and no errorMessage. This must run
    // before the SSID is set below. The ampersand in the name has to come out escaped.
    EXPECT_EQ(configuration.generateXML({})->XMLString(),
              "<deviceConfiguration id=\"cfg-1\"><name>Corp &amp; Co</name><errorCode>0</errorCode></deviceConfiguration>");
    ZVActionsContext::sharedContext().setConnectedSSID(std::string("Corp"));
    EXPECT_EQ(configuration.generateXML({})->XMLString(),
              "<deviceConfiguration id=\"cfg-1\"><name>Corp &amp; Co</name><errorCode>0</errorCode>"
              "<errorMessage>Connection to \"Corp\" succeeded</errorMessage></deviceConfiguration>");

    // The IP address is reported on request: reportIP has to be on in the details attached to the
    // configuration for the IPAddress element checked below.
    auto details = std::make_shared<ZVReportingDetails>();
    details->setReportIP(true);
    configuration.setReportingDetails(details);
    ZVConfiguration::RunResult failed;
    // The error carries both an action and a message because the XML description can insert both
    // into its text.
    failed.error = ZVMakeError("ZVActionErrorDomain", 4, {{"message", "no network"}, {"action", "connect"}});
    auto element = configuration.generateXML(failed);
    // These fatal checks guard the dereference that follows each of them, so a missing child fails
    // the test instead of crashing the run.
    ASSERT_NE(element->childNamed("errorCode"), nullptr);
    EXPECT_EQ(element->childNamed("errorCode")->stringValue(), "4");
    ASSERT_NE(element->childNamed("errorMessage"), nullptr);
    // The expected text is computed with the same lookup the XML should use, called with the
    // error's own code 4, so the test does not depend on the wording in the tables.
    EXPECT_EQ(element->childNamed("errorMessage")->stringValue(),
              ZVExtensions::systemErrorDescriptionXML(*failed.error, 4));
    ASSERT_NE(element->childNamed("IPAddress"), nullptr);
    EXPECT_EQ(element->childNamed("IPAddress")->stringValue(), "10.0.42.17");
}
