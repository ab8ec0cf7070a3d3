#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The configuration profiles installed on the simulated Mac, kept in the machine folder at
// var/db/ConfigurationProfiles/Store/profiles.plist: an XML property list whose keys are
// "_computerlevel" and user names, each with the list of profiles installed for it, exactly as
// they were installed. The `profiles` stand-in reads and changes it; tests read it.
namespace simmac::profiles {

inline constexpr const char* kComputerLevel = "_computerlevel";

std::filesystem::path storePath();

struct Outcome {
    int status = 0;         // 0 success, otherwise the tool's exit status
    std::string message;    // the complaint for standard error, or the line for standard output
};

// Installs the configuration profile read from `bytes` (XML or binary property list) for the
// scope ("_computerlevel" or a user name), replacing a profile of the same PayloadIdentifier
// there. `fileName` and `userName` only name things in complaints.
Outcome install(const std::string& bytes, const std::string& scope, const std::string& fileName,
                const std::string& userName);

// The listing of the given scopes in the form `profiles -P -o` writes (XML), and how many
// profiles it holds. Each payload's own settings stand under its "PayloadContent"; passwords are
// not listed.
std::string listing(const std::vector<std::string>& scopes, int* count);

// Removes the profile with the identifier from the first of the scopes that holds it.
Outcome remove(const std::string& identifier, const std::vector<std::string>& scopes);

// "_computerlevel" first, then every user that has profiles installed.
std::vector<std::string> allScopes();

// The profiles installed for a scope, as they were installed (each with its install date), in
// installation order.
std::vector<nlohmann::ordered_json> installedProfiles(const std::string& scope);
// Identifiers of the profiles installed for a scope, in installation order.
std::vector<std::string> installedIdentifiers(const std::string& scope);

}  // namespace simmac::profiles
