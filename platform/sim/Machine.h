#pragma once
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

// The simulated Mac: one machine folder (SIMMAC_ROOT) holding machine.json and the Mac's files.
// The platform layer and the stand-in tools read and write the same folder.
namespace simmac {

// The machine folder. SIMMAC_ROOT when set, otherwise a folder under the user's data directory.
// A default Mac is created there on first use.
std::filesystem::path root();

// machine.json as it is now (read on every call, so a tool's change is seen at once).
nlohmann::json machine();

// Read-modify-write of machine.json under an exclusive file lock, shared with the tools.
void updateMachine(const std::function<void(nlohmann::json&)>& change);

// The default Mac written on first use.
nlohmann::json defaultMachine();

// The logged-in user's short name and home folder inside the machine folder.
std::string loggedInUser();
std::filesystem::path homeDirectory();

// Where the stand-in tools are linked (SIMMAC_TOOLS_DIR, else the build's default).
std::filesystem::path toolsDirectory();

// Salted hash of an administrator password as stored in machine.json ("salt$hexdigest").
std::string hashPassword(const std::string& password, const std::string& salt);
bool verifyPassword(const std::string& password, const std::string& stored);

}  // namespace simmac
