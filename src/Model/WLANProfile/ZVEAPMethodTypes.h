#pragma once
#include <optional>
#include <string>

// The EAP type number of an outer EAP method name, compared in lower case: "ttls" 21, "peap" 25,
// "tls" 13. Any other name, or none, gives nil. Shared by the Wi-Fi and the wired EAP blocks.
std::optional<int> ZVEAPMethodTypeForMethod(const std::optional<std::string>& method);
