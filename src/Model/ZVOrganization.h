/*
 * Holds four optional text values about the document's supplier, absent until set, and can write
 * itself as XML.
 */
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "Model/ZVModelObject.h"

// A forward declaration is enough here, because generateXML just returns a shared pointer to the
// element.
class ZVXMLElement;

// The "organization" element: who supplies the document.
class ZVOrganization : public ZVModelObject {
public:
    const std::optional<std::string>& name() const { return name_; }
    void setName(std::optional<std::string> v) { name_ = std::move(v); }
    const std::optional<std::string>& normalizedName() const { return normalizedName_; }
    void setNormalizedName(std::optional<std::string> v) { normalizedName_ = std::move(v); }
    const std::optional<std::string>& domainName() const { return domainName_; }
    void setDomainName(std::optional<std::string> v) { domainName_ = std::move(v); }
    const std::optional<std::string>& uid() const { return uid_; }
    void setUid(std::optional<std::string> v) { uid_ = std::move(v); }

    // <organization><name>..</name><UID>..</UID></organization>, each child only when known.
    std::shared_ptr<ZVXMLElement> generateXML() const;

private:
    std::optional<std::string> name_;
    // Kept in the model alone: generateXML writes neither this nor the domain name.
    std::optional<std::string> normalizedName_;
    std::optional<std::string> domainName_;
    // Also sent as organizationId in the configInfo part of an enrollment request.
    std::optional<std::string> uid_;
};
