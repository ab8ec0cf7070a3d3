#pragma once
#include "ActionOperations/BaseOperations/ZVActionOperation.h"

// Type 8: makes the machine trust one CA certificate of the document. An administrator gets it
// into the System keychain as a trusted root ("trustRoot" for a self-signed authority,
// "trustAsRoot" for any other), anyone else into the login keychain without trust settings. A
// certificate marked for Firefox is also queued for the Firefox certificate operation. Always
// finishes without an error: the wizard goes on whatever the keychain said.
class ZVAddCertificateActionOperation : public ZVActionOperation {
public:
    void operationStart() override;
    std::optional<std::string> statusString() const override;
    double progress() const override;

    // The scripts run for a certificate file: as root into the System keychain with the trust
    // setting (one of the two names above), or as the user into the login keychain. The path is
    // one quoted shell word.
    static std::string systemKeychainScript(const std::string& trustSetting, const std::string& certificatePath);
    static std::string loginKeychainScript(const std::string& certificatePath);
    // "trustRoot" when the subject's and the issuer's common names are present and equal.
    static std::string trustSettingForCertificate(const std::vector<unsigned char>& der);
};
