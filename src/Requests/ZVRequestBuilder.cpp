/*
 * Assembles the device report in two forms. The XML form starts from a common root that carries
 * the schema, request type and config version, then adds organization and device elements; the
 * JSON form fills an ordered object inside ZVEventReport::loggedDocument. A config without a
 * version or organization simply yields XML without that part.
 */
#include "Requests/ZVRequestBuilder.h"

#include "Model/Device/ZVDevice.h"
#include "Model/ZVActionsContext.h"
#include "Model/ZVCloudConfig.h"
#include "Model/ZVConfiguration.h"
#include "Model/ZVOrganization.h"
#include "Model/ZVReportingDetails.h"
#include "Requests/ZVEventReport.h"
#include "Requests/ZVXMLDocument.h"
#include "Utils/ZVUtils.h"
#include "Utils/ZVXMLElement.h"

std::shared_ptr<ZVXMLElement> ZVRequestBuilder::createXMLRequestRootElementWithType(const std::string& type,
                                                                                   const ZVCloudConfig& cloudConfig) {
    auto root = ZVXMLElement::elementWithName("zelvaneRequest");
    root->addAttribute("xmlns", ZVRequestSchemaNamespace);
    root->addAttribute("type", type);
    if (cloudConfig.version()) root->addAttribute("version", *cloudConfig.version());

    const auto& configuration = cloudConfig.deviceConfigurations();
    // Without a device configuration there are no reporting settings, which counts as not asking
    // for the user identity.
    std::shared_ptr<ZVReportingDetails> settings = configuration ? configuration->reportingDetails() : nullptr;
    if (settings && settings->reportUserIdentity()) {
        // The XML form carries the login only, never the certificate names.
        std::optional<ZVCredentialsEntry> entry = ZVActionsContext::sharedContext().lastCredentialsEntry();
        // A missing entry, a missing login and an empty login all drop the whole user element, so
        // no blank identity is sent.
        if (entry && entry->login && !entry->login->empty()) {
            auto user = ZVXMLElement::elementWithName("user");
            user->addChild(ZVXMLElement::elementWithName("identity", *entry->login));
            root->addChild(user);
        }
    }
    return root;
}

std::shared_ptr<ZVXMLDocument> ZVRequestBuilder::buildReportXMLForCloudConfig(const ZVCloudConfig& cloudConfig) {
    // The root may already hold the user element, so organization and device are added after it.
    auto root = createXMLRequestRootElementWithType(ZVReportRequestType, cloudConfig);
    if (cloudConfig.organization()) root->addChild(cloudConfig.organization()->generateXML());
    root->addChild(ZVDevice::currentDevice()->generateXML());
    return std::make_shared<ZVXMLDocument>(root);
}

std::optional<std::string> ZVRequestBuilder::buildReportJSONForCloudConfig(const ZVCloudConfig& cloudConfig) {
    return ZVEventReport::loggedDocument([&] {
        nlohmann::ordered_json document = nlohmann::ordered_json::object();
        // ordered_json keeps keys in insertion order, so the order of these assignments is the
        // order in the document.
        document["type"] = "deviceReport";
        document["source"] = "device";
        document["configInfo"] = ZVEventReport::configInfo(cloudConfig);
        document["device"] = ZVEventReport::deviceObject(false);
        return document;
    });
}
