#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Model/ZVModelObject.h"

class ZVSSID;
class ZVEAP;
class ZVSSO;
class ZVProxyConfiguration;

// The "WLANProfile" of an add-Wi-Fi-profile action: the networks, their shared EAP settings,
// single sign-on and proxy settings.
class ZVWLANProfile : public ZVModelObject {
public:
    // Starts with no networks, no EAP block, and empty proxy and single-sign-on settings, so a
    // profile whose document gives neither still has both objects.
    ZVWLANProfile();

    // 1: 802.1X networks installed through a configuration profile; any other value:
    // pre-shared-key networks.
    std::uint64_t type() const { return type_; }
    void setType(std::uint64_t v) { type_ = v; }
    const std::optional<std::string>& name() const { return name_; }
    void setName(std::optional<std::string> v) { name_ = std::move(v); }
    const std::optional<std::string>& scope() const { return scope_; }
    void setScope(std::optional<std::string> v) { scope_ = std::move(v); }
    // Key of the credentials entry of the run-time context that goes with these networks.
    const std::optional<std::string>& credentialsUUID() const { return credentialsUUID_; }
    void setCredentialsUUID(std::optional<std::string> v) { credentialsUUID_ = std::move(v); }
    bool hideDomain() const { return hideDomain_; }
    void setHideDomain(bool v) { hideDomain_ = v; }
    bool hidePassword() const { return hidePassword_; }
    void setHidePassword(bool v) { hidePassword_ = v; }
    bool bypassBalloonNotification() const { return bypassBalloonNotification_; }
    void setBypassBalloonNotification(bool v) { bypassBalloonNotification_ = v; }

    // The networks, in document order.
    const std::vector<std::shared_ptr<ZVSSID>>& ssids() const { return ssids_; }
    void setSsids(std::vector<std::shared_ptr<ZVSSID>> v) { ssids_ = std::move(v); }
    void addSSID(std::shared_ptr<ZVSSID> ssid) { ssids_.push_back(std::move(ssid)); }

    // Never null unless set so: an empty one until the document gives "proxyConfiguration".
    const std::shared_ptr<ZVProxyConfiguration>& proxyConfiguration() const { return proxyConfiguration_; }
    void setProxyConfiguration(std::shared_ptr<ZVProxyConfiguration> v) { proxyConfiguration_ = std::move(v); }
    // Nil when the profile has no "EAP".
    const std::shared_ptr<ZVEAP>& eap() const { return eap_; }
    void setEap(std::shared_ptr<ZVEAP> v) { eap_ = std::move(v); }
    // Never null unless set so: filled from the profile's own single-sign-on elements.
    const std::shared_ptr<ZVSSO>& sso() const { return sso_; }
    void setSso(std::shared_ptr<ZVSSO> v) { sso_ = std::move(v); }

private:
    std::uint64_t type_ = 0;
    std::optional<std::string> name_;
    std::optional<std::string> scope_;
    std::optional<std::string> credentialsUUID_;
    bool hideDomain_ = false;
    bool hidePassword_ = false;
    bool bypassBalloonNotification_ = false;
    std::vector<std::shared_ptr<ZVSSID>> ssids_;
    std::shared_ptr<ZVProxyConfiguration> proxyConfiguration_;
    std::shared_ptr<ZVEAP> eap_;
    std::shared_ptr<ZVSSO> sso_;
};
