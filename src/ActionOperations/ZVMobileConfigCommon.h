#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Model/ZVActionsContext.h"
#include "Utils/ZVPropertyList.h"

class ZVCloudConfig;

// What the Wi-Fi and the wired configuration-profile builders share: the root-certificate
// payloads, the EAP client configuration, the top-level dictionary and the credentials rules.
// The two builders differ only in their network payloads; everything here serves both.
class ZVMobileConfigCommon {
public:
    ZVMobileConfigCommon() = delete;

    // The EAP block of either profile kind, as the builders read it.
    struct EAPSettings {
        std::optional<int> eapMethodType;
        std::optional<std::string> phase2;
        std::optional<std::string> anonymousIdentity;
        std::vector<std::string> trustedServerNames;
        std::vector<std::optional<std::string>> certificateAliases;
    };

    // Sets the text under the key only when it is present: a nil value leaves its key out.
    static void setString(ZVPropertyList& dictionary, const std::string& key, const std::optional<std::string>& value);
    // Byte data as a property-list value.
    static ZVPropertyList data(const std::vector<unsigned char>& bytes);

    // The credentials entry stored under the UUID, or nil.
    static std::optional<ZVCredentialsEntry> credentialsEntry(const std::optional<std::string>& uuid);
    // An entry that holds no value at all.
    static bool isEmpty(const ZVCredentialsEntry& entry);
    // Passwords are left out of profiles on 10.9 exactly (the version text compares equal to "10.9").
    static bool omitsPasswords();

    static std::optional<std::string> organizationName(const std::shared_ptr<ZVCloudConfig>& cloudConfig);

    // One root-certificate payload per add-certificate action of the document whose certificate's
    // alias is among `aliases` (document order, every such action, whether or not it applies to
    // this computer); their PayloadUUIDs, in order, go to `anchorUUIDs`.
    static std::vector<ZVPropertyList> rootCertificatePayloads(const std::shared_ptr<ZVCloudConfig>& cloudConfig,
                                                               const std::vector<std::optional<std::string>>& aliases,
                                                               std::vector<std::string>* anchorUUIDs);

    // The EAPClientConfiguration dictionary of a network payload.
    static ZVPropertyList eapClientConfiguration(const EAPSettings& eap, const std::vector<std::string>& anchorUUIDs,
                                                 const std::optional<ZVCredentialsEntry>& entry);

    // The PayloadDisplayName of a network payload: the device configuration's name, one space and
    // the network's name. The lookup of installed wired profiles matches it again.
    static std::string networkPayloadDisplayName(const std::shared_ptr<ZVCloudConfig>& cloudConfig,
                                                 const std::optional<std::string>& networkName);

    // The keys every network payload has in common with the same values.
    static void addNetworkPayloadKeys(ZVPropertyList& payload, const std::shared_ptr<ZVCloudConfig>& cloudConfig,
                                      const std::optional<std::string>& networkName,
                                      const std::optional<std::string>& certificateUUID);

    // The top-level dictionary around the payloads (PayloadScope is the wired builder's own).
    static ZVPropertyList topLevel(const std::shared_ptr<ZVCloudConfig>& cloudConfig,
                                   const std::optional<std::string>& profileName,
                                   const std::optional<std::string>& lastNetworkName, ZVPropertyList payloadContent);

    // The PayloadUUID of a given certificate payload (nil when none is given or it has none).
    static std::optional<std::string> certificatePayloadUUID(const ZVPropertyList* certificateDict);
};
