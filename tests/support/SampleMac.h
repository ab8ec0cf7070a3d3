#pragma once
#include <filesystem>
#include <optional>
#include <string>

// Makes the simulated Mac of SIMMAC_ROOT the computer that a run of a configuration document
// (the sample) expects to find, so that every action of it succeeds against the local services:
// the antivirus product its system check asks for, its time server in the Date & Time settings,
// Firefox for its Firefox certificates, the disk image of its software beside the application,
// the old network its remove action forgets, and its Wi-Fi world (every SSID of its Wi-Fi profiles
// and fall-back networks in range, the first 802.1X network decided by a RADIUS server or, without
// one, accepting any identity). The demo runs it as the program tornvale-sample-mac; the tests that
// run the sample call it through PeersFixture. What it adds is read from the document itself, so
// the document and the prepared Mac cannot drift apart.
class SampleMac {
public:
    // The RADIUS server behind the first 802.1X network (FreeRADIUS of the demo).
    struct Radius {
        std::string host = "127.0.0.1";
        int port = 0;
        std::string secret;
        std::filesystem::path caFile;  // the CA the supplicant checks the server against
    };
    struct Options {
        std::string document;  // the document's XML as the run reads it
        // The ".Resources" folder beside the application bundle; unset: the bundle's place in the
        // machine folder ("Applications/.Resources").
        std::optional<std::filesystem::path> externalResources;
        std::optional<Radius> radius;
        // The user an 802.1X network after the first accepts by name and password.
        std::string login;
        std::string password;
    };

    // False, with the reason, when the document cannot be read.
    static bool prepare(const Options& options, std::string* why);

    // The bundle identifier the sample's software gets inside its disk image.
    static std::string bundleIdentifierForSoftware(const std::string& name);
};
