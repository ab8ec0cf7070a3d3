#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "EnrollmentService.h"
#include "HeadlessDriver.h"
#include "PeerServer.h"
#include "SampleMac.h"
#include "SignOnService.h"
#include "SimMacFixture.h"

// A simulated Mac with the organization's services running in-process beside it: the peers'
// folder is the machine folder's name with "-peers", reporting and enrollment are installed, and
// the peers' root
// is among the Mac's system roots. The authority's keys are made once per test program and
// copied into each test's folder.
class PeersFixture : public SimMacFixture {
public:
    // Adds a PEM certificate to the machine's system roots.
    static void addSystemRoot(const std::string& pem);

protected:
    void SetUp() override;
    void TearDown() override;

    peers::PeerServer& peers() { return *peers_; }
    peers::EnrollmentService& enrollment() { return *enrollment_; }
    // The identity provider's sign-on page (signOn().authorizationURL(), setUser, setDenied).
    peers::SignOnService& signOn() { return *signOn_; }
    std::filesystem::path peersFolder() const { return peersFolder_; }

    // "http(s)://127.0.0.1:port" of a listener.
    std::string baseURL(const std::string& listener = peers::PeerServer::kHttps) const;
    // The enrollment service's URLs on a listener ("http" for the plain case).
    std::string enrollmentURL(const std::string& listener = peers::PeerServer::kHttps) const;
    std::string preAuthURL(const std::string& listener = peers::PeerServer::kHttps) const;
    // A user of the enrollment service with a password (and the other fields left unset).
    void addUser(const std::string& login, const std::string& password, double validityDays = 365);
    // Scripts the endpoint's n-th request (every request when absent) through the in-process API.
    void answerRequest(const std::string& endpoint, std::optional<int> n, std::optional<int> status,
                       std::optional<std::string> contentType, std::optional<std::string> body);
    void delayRequest(const std::string& endpoint, std::optional<int> n, double seconds);
    void dropRequest(const std::string& endpoint, std::optional<int> n);

    // "127.0.0.1:port": what a document's reporting "server" names.
    std::string serverText(const std::string& listener = peers::PeerServer::kHttps) const;
    // The sample document (resources/samples) with the services it names at 127.0.0.1:8443 (the
    // reports and the enrollment of its demo user) at these peers, as the demo rewrites it.
    std::string sampleDocument() const;
    // The sample's Mac (SampleMac: its antivirus, time server, software beside the application,
    // the network it forgets, its Wi-Fi world, the EAP-TLS network accepting any identity so that
    // a run joins it without a RADIUS server) with the administrator prompts of the run answered.
    static constexpr char kSampleSSID[] = "Tornvale Secure";
    static constexpr char kSampleLogin[] = "demo.user";
    static constexpr char kSamplePassword[] = "tornvale-demo";
    // With a RADIUS server the sample's EAP-TLS network is decided by it, as in the demo.
    void prepareSampleMac(std::optional<SampleMac::Radius> radius = std::nullopt);
    // The sample walked as its user does: Next on the welcome page, the demo login typed into the
    // credentials prompt, Next on the software's prompt and Continue after its installation, up to
    // the result page and its final report sent.
    static std::vector<HeadlessDriver::Step> sampleWalk();
    // The SSID the Mac's Wi-Fi interface is associated with (nil when none).
    static std::optional<std::string> joinedSSID();

private:
    std::filesystem::path peersFolder_;
    std::unique_ptr<peers::PeerServer> peers_;
    std::shared_ptr<peers::EnrollmentService> enrollment_;
    std::shared_ptr<peers::SignOnService> signOn_;
};
