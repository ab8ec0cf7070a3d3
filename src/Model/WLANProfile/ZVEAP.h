/*
 * Holds the EAP settings of a Wi-Fi profile as plain values that are filled through setters and
 * read back unchanged. Nothing is validated on the way in, so an unknown method name is stored
 * like any other and shows up only as a nil eapMethodType(). The two lists can be replaced whole
 * or grown one entry at a time; the add calls append, so document order holds only if they are
 * made in that order.
 */
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Model/ZVModelObject.h"

// The declaration is enough here because the class holds certificates only through shared
// pointers; code that looks inside one needs the full header.
class ZVCertificate;

// The 802.1X EAP settings shared by every network of a Wi-Fi profile.
class ZVEAP : public ZVModelObject {
public:
    // Outer method: "tls", "ttls" or "peap" in any case.
    const std::optional<std::string>& method() const { return method_; }
    // Kept exactly as given, case included; the lower-casing for the type lookup works on a copy.
    void setMethod(std::optional<std::string> v) { method_ = std::move(v); }
    const std::optional<std::string>& phase2() const { return phase2_; }
    void setPhase2(std::optional<std::string> v) { phase2_ = std::move(v); }
    const std::optional<std::string>& authorId() const { return authorId_; }
    void setAuthorId(std::optional<std::string> v) { authorId_ = std::move(v); }
    const std::optional<std::string>& userDomain() const { return userDomain_; }
    void setUserDomain(std::optional<std::string> v) { userDomain_ = std::move(v); }
    const std::optional<std::string>& anonymousIdentity() const { return anonymousIdentity_; }
    void setAnonymousIdentity(std::optional<std::string> v) { anonymousIdentity_ = std::move(v); }

    // The certificate authorities the block names, in document order.
    const std::vector<std::shared_ptr<ZVCertificate>>& certificates() const { return certificates_; }
    // Replaces the whole list, so entries added earlier are dropped.
    void setCertificates(std::vector<std::shared_ptr<ZVCertificate>> v) { certificates_ = std::move(v); }
    // Appends without a null or duplicate check: the same certificate added twice is listed twice.
    void addCertificate(std::shared_ptr<ZVCertificate> certificate);

    // Names the server certificate must carry, in document order; empty names are kept.
    const std::vector<std::string>& trustedServerNames() const { return trustedServerNames_; }
    void setTrustedServerNames(std::vector<std::string> v) { trustedServerNames_ = std::move(v); }
    // Adding "a", "" and "a" gives three entries, in that order.
    void addTrustedServerName(std::string name) { trustedServerNames_.push_back(std::move(name)); }

    bool useRegEx() const { return useRegEx_; }
    void setUseRegEx(bool v) { useRegEx_ = v; }
    const std::optional<std::string>& matchText() const { return matchText_; }
    void setMatchText(std::optional<std::string> v) { matchText_ = std::move(v); }
    const std::optional<std::string>& replaceText() const { return replaceText_; }
    // Independent of useRegEx and matchText: setting one of the three leaves the others as they
    // are.
    void setReplaceText(std::optional<std::string> v) { replaceText_ = std::move(v); }
    bool enableServerValidation() const { return enableServerValidation_; }
    void setEnableServerValidation(bool v) { enableServerValidation_ = v; }
    bool enableFastReconnect() const { return enableFastReconnect_; }
    void setEnableFastReconnect(bool v) { enableFastReconnect_ = v; }
    bool allowNewConnections() const { return allowNewConnections_; }
    void setAllowNewConnections(bool v) { allowNewConnections_ = v; }
    bool innerEAPOptional() const { return innerEAPOptional_; }
    void setInnerEAPOptional(bool v) { innerEAPOptional_ = v; }
    bool enableQuarantineChecks() const { return enableQuarantineChecks_; }
    void setEnableQuarantineChecks(bool v) { enableQuarantineChecks_ = v; }
    bool requireCryptoBinding() const { return requireCryptoBinding_; }
    void setRequireCryptoBinding(bool v) { requireCryptoBinding_ = v; }
    bool cacheUserData() const { return cacheUserData_; }
    void setCacheUserData(bool v) { cacheUserData_ = v; }
    std::int32_t authMode() const { return authMode_; }
    void setAuthMode(std::int32_t v) { authMode_ = v; }

    // The EAP type number of method(): TTLS 21, PEAP 25, TLS 13; nil for any other or none.
    std::optional<int> eapMethodType() const;

private:
    // Nil and an empty string stay distinct here, though eapMethodType() gives nil for both.
    std::optional<std::string> method_;
    std::optional<std::string> phase2_;
    std::optional<std::string> authorId_;
    std::optional<std::string> userDomain_;
    std::optional<std::string> anonymousIdentity_;
    // Ownership is shared, so a certificate lives at least as long as this list holds it.
    std::vector<std::shared_ptr<ZVCertificate>> certificates_;
    std::vector<std::string> trustedServerNames_;
    // Unlike the optional texts, a flag that was never set cannot be told from one set to false.
    bool useRegEx_ = false;
    std::optional<std::string> matchText_;
    std::optional<std::string> replaceText_;
    bool enableServerValidation_ = false;
    bool enableFastReconnect_ = false;
    bool allowNewConnections_ = false;
    bool innerEAPOptional_ = false;
    bool enableQuarantineChecks_ = false;
    bool requireCryptoBinding_ = false;
    bool cacheUserData_ = false;
    std::int32_t authMode_ = 0;
};
