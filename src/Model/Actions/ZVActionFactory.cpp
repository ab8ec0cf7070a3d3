/*
 * Makes an action from its type code in two steps: the code gives a class name, and the name gives
 * a function that constructs the class. Both tables are built on first use and never change
 * afterwards. A new kind of action needs an entry in each, with the name spelled the same, or the
 * lookup returns null.
 */
#include "Model/Actions/ZVActionFactory.h"

#include <functional>
#include <map>
#include <string>

#include "Model/Actions/ZVAddCertificateAction.h"
#include "Model/Actions/ZVAddCertificateFirefoxAction.h"
#include "Model/Actions/ZVAddLANAction.h"
#include "Model/Actions/ZVAddWLANAction.h"
#include "Model/Actions/ZVConnectAction.h"
#include "Model/Actions/ZVCredentialsAction.h"
#include "Model/Actions/ZVEnableWLANAction.h"
#include "Model/Actions/ZVInstallSoftwareAction.h"
#include "Model/Actions/ZVProxyConfigurationAction.h"
#include "Model/Actions/ZVRemoveSSIDAction.h"
#include "Model/Actions/ZVReportAction.h"
#include "Model/Actions/ZVSysCheckAction.h"
#include "Model/Actions/ZVTimeCheckAction.h"

namespace {

using Maker = std::function<std::shared_ptr<ZVAction>()>;

// Wraps make_shared for one class, so that constructors of different types fit one map; the result
// converts to a pointer to the ZVAction base.
template <class T>
Maker maker() {
    return [] { return std::make_shared<T>(); };
}

// Class name -> constructor: the classes an action can be made of.
const std::map<std::string, Maker>& classRegistry() {
    static const std::map<std::string, Maker> registry = {
        {"ZVReportAction", maker<ZVReportAction>()},
        {"ZVEnableWLANAction", maker<ZVEnableWLANAction>()},
        {"ZVAddWLANAction", maker<ZVAddWLANAction>()},
        {"ZVAddCertificateAction", maker<ZVAddCertificateAction>()},
        {"ZVInstallSoftwareAction", maker<ZVInstallSoftwareAction>()},
        {"ZVConnectAction", maker<ZVConnectAction>()},
        {"ZVProxyConfigurationAction", maker<ZVProxyConfigurationAction>()},
        {"ZVRemoveSSIDAction", maker<ZVRemoveSSIDAction>()},
        {"ZVSysCheckAction", maker<ZVSysCheckAction>()},
        {"ZVCredentialsAction", maker<ZVCredentialsAction>()},
        {"ZVAddLANAction", maker<ZVAddLANAction>()},
        {"ZVTimeCheckAction", maker<ZVTimeCheckAction>()},
        {"ZVAddCertificateFirefoxAction", maker<ZVAddCertificateFirefoxAction>()},
    };
    return registry;
}

// Type code -> class name, made once on first use (thread-safe static initialisation).
const std::map<int32_t, std::string>& populateActionsRemap() {
    // The codes have gaps: 2 and 3, for example, have no entry and so yield null.
    static const std::map<int32_t, std::string> remap = {
        {1, "ZVReportAction"},           {4, "ZVEnableWLANAction"},
        {5, "ZVAddWLANAction"},          {8, "ZVAddCertificateAction"},
        {11, "ZVInstallSoftwareAction"}, {12, "ZVConnectAction"},
        {13, "ZVProxyConfigurationAction"}, {16, "ZVRemoveSSIDAction"},
        {21, "ZVSysCheckAction"},        {23, "ZVCredentialsAction"},
        {25, "ZVAddLANAction"},          {27, "ZVTimeCheckAction"},
        {28, "ZVAddCertificateFirefoxAction"},
    };
    return remap;
}

}  // namespace

std::shared_ptr<ZVAction> ZVActionFactory::actionWithType(int32_t type) {
    const auto& remap = populateActionsRemap();
    auto name = remap.find(type);
    // An unknown code is an ordinary result here, not an exception, so the caller must test for
    // null.
    if (name == remap.end()) return nullptr;
    const auto& registry = classRegistry();
    auto make = registry.find(name->second);
    if (make == registry.end()) return nullptr;
    // Each call constructs a new object. Code 5, for example, finds "ZVAddWLANAction" and returns
    // a fresh one whose type() is still 0 until the caller sets it.
    return make->second();
}
