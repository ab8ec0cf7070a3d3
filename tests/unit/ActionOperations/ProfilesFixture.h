/*
 * Builds configuration profiles as property lists, puts them into the simulated machine's store
 * and reads back the store and the recorded tool calls. The payload builders start from payload(),
 * which supplies the common keys, and profile() wraps their results. install() serializes a
 * profile to XML and stores it under a scope, which computerLevel() and userLevel() then list.
 * makeNonAdmin() edits the machine's user list, and the prompt handler reads that list again when
 * a prompt comes up, so its answer follows the machine's state at that moment.
 */
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConfigurationProfiles.h"
#include "Machine.h"
#include "Model/ZVActionsContext.h"
#include "ProfileTestSupport.h"
#include "SimMacFixture.h"
#include "Utils/ZVExtensions.h"
#include "Utils/ZVPropertyList.h"
#include "platform/Authorization.h"

// A simulated Mac with installed configuration profiles, users of either kind and the calls of
// the `profiles` tool (and of sudo) as the call log recorded them; with the helpers of
// ProfileTestSupport.h for the documents and credentials the profile operations read.
class ProfilesFixture : public SimMacFixture {
protected:
    // An empty argument leaves its key out instead of storing an empty value, but
    // EAPClientConfiguration itself is present either way. wifiPayload("Lab") gives SSID_STR
    // "Lab", the display name "Campus Lab" and an empty EAP dictionary; the two names differ, so a
    // check of one cannot match the other by accident.
    static ZVPropertyList wifiPayload(const std::string& ssid, const std::string& userName = "",
                                      const std::vector<std::string>& serverNames = {}) {
        ZVPropertyList eap = ZVPropertyList::dictionary();
        if (!userName.empty()) eap.setValue("UserName", ZVPropertyList::string(userName));
        if (!serverNames.empty()) {
            ZVPropertyList names = ZVPropertyList::array();
            for (const auto& n : serverNames) names.addItem(ZVPropertyList::string(n));
            eap.setValue("TLSTrustedServerNames", names);
        }
        ZVPropertyList p = payload("com.apple.wifi.managed", "Campus " + ssid);
        p.setValue("SSID_STR", ZVPropertyList::string(ssid));
        p.setValue("EAPClientConfiguration", eap);
        return p;
    }
    static ZVPropertyList wiredPayload(const std::string& displayName, const std::string& userName = "") {
        ZVPropertyList p = payload("com.apple.firstactiveethernet.managed", displayName);
        ZVPropertyList eap = ZVPropertyList::dictionary();
        if (!userName.empty()) eap.setValue("UserName", ZVPropertyList::string(userName));
        p.setValue("EAPClientConfiguration", eap);
        return p;
    }
    static ZVPropertyList rootPayload(const std::string& displayName) {
        ZVPropertyList p = payload("com.apple.security.root", displayName);
        // Two bytes take the place of a certificate, so this payload suits tests that store or
        // list profiles, not ones that parse the certificate.
        p.setValue("PayloadContent", ZVPropertyList::adopt(plist_new_data("\x01\x02", 2)));
        return p;
    }
    static ZVPropertyList payload(const std::string& type, const std::string& displayName) {
        // Shared by the whole test process: identifiers run payload1, payload2 and so on across
        // tests, so the number a payload gets depends on what ran before. Compare identifiers with
        // each other, not with a fixed number.
        static int counter = 0;
        ZVPropertyList p = ZVPropertyList::dictionary();
        p.setValue("PayloadType", ZVPropertyList::string(type));
        p.setValue("PayloadDisplayName", ZVPropertyList::string(displayName));
        p.setValue("PayloadIdentifier", ZVPropertyList::string("payload" + std::to_string(++counter)));
        p.setValue("PayloadUUID", ZVPropertyList::string(ZVExtensions::randomUUID()));
        p.setValue("PayloadVersion", ZVPropertyList::integer(1));
        return p;
    }
    static ZVPropertyList profile(const std::string& identifier, const std::vector<ZVPropertyList>& payloads) {
        ZVPropertyList p = ZVPropertyList::dictionary();
        p.setValue("PayloadIdentifier", ZVPropertyList::string(identifier));
        // New on each call, so two profiles built with the same identifier still differ in their
        // UUID.
        p.setValue("PayloadUUID", ZVPropertyList::string(ZVExtensions::randomUUID()));
        p.setValue("PayloadType", ZVPropertyList::string("Configuration"));
        p.setValue("PayloadVersion", ZVPropertyList::integer(1));
        p.setValue("PayloadContent", ZVPropertyList::array(payloads));
        return p;
    }
    // Installs straight into the machine's store ("_computerlevel" or a user name).
    static void install(const std::string& scope, const ZVPropertyList& p) {
        auto outcome = simmac::profiles::install(p.xmlData(), scope, "fixture", "fixture");
        // A failed assertion leaves only this helper; the calling test records the failure and
        // goes on.
        ASSERT_EQ(outcome.status, 0) << outcome.message;
    }
    static std::vector<std::string> computerLevel() { return simmac::profiles::installedIdentifiers("_computerlevel"); }
    static std::vector<std::string> userLevel() { return simmac::profiles::installedIdentifiers("alex"); }

    // The logged-in user "alex" loses the admin group; "it" is the administrator who answers
    // the prompt. sudo: "nopasswd" lets alex run it without a password.
    void makeNonAdmin(bool sudoWithoutPassword) {
        // Entry 0 must be alex, because the groups are replaced by position; isAlexAdmin() reads
        // the same entry. The administrator "it" is appended, so call this once per test.
        editMachine([&](nlohmann::json& m) {
            m["users"][0]["groups"] = nlohmann::json::array({"staff", "everyone"});
            m["users"].push_back({{"name", "it"}, {"uid", 502}, {"groups", nlohmann::json::array({"staff", "admin"})}});
            m["sudo"] = sudoWithoutPassword ? "nopasswd" : "password";
        });
        answerPromptAsAdministrator(true);
    }
    void answerPromptAsAdministrator(bool answer) {
        // The handler outlives this call, hence the copy of `answer`.
        platform::Authorization::setPromptHandler(
            [answer](const platform::Authorization::PromptRequest& request)
                -> std::optional<platform::Authorization::Credentials> {
                // No credentials means that the prompt was turned down.
                if (!answer) return std::nullopt;
                // The suggested user is kept unless it is alex without the admin group: then "it"
                // answers. Both use the same password.
                return platform::Authorization::Credentials{
                    request.defaultUserName == "alex" && !isAlexAdmin() ? "it" : request.defaultUserName,
                    SimMacFixture::kAdminPassword};
            });
    }
    static bool isAlexAdmin() {
        nlohmann::json machine = simmac::machine();
        for (const auto& g : machine["users"][0]["groups"])
            if (g == "admin") return true;
        return false;
    }

    // The calls of the named tools: argv (tool name first) and "(root)" appended when privileged.
    std::vector<std::vector<std::string>> callsOf(const std::set<std::string>& tools) const {
        std::vector<std::vector<std::string>> calls;
        for (const auto& call : toolCalls()) {
            if (!tools.count(call["tool"].get<std::string>())) continue;
            std::vector<std::string> argv = call["argv"].get<std::vector<std::string>>();
            // Added to a copy of argv as its last element, so an unprivileged call still compares
            // equal to the plain argument list.
            if (call["privileged"].get<bool>()) argv.push_back("(root)");
            calls.push_back(argv);
        }
        return calls;
    }

    // Has no extension: ProfilesToolTests reads the listing written for "-o <path>" from
    // "<path>.plist".
    std::string listingPath() const { return ZVExtensions::tempDirectoryPath() + "/profiles"; }
};
