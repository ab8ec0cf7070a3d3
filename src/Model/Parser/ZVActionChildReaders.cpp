#include "Model/Parser/ZVActionChildReaders.h"

#include <map>
#include <set>

#include "Model/Actions/ZVAction.h"
#include "Model/Parser/Credentials/ZVCredentialsParser.h"
#include "Model/Parser/Credentials/ZVPreAuthParser.h"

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
    if (elementName == "credentials") return std::make_shared<ZVCredentialsParser>(parent, action);
    if (elementName == "preAuth") return std::make_shared<ZVPreAuthParser>(parent, action);
    return nullptr;
}

}  // namespace ZVActionChildReaders
