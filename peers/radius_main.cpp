// tornvale-radius: the organization's 802.1X server (FreeRADIUS on loopback), for the demo.
//
//   tornvale-radius --folder DIR --ca-file PEM --cert-file PEM --key-file KEY [--users-file FILE]
//
// The CA file is the client certificates' trust (EAP-TLS), the certificate (with its chain) and
// key are the server's. Each "LOGIN:PASSWORD" line of the users file is a PEAP user: passwords are
// read from a file its owner alone can read, never taken from the command line, which every user
// of the machine sees in the process list. When ready it writes "radius.env" (shell
// variables RADIUS_PORT and RADIUS_SECRET) into DIR; it serves until SIGINT or SIGTERM.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "RadiusServer.h"

namespace {

int usage() {
    std::cerr << "usage: tornvale-radius --folder DIR --ca-file PEM --cert-file PEM --key-file KEY "
                 "[--users-file FILE]\n";
    return 64;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path folder;
    peers::RadiusServer::Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (i + 1 >= argc) return usage();
        std::string value = argv[++i];
        if (arg == "--folder") folder = value;
        else if (arg == "--ca-file") options.caPem = readFile(value);
        else if (arg == "--cert-file") options.serverCertPem = readFile(value);
        else if (arg == "--key-file") options.serverKeyPem = readFile(value);
        else if (arg == "--users-file") {
            if (!std::ifstream(value)) return usage();
            std::istringstream lines(readFile(value));
            for (std::string line; std::getline(lines, line);) {
                std::string::size_type colon = line.find(':');
                if (colon == std::string::npos) return usage();
                options.users.emplace_back(line.substr(0, colon), line.substr(colon + 1));
            }
        } else return usage();
    }
    if (folder.empty() || options.caPem.empty() || options.serverCertPem.empty() || options.serverKeyPem.empty())
        return usage();

    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    peers::RadiusServer server;
    std::string problem;
    if (!server.start(folder / "server", options, &problem)) {
        std::cerr << "tornvale-radius: " << problem << "\n";
        return 1;
    }
    std::string env = "RADIUS_PORT=" + std::to_string(server.authPort()) + "\nRADIUS_SECRET=" +
                      peers::RadiusServer::kSecret + "\n";
    std::ofstream(folder / "radius.env.tmp") << env;
    std::filesystem::rename(folder / "radius.env.tmp", folder / "radius.env");
    std::cout << env << std::flush;

    int received = 0;
    sigwait(&stopSignals, &received);
    server.stop();
    return 0;
}
