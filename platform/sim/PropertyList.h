#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include <sys/types.h>

#include <nlohmann/json.hpp>

// Property lists of the simulated Mac read and written through libplist, handed around as JSON:
// the one walk over libplist's trees for every property list the simulated Mac keeps.
// JSON has no data or date values; they travel as one-key objects so a file survives a read and
// a write unchanged: {"$data": "<Base64>"} and {"$date": <seconds since 1 January 2001>}.
namespace simmac {

// A data value, and whether a value is one.
nlohmann::ordered_json propertyListData(const std::string& bytes);
bool isPropertyListData(const nlohmann::ordered_json& value);
// A date value, seconds since 1 January 2001.
nlohmann::ordered_json propertyListDate(double secondsSinceReferenceDate);

// nullopt when the bytes are not a property list.
std::optional<nlohmann::ordered_json> propertyListFromBytes(const std::string& bytes);
// The value as an XML property list.
std::string propertyListXML(const nlohmann::ordered_json& value);

// nullopt when the file is missing or is not a property list.
std::optional<nlohmann::ordered_json> readPropertyListFile(const std::filesystem::path& file);
// Writes the value as an XML property list in place of the file, whole or not at all
// (replaceFileWhole); a new file gets `mode` less the umask. False on failure, the old file left
// in place.
bool writePropertyListFile(const std::filesystem::path& file, const nlohmann::ordered_json& value,
                           mode_t mode = 0666);

}  // namespace simmac
