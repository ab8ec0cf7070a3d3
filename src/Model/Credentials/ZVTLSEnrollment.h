/*
 * Stores the settings of one enrollment service as plain values; the setters check nothing and the
 * class does no locking. Optional texts keep "not set" apart from an empty text, while flags and
 * numbers start at false and 0, so an unset number reads the same as an explicit 0. The authority
 * certificates can only be appended, and the getters for texts and for the list return references
 * into the object.
 */
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Model/ZVModelObject.h"

class ZVCertificate;

// The "TLSEnrollment" of a credentials entry: the enrollment service and its reuse policy.
class ZVTLSEnrollment : public ZVModelObject {
public:
    const std::optional<std::string>& url() const { return url_; }
    void setUrl(std::optional<std::string> v) { url_ = std::move(v); }
    const std::optional<std::string>& caIdentity() const { return caIdentity_; }
    void setCaIdentity(std::optional<std::string> v) { caIdentity_ = std::move(v); }
    const std::optional<std::string>& webSSOUrl() const { return webSSOUrl_; }
    void setWebSSOUrl(std::optional<std::string> v) { webSSOUrl_ = std::move(v); }
    bool allowExistingCertificateReuse() const { return allowExistingCertificateReuse_; }
    void setAllowExistingCertificateReuse(bool v) { allowExistingCertificateReuse_ = v; }
    bool checkForRevocation() const { return checkForRevocation_; }
    void setCheckForRevocation(bool v) { checkForRevocation_ = v; }
    // Days of validity a certificate must still have to be reused.
    int64_t minimalRemainingValidity() const { return minimalRemainingValidity_; }
    void setMinimalRemainingValidity(int64_t v) { minimalRemainingValidity_ = v; }
    // The issuing authority's certificates, in document order.
    const std::vector<std::shared_ptr<ZVCertificate>>& caCertificates() const { return caCertificates_; }
    // A null pointer is dropped, so readers of caCertificates() may dereference its entries;
    // duplicates are kept. Appending can reallocate the vector, which invalidates iterators taken
    // from it earlier.
    void addCertificate(std::shared_ptr<ZVCertificate> certificate) {
        if (certificate) caCertificates_.push_back(std::move(certificate));
    }
    int64_t protocol() const { return protocol_; }
    void setProtocol(int64_t v) { protocol_ = v; }
    int64_t keySize() const { return keySize_; }
    void setKeySize(int64_t v) { keySize_ = v; }
    int64_t sanType() const { return sanType_; }
    void setSanType(int64_t v) { sanType_ = v; }

private:
    std::optional<std::string> url_;
    std::optional<std::string> caIdentity_;
    std::optional<std::string> webSSOUrl_;
    bool allowExistingCertificateReuse_ = false;
    bool checkForRevocation_ = false;
    // With the initial 0, no remaining days are demanded.
    int64_t minimalRemainingValidity_ = 0;
    std::vector<std::shared_ptr<ZVCertificate>> caCertificates_;
    int64_t protocol_ = 0;
    int64_t keySize_ = 0;
    int64_t sanType_ = 0;
};
