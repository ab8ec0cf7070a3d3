#pragma once
#include <cstddef>
#include <memory>
#include <string>

class ZVAction;
class ZVAddWLANAction;
class ZVCloudConfig;

// Undoes what a run of the document's actions changed on the machine, and forgets the credentials
// of the run: the toolkit-free work behind the wizard's "revert changes" and "flush old
// credentials" commands. The wizard keeps only its own state (phases, positions) around it.
// Class operations only.
//
// Revert walks the actions in document order and undoes each kind it can:
//   23 credentials    the identity enrolled for the entered login (TLS enrollment only)
//   8  certificate    the certificate, by its fingerprint, from the user's login keychain (as root)
//   11 software       the disk images mounted and the zip folders unpacked in this run
//   4  enable Wi-Fi   Wi-Fi power switched off
//   5  Wi-Fi profile  the configuration profile "com.tornvale.<last SSID>" (as root) from 10.7, the
//                     EAP profile "WPA: <profile name>" of the system's files before, and the
//                     802.1X password item of each SSID for the login
// Script results are not looked at: a refused authorization leaves that item and the walk goes on.
// Document values reach scripts only as single-quoted words. Runs scripts and keychain calls:
// call it off the main thread.
class ZVChangesReverter {
public:
    ZVChangesReverter() = delete;

    // The walk above, then every credentials entry of the run-time context is removed.
    static void revertChanges(const std::shared_ptr<ZVCloudConfig>& config);

    // Deletes the 802.1X password item ("com.apple.network.eap.user.item.wlan.ssid.<SSID>", account
    // the user name) of each SSID of the action's profile. Nothing when the profile has no SSIDs or
    // the user name is empty once white space and line ends are trimmed.
    static void removeCredentials(const std::string& username, const std::shared_ptr<ZVAddWLANAction>& action);

    // The part of flushing credentials that is not the wizard's: for each Wi-Fi action whose
    // credentials entry exists, its password items are deleted for the entry's login and the entry
    // is emptied; then every credentials entry is removed.
    static void flushCredentials(const std::shared_ptr<ZVCloudConfig>& config);

    // Where the run resumes after a flush: the position of the first credentials action (type 23),
    // or the number of actions when there is none.
    static std::size_t firstCredentialsActionIndex(const std::shared_ptr<ZVCloudConfig>& config);

    // "com.tornvale.<name of the last SSID>": the identifier the Wi-Fi configuration profile carries.
    static std::string wifiProfileIdentifier(const ZVAddWLANAction& action);

private:
    static void revertCredentials(const ZVAction& action, std::string* username);
    static void revertCertificate(const ZVAction& action);
    static void revertSoftware(const ZVAction& action);
    static void switchWiFiOff();
    static void revertWiFiProfile(const std::shared_ptr<ZVAddWLANAction>& action, std::string* username);
};
