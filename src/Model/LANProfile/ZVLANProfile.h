#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Model/ZVModelObject.h"

class ZVLAN;
class ZVEAPLAN;
class ZVSSOLAN;
class ZVProxyConfigurationLAN;

// The "LANProfile" of an add-wired-profile action: the wired networks, their EAP settings,
// single sign-on and proxy settings.
class ZVLANProfile : public ZVModelObject {
public:
    // Starts with no networks, no EAP block, and empty proxy and single-sign-on settings.
    ZVLANProfile();

    // 0: a plain wired network without EAP client configuration; any other value: 802.1X.
    std::uint64_t typeLAN() const { return typeLAN_; }
    void setTypeLAN(std::uint64_t v) { typeLAN_ = v; }
    const std::optional<std::string>& nameLAN() const { return nameLAN_; }
    void setNameLAN(std::optional<std::string> v) { nameLAN_ = std::move(v); }
    const std::optional<std::string>& scopeLAN() const { return scopeLAN_; }
    void setScopeLAN(std::optional<std::string> v) { scopeLAN_ = std::move(v); }
    // Key of the credentials entry of the run-time context that goes with these networks.
    const std::optional<std::string>& credentialsUUIDLAN() const { return credentialsUUIDLAN_; }
    void setCredentialsUUIDLAN(std::optional<std::string> v) { credentialsUUIDLAN_ = std::move(v); }
    bool hideDomainLAN() const { return hideDomainLAN_; }
    void setHideDomainLAN(bool v) { hideDomainLAN_ = v; }
    bool hidePasswordLAN() const { return hidePasswordLAN_; }
    void setHidePasswordLAN(bool v) { hidePasswordLAN_ = v; }
    bool bypassBalloonNotificationLAN() const { return bypassBalloonNotificationLAN_; }
    void setBypassBalloonNotificationLAN(bool v) { bypassBalloonNotificationLAN_ = v; }

    // The wired networks, in document order.
    const std::vector<std::shared_ptr<ZVLAN>>& lans() const { return lans_; }
    void setLans(std::vector<std::shared_ptr<ZVLAN>> v) { lans_ = std::move(v); }
    void addLAN(std::shared_ptr<ZVLAN> lan) { lans_.push_back(std::move(lan)); }

    // Never null unless set so: an empty one until the document gives "proxyConfiguration".
    const std::shared_ptr<ZVProxyConfigurationLAN>& proxyConfigurationLAN() const { return proxyConfigurationLAN_; }
    void setProxyConfigurationLAN(std::shared_ptr<ZVProxyConfigurationLAN> v) { proxyConfigurationLAN_ = std::move(v); }
    // Nil when the profile has no "EAP".
    const std::shared_ptr<ZVEAPLAN>& eapLAN() const { return eapLAN_; }
    void setEapLAN(std::shared_ptr<ZVEAPLAN> v) { eapLAN_ = std::move(v); }
    // Never null unless set so: filled from the profile's own single-sign-on elements.
    const std::shared_ptr<ZVSSOLAN>& ssoLAN() const { return ssoLAN_; }
    void setSsoLAN(std::shared_ptr<ZVSSOLAN> v) { ssoLAN_ = std::move(v); }

private:
    std::uint64_t typeLAN_ = 0;
    std::optional<std::string> nameLAN_;
    std::optional<std::string> scopeLAN_;
    std::optional<std::string> credentialsUUIDLAN_;
    bool hideDomainLAN_ = false;
    bool hidePasswordLAN_ = false;
    bool bypassBalloonNotificationLAN_ = false;
    std::vector<std::shared_ptr<ZVLAN>> lans_;
    std::shared_ptr<ZVProxyConfigurationLAN> proxyConfigurationLAN_;
    std::shared_ptr<ZVEAPLAN> eapLAN_;
    std::shared_ptr<ZVSSOLAN> ssoLAN_;
};
