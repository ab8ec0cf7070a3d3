#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <regex>
#include <string>

#include <nlohmann/json.hpp>

#include "KeychainTestIdentities.h"
#include "MainLoopTestSupport.h"
#include "Model/Actions/ZVAction.h"
#include "Model/Parser/ZVCloudConfigParser.h"
#include "Model/ZVActionsContext.h"
#include "Model/ZVCloudConfig.h"
#include "Model/ZVConfiguration.h"
#include "PkiTestAuthority.h"
#include "Utils/ZVPropertyList.h"
#include "platform/Keychain.h"

// What the configuration-profile tests share: the document around a profile action, the
// credentials an operation reads, running an operation for a document, and a profile dictionary
// as JSON. ProfilesFixture adds the installed profiles.

// A document of one organization and one device configuration around the given actions.
inline std::shared_ptr<ZVCloudConfig> profileDocument(const std::string& actions, const std::string& extra = "") {
    std::string xml =
        "<zelvaneResponse><organization><name>Tornvale Test</name><domainName>test.tornvale.example</domainName>"
        "</organization><deviceConfiguration id=\"t\"><name>Campus</name>" +
        extra + actions + "</deviceConfiguration></zelvaneResponse>";
    return ZVCloudConfigParser::parseDocument(xml, nullptr);
}

// The first action of the document of the given type.
template <typename T>
std::shared_ptr<T> actionOfType(const std::shared_ptr<ZVCloudConfig>& config, int type) {
    for (const auto& action : config->deviceConfigurations()->actions())
        if (action->type() == type) return std::dynamic_pointer_cast<T>(action);
    return nullptr;
}

inline void storeCredentials(const std::string& uuid, std::optional<std::string> login, std::optional<std::string> pass) {
    auto& context = ZVActionsContext::sharedContext();
    context.ensureCredentialsForUUID(uuid);
    context.updateCredentialsForUUID(uuid, [&](ZVCredentialsEntry& entry) {
        entry.login = login;
        entry.pass = pass;
    });
}

// The credentials entry under the UUID as an enrollment leaves it: login "jdoe", password
// "s3cret", and an identity in the login keychain whose certificate names "jdoe@test", with that
// common name and the identity in the entry.
inline platform::KeychainIdentityRef storeEnrolledCredentials(const std::string& uuid) {
    storeCredentials(uuid, "jdoe", "s3cret");
    pki::CertificateOptions options;
    options.subject = {{"CN", "jdoe@test"}};
    pki::TestCertificate certificate = pki::makeCertificate(pki::TestKey::shared(0), options);
    platform::KeychainIdentityRef identity = addTestIdentity(platform::Keychain::login(), pki::TestKey::shared(0),
                                                             certificate, "Tornvale Vantrel - a - b");
    ZVActionsContext::sharedContext().updateCredentialsForUUID(uuid, [&](ZVCredentialsEntry& entry) {
        entry.identity = identity;
        entry.commonName = "jdoe@test";
    });
    return identity;
}

// Runs the operation for the document's first action of the type as the queue does (start, work
// on its own thread) and waits until its work has ended.
template <typename Operation, typename Action>
std::shared_ptr<Operation> runDocumentOperation(const std::string& actions, int type) {
    auto config = profileDocument(actions);
    auto operation = std::make_shared<Operation>();
    operation->setAction(actionOfType<Action>(config, type));
    operation->setCloudConfig(config);
    operation->start();
    // A hang guard only: an operation runs several tools, slow under the sanitizers.
    EXPECT_TRUE(runMainLoopUntil([&] { return operation->isFinished() && operation->isWorkDone(); },
                                 std::chrono::minutes(3)));
    return operation;
}

// A property list as JSON for exact comparison: data as "<data hex>", integers as numbers.
inline nlohmann::json plistJson(const ZVPropertyList& value) {
    plist_t node = value.node();
    switch (plist_get_node_type(node)) {
        case PLIST_STRING:
            return *value.stringValue();
        case PLIST_BOOLEAN: {
            uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return b != 0;
        }
        case PLIST_UINT: {
            uint64_t v = 0;
            plist_get_uint_val(node, &v);
            return static_cast<long long>(v);
        }
        case PLIST_DATA: {
            uint64_t length = 0;
            const char* bytes = plist_get_data_ptr(node, &length);
            static const char* digits = "0123456789abcdef";
            std::string hex = "<data ";
            for (uint64_t i = 0; i < length; ++i) {
                hex += digits[static_cast<unsigned char>(bytes[i]) >> 4];
                hex += digits[static_cast<unsigned char>(bytes[i]) & 15];
            }
            return hex + ">";
        }
        case PLIST_ARRAY: {
            nlohmann::json list = nlohmann::json::array();
            for (const auto& item : value.items()) list.push_back(plistJson(item));
            return list;
        }
        case PLIST_DICT: {
            nlohmann::json dict = nlohmann::json::object();
            for (const auto& key : value.keys()) dict[key] = plistJson(value.valueForKey(key));
            return dict;
        }
        default:
            return "<other>";
    }
}

// Random UUIDs become "<UUID>" (each one numbered by first appearance, so references between
// payloads stay checkable: "<UUID1>" listed as an anchor is the payload whose PayloadUUID is
// "<UUID1>").
inline nlohmann::json withNumberedUUIDs(const nlohmann::json& value) {
    static const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::map<std::string, int> seen;
    std::function<nlohmann::json(const nlohmann::json&)> walk = [&](const nlohmann::json& v) -> nlohmann::json {
        if (v.is_string()) {
            std::string text = v.get<std::string>(), out;
            auto begin = std::sregex_iterator(text.begin(), text.end(), uuid);
            size_t last = 0;
            for (auto it = begin; it != std::sregex_iterator(); ++it) {
                out += text.substr(last, static_cast<size_t>(it->position()) - last);
                auto [entry, fresh] = seen.emplace(it->str(), static_cast<int>(seen.size()) + 1);
                out += "<UUID" + std::to_string(entry->second) + ">";
                last = static_cast<size_t>(it->position() + it->length());
            }
            return out + text.substr(last);
        }
        if (v.is_array()) {
            nlohmann::json list = nlohmann::json::array();
            for (const auto& item : v) list.push_back(walk(item));
            return list;
        }
        if (v.is_object()) {
            // Payload order fixes the numbering: walk PayloadContent lists before anything else.
            nlohmann::json dict = nlohmann::json::object();
            if (v.contains("PayloadContent")) dict["PayloadContent"] = walk(v["PayloadContent"]);
            for (auto it = v.begin(); it != v.end(); ++it)
                if (it.key() != "PayloadContent") dict[it.key()] = walk(it.value());
            return dict;
        }
        return v;
    };
    return walk(value);
}
