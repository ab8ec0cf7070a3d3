/*
 * Turns the wired profile of an add-LAN action into one configuration-profile dictionary. The EAP
 * block is copied into the shared EAPSettings, the credentials are looked up, and the payload
 * array is then filled in a fixed order: the given certificate, the matching root certificates,
 * the networks. The root certificates have to be built before the networks, because their freshly
 * made UUIDs are the anchors that the EAP part of a network payload refers to. Whether the EAP
 * method is TLS decides the system-mode keys at both levels of the profile.
 */
#include "ActionOperations/ZVMobileConfigBuilderLAN.h"

#include "ActionOperations/ZVMobileConfigCommon.h"
#include "Model/Actions/ZVAddLANAction.h"
#include "Model/LANProfile/ZVCertificateLAN.h"
#include "Model/LANProfile/ZVEAPLAN.h"
#include "Model/LANProfile/ZVLAN.h"
#include "Model/LANProfile/ZVLANProfile.h"
#include "Model/LANProfile/ZVProxyConfigurationLAN.h"
#include "Utils/ZVExtensions.h"
#include "Utils/ZVFormat.h"

namespace {

// Without an EAP block the settings stay empty, which later simply leaves the optional EAP keys
// out. A certificate without an alias still adds a nil entry here; rootCertificatePayloads drops
// it.
ZVMobileConfigCommon::EAPSettings eapSettings(const std::shared_ptr<ZVEAPLAN>& eap) {
    ZVMobileConfigCommon::EAPSettings settings;
    if (!eap) return settings;
    settings.eapMethodType = eap->eapMethodType();
    settings.phase2 = eap->phase2LAN();
    settings.anonymousIdentity = eap->anonymousIdentityLAN();
    settings.trustedServerNames = eap->trustedServerNamesLAN();
    for (const auto& certificate : eap->certificates())
        if (certificate) settings.certificateAliases.push_back(certificate->alias());
    return settings;
}

// The method is compared in lower case, so "TLS" and "tls" both match. A missing block or method
// counts as not TLS.
bool isTLS(const std::shared_ptr<ZVEAPLAN>& eap) {
    return eap && eap->methodLAN() && ZVExtensions::lowercaseString(*eap->methodLAN()) == "tls";
}

// The automatic script wins when both flags are set; with neither set, no proxy key is written.
void addProxyKeys(ZVPropertyList& payload, const std::shared_ptr<ZVProxyConfigurationLAN>& proxy) {
    if (!proxy) return;
    if (proxy->useAutomaticConfigurationScriptLAN()) {
        payload.setValue("ProxyType", ZVPropertyList::string("Auto"));
        ZVMobileConfigCommon::setString(payload, "ProxyPACURL", proxy->automaticConfigurationScriptURLLAN());
    } else if (proxy->useProxyServerLAN()) {
        payload.setValue("ProxyType", ZVPropertyList::string("Manual"));
        ZVMobileConfigCommon::setString(payload, "ProxyServer", proxy->proxyServerLAN());
        payload.setValue("ProxyServerPort", ZVPropertyList::integer(proxy->proxyPortLAN()));
    }
}

}  // namespace

std::optional<ZVPropertyList> ZVMobileConfigBuilderLAN::mobileConfigForCloudConfig(
    const std::shared_ptr<ZVCloudConfig>& cloudConfig, const std::shared_ptr<ZVAddLANAction>& action,
    const ZVPropertyList* certificateDict) {
    if (!action || !action->lanProfile()) return std::nullopt;
    const ZVLANProfile& profile = *action->lanProfile();
    bool tls = isTLS(profile.eapLAN());

    ZVPropertyList content = ZVPropertyList::array();
    std::optional<std::string> certificateUUID = ZVMobileConfigCommon::certificatePayloadUUID(certificateDict);
    if (certificateDict) content.addItem(*certificateDict);

    ZVMobileConfigCommon::EAPSettings eap = eapSettings(profile.eapLAN());
    std::optional<ZVCredentialsEntry> entry = ZVMobileConfigCommon::credentialsEntry(profile.credentialsUUIDLAN());
    // This return has to stay ahead of the loop, which reads entry->pass without checking the
    // entry again.
    if (!entry || ZVMobileConfigCommon::isEmpty(*entry)) return std::nullopt;

    std::vector<std::string> anchors;
    for (auto& payload : ZVMobileConfigCommon::rootCertificatePayloads(cloudConfig, eap.certificateAliases, &anchors))
        content.addItem(std::move(payload));

    // Type 0 means a network without EAP, whose password goes straight into the payload; any other
    // value puts the credentials inside EAPClientConfiguration.
    bool withEAP = profile.typeLAN() != 0;
    std::optional<std::string> lastNetworkName;
    // Counts the payloads written, not the list positions: for a network, a null and another
    // network the identifiers end in 0 and 1.
    int position = 0;
    for (const auto& lan : profile.lans()) {
        if (!lan) continue;
        ZVPropertyList payload = ZVPropertyList::dictionary();
        payload.setValue("AutoJoin", ZVPropertyList::boolean(true));
        if (withEAP) {
            payload.setValue("EAPClientConfiguration", ZVMobileConfigCommon::eapClientConfiguration(eap, anchors, entry));
            payload.setValue("EncryptionType", ZVPropertyList::string("WPA"));
        } else {
            payload.setValue("EncryptionType", ZVPropertyList::string("Any"));
            if (entry->pass && !ZVMobileConfigCommon::omitsPasswords())
                payload.setValue("Password", ZVPropertyList::string(*entry->pass));
        }
        payload.setValue("HIDDEN_NETWORK", ZVPropertyList::boolean(false));
        payload.setValue("Interface", ZVPropertyList::string("FirstActiveEthernet"));
        payload.setValue("PayloadDescription", ZVPropertyList::string("Wired 802.1x Profile for wired networks"));
        payload.setValue("PayloadIdentifier", ZVPropertyList::string(ZVStringWithFormat("com.tornvale.ethernet%d", position)));
        payload.setValue("PayloadType", ZVPropertyList::string("com.apple.firstactiveethernet.managed"));
        // Goes together with PayloadScope at the end: both system keys hang on the same flag, so
        // change them as a pair.
        if (!tls) {
            ZVPropertyList modes = ZVPropertyList::array();
            modes.addItem(ZVPropertyList::string("System"));
            payload.setValue("SetupModes", std::move(modes));
        }
        addProxyKeys(payload, profile.proxyConfigurationLAN());
        ZVMobileConfigCommon::addNetworkPayloadKeys(payload, cloudConfig, lan->name(), certificateUUID);
        content.addItem(std::move(payload));
        // The last network written lends its name to the whole profile; it stays nil when there
        // was none.
        lastNetworkName = lan->name();
        ++position;
    }
    ZVPropertyList top = ZVMobileConfigCommon::topLevel(cloudConfig, profile.nameLAN(), lastNetworkName, std::move(content));
    if (!tls) top.setValue("PayloadScope", ZVPropertyList::string("System"));
    return top;
}
