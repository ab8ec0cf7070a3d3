// tornvale-peers: the organization's services on this machine, for the demo.
//
//   tornvale-peers --folder DIR [--host 127.0.0.1] [--http-port N] [--https-port N]
//
// Serves until SIGINT or SIGTERM. When listening it writes "ports.env" (shell variables) and
// "ports.json" into DIR, and prints the same. What it received is in DIR/requests.jsonl; answers
// and faults can be scripted in DIR/peers.json while it runs, and so can the enrollment service's
// users, machine accounts and scripted errors (its "enrollment" object, see EnrollmentSettings)
// and the user the sign-on page signs in (its "signOn" object, see SignOnService).
#include <pthread.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "EnrollmentService.h"
#include "PeerServer.h"
#include "ReportingService.h"
#include "SignOnService.h"

namespace {

int usage() {
    std::cerr << "usage: tornvale-peers --folder DIR [--host ADDRESS] [--http-port N] [--https-port N]\n";
    return 64;
}

bool parsePort(const std::string& text, int* port) {
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0' || value < 0 || value > 65535) return false;
    *port = static_cast<int>(value);
    return true;
}

std::string envName(std::string listener) {
    for (char& c : listener) c = c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return "PEERS_" + listener + "_PORT";
}

}  // namespace

int main(int argc, char** argv) {
    peers::PeerServer::Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (i + 1 >= argc) return usage();
        std::string value = argv[++i];
        if (arg == "--folder") options.folder = value;
        else if (arg == "--host") options.host = value;
        else if (arg == "--http-port") { if (!parsePort(value, &options.httpPort)) return usage(); }
        else if (arg == "--https-port") { if (!parsePort(value, &options.httpsPort)) return usage(); }
        else return usage();
    }
    if (options.folder.empty()) return usage();

    // The listeners' threads inherit a mask that leaves the two stop signals to sigwait below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    peers::PeerServer server(options);
    peers::ReportingService::install(server);
    auto enrollment = peers::EnrollmentService::install(server);
    auto signOn = peers::SignOnService::install(server, enrollment);
    try {
        server.start();
    } catch (const std::exception& failure) {
        std::cerr << "tornvale-peers: " << failure.what() << "\n";
        return 1;
    }

    nlohmann::ordered_json ports = nlohmann::ordered_json::object();
    std::string env;
    for (const auto& listener : server.listeners()) {
        ports[listener] = server.port(listener);
        env += envName(listener) + "=" + std::to_string(server.port(listener)) + "\n";
    }
    std::ofstream(options.folder / "ports.json") << ports.dump(2) << "\n";
    {
        // Written last and whole: its presence tells a starting script that the peers listen.
        std::ofstream(options.folder / "ports.env.tmp") << env;
        std::filesystem::rename(options.folder / "ports.env.tmp", options.folder / "ports.env");
    }
    std::cout << env << "root certificate: " << server.authority().rootPath().string() << "\n"
              << "enrollment: " << enrollment->enrollmentURL() << "\n"
              << "pre-authentication: " << enrollment->preAuthURL() << "\n"
              << "sign-on: " << signOn->authorizationURL() << "\n"
              << "record: " << server.record().file().string() << "\n"
              << std::flush;

    int received = 0;
    sigwait(&stopSignals, &received);
    server.stop();
    return 0;
}
