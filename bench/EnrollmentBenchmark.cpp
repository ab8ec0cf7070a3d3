// Times one enrollment end to end (key pair, certificate request, TLS POST to the enrollment
// service, import into the login keychain) against its floor: `openssl genrsa 2048` plus one TLS
// POST of an enroll body to the same service, in one run, and prints the ratio. A measurement,
// not a test: it asserts nothing.
#include <openssl/x509.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "EnrollmentService.h"
#include "Machine.h"
#include "Model/Actions/ZVCredentialsAction.h"
#include "Model/Credentials/ZVCredentials.h"
#include "Model/Credentials/ZVTLSEnrollment.h"
#include "Model/ZVActionsContext.h"
#include "Model/ZVCloudConfig.h"
#include "PeerServer.h"
#include "Requests/ZVCredentialsOperation.h"
#include "Requests/ZVHTTPClient.h"
#include "platform/Log.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "platform/TrustStore.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr char kUUID[] = "0D9C8B7A-6F5E-4D3C-2B1A-0F9E8D7C6B5A";
constexpr int kRounds = 5;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    std::string pattern = (fs::temp_directory_path() / "zv-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    fs::path root = pattern;
    ::setenv("SIMMAC_ROOT", (root / "mac").c_str(), 1);
    ::setenv("SIMMAC_TOOLS_DIR", ZV_TOOLS_DIR, 1);
    fs::create_directories(root / "mac");
    platform::Log::setSink([](const std::string&) {});
    simmac::root();

    peers::PeerServer server(peers::PeerServer::Options{root / "peers"});
    auto enrollment = peers::EnrollmentService::install(server);
    server.start();
    peers::EnrollmentSettings::User user;
    user.login = "bench.user";
    user.password = "bench-password";
    enrollment->addUser(user);
    {
        fs::path file = platform::Paths::resolve(platform::TrustStore::systemRootsPath());
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::app) << peers::PeerCertificateAuthority::pemOf(server.authority().root().get());
    }

    auto config = std::make_shared<ZVCloudConfig>();
    auto action = std::make_shared<ZVCredentialsAction>();
    action->setType(23);
    auto credential = std::make_shared<ZVCredentials>();
    credential->setUuid(std::string(kUUID));
    auto settings = std::make_shared<ZVTLSEnrollment>();
    settings->setUrl(enrollment->enrollmentURL());
    credential->setTlsEnrollment(settings);
    action->addCredentials(credential);
    ZVActionsContext::sharedContext().ensureCredentialsForUUID(kUUID);
    ZVActionsContext::sharedContext().updateCredentialsForUUID(kUUID, [](ZVCredentialsEntry& entry) {
        entry.login = std::string("bench.user");
        entry.pass = std::string("bench-password");
    });

    std::vector<double> enrollments, floors;
    std::string body;
    for (int round = 0; round < kRounds; ++round) {
        auto operation = std::make_shared<ZVCredentialsOperation>();
        operation->setAction(action);
        operation->setCloudConfig(config);
        Clock::time_point start = Clock::now();
        operation->start();
        platform::MainLoop::runUntil([&] { return operation->isWorkDone(); }, std::chrono::seconds(60));
        enrollments.push_back(seconds(Clock::now() - start));
        if (operation->error()) {
            std::fprintf(stderr, "enrollment failed: %s\n", operation->error()->description().c_str());
            return 1;
        }
        // The same kind of body for the floor's POST (its request already used, so refused: the
        // exchange still costs the same TLS round trip).
        if (body.empty())
            for (const auto& request : server.record().requestsTo(peers::EnrollmentService::kEndpoint)) body = request.body;

        start = Clock::now();
        std::string key = (root / "floor.key").string();
        std::string command = "openssl genrsa -out '" + key + "' 2048 2>/dev/null";
        if (std::system(command.c_str()) != 0) return 1;
        ZVHTTPRequest post;
        post.method = "POST";
        post.url = enrollment->enrollmentURL();
        post.headers.emplace_back("Content-Type", "application/json");
        post.body = body;
        ZVHTTPResponse response = ZVHTTPClient::send(post);
        floors.push_back(seconds(Clock::now() - start));
        fs::remove(key);
        if (response.error) return 1;
    }
    server.stop();

    double e = median(enrollments), f = median(floors);
    std::printf("enrollment end to end: %.3f s (median of %d)\n", e, kRounds);
    std::printf("floor (openssl genrsa 2048 + one TLS POST): %.3f s\n", f);
    std::printf("ratio: %.2fx (goal 1.30x)\n", e / f);
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
