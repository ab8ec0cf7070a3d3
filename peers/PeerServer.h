#pragma once
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "PeerAnswer.h"
#include "PeerCertificateAuthority.h"
#include "PeerFaultScript.h"
#include "PeerRecord.h"
#include "PeerRequest.h"

namespace peers {

// One service address of the peers: requests with this method and path (exactly, query aside)
// are this endpoint's, numbered from 1, and answered by its handler, whose answer the scripted
// answers and faults may change.
struct PeerEndpoint {
    std::string name;
    std::string method;
    std::string path;
    std::function<PeerAnswer(const PeerRequest&)> handler;
};

// The organization's services on this machine: plain HTTP and HTTPS listeners on 127.0.0.1, one
// HTTPS listener per server certificate of the peers' certificate authority ("https" presents the
// issued certificate with its chain; "https-selfsigned", "https-reissued" and "https-newkey" the
// others). Every request is recorded, numbered per endpoint, then answered. Services (reporting,
// enrollment) add their endpoints; a request to any other path is recorded and answered 404.
//
// Its folder (one per run, beside the machine folder) holds the authority's PEM files,
// "requests.jsonl" and the optional "peers.json" script.
class PeerServer {
public:
    struct Options {
        std::filesystem::path folder;
        std::string host = "127.0.0.1";
        int httpPort = 0;   // 0: a free port
        int httpsPort = 0;  // the "https" listener; the other HTTPS listeners take free ports
    };

    static constexpr const char* kHttp = "http";
    static constexpr const char* kHttps = "https";
    static constexpr const char* kHttpsSelfSigned = "https-selfsigned";
    static constexpr const char* kHttpsReissued = "https-reissued";
    static constexpr const char* kHttpsNewKey = "https-newkey";

    explicit PeerServer(Options options);
    ~PeerServer();
    PeerServer(const PeerServer&) = delete;
    PeerServer& operator=(const PeerServer&) = delete;

    void addEndpoint(PeerEndpoint endpoint);

    // Makes or loads the authority and starts listening; throws std::runtime_error on failure.
    void start();
    // Stops listening; requests waiting in a scripted delay are released. Called by the destructor.
    void stop();

    int port(const std::string& listener) const;  // 0 when there is no such listener
    // "scheme://host:port" of a listener.
    std::string baseURL(const std::string& listener, const std::string& host = "127.0.0.1") const;
    std::vector<std::string> listeners() const;

    const std::filesystem::path& folder() const { return options_.folder; }
    PeerCertificateAuthority& authority() { return *authority_; }
    PeerRecord& record() { return record_; }
    PeerFaultScript& faults() { return faults_; }

private:
    struct Listener;
    void serve(Listener& listener);
    void handle(const Listener& listener, const void* request, void* response);
    bool waitUnlessStopped(double seconds);

    Options options_;
    std::shared_ptr<PeerCertificateAuthority> authority_;
    PeerRecord record_;
    PeerFaultScript faults_;

    mutable std::mutex mutex_;
    std::vector<PeerEndpoint> endpoints_;
    std::map<std::string, int> requestCounts_;
    std::vector<std::unique_ptr<Listener>> listeners_;
    std::condition_variable stopping_;
    bool stopped_ = false;
};

}  // namespace peers
