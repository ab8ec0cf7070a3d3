#pragma once
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Model/ZVModelObject.h"

class ZVXMLElement;

// The facts about this computer that reports carry, in the two report formats: the "device"
// element of the XML reports and the "device" object of the JSON reports. The stored facts are
// taken once, when an instance is made; adapters, hardware identifier, the JSON "operatingSystem"
// and the user description are looked up anew at each rendering.
class ZVDevice : public ZVModelObject {
public:
    // The process-wide instances, made on first use (safely from any thread).
    static std::shared_ptr<ZVDevice> currentDevice();      // for XML reports
    static std::shared_ptr<ZVDevice> currentDeviceJSON();  // for JSON reports
    // Tests only: forget the two instances, so the next call takes the facts of the test's machine.
    static void resetCachesForTesting();
    // New instances with the facts of this moment (what the two above keep from their first call).
    static std::shared_ptr<ZVDevice> makeDeviceForXML();
    static std::shared_ptr<ZVDevice> makeDeviceForJSON();

    // <device id="UUID"><applicationVersionCode/>...<OSArchitecture/><adapters>...</adapters></device>
    std::shared_ptr<ZVXMLElement> generateXML() const;
    // The device object; the user description comes from the user default "userDescription" when
    // `userDescriptionFromDefaults` is true, else from the run-time context. Nothing on failure.
    std::optional<nlohmann::ordered_json> generateJSONObject(bool userDescriptionFromDefaults) const;

    // Each MAC address once, first occurrence first.
    std::shared_ptr<ZVXMLElement> adaptersNode() const;
    // {"wireless": [...], "wired": [...]}: the last "Wi-Fi" and the last "Ethernet" service.
    nlohmann::ordered_json adaptersNodeJSON() const;
    static std::shared_ptr<ZVXMLElement> adapterElementForAdapterName(const std::optional<std::string>& name,
                                                                      const std::optional<std::string>& macAddress);

    const std::optional<std::string>& applicationVersionCode() const { return applicationVersionCode_; }
    const std::optional<std::string>& applicationVersionName() const { return applicationVersionName_; }
    const std::optional<std::string>& buildModel() const { return buildModel_; }
    const std::optional<std::string>& buildVersion() const { return buildVersion_; }
    const std::optional<std::string>& osVersion() const { return osVersion_; }
    const std::optional<std::string>& osArchitecture() const { return osArchitecture_; }
    const std::optional<std::string>& osVersionFriendlyName() const { return osVersionFriendlyName_; }
    std::optional<int> servicePackMajor() const { return servicePackMajor_; }
    std::optional<int> servicePackMinor() const { return servicePackMinor_; }
    const std::optional<std::string>& computerIdentity() const { return computerIdentity_; }
    const std::optional<std::string>& language() const { return language_; }

    // The application's short version text, cut before its first letter; with `withoutDots` every
    // "." is removed first ("3.2.1b4" gives "321", else "3.2.1").
    static std::optional<std::string> versionCode(const std::optional<std::string>& shortVersion, bool withoutDots);

private:
    std::optional<std::string> applicationVersionCode_;
    std::optional<std::string> applicationVersionName_;
    std::optional<std::string> buildModel_;
    std::optional<std::string> buildVersion_;
    std::optional<std::string> osVersion_;
    std::optional<std::string> osArchitecture_;
    std::optional<std::string> osVersionFriendlyName_;
    std::optional<int> servicePackMajor_;
    std::optional<int> servicePackMinor_;
    std::optional<std::string> computerIdentity_;
    std::optional<std::string> language_;
};
