#pragma once
#include <string>

// Generated configuration documents for the loading benchmark: `groups` repetitions of one
// group of nine actions of different kinds (Wi-Fi profile with EAP certificate, trusted
// certificate, software, connect with a fall-back network, proxy, SSID removal, system check,
// credentials with enrollment, Wi-Fi switch), each with device matches and texts of its own.
class BenchDocument {
public:
    static std::string xml(int groups);
};
