#include "Model/Parser/ZVActionChildReaders.h"

#include <map>
#include <set>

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
const std::map<std::string, int32_t>& acceptingType() {
    static const std::map<std::string, int32_t> table = {
        {"certificate", 8}, {"WLANProfile", 5}, {"proxyConfiguration", 13}, {"software", 11},
        {"credentials", 23}, {"LANProfile", 25}, {"offline", 21},
        {"preAuth", 0},     {"remediationAction", 0},
    };
    return table;
}

}  // namespace

namespace ZVActionChildReaders {

bool isActionChild(const std::string& elementName) {
    return acceptingType().count(elementName) != 0;
}

bool accepts(int32_t actionType, const std::string& elementName) {
    auto it = acceptingType().find(elementName);
    if (it == acceptingType().end()) return false;
    return it->second == 0 || it->second == actionType;
}

std::shared_ptr<ZVBaseParser> make(const std::string& elementName, ZVBaseParser* parent,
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
