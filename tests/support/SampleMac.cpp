/*
 * Walks the actions of a configuration document and shapes the simulated Mac's files and machine
 * description so that each action finds what it looks for. Most helpers act as soon as their
 * action is met, while Wi-Fi networks are gathered in a WiFiWorld and written in one update after
 * the loop. Applications, known networks and Wi-Fi networks that are already there are not added a
 * second time. A software failure ends the walk early, and the changes made before it stay.
 */
#include "SampleMac.h"

#include <cctype>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "DiskImage.h"
#include "InstalledApplications.h"
#include "Machine.h"
#include "Model/Actions/ZVAddCertificateFirefoxAction.h"
#include "Model/Actions/ZVAddWLANAction.h"
#include "Model/Actions/ZVConnectAction.h"
#include "Model/Actions/ZVInstallSoftwareAction.h"
#include "Model/Actions/ZVRemoveSSIDAction.h"
#include "Model/Actions/ZVSysCheckAction.h"
#include "Model/Actions/ZVTimeCheckAction.h"
#include "Model/Connect/ZVRemediationAction.h"
#include "Model/Connect/ZVRemediationActionSSID.h"
#include "Model/Parser/ZVCloudConfigParser.h"
#include "Model/Software/ZVInstallSotwareInfo.h"
#include "Model/SysCheck/ZVAntivirus.h"
#include "Model/SysCheck/ZVCheck.h"
#include "Model/SysCheck/ZVSysCheck.h"
#include "Model/WLANProfile/ZVEAP.h"
#include "Model/WLANProfile/ZVSSID.h"
#include "Model/WLANProfile/ZVWLANProfile.h"
#include "Model/ZVCloudConfig.h"
#include "Model/ZVConfiguration.h"
#include "PropertyList.h"

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// A name from the document that becomes one file name here.
bool isFileName(const std::string& name) {
    // "Client" passes; "a/b", "..", "." and the empty name do not, since they would name another
    // folder or none.
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

// The bundle identifier decides: if an application already has it, neither the list nor its folder
// is touched, even when name or path differ.
void installApplication(const simmac::InstalledApplication& application) {
    if (simmac::installedApplicationWithBundleIdentifier(application.bundleIdentifier)) return;
    simmac::addInstalledApplication(application);
    simmac::makeApplicationBundleFolder(simmac::root(), application);
}

// The antivirus product of the first system check (the one the check uses): its first package.
void installAntivirus(const ZVSysCheckAction& action) {
    if (!action.sysChecks() || action.sysChecks()->empty()) return;
    const auto& check = action.sysChecks()->front()->check();
    if (!check || !check->antivirus() || check->antivirus()->packageName().empty()) return;
    const auto& antivirus = *check->antivirus();
    // Without a product name the package name also serves as the application's name, so
    // "com.example.av" is placed at "/Applications/com.example.av.app".
    std::string name = antivirus.antivirusName().empty() ? antivirus.packageName().front() : antivirus.antivirusName().front();
    // The name becomes part of a path below; an unsuitable one skips the antivirus without
    // reporting an error.
    if (!isFileName(name)) return;
    installApplication({name, antivirus.packageName().front(), "/Applications/" + name + ".app"});
}

void useTimeServer(const ZVTimeCheckAction& action) {
    if (!action.timeServerURL()) return;
    simmac::updateMachine([&](json& m) {
        // Replaces the whole "time" object, so other settings kept in it are dropped.
        m["time"] = {{"networkTimeServer", *action.timeServerURL()}, {"usingNetworkTime", true}};
    });
}

// Firefox with the preferences folder that its certificate action writes into.
void installFirefox() {
    installApplication({"Firefox", "org.mozilla.firefox", "/Applications/Firefox.app"});
    // Runs even when Firefox was already installed, as the folder may still be missing; existing
    // folders are left as they are.
    fs::create_directories(simmac::root() / "Applications/Firefox.app/Contents/Resources/defaults/pref");
}

// The software as the organization ships it beside the application: a disk image under
// "software" whose volume holds the application.
bool placeSoftware(const ZVInstallSotwareInfo& software, const fs::path& externalResources, std::string* why) {
    // Software of another path type, or without a path or name, needs no image here and counts as
    // success.
    if (software.pathType() != 2 || !software.path() || !software.name()) return true;
    const std::string& name = *software.name();
    // Both become file names here: neither may leave the folders they are meant for.
    const fs::path relative = fs::path(*software.path()).lexically_normal();
    // The path was normalized first, so climbing shows up at its start: "a/../../x.dmg" has become
    // "../x.dmg" and is refused, while "a/../x.dmg" is plain "x.dmg" and accepted. The empty test
    // must precede the look at the first element.
    if (!isFileName(name) || relative.is_absolute() || relative.empty() || *relative.begin() == "..") {
        if (why) *why = "the software's name or path does not stay inside its folder";
        return false;
    }
    fs::path staging = simmac::root() / "var/tmp/sample-software" / name;
    // Leftovers of an interrupted run would otherwise end up in the image.
    fs::remove_all(staging);
    fs::path contents = staging / (name + ".app") / "Contents";
    fs::create_directories(contents / "MacOS");
    // The identifier comes from the same public function that callers can use to find the
    // installed software.
    if (!simmac::writePropertyListFile(contents / "Info.plist",
                                       {{"CFBundleIdentifier", SampleMac::bundleIdentifierForSoftware(name)},
                                        {"CFBundleName", name}})) {
        if (why) *why = "cannot write the software's Info.plist";
        return false;
    }
    // The document's path may have subfolders: "tools/client.dmg" goes to
    // "software/tools/client.dmg", whose parent is created next.
    fs::path image = externalResources / "software" / relative;
    fs::create_directories(image.parent_path());
    bool written = simmac::writeDiskImage(simmac::diskImageOfFolder(staging, name), image);
    // Clears the staging area whether or not the image was written.
    fs::remove_all(staging.parent_path());
    if (!written && why) *why = "cannot write the disk image " + image.string();
    return written;
}

// A network the Mac joined before, in the AirPort preferences' known networks and (10.9 and
// later) their preferred order, which the remove action makes it forget.
void rememberNetwork(const std::string& ssid) {
    fs::path file = simmac::root() / "Library/Preferences/SystemConfiguration/com.apple.airport.preferences.plist";
    // A missing or unreadable file, or one whose top level is not a dictionary, starts as an empty
    // dictionary; otherwise the other preferences are kept.
    ordered_json preferences = simmac::readPropertyListFile(file).value_or(ordered_json::object());
    if (!preferences.is_object()) preferences = ordered_json::object();
    // The same key names the network in both lists, which ties its preferred position to its
    // entry.
    const std::string key = "wifi.ssid." + ssid;
    // Before 10.7 the entry's name is "SSID_STR", from 10.7 "SSIDString".
    preferences["KnownNetworks"][key] = {{"SSIDString", ssid}, {"SSID_STR", ssid}, {"SecurityType", "Open"}};
    if (!preferences.contains("PreferredOrder") || !preferences["PreferredOrder"].is_array())
        preferences["PreferredOrder"] = ordered_json::array();
    // Keeps the order free of duplicates when the same Mac is prepared again.
    bool listed = false;
    for (const auto& entry : preferences["PreferredOrder"]) listed = listed || entry == key;
    if (!listed) preferences["PreferredOrder"].push_back(key);
    fs::create_directories(file.parent_path());
    simmac::writePropertyListFile(file, preferences);
}

// Collects networks in memory and merges them into the machine in write(). It keeps only a
// reference to the options, which must outlive it.
class WiFiWorld {
public:
    explicit WiFiWorld(const SampleMac::Options& options) : options_(options) {}

    // Every SSID of a Wi-Fi profile joins by itself when Wi-Fi powers on, as a configured
    // network does.
    void addProfile(const ZVWLANProfile& profile) {
        // A profile counts as enterprise only when it names an EAP method that is not empty;
        // otherwise its networks are open.
        const bool enterprise = profile.eap() && profile.eap()->method() && !profile.eap()->method()->empty();
        for (const auto& ssid : profile.ssids()) {
            if (!ssid || !ssid->name()) continue;
            json network = entry(*ssid->name(), enterprise ? "wpa2-enterprise" : "open", true);
            // The flag belongs to the whole world, not to one profile: a single enterprise SSID,
            // the first in document order, gets the RADIUS server, or accepts any identity without
            // one.
            if (enterprise && !radiusTaken_) {
                radiusTaken_ = true;
                if (options_.radius) {
                    // The system joins it by itself once the installed profile's credentials (the
                    // enrolled identity) pass the RADIUS exchange, as a real Mac's 802.1X client does.
                    const auto& r = *options_.radius;
                    network["radius"] = {{"host", r.host}, {"port", r.port}, {"secret", r.secret},
                                         {"caFile", r.caFile.string()}, {"eapMethod", "PEAP"}};
                } else {
                    network["accepts"] = {{"anyIdentity", true}};
                }
            } else if (enterprise) {
                // Later enterprise networks do not use the RADIUS server; they take any identity
                // and also the login and password from the options.
                network["accepts"] = {{"anyIdentity", true},
                                      {"users", json::array({{{"user", options_.login}, {"password", options_.password}}})}};
            }
            networks_.push_back(std::move(network));
        }
    }
    // Fall-back networks are open networks in range that are joined only when asked.
    void addFallBack(const std::string& ssid) { networks_.push_back(entry(ssid, "open", false)); }

    void write() const {
        simmac::updateMachine([&](json& m) {
            m["wifi"]["power"] = true;
            json& networks = m["wifi"]["networks"];
            if (!networks.is_array()) networks = json::array();
            for (const auto& network : networks_) {
                bool present = false;
                // The first entry for an SSID wins. As the list grows inside the loop, this also
                // covers repeats within the document: a network named by a profile and later as a
                // fall-back keeps the profile's entry.
                for (const auto& existing : networks) present = present || existing.value("ssid", "") == network["ssid"];
                if (!present) networks.push_back(network);
            }
            m["wifi"]["dhcp"] = {{"after", 1}, {"address", "10.0.42.17"}};
        });
    }

private:
    json entry(const std::string& ssid, const char* security, bool autoJoin) {
        char bssid[32];
        // The last byte is the network's position, so the first gets 02:00:5e:00:00:01. It is
        // taken from the list's size, so an entry must be added before the next is made. The mask
        // keeps it at two digits, and numbers repeat after 256 networks.
        std::snprintf(bssid, sizeof bssid, "02:00:5e:00:00:%02x", static_cast<unsigned>(networks_.size() + 1) & 0xff);
        return {{"ssid", ssid}, {"bssid", bssid}, {"security", security}, {"autoJoin", autoJoin}};
    }

    const SampleMac::Options& options_;
    std::vector<json> networks_;
    bool radiusTaken_ = false;
};

}  // namespace

// Keeps letters and digits in lower case: "My Client 2" gives "example.tornvale.myclient2". Names
// that differ only in case, spaces or punctuation share an identifier. The unsigned char matters,
// as std::isalnum is undefined for negative values.
std::string SampleMac::bundleIdentifierForSoftware(const std::string& name) {
    std::string identifier = "example.tornvale.";
    for (unsigned char c : name)
        if (std::isalnum(c)) identifier += static_cast<char>(std::tolower(c));
    return identifier;
}

// The reason is written only on failure and only if why is not null. The machine folder must be
// set up beforehand, since the helpers write below simmac::root().
bool SampleMac::prepare(const Options& options, std::string* why) {
    auto document = ZVCloudConfigParser::parseDocument(options.document);
    if (!document || !document->deviceConfigurations()) {
        if (why) *why = "the document has no device configuration";
        return false;
    }
    const fs::path externalResources = options.externalResources.value_or(simmac::root() / "Applications/.Resources");
    WiFiWorld world(options);
    for (const auto& action : document->deviceConfigurations()->actions()) {
        const ZVAction* a = action.get();
        // The tests are independent rather than a chain, and an action that matches none of them
        // changes nothing.
        if (auto* check = dynamic_cast<const ZVSysCheckAction*>(a)) installAntivirus(*check);
        if (auto* time = dynamic_cast<const ZVTimeCheckAction*>(a)) useTimeServer(*time);
        if (dynamic_cast<const ZVAddCertificateFirefoxAction*>(a)) installFirefox();
        if (auto* install = dynamic_cast<const ZVInstallSoftwareAction*>(a); install && install->installationInfo())
            if (!placeSoftware(*install->installationInfo(), externalResources, why)) return false;
        if (auto* remove = dynamic_cast<const ZVRemoveSSIDAction*>(a); remove && remove->ssidName())
            rememberNetwork(*remove->ssidName());
        if (auto* wifi = dynamic_cast<const ZVAddWLANAction*>(a); wifi && wifi->wlanProfile()) world.addProfile(*wifi->wlanProfile());
        if (auto* connect = dynamic_cast<const ZVConnectAction*>(a); connect && connect->remediationActions())
            for (const auto& fallBack : *connect->remediationActions())
                for (const auto& ssid : fallBack->ssids())
                    if (ssid && ssid->ssid()) world.addFallBack(*ssid->ssid());
    }
    // Written once all actions have been seen, so a failed software step leaves the Wi-Fi settings
    // untouched.
    world.write();
    return true;
}
