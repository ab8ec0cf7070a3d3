/*
 * Supplies the property-list pieces from which a network profile is put together. A builder calls
 * rootCertificatePayloads first, since the UUIDs it hands out go into eapClientConfiguration, then
 * addNetworkPayloadKeys for each network, and topLevel last, because that takes the finished
 * payload array and the last network's name. Nothing is stored here: credentials are read from the
 * shared ZVActionsContext and the rest comes from the cloud configuration. Payload UUIDs are
 * random, so two builds of the same document differ.
 */
#include "ActionOperations/ZVMobileConfigCommon.h"

#include <algorithm>

#include "Model/Actions/ZVAddCertificateAction.h"
#include "Model/WLANProfile/ZVCertificate.h"
#include "Model/ZVCloudConfig.h"
#include "Model/ZVConfiguration.h"
#include "Model/ZVOrganization.h"
#include "Utils/ZVExtensions.h"
#include "Utils/ZVUtils.h"

namespace {

// The type number of an add-certificate action; ZVOperationFactory maps the same number to
// ZVAddCertificateActionOperation, so the two have to agree.
constexpr int kAddCertificateActionType = 8;

// Nil and empty both count as no alias. Without this, a certificate with an empty alias would
// match an empty alias in the EAP block.
bool hasAlias(const std::optional<std::string>& alias) {
    return alias && !alias->empty();
}

// Keeps the order and any duplicates of the values.
ZVPropertyList stringList(const std::vector<std::string>& values) {
    ZVPropertyList list = ZVPropertyList::array();
    for (const auto& value : values) list.addItem(ZVPropertyList::string(value));
    return list;
}

}  // namespace

void ZVMobileConfigCommon::setString(ZVPropertyList& dictionary, const std::string& key,
                                     const std::optional<std::string>& value) {
    if (value) dictionary.setValue(key, ZVPropertyList::string(*value));
}

ZVPropertyList ZVMobileConfigCommon::data(const std::vector<unsigned char>& bytes) {
    // plist_new_data copies the bytes into the new node, so the vector need not outlive the call.
    return ZVPropertyList::adopt(plist_new_data(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<ZVCredentialsEntry> ZVMobileConfigCommon::credentialsEntry(const std::optional<std::string>& uuid) {
    if (!uuid) return std::nullopt;
    return ZVActionsContext::sharedContext().credentialsForUUID(*uuid);
}

// Tests for presence, not for content: an entry whose login is an empty string is not empty.
bool ZVMobileConfigCommon::isEmpty(const ZVCredentialsEntry& entry) {
    return !entry.login && !entry.pass && !entry.userDescription && !entry.identity && !entry.commonName &&
           !entry.sanName;
}

// Only a comparison result of 0 omits them, so versions before and after 10.9 both keep their
// passwords. Code that writes a password has to ask here first, as eapClientConfiguration and the
// wired builder do.
bool ZVMobileConfigCommon::omitsPasswords() {
    return ZVUtils::numericCompare(ZVUtils::runningOSVersionString(), "10.9") == 0;
}

std::optional<std::string> ZVMobileConfigCommon::organizationName(const std::shared_ptr<ZVCloudConfig>& cloudConfig) {
    if (!cloudConfig || !cloudConfig->organization()) return std::nullopt;
    return cloudConfig->organization()->name();
}

// Walks the actions rather than the aliases. An alias listed twice therefore still gives one
// payload per matching action, while two actions whose certificates share a wanted alias give two
// payloads and two anchors. New UUIDs are appended to anchorUUIDs, which is not cleared first.
std::vector<ZVPropertyList> ZVMobileConfigCommon::rootCertificatePayloads(
    const std::shared_ptr<ZVCloudConfig>& cloudConfig, const std::vector<std::optional<std::string>>& aliases,
    std::vector<std::string>* anchorUUIDs) {
    std::vector<ZVPropertyList> payloads;
    if (!cloudConfig || !cloudConfig->deviceConfigurations()) return payloads;
    std::vector<std::string> wanted;
    for (const auto& alias : aliases)
        if (hasAlias(alias)) wanted.push_back(*alias);
    // An EAP block that names no usable alias gets no root certificates at all, rather than all
    // those in the document.
    if (wanted.empty()) return payloads;

    std::optional<std::string> organization = organizationName(cloudConfig);
    for (const auto& action : cloudConfig->deviceConfigurations()->actions()) {
        // Both the number and the class must fit: the cast yields null for an action of another
        // class that carries this type number.
        if (!action || action->type() != kAddCertificateActionType) continue;
        auto addCertificate = std::dynamic_pointer_cast<ZVAddCertificateAction>(action);
        if (!addCertificate || !addCertificate->certificate()) continue;
        const auto& certificate = *addCertificate->certificate();
        if (!hasAlias(certificate.alias()) ||
            std::find(wanted.begin(), wanted.end(), *certificate.alias()) == wanted.end())
            continue;

        // Kept in a variable because the same value goes into the payload and into anchorUUIDs; if
        // they differed, the network's anchor would point at no payload. The identifier below uses
        // a separate random UUID.
        std::string uuid = ZVExtensions::randomUUID();
        ZVPropertyList payload = ZVPropertyList::dictionary();
        payload.setValue("PayloadCertificateFileName", ZVPropertyList::string(""));
        payload.setValue("PayloadContent", data(certificate.certificateData()));
        payload.setValue("PayloadDescription",
                          ZVPropertyList::string("Provides device authentication (certificate or identity)."));
        setString(payload, "PayloadDisplayName", certificate.alias());
        payload.setValue("PayloadIdentifier",
                          ZVPropertyList::string(ZVStringWithFormat("com.tornva2.%@.credential2", ZVExtensions::randomUUID())));
        setString(payload, "PayloadOrganization", organization);
        payload.setValue("PayloadType", ZVPropertyList::string("com.apple.security.root"));
        payload.setValue("PayloadUUID", ZVPropertyList::string(uuid));
        payload.setValue("PayloadVersion", ZVPropertyList::integer(1));
        payloads.push_back(std::move(payload));
        if (anchorUUIDs) anchorUUIDs->push_back(uuid);
    }
    return payloads;
}

// Builds the dictionary from what is present. The three EAP-FAST keys are written as false
// whatever the method, while the method, identity, anchors and server names leave their keys out
// when missing or empty.
ZVPropertyList ZVMobileConfigCommon::eapClientConfiguration(const EAPSettings& eap,
                                                            const std::vector<std::string>& anchorUUIDs,
                                                            const std::optional<ZVCredentialsEntry>& entry) {
    ZVPropertyList config = ZVPropertyList::dictionary();
    if (eap.eapMethodType) {
        // The key takes a list of accepted types, so the single method number is wrapped in an
        // array: method 25 becomes an array holding just 25.
        ZVPropertyList types = ZVPropertyList::array();
        types.addItem(ZVPropertyList::integer(*eap.eapMethodType));
        config.setValue("AcceptEAPTypes", std::move(types));
    }
    config.setValue("EAPFASTProvisionPAC", ZVPropertyList::boolean(false));
    config.setValue("EAPFASTProvisionPACAnonymously", ZVPropertyList::boolean(false));
    config.setValue("EAPFASTUsePAC", ZVPropertyList::boolean(false));
    if (eap.anonymousIdentity && !eap.anonymousIdentity->empty())
        config.setValue("OuterIdentity", ZVPropertyList::string(*eap.anonymousIdentity));
    // Passed on as the document writes it; the profiles tool judges the value.
    if (eap.phase2 && !eap.phase2->empty()) config.setValue("TTLSInnerAuthentication", ZVPropertyList::string(*eap.phase2));
    if (!anchorUUIDs.empty()) config.setValue("PayloadCertificateAnchorUUID", stringList(anchorUUIDs));
    if (!eap.trustedServerNames.empty()) config.setValue("TLSTrustedServerNames", stringList(eap.trustedServerNames));
    // The password depends on the login: an entry with a password but no login writes neither key.
    // On the version that omits passwords, UserName is still written alone.
    if (entry && !isEmpty(*entry) && entry->login) {
        config.setValue("UserName", ZVPropertyList::string(*entry->login));
        if (entry->pass && !omitsPasswords()) config.setValue("UserPassword", ZVPropertyList::string(*entry->pass));
    }
    return config;
}

// A device configuration named "Office" and a network named "Lab" give "Office Lab".
std::string ZVMobileConfigCommon::networkPayloadDisplayName(const std::shared_ptr<ZVCloudConfig>& cloudConfig,
                                                            const std::optional<std::string>& networkName) {
    std::optional<std::string> configurationName;
    if (cloudConfig && cloudConfig->deviceConfigurations()) configurationName = cloudConfig->deviceConfigurations()->name();
    return ZVStringWithFormat("%@ %@", configurationName, networkName);
}

// Call it once for each network payload: every call makes a new PayloadUUID, so payloads of one
// profile do not share one. PayloadCertificateUUID is written only when a certificate payload with
// a UUID was given.
void ZVMobileConfigCommon::addNetworkPayloadKeys(ZVPropertyList& payload, const std::shared_ptr<ZVCloudConfig>& cloudConfig,
                                                 const std::optional<std::string>& networkName,
                                                 const std::optional<std::string>& certificateUUID) {
    setString(payload, "PayloadCertificateUUID", certificateUUID);
    payload.setValue("PayloadDisplayName", ZVPropertyList::string(networkPayloadDisplayName(cloudConfig, networkName)));
    setString(payload, "PayloadOrganization", organizationName(cloudConfig));
    payload.setValue("PayloadUUID", ZVPropertyList::string(ZVExtensions::randomUUID()));
    payload.setValue("PayloadVersion", ZVPropertyList::integer(1));
}

// Takes the payload array by value and moves it into the dictionary, so it must be complete before
// the call. The display name is the configuration's own description when that is not empty, and
// otherwise the organization and the last network's name.
ZVPropertyList ZVMobileConfigCommon::topLevel(const std::shared_ptr<ZVCloudConfig>& cloudConfig,
                                              const std::optional<std::string>& profileName,
                                              const std::optional<std::string>& lastNetworkName,
                                              ZVPropertyList payloadContent) {
    std::optional<std::string> organization = organizationName(cloudConfig);
    std::optional<std::string> description;
    if (cloudConfig && cloudConfig->deviceConfigurations())
        description = cloudConfig->deviceConfigurations()->mobileconfigDescription();

    ZVPropertyList profile = ZVPropertyList::dictionary();
    profile.setValue("PayloadContent", std::move(payloadContent));
    profile.setValue("PayloadDescription", ZVPropertyList::string(ZVStringWithFormat("The %@ profile", profileName)));
    profile.setValue("PayloadDisplayName",
                      ZVPropertyList::string(description && !description->empty()
                                                 ? *description
                                                 : ZVStringWithFormat("%@ %@", organization, lastNetworkName)));
    // The identifier rests on the last network's name alone, so reordering the networks changes
    // it. macOS treats a profile with an identifier already installed as a replacement for that
    // one.
    profile.setValue("PayloadIdentifier", ZVPropertyList::string(ZVStringWithFormat("com.tornvale.%@", lastNetworkName)));
    setString(profile, "PayloadOrganization", organization);
    profile.setValue("PayloadRemovalDisallowed", ZVPropertyList::boolean(false));
    profile.setValue("PayloadType", ZVPropertyList::string("Configuration"));
    profile.setValue("PayloadUUID", ZVPropertyList::string(ZVExtensions::randomUUID()));
    profile.setValue("PayloadVersion", ZVPropertyList::integer(1));
    return profile;
}

std::optional<std::string> ZVMobileConfigCommon::certificatePayloadUUID(const ZVPropertyList* certificateDict) {
    if (!certificateDict) return std::nullopt;
    return certificateDict->stringForKey("PayloadUUID");
}
