/*
 * Decides which payload elements an action may carry and creates the reader for each. A table
 * answers the two questions about names and type codes, and make turns a name into a reader bound
 * to the action. A caller first asks isActionChild, then accepts, then make, because make does not
 * look at the table or at the action's type.
 */
#include "Model/Parser/ZVActionChildReaders.h"

#include <string_view>

#include "Model/Actions/ZVAction.h"
#include "Model/Parser/Credentials/ZVCredentialsParser.h"
#include "Model/Parser/Connect/ZVRemediationActionsParser.h"
#include "Model/Parser/Credentials/ZVPreAuthParser.h"
#include "Model/Parser/LANProfile/ZVLANProfileParser.h"
#include "Model/Parser/Software/ZVInstallSoftwareInfoParser.h"
#include "Model/Parser/SysCheck/ZVSysCheckParser.h"
#include "Model/Parser/WLANProfile/ZVCertificateParser.h"
#include "Model/Parser/WLANProfile/ZVProxyConfigurationParser.h"
#include "Model/Parser/WLANProfile/ZVWLANProfileParser.h"

namespace {

// Element -> the only action type that keeps it; 0 for elements every action accepts.
struct AcceptingType {
    std::string_view element;
    int32_t type;
};
// The table and the chain in make name the same nine elements and must change together: a name
// missing here is not treated as a payload at all, and one missing in make yields null.
constexpr AcceptingType kAcceptingTypes[] = {
    {"certificate", 8}, {"WLANProfile", 5}, {"proxyConfiguration", 13}, {"software", 11},
    {"credentials", 23}, {"LANProfile", 25}, {"offline", 21},
    {"preAuth", 0},     {"remediationAction", 0},
};

const AcceptingType* acceptingType(std::string_view elementName) {
    for (const AcceptingType& entry : kAcceptingTypes)
        if (entry.element == elementName) return &entry;
    return nullptr;
}

}  // namespace

namespace ZVActionChildReaders {

bool isActionChild(std::string_view elementName) {
    return acceptingType(elementName) != nullptr;
}

bool accepts(int32_t actionType, std::string_view elementName) {
    const AcceptingType* entry = acceptingType(elementName);
    // accepts(5, "WLANProfile") is true and accepts(8, "WLANProfile") is false, while "preAuth"
    // passes for either. An action of type 0 gets no wildcard: its "certificate" is refused, since
    // 8 is not 0.
    return entry && (entry->type == 0 || entry->type == actionType);
}

std::shared_ptr<ZVBaseParser> make(std::string_view elementName, ZVBaseParser* parent,
                                   std::shared_ptr<ZVAction> action) {
    if (elementName == "certificate") return std::make_shared<ZVCertificateParser>(parent, action);
    if (elementName == "WLANProfile") return std::make_shared<ZVWLANProfileParser>(parent, action);
    if (elementName == "proxyConfiguration") return std::make_shared<ZVProxyConfigurationParser>(parent, action);
    if (elementName == "software") return std::make_shared<ZVInstallSoftwareInfoParser>(parent, action);
    if (elementName == "preAuth") return std::make_shared<ZVPreAuthParser>(parent, action);
    if (elementName == "remediationAction") return std::make_shared<ZVRemediationActionsParser>(parent, action);
    if (elementName == "credentials") return std::make_shared<ZVCredentialsParser>(parent, action);
    if (elementName == "LANProfile") return std::make_shared<ZVLANProfileParser>(parent, action);
    if (elementName == "offline") return std::make_shared<ZVSysCheckParser>(parent, action);
    return nullptr;
}

}  // namespace ZVActionChildReaders
