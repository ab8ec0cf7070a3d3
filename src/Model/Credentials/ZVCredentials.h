#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Model/ZVModelObject.h"

class ZVTLSEnrollment;
class ZVCertificatePinning;

inline constexpr uint64_t ZVCredentialTypeBrowserSignOn = 2;
inline constexpr uint64_t ZVCredentialTypePreSharedKey = 3;

// One "credentials" entry of a credentials action: how the user signs in and how the computer
// obtains its client certificate. Any type other than 2 and 3 means user name and password.
class ZVCredentials : public ZVModelObject {
public:
    uint64_t type() const { return type_; }
    void setType(uint64_t v) { type_ = v; }
    // Key of this entry's values in the run-time context.
    const std::optional<std::string>& uuid() const { return uuid_; }
    void setUuid(std::optional<std::string> v) { uuid_ = std::move(v); }
    const std::optional<std::string>& privateKeyNameMacOS() const { return privateKeyNameMacOS_; }
    void setPrivateKeyNameMacOS(std::optional<std::string> v) { privateKeyNameMacOS_ = std::move(v); }
    bool tlsMode() const { return tlsMode_; }
    void setTlsMode(bool v) { tlsMode_ = v; }
    const std::optional<std::string>& domainName() const { return domainName_; }
    void setDomainName(std::optional<std::string> v) { domainName_ = std::move(v); }
    const std::optional<std::string>& pattern() const { return pattern_; }
    void setPattern(std::optional<std::string> v) { pattern_ = std::move(v); }
    bool useRegEx() const { return useRegEx_; }
    void setUseRegEx(bool v) { useRegEx_ = v; }
    // Base64 of the UTF-8 regular expression the user name must match.
    const std::optional<std::string>& matchText() const { return matchText_; }
    void setMatchText(std::optional<std::string> v) { matchText_ = std::move(v); }
    // Base64 of the UTF-8 replacement template for the user name.
    const std::optional<std::string>& replaceText() const { return replaceText_; }
    void setReplaceText(std::optional<std::string> v) { replaceText_ = std::move(v); }
    // For a pre-shared-key entry: ask the user only when true, otherwise use psk().
    bool requiresPrompt() const { return requiresPrompt_; }
    void setRequiresPrompt(bool v) { requiresPrompt_ = v; }
    // A secret: never logged.
    const std::optional<std::string>& psk() const { return psk_; }
    void setPsk(std::optional<std::string> v) { psk_ = std::move(v); }
    const std::shared_ptr<ZVTLSEnrollment>& tlsEnrollment() const { return tlsEnrollment_; }
    void setTlsEnrollment(std::shared_ptr<ZVTLSEnrollment> v) { tlsEnrollment_ = std::move(v); }
    // Present: the enrollment connection pins.
    const std::shared_ptr<ZVCertificatePinning>& certificatePinning() const { return certificatePinning_; }
    void setCertificatePinning(std::shared_ptr<ZVCertificatePinning> v) { certificatePinning_ = std::move(v); }

private:
    uint64_t type_ = 0;
    std::optional<std::string> uuid_;
    std::optional<std::string> privateKeyNameMacOS_;
    bool tlsMode_ = false;
    std::optional<std::string> domainName_;
    std::optional<std::string> pattern_;
    bool useRegEx_ = false;
    std::optional<std::string> matchText_;
    std::optional<std::string> replaceText_;
    bool requiresPrompt_ = false;
    std::optional<std::string> psk_;
    std::shared_ptr<ZVTLSEnrollment> tlsEnrollment_;
    std::shared_ptr<ZVCertificatePinning> certificatePinning_;
};
