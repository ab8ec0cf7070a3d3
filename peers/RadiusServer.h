#pragma once
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace peers {

// A real FreeRADIUS on loopback for one test (or the demo): a copy of the system's configuration
// in a folder of its own, user and group lines commented out, every listener (also the inner
// tunnel's) on its own free port, EAP's server certificate, key and client trust from our own CA,
// and the given PEAP users. Stopped (and its folder removed) with the object.
class RadiusServer {
public:
    struct Options {
        std::string caPem;          // the CA that issues client certificates (EAP-TLS trust)
        std::string serverCertPem;  // the server's certificate, issued by a CA the client trusts
        std::string serverKeyPem;   // its unencrypted key
        std::vector<std::pair<std::string, std::string>> users;  // PEAP/MSCHAPv2 user names and passwords
    };

    static constexpr const char* kSecret = "testing123";

    // Whether FreeRADIUS and eapol_test are installed; `why` says what is missing.
    static bool available(std::string* why);

    RadiusServer() = default;
    ~RadiusServer();
    RadiusServer(const RadiusServer&) = delete;
    RadiusServer& operator=(const RadiusServer&) = delete;

    // Starts the server in `folder` (made when missing) and waits until it is ready. False with
    // `problem` (and the server's output) when it did not come up.
    bool start(const std::filesystem::path& folder, const Options& options, std::string* problem);
    void stop();

    int authPort() const { return authPort_; }
    // The Wi-Fi world's "radius" entry for a network this server decides, the supplicant checking
    // the server against `supplicantCAFile`.
    nlohmann::json worldEntry(const std::filesystem::path& supplicantCAFile, const std::string& eapMethod = "PEAP") const;

private:
    std::filesystem::path folder_;
    pid_t pid_ = -1;
    int authPort_ = 0;
};

}  // namespace peers
