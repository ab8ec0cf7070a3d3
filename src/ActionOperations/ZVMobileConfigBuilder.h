#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Utils/ZVPropertyList.h"

class ZVCloudConfig;
class ZVAddWLANAction;
class ZVCredentialsAction;

// Builds the configuration profile (a property-list dictionary) that installs a Wi-Fi profile of
// the document from 10.7 on: one network payload per SSID, a root-certificate payload per
// certificate authority the EAP block names, and the credentials entered for the networks.
// Class operations only; nothing is kept between calls.
class ZVMobileConfigBuilder {
public:
    ZVMobileConfigBuilder() = delete;

    // The Wi-Fi profile dictionary; nil only when the action carries no Wi-Fi profile.
    // `certificateDict`, when given, is a ready payload with its own PayloadUUID: it goes first
    // and every network payload refers to it.
    static std::optional<ZVPropertyList> mobileConfigForCloudConfig(const std::shared_ptr<ZVCloudConfig>& cloudConfig,
                                                                    const std::shared_ptr<ZVAddWLANAction>& action,
                                                                    const ZVPropertyList* certificateDict);

    // An identity payload ("com.apple.security.pkcs12") around PKCS#12 bytes.
    static ZVPropertyList payloadForPKCS12CertData(const std::vector<unsigned char>& pkcs12Data, const std::string& password,
                                                   const std::shared_ptr<ZVCloudConfig>& cloudConfig);

    // A profile with one SCEP payload, from the first credentials entry of the action; nil when
    // the action has none.
    static std::optional<ZVPropertyList> mobileConfigForSCEPEnrollmentWithConfig(
        const std::shared_ptr<ZVCloudConfig>& cloudConfig, const std::shared_ptr<ZVCredentialsAction>& action);
};
