#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class ZVOrganization;
class ZVConfiguration;
class ZVTLSChallenge;

// The eleven values an enrollment API request is made with.
struct ZVAPIRequestValues {
    std::optional<std::string> identity;
    std::shared_ptr<ZVOrganization> organization;
    std::shared_ptr<ZVConfiguration> deviceConfiguration;
    std::shared_ptr<ZVTLSChallenge> challenge;
    std::optional<std::string> transactionID;
    std::optional<nlohmann::ordered_json> attributes;
    std::optional<std::vector<std::string>> clientCertificates;  // Base64 of DER certificates
    std::optional<std::string> caIdentity;
    std::optional<std::string> userDescription;
    bool reportIP = false;
    bool reuseCertificate = false;
};

// The common envelope of an enrollment API request: the JSON body with its version and type, the
// user identity, the challenge records, the default device attributes and the configuration
// information. Concrete requests name their type and version and add their own keys.
class ZVBaseAPIActionRequest {
public:
    explicit ZVBaseAPIActionRequest(ZVAPIRequestValues values) : values_(std::move(values)) {}
    virtual ~ZVBaseAPIActionRequest() = default;
    ZVBaseAPIActionRequest(const ZVBaseAPIActionRequest&) = delete;
    ZVBaseAPIActionRequest& operator=(const ZVBaseAPIActionRequest&) = delete;

    template <typename Request>
    static std::shared_ptr<Request> requestWithValues(ZVAPIRequestValues values) {
        return std::make_shared<Request>(std::move(values));
    }

    virtual std::string requestType() const = 0;
    virtual std::string requestVersion() const = 0;
    virtual std::optional<nlohmann::ordered_json> extraParams();
    virtual bool shouldIncludeDefaultAttributes() const { return true; }

    // Collected afresh on every call.
    static nlohmann::ordered_json defaultAttributes(const std::optional<std::string>& userDescription);
    nlohmann::ordered_json defaultAttributes() const { return defaultAttributes(values_.userDescription); }
    nlohmann::ordered_json configInfo() const;
    // The compact UTF-8 body, built on the first successful call and kept; nil when it cannot be
    // built (the next call tries again).
    std::optional<std::string> jsonData();

    const std::optional<std::string>& identity() const { return values_.identity; }
    const std::shared_ptr<ZVOrganization>& organization() const { return values_.organization; }
    const std::shared_ptr<ZVConfiguration>& deviceConfiguration() const { return values_.deviceConfiguration; }
    const std::shared_ptr<ZVTLSChallenge>& challenge() const { return values_.challenge; }
    const std::optional<nlohmann::ordered_json>& attributes() const { return values_.attributes; }
    const std::optional<std::vector<std::string>>& clientCertificates() const { return values_.clientCertificates; }
    bool reuseCertificate() const { return values_.reuseCertificate; }

    // "applicationVersion": the short version without its dots, cut before its first letter.
    static std::optional<std::string> applicationVersion(const std::optional<std::string>& shortVersion);

protected:
    ZVAPIRequestValues values_;

private:
    std::optional<std::string> jsonData_;
};
