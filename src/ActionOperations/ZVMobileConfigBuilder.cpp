/*
 * Builds Apple configuration profiles as property lists: one for Wi-Fi networks, one for obtaining
 * a certificate through SCEP, and a single payload that wraps PKCS#12 data. The profile builders
 * first collect values from the model and the matching credentials entry, then fill dictionaries
 * and move each finished one into its parent. Without a usable action they return no profile.
 * Random UUIDs make the SCEP and PKCS#12 results differ from call to call.
 */
#include "ActionOperations/ZVMobileConfigBuilder.h"

#include "ActionOperations/ZVMobileConfigCommon.h"
#include "Model/Actions/ZVAddWLANAction.h"
#include "Model/Actions/ZVCredentialsAction.h"
#include "Model/Credentials/ZVCredentials.h"
#include "Model/Credentials/ZVTLSEnrollment.h"
#include "Model/WLANProfile/ZVCertificate.h"
#include "Model/WLANProfile/ZVEAP.h"
#include "Model/WLANProfile/ZVSSID.h"
#include "Model/WLANProfile/ZVWLANProfile.h"
#include "Model/ZVCloudConfig.h"
#include "Model/ZVOrganization.h"
#include "Utils/ZVExtensions.h"
#include "Utils/ZVUtils.h"

namespace {

ZVMobileConfigCommon::EAPSettings eapSettings(const std::shared_ptr<ZVEAP>& eap) {
    ZVMobileConfigCommon::EAPSettings settings;
    // Without EAP data the settings keep their defaults, and the caller still uses them for its
    // networks.
    if (!eap) return settings;
    settings.eapMethodType = eap->eapMethodType();
    settings.phase2 = eap->phase2();
    settings.anonymousIdentity = eap->anonymousIdentity();
    settings.trustedServerNames = eap->trustedServerNames();
    // Null certificates are skipped, so the alias list can be shorter than the certificate list
    // but keeps its order.
    for (const auto& certificate : eap->certificates())
        if (certificate) settings.certificateAliases.push_back(certificate->alias());
    return settings;
}

// Empty when the configuration or its organization is absent; callers pass the optional straight
// into their identifier formats.
std::optional<std::string> domainName(const std::shared_ptr<ZVCloudConfig>& cloudConfig) {
    if (!cloudConfig || !cloudConfig->organization()) return std::nullopt;
    return cloudConfig->organization()->domainName();
}

}  // namespace

std::optional<ZVPropertyList> ZVMobileConfigBuilder::mobileConfigForCloudConfig(
    const std::shared_ptr<ZVCloudConfig>& cloudConfig, const std::shared_ptr<ZVAddWLANAction>& action,
    const ZVPropertyList* certificateDict) {
    if (!action || !action->wlanProfile()) return std::nullopt;
    const ZVWLANProfile& profile = *action->wlanProfile();

    ZVPropertyList content = ZVPropertyList::array();
    // The certificate is optional. When given, it becomes the first payload, and the UUID taken
    // from it is handed to each network payload below.
    std::optional<std::string> certificateUUID = ZVMobileConfigCommon::certificatePayloadUUID(certificateDict);
    if (certificateDict) content.addItem(*certificateDict);

    ZVMobileConfigCommon::EAPSettings eap = eapSettings(profile.eap());
    std::optional<ZVCredentialsEntry> entry = ZVMobileConfigCommon::credentialsEntry(profile.credentialsUUID());
    // Filled by the call below, which therefore has to run before the network loop: each EAP
    // configuration there takes these anchors.
    std::vector<std::string> anchors;
    for (auto& payload : ZVMobileConfigCommon::rootCertificatePayloads(cloudConfig, eap.certificateAliases, &anchors))
        content.addItem(std::move(payload));

    std::optional<std::string> lastNetworkName;
    // Counts only payloads that are written: for networks A, null, B the identifiers end in wifi0
    // and wifi1, without a gap.
    int position = 0;
    for (const auto& ssid : profile.ssids()) {
        if (!ssid) continue;
        // Connection mode 0 means joining automatically; any other value turns it off.
        bool autoJoin = ssid->connectionMode() == 0;
        ZVPropertyList payload = ZVPropertyList::dictionary();
        payload.setValue("AutoJoin", ZVPropertyList::boolean(autoJoin));
        // The networks of one profile share the same EAP settings, anchors and credentials entry,
        // so this dictionary is built from the same input each time.
        payload.setValue("EAPClientConfiguration", ZVMobileConfigCommon::eapClientConfiguration(eap, anchors, entry));
        payload.setValue("EncryptionType", ZVPropertyList::string("WPA"));
        payload.setValue("HIDDEN_NETWORK", ZVPropertyList::boolean(ssid->nonBroadcast()));
        payload.setValue("PayloadDescription", ZVPropertyList::string("Configures wireless connectivity settings."));
        payload.setValue("PayloadIdentifier", ZVPropertyList::string(ZVStringWithFormat("com.tornvale.wifi%d", position)));
        payload.setValue("PayloadType", ZVPropertyList::string("com.apple.wifi.managed"));
        ZVMobileConfigCommon::setString(payload, "SSID_STR", ssid->name());
        ZVMobileConfigCommon::addNetworkPayloadKeys(payload, cloudConfig, ssid->name(), certificateUUID);
        content.addItem(std::move(payload));
        // The name is read from ssid because payload has just been moved from and must not be used
        // again.
        ZVNSLog("Autojoin mode for network %@ is %d", ssid->name(), autoJoin ? 1 : 0);
        lastNetworkName = ssid->name();
        ++position;
    }
    // With several networks the name passed on is that of the last non-null one. With none it is
    // unset, and the content holds only certificates.
    return ZVMobileConfigCommon::topLevel(cloudConfig, profile.name(), lastNetworkName, std::move(content));
}

ZVPropertyList ZVMobileConfigBuilder::payloadForPKCS12CertData(const std::vector<unsigned char>& pkcs12Data,
                                                              const std::string& password,
                                                              const std::shared_ptr<ZVCloudConfig>& cloudConfig) {
    ZVPropertyList payload = ZVPropertyList::dictionary();
    // The password sits in the result next to the data it opens, so the whole payload must be
    // handled as a secret.
    payload.setValue("Password", ZVPropertyList::string(password));
    payload.setValue("PayloadCertificateName", ZVPropertyList::string("enrolledCert.p12"));
    payload.setValue("PayloadContent", ZVMobileConfigCommon::data(pkcs12Data));
    payload.setValue("PayloadDescription",
                      ZVPropertyList::string("Provides device authentication (certificate or identity)."));
    payload.setValue("PayloadDisplayName", ZVPropertyList::string("enrolledCert.p12"));
    payload.setValue("PayloadIdentifier",
                      ZVPropertyList::string(ZVStringWithFormat("com.tornvale.%@.credential", domainName(cloudConfig))));
    ZVMobileConfigCommon::setString(payload, "PayloadOrganization", ZVMobileConfigCommon::organizationName(cloudConfig));
    payload.setValue("PayloadType", ZVPropertyList::string("com.apple.security.pkcs12"));
    // New on each call: wrapping the same data twice for one domain gives payloads with equal
    // identifiers but different UUIDs.
    payload.setValue("PayloadUUID", ZVPropertyList::string(ZVExtensions::randomUUID()));
    payload.setValue("PayloadVersion", ZVPropertyList::integer(1));
    return payload;
}

std::optional<ZVPropertyList> ZVMobileConfigBuilder::mobileConfigForSCEPEnrollmentWithConfig(
    const std::shared_ptr<ZVCloudConfig>& cloudConfig, const std::shared_ptr<ZVCredentialsAction>& action) {
    if (!action || !action->credentials() || action->credentials()->empty() || !action->credentials()->front())
        return std::nullopt;
    // Only the first credentials count; later ones in the list are ignored.
    const ZVCredentials& credentials = *action->credentials()->front();
    std::optional<ZVCredentialsEntry> entry = ZVMobileConfigCommon::credentialsEntry(credentials.uuid());
    std::shared_ptr<ZVTLSEnrollment> enrollment = credentials.tlsEnrollment();
    std::optional<std::string> organization = ZVMobileConfigCommon::organizationName(cloudConfig);
    std::optional<std::string> login = entry ? entry->login : std::nullopt;

    // A SCEP subject nests three arrays: the subject, a relative name, and a pair of type and
    // value. Login "user1" gives [[["CN", "user1"]]]. Each level is complete before it is moved
    // into the next.
    ZVPropertyList pair = ZVPropertyList::array();
    pair.addItem(ZVPropertyList::string("CN"));
    if (login) pair.addItem(ZVPropertyList::string(*login));
    ZVPropertyList rdn = ZVPropertyList::array();
    rdn.addItem(std::move(pair));
    ZVPropertyList subject = ZVPropertyList::array();
    subject.addItem(std::move(rdn));

    // The mail field of the alternative name carries the build model and full system version, not
    // an address. The text starts with "macOS" from Sierra on and with "Mac OS X" before.
    std::string osDescription = ZVStringWithFormat(ZVUtils::isRunningSierraOrGreater() ? "macOS %@ %@" : "Mac OS X %@ %@",
                                                   ZVUtils::runningOSBuildModel(), ZVUtils::runningOSFullVersionString());
    ZVPropertyList altName = ZVPropertyList::dictionary();
    altName.setValue("rfc822Name", ZVPropertyList::string(osDescription));

    ZVPropertyList inner = ZVPropertyList::dictionary();
    inner.setValue("Key Type", ZVPropertyList::string("RSA"));
    inner.setValue("Key Usage", ZVPropertyList::integer(0));
    // The entry's password serves as the SCEP challenge; without an entry the key is left out.
    if (entry) ZVMobileConfigCommon::setString(inner, "Challenge", entry->pass);
    // Without enrollment data the size is 0, and Name and URL are left out.
    inner.setValue("Keysize", ZVPropertyList::integer(enrollment ? enrollment->keySize() : 0));
    if (enrollment) ZVMobileConfigCommon::setString(inner, "Name", enrollment->caIdentity());
    inner.setValue("Retries", ZVPropertyList::integer(3));
    inner.setValue("RetryDelay", ZVPropertyList::integer(10));
    inner.setValue("Subject", std::move(subject));
    inner.setValue("SubjectAltName", std::move(altName));
    if (enrollment) ZVMobileConfigCommon::setString(inner, "URL", enrollment->url());

    // Used twice, which links the two levels: for domain D and UUID U the payload's identifier is
    // D.U.scep2 and the profile's PayloadUUID is D.U. The payload's own PayloadUUID is a separate
    // random one.
    std::string sharedUUID = ZVExtensions::randomUUID();
    ZVPropertyList payload = ZVPropertyList::dictionary();
    payload.setValue("PayloadContent", std::move(inner));
    payload.setValue("PayloadDescription", ZVPropertyList::string("Configures SCEP."));
    payload.setValue("PayloadDisplayName", ZVPropertyList::string(ZVStringWithFormat("%@ SCEP configuration", organization)));
    payload.setValue("PayloadIdentifier",
                      ZVPropertyList::string(ZVStringWithFormat("%@.%@.scep2", domainName(cloudConfig), sharedUUID)));
    ZVMobileConfigCommon::setString(payload, "PayloadOrganization", organization);
    payload.setValue("PayloadType", ZVPropertyList::string("com.apple.security.scep"));
    payload.setValue("PayloadUUID", ZVPropertyList::string(ZVExtensions::randomUUID()));
    payload.setValue("PayloadVersion", ZVPropertyList::integer(1));

    ZVPropertyList content = ZVPropertyList::array();
    content.addItem(std::move(payload));
    ZVPropertyList profile = ZVPropertyList::dictionary();
    profile.setValue("PayloadContent", std::move(content));
    profile.setValue("PayloadDescription", ZVPropertyList::string(ZVStringWithFormat("%@_SCEP", organization)));
    profile.setValue("PayloadDisplayName", ZVPropertyList::string(ZVStringWithFormat("%@ MobileConfig", organization)));
    // macOS treats a profile with a known identifier as an update of the installed one. The random
    // part gives each profile a new identifier, so a later one does not replace an earlier one.
    profile.setValue("PayloadIdentifier",
                      ZVPropertyList::string(ZVStringWithFormat("%@.%@", organization, ZVExtensions::randomUUID())));
    ZVMobileConfigCommon::setString(profile, "PayloadOrganization", organization);
    profile.setValue("PayloadRemovalDisallowed", ZVPropertyList::boolean(false));
    profile.setValue("PayloadType", ZVPropertyList::string("Configuration"));
    profile.setValue("PayloadUUID", ZVPropertyList::string(ZVStringWithFormat("%@.%@", domainName(cloudConfig), sharedUUID)));
    profile.setValue("PayloadVersion", ZVPropertyList::integer(1));
    return profile;
}
