#pragma once
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

// The machine's SystemConfiguration preferences (Library/Preferences/SystemConfiguration/
// preferences.plist in the machine folder), which the SCPreferences layer, the stand-in tools and
// the code that edits the file directly all share.
namespace simmac {

inline constexpr const char* kSystemPreferencesMacPath = "/Library/Preferences/SystemConfiguration/preferences.plist";

// The file's path in the machine folder. A machine that has none yet gets one made from
// machine.json's network services: "NetworkServices" (each with its "Interface" dictionary and
// the usual empty protocol entries) and a current set ("CurrentSet" -> "Sets") whose service
// order lists the services as the machine does.
std::filesystem::path systemPreferencesFile();

// The preferences a new machine with machine.json's present network services starts with.
nlohmann::ordered_json initialSystemPreferences();

// How many times changes to the preferences were applied (SCPreferencesApplyChanges), and by
// which session name last (machine.json "systemConfiguration").
int systemPreferencesApplyCount();
void recordSystemPreferencesApplied(const std::string& sessionName);

}  // namespace simmac
