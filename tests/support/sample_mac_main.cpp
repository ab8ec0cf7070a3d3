// tornvale-sample-mac: prepares the simulated Mac of SIMMAC_ROOT for a run of a configuration
// document (see SampleMac.h). The demo runs it after making its Mac and starting its services.
//
//   tornvale-sample-mac --document FILE [--resources DIR] [--login NAME --password-file FILE]
//                       [--radius-port PORT --radius-secret SECRET --radius-ca FILE [--radius-host HOST]]
//                       [--stand-in-browser safari]
//
// The password is the first line of the password file (readable by its owner alone): a command line
// is seen by every user of the machine in the process list.
//
// With --stand-in-browser, the stand-in browser plays Safari, the Mac's default browser: links the
// app opens and its browser sign-on load the page and show its title in the window list.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>

#include "SampleMac.h"
#include "StandInBrowser.h"
#include "platform/Log.h"

int main(int argc, char** argv) {
    std::map<std::string, std::string> arguments;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string name = argv[i];
        if (name.rfind("--", 0) != 0) {
            std::cerr << "tornvale-sample-mac: unexpected argument " << name << "\n";
            return 2;
        }
        arguments[name.substr(2)] = argv[i + 1];
    }
    if (argc % 2 == 0 || !arguments.count("document")) {
        std::cerr << "usage: tornvale-sample-mac --document FILE [--resources DIR] [--login NAME --password-file FILE]\n"
                     "       [--radius-port PORT --radius-secret SECRET --radius-ca FILE [--radius-host HOST]]\n"
                     "       [--stand-in-browser safari]\n";
        return 2;
    }
    std::ifstream in(arguments["document"], std::ios::binary);
    if (!in) {
        std::cerr << "tornvale-sample-mac: cannot read " << arguments["document"] << "\n";
        return 1;
    }
    SampleMac::Options options;
    options.document.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (arguments.count("resources")) options.externalResources = arguments["resources"];
    options.login = arguments["login"];
    if (arguments.count("password-file")) {
        std::ifstream passwordFile(arguments["password-file"]);
        if (!passwordFile || !std::getline(passwordFile, options.password)) {
            std::cerr << "tornvale-sample-mac: cannot read " << arguments["password-file"] << "\n";
            return 1;
        }
    }
    if (arguments.count("radius-port")) {
        SampleMac::Radius radius;
        if (arguments.count("radius-host")) radius.host = arguments["radius-host"];
        radius.port = std::atoi(arguments["radius-port"].c_str());
        radius.secret = arguments["radius-secret"];
        radius.caFile = arguments["radius-ca"];
        options.radius = radius;
    }
    // The document reader logs as it reads; here only the outcome matters.
    platform::Log::setSink([](const std::string&) {});
    std::string why;
    if (!SampleMac::prepare(options, &why)) {
        std::cerr << "tornvale-sample-mac: " << why << "\n";
        return 1;
    }
    if (arguments.count("stand-in-browser")) {
        if (arguments["stand-in-browser"] != "safari") {
            std::cerr << "tornvale-sample-mac: the stand-in browser plays only safari\n";
            return 2;
        }
        simmac::useStandInBrowser({"Safari", "com.apple.Safari", "/Applications/Safari.app"});
    }
    return 0;
}
