#pragma once
#include <set>
#include <string>
#include <vector>

#include "Utils/ZVPropertyList.h"

// Checks a built configuration profile against the public descriptions of its payload keys
// (tests/fixtures/profile-payload-keys, YAML): every key is described for its payload type (or
// common to all payloads), every value has the described type, and values with a fixed range are
// in it. Wired payloads are described only as "keys relevant to 802.1X", so they are checked
// against the Wi-Fi payload's keys.
//
// `expected` names the system's own, intended departures as "<path>: <problem>" lines; they are
// not reported. The result lists every other problem, empty when the profile conforms.
std::vector<std::string> profilePayloadKeyProblems(const ZVPropertyList& profile, const std::set<std::string>& expected);
