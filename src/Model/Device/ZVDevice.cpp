/*
 * Collects facts about the computer and the application and renders them as an XML element or a
 * JSON object. The two make functions fill the stored fields, each for its own format, and the two
 * current functions keep one instance per format behind a shared mutex. Rendering reads those
 * fields and asks ZVUtils afresh for the hardware identifier and the adapters. The JSON path
 * leaves out most keys that have no value and turns a standard exception into an empty result; the
 * XML path catches nothing.
 */
#include "Model/Device/ZVDevice.h"

#include <plist/plist.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <stdexcept>

#include "Model/ZVActionsContext.h"
#include "Utils/ZVUtils.h"
#include "Utils/ZVXMLUtils.h"
#include "platform/Bundle.h"
#include "platform/Locale.h"
#include "platform/UserDefaults.h"

namespace {

constexpr char kApplicationVersionName[] = "Vantrel for Mac OS X (Native)";

std::string operatingSystemName() {
    return ZVUtils::isRunningSierraOrGreater() ? "macOS" : "Mac OS X";
}

// CFBundleShortVersionString of the application bundle's Info.plist, or nil.
std::optional<std::string> bundleShortVersion() {
    // Opened in binary mode because a property list may be stored in binary form, whose bytes must
    // arrive unchanged.
    std::ifstream in(platform::Bundle::bundlePath() + "/Contents/Info.plist", std::ios::binary);
    if (!in) return std::nullopt;
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Must start as null: success is judged by this pointer alone, not by the parser's return
    // value.
    plist_t root = nullptr;
    plist_from_memory(data.data(), static_cast<uint32_t>(data.size()), &root);
    if (!root) return std::nullopt;
    std::optional<std::string> version;
    if (plist_get_node_type(root) == PLIST_DICT) {
        // The node still belongs to root, so it must not be freed separately or used after
        // plist_free(root).
        plist_t node = plist_dict_get_item(root, "CFBundleShortVersionString");
        if (node && plist_get_node_type(node) == PLIST_STRING) {
            char* text = nullptr;
            plist_get_string_val(node, &text);
            // The library allocates the text, so it is copied into the result before the buffer is
            // released.
            if (text) version = std::string(text);
            std::free(text);
        }
    }
    plist_free(root);
    return version;
}

std::optional<std::string> currentHostName() {
    // The zero fill together with the size less one keeps a terminator at the end even if
    // gethostname() cuts a long name without writing one.
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return std::nullopt;
    return std::string(name);
}

std::string firstPreferredLanguage() {
    try {
        auto languages = platform::Locale::preferredLanguages();
        // Throwing here sends an empty list down the same path as a platform failure: both are
        // logged and give "en".
        if (languages.empty()) throw std::out_of_range("the list of preferred languages is empty");
        return languages.front();
    } catch (const std::exception& failure) {
        ZVNSLog("Exception:%@", std::string(failure.what()));
        return "en";
    }
}

// Leaves the key out altogether when there is no value, rather than writing a JSON null.
void setIfPresent(nlohmann::ordered_json& object, const char* key, const std::optional<std::string>& value) {
    if (value) object[key] = *value;
}

}  // namespace

// Copies the text character by character until the first letter or mark. Other characters stay,
// spaces included: "10.4 rc1" gives "10.4 ", or "104 " without dots. A text that starts with a
// letter gives an empty string, not nil; nil comes only from a nil input.
std::optional<std::string> ZVDevice::versionCode(const std::optional<std::string>& shortVersion, bool withoutDots) {
    if (!shortVersion) return std::nullopt;
    // Cut before the first letter of any script: the platform's letter set is every character of
    // the Unicode letter and mark categories ("5.0β2", "2.1ª", "3.0ä" are cut too). Bytes that are
    // not UTF-8 are kept as they are.
    const std::string& text = *shortVersion;
    const int32_t length = static_cast<int32_t>(text.size());
    std::string code;
    int32_t i = 0;
    while (i < length) {
        int32_t start = i;
        UChar32 c = 0;
        // Moves i past one whole UTF-8 character and sets c to a negative value for an ill-formed
        // sequence, so start to i always spans the bytes just read.
        U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, length, c);
        // The sign test comes first because a negative c is no code point and has no category to
        // look up.
        if (c >= 0 && (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK)) != 0) break;
        if (withoutDots && c == '.') continue;
        // Appends the original bytes instead of re-encoding c, which is what preserves ill-formed
        // sequences.
        code.append(text, static_cast<size_t>(start), static_cast<size_t>(i - start));
    }
    return code;
}

std::shared_ptr<ZVDevice> ZVDevice::makeDeviceForXML() {
    auto device = std::make_shared<ZVDevice>();
    device->applicationVersionCode_ = versionCode(bundleShortVersion(), true);
    device->applicationVersionName_ = kApplicationVersionName;
    device->buildModel_ = operatingSystemName();
    // For XML this field takes the full version text. The JSON variant puts the build version here
    // and the full version text in osVersion_, so buildVersion() means different things on the two
    // instances.
    device->buildVersion_ = ZVUtils::runningOSFullVersionString();
    device->osArchitecture_ = ZVUtils::runningDevice();
    device->osVersionFriendlyName_ = ZVUtils::runningOSBuildModel();
    return device;
}

std::shared_ptr<ZVDevice> ZVDevice::makeDeviceForJSON() {
    auto device = std::make_shared<ZVDevice>();
    device->applicationVersionCode_ = versionCode(bundleShortVersion(), false);
    device->applicationVersionName_ = kApplicationVersionName;
    device->buildModel_ = operatingSystemName();
    device->buildVersion_ = ZVUtils::runningOSBuildVersion();
    device->osVersion_ = ZVUtils::runningOSFullVersionString();
    device->osArchitecture_ = ZVUtils::runningDevice();
    device->osVersionFriendlyName_ = ZVUtils::runningOSBuildModel();
    device->servicePackMajor_ = ZVUtils::osMajorVersion();
    device->servicePackMinor_ = ZVUtils::osMinorVersion();
    device->computerIdentity_ = currentHostName();
    device->language_ = firstPreferredLanguage();
    return device;
}

namespace {

// Guards both instances below. It is not recursive, so the make functions, which run while it is
// held, must not call currentDevice() or currentDeviceJSON().
std::mutex gCurrentDeviceMutex;
std::shared_ptr<ZVDevice> gCurrentDevice;
std::shared_ptr<ZVDevice> gCurrentDeviceJSON;

}  // namespace

std::shared_ptr<ZVDevice> ZVDevice::currentDevice() {
    std::lock_guard<std::mutex> guard(gCurrentDeviceMutex);
    // Made under the lock, so threads that arrive together on the first call wait and then share
    // one instance.
    if (!gCurrentDevice) gCurrentDevice = makeDeviceForXML();
    return gCurrentDevice;
}

std::shared_ptr<ZVDevice> ZVDevice::currentDeviceJSON() {
    std::lock_guard<std::mutex> guard(gCurrentDeviceMutex);
    if (!gCurrentDeviceJSON) gCurrentDeviceJSON = makeDeviceForJSON();
    return gCurrentDeviceJSON;
}

void ZVDevice::resetCachesForTesting() {
    std::lock_guard<std::mutex> guard(gCurrentDeviceMutex);
    // Drops only the cache's own reference; callers that still hold the shared pointer keep a
    // valid old instance.
    gCurrentDevice.reset();
    gCurrentDeviceJSON.reset();
}

std::shared_ptr<ZVXMLElement> ZVDevice::adapterElementForAdapterName(const std::optional<std::string>& name,
                                                                     const std::optional<std::string>& macAddress) {
    auto adapter = ZVXMLElement::elementWithName("adapter");
    ZVAddChildElement(*adapter, "description", name);
    ZVAddChildElement(*adapter, "MACAddress", macAddress);
    return adapter;
}

std::shared_ptr<ZVXMLElement> ZVDevice::adaptersNode() const {
    auto adapters = ZVXMLElement::elementWithName("adapters");
    std::set<std::string> seen;
    for (const auto& deviceName : ZVUtils::allAdapters()) {
        if (deviceName.empty()) continue;
        auto mac = ZVUtils::macAddressStringForInterfaceName(deviceName);
        // An adapter without a MAC address is skipped, and that test must come before the
        // dereference. insert() reports false for an address already seen, so if two interfaces
        // share one address only the first gets an element.
        if (!mac || !seen.insert(*mac).second) continue;
        adapters->addChild(
            adapterElementForAdapterName(ZVUtils::propertyWithName("UserDefinedName", deviceName), mac));
    }
    return adapters;
}

nlohmann::ordered_json ZVDevice::adaptersNodeJSON() const {
    // Optional so that the "wireless" key disappears when there is no Wi-Fi adapter, whereas
    // "wired" is always written, as an empty array if need be.
    std::optional<nlohmann::ordered_json> wireless;
    nlohmann::ordered_json wired = nlohmann::ordered_json::array();
    for (const auto& deviceName : ZVUtils::allAdapters()) {
        if (deviceName.empty()) continue;
        auto name = ZVUtils::propertyWithName("UserDefinedName", deviceName);
        // A missing name compares unequal to both texts and is skipped too, so *name below always
        // has a value.
        if (name != "Wi-Fi" && name != "Ethernet") continue;
        nlohmann::ordered_json adapter = nlohmann::ordered_json::object();
        adapter["name"] = *name;
        setIfPresent(adapter, "macAddress", ZVUtils::macAddressStringForInterfaceName(deviceName));
        // A later adapter of the same kind replaces the earlier one.
        if (*name == "Wi-Fi") wireless = nlohmann::ordered_json::array({adapter});
        else wired = nlohmann::ordered_json::array({adapter});
    }
    nlohmann::ordered_json adapters = nlohmann::ordered_json::object();
    if (wireless) adapters["wireless"] = *wireless;
    adapters["wired"] = wired;
    return adapters;
}

std::shared_ptr<ZVXMLElement> ZVDevice::generateXML() const {
    auto device = ZVXMLElement::elementWithName("device");
    // The id attribute is left out when no identifier is available; the element is still produced.
    if (auto id = ZVUtils::runningDeviceIdentifier()) device->addAttribute("id", *id);
    ZVAddChildElement(*device, "applicationVersionCode", applicationVersionCode_);
    ZVAddChildElement(*device, "applicationVersionName", applicationVersionName_);
    ZVAddChildElement(*device, "buildModel", buildModel_);
    ZVAddChildElement(*device, "buildVersion", buildVersion_);
    ZVAddChildElement(*device, "OSArchitecture", osArchitecture_);
    device->addChild(adaptersNode());
    return device;
}

std::optional<nlohmann::ordered_json> ZVDevice::generateJSONObject(bool userDescriptionFromDefaults) const {
    // A standard exception anywhere in this block discards the partly built object, so the caller
    // gets either a complete object or nothing.
    try {
        // The ordered type keeps insertion order, so the order of the statements below is the
        // order of the keys in the report.
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        setIfPresent(object, "clientId", ZVUtils::runningDeviceIdentifier());
        setIfPresent(object, "applicationFriendlyName", applicationVersionName_);
        setIfPresent(object, "applicationVersion", applicationVersionCode_);
        setIfPresent(object, "buildModel", buildModel_);
        object["operatingSystem"] = operatingSystemName();
        setIfPresent(object, "osVersion", osVersion_);
        setIfPresent(object, "osVersionFriendlyName", osVersionFriendlyName_);
        setIfPresent(object, "osBuild", buildVersion_);
        setIfPresent(object, "osArchitecture", osArchitecture_);
        nlohmann::ordered_json servicePack = nlohmann::ordered_json::object();
        if (servicePackMajor_) servicePack["major"] = *servicePackMajor_;
        if (servicePackMinor_) servicePack["minor"] = *servicePackMinor_;
        // Written even when neither number is known, in which case it is an empty object.
        object["osServicePack"] = servicePack;
        object["adapters"] = adaptersNodeJSON();
        setIfPresent(object, "computerIdentity", computerIdentity_);
        std::optional<std::string> description;
        if (userDescriptionFromDefaults) {
            // The two sources never back each other up: if the chosen one has nothing, the
            // description stays unset.
            description = platform::UserDefaults::standard().stringForKey("userDescription");
        } else if (auto entry = ZVActionsContext::sharedContext().lastCredentialsEntry()) {
            description = entry->userDescription;
        }
        // An empty description is treated like a missing one, and the key is left out.
        if (description && !description->empty()) object["userDescription"] = *description;
        setIfPresent(object, "language", language_);
        return object;
    } catch (const std::exception& failure) {
        ZVNSLog("Exception:%@", std::string(failure.what()));
        return std::nullopt;
    }
}
