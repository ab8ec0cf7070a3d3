#pragma once
#include <string>

// Base64 for the simulated Mac's own file formats (property-list data, disk images).
namespace simmac {

std::string base64Encode(const std::string& bytes);
// Empty for text that is not Base64.
std::string base64Decode(const std::string& text);

}  // namespace simmac
