/*
 * Holds the EAP settings of a wired profile as plain values, which the setters store unchanged and
 * without checking them against one another. The certificate and server name lists can be replaced
 * as a whole or extended at the end, and they keep their order. Only eapMethodType() derives a
 * result; it works from the method text at the time of the call, so there is no cached number to
 * keep in step. The class does no locking, and the getters for texts and lists return references
 * into the object.
 */
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Model/ZVModelObject.h"

class ZVCertificateLAN;

// The 802.1X EAP settings of a wired profile.
class ZVEAPLAN : public ZVModelObject {
public:
    const std::optional<std::string>& methodLAN() const { return methodLAN_; }
    // Also changes what eapMethodType() returns from the next call on; clearing the text makes
    // that result nil.
    void setMethodLAN(std::optional<std::string> v) { methodLAN_ = std::move(v); }
    const std::optional<std::string>& phase2LAN() const { return phase2LAN_; }
    void setPhase2LAN(std::optional<std::string> v) { phase2LAN_ = std::move(v); }
    const std::optional<std::string>& authorIdLAN() const { return authorIdLAN_; }
    void setAuthorIdLAN(std::optional<std::string> v) { authorIdLAN_ = std::move(v); }
    const std::optional<std::string>& userDomainLAN() const { return userDomainLAN_; }
    void setUserDomainLAN(std::optional<std::string> v) { userDomainLAN_ = std::move(v); }
    const std::optional<std::string>& anonymousIdentityLAN() const { return anonymousIdentityLAN_; }
    void setAnonymousIdentityLAN(std::optional<std::string> v) { anonymousIdentityLAN_ = std::move(v); }

    // The certificate authorities the block names, in document order.
    const std::vector<std::shared_ptr<ZVCertificateLAN>>& certificates() const { return certificates_; }
    // Replaces the whole list, so certificates added earlier through addCertificateLAN() are gone.
    // The parameter is taken by value and moved, so a caller that hands over a temporary causes no
    // copy of the vector.
    void setCertificates(std::vector<std::shared_ptr<ZVCertificateLAN>> v) { certificates_ = std::move(v); }
    void addCertificateLAN(std::shared_ptr<ZVCertificateLAN> certificate);

    // Names the server certificate must carry, in document order; empty names are kept.
    const std::vector<std::string>& trustedServerNamesLAN() const { return trustedServerNamesLAN_; }
    void setTrustedServerNamesLAN(std::vector<std::string> v) { trustedServerNamesLAN_ = std::move(v); }
    // Adds the name at the end without looking for duplicates. Growth can reallocate the vector,
    // so iterators and element references taken from trustedServerNamesLAN() must not be kept
    // across this call.
    void addTrustedServerNameLAN(std::string name) { trustedServerNamesLAN_.push_back(std::move(name)); }

    // No element of a wired profile fills these three.
    bool useRegExLAN() const { return useRegExLAN_; }
    void setUseRegExLAN(bool v) { useRegExLAN_ = v; }
    const std::optional<std::string>& matchTextLAN() const { return matchTextLAN_; }
    void setMatchTextLAN(std::optional<std::string> v) { matchTextLAN_ = std::move(v); }
    const std::optional<std::string>& replaceTextLAN() const { return replaceTextLAN_; }
    void setReplaceTextLAN(std::optional<std::string> v) { replaceTextLAN_ = std::move(v); }

    bool enableServerValidationLAN() const { return enableServerValidationLAN_; }
    void setEnableServerValidationLAN(bool v) { enableServerValidationLAN_ = v; }
    bool enableFastReconnectLAN() const { return enableFastReconnectLAN_; }
    void setEnableFastReconnectLAN(bool v) { enableFastReconnectLAN_ = v; }
    bool allowNewConnectionsLAN() const { return allowNewConnectionsLAN_; }
    void setAllowNewConnectionsLAN(bool v) { allowNewConnectionsLAN_ = v; }
    bool innerEAPOptionalLAN() const { return innerEAPOptionalLAN_; }
    void setInnerEAPOptionalLAN(bool v) { innerEAPOptionalLAN_ = v; }
    bool enableQuarantineChecksLAN() const { return enableQuarantineChecksLAN_; }
    void setEnableQuarantineChecksLAN(bool v) { enableQuarantineChecksLAN_ = v; }
    bool requireCryptoBindingLAN() const { return requireCryptoBindingLAN_; }
    void setRequireCryptoBindingLAN(bool v) { requireCryptoBindingLAN_ = v; }
    bool cacheUserDataLAN() const { return cacheUserDataLAN_; }
    void setCacheUserDataLAN(bool v) { cacheUserDataLAN_ = v; }
    std::int32_t authModeLAN() const { return authModeLAN_; }
    void setAuthModeLAN(std::int32_t v) { authModeLAN_ = v; }

    // The EAP type number of methodLAN(): TTLS 21, PEAP 25, TLS 13; nil for any other or none.
    std::optional<int> eapMethodType() const;

private:
    // For the optional texts, no value means "not set", which stays distinct from an empty text.
    std::optional<std::string> methodLAN_;
    std::optional<std::string> phase2LAN_;
    std::optional<std::string> authorIdLAN_;
    std::optional<std::string> userDomainLAN_;
    std::optional<std::string> anonymousIdentityLAN_;
    // Shared ownership: a certificate lives on while this list or another holder still refers to
    // it.
    std::vector<std::shared_ptr<ZVCertificateLAN>> certificates_;
    std::vector<std::string> trustedServerNamesLAN_;
    bool useRegExLAN_ = false;
    std::optional<std::string> matchTextLAN_;
    std::optional<std::string> replaceTextLAN_;
    // The flags start as false, so a setting that was never stored reads the same as one
    // explicitly set to false.
    bool enableServerValidationLAN_ = false;
    bool enableFastReconnectLAN_ = false;
    bool allowNewConnectionsLAN_ = false;
    bool innerEAPOptionalLAN_ = false;
    bool enableQuarantineChecksLAN_ = false;
    bool requireCryptoBindingLAN_ = false;
    bool cacheUserDataLAN_ = false;
    // Starts at 0 and has no range check; negative numbers are kept as given.
    std::int32_t authModeLAN_ = 0;
};
