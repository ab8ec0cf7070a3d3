/*
 * Turns an action of the configuration into the operation object that carries it out. The action's
 * type number gives a class name, the name gives a maker, and the new operation receives the
 * action and the cloud configuration before it is returned; a step that finds nothing ends in
 * nullptr. The type table and the registered classes live in one process-wide state behind one
 * mutex, which the public functions take themselves.
 */
#include "ActionOperations/ZVOperationFactory.h"

#include <mutex>

#include "ActionOperations/BaseOperations/ZVAddWlanActionOperation.h"
#include "ActionOperations/LionOperations/ZVAddWlanActionOperationLion.h"
#include "ActionOperations/LionOperations/ZVConnectActionOperationLion.h"
#include "ActionOperations/LionOperations/ZVRemoveSSIDLionActionOperation.h"
#include "ActionOperations/ZVAddCertificateActionOperation.h"
#include "ActionOperations/ZVAddCertificateFirefoxActionOperation.h"
#include "ActionOperations/ZVAddLanActionOperation.h"
#include "ActionOperations/ZVConnectActionOperation.h"
#include "ActionOperations/ZVEnableWlanActionOperation.h"
#include "ActionOperations/ZVInstallSoftwareActionOperation.h"
#include "ActionOperations/ZVProxyConfigurationActionOperation.h"
#include "ActionOperations/ZVRemoveSSIDActionOperation.h"
#include "ActionOperations/ZVSysCheckActionOperation.h"
#include "ActionOperations/ZVTimeCheckActionOperation.h"
#include "Model/Actions/ZVAction.h"
#include "Requests/ZVCredentialsOperation.h"
#include "Requests/ZVReportActionOperation.h"
#include "Utils/ZVUtils.h"

namespace {

// The mutex guards both maps. The type table is optional so that "not built yet" can be told from
// a built one.
struct FactoryState {
    std::mutex mutex;
    std::optional<std::map<long, std::string>> actionsTypesRemap;
    std::map<std::string, ZVOperationFactory::Maker> registeredClasses;
};

// A static inside the function is created on the first call, and C++ makes that creation
// thread-safe, so a class can be registered even while other static objects are being set up.
FactoryState& state() {
    static FactoryState s;
    return s;
}

// Gives each class a function of the same signature, so that all fit one map; the class needs a
// default constructor.
template <typename Operation>
std::shared_ptr<ZVActionOperation> make() {
    return std::make_shared<Operation>();
}

// The operation classes by name, as the type table names them. They are listed here rather than
// registered from their own files, which a static library would not link in unless something
// else used them.
const std::map<std::string, ZVOperationFactory::Maker>& builtInClasses() {
    // The names must match those in typesRemap letter for letter, or the lookup ends in nullptr.
    // The map is not changed once built, so it is read without the mutex.
    static const std::map<std::string, ZVOperationFactory::Maker> classes = {
        {"ZVAddCertificateActionOperation", make<ZVAddCertificateActionOperation>},
        {"ZVAddCertificateFirefoxActionOperation", make<ZVAddCertificateFirefoxActionOperation>},
        {"ZVAddLanActionOperation", make<ZVAddLanActionOperation>},
        {"ZVAddWlanActionOperation", make<ZVAddWlanActionOperation>},
        {"ZVAddWlanActionOperationLion", make<ZVAddWlanActionOperationLion>},
        {"ZVConnectActionOperation", make<ZVConnectActionOperation>},
        {"ZVConnectActionOperationLion", make<ZVConnectActionOperationLion>},
        {"ZVEnableWlanActionOperation", make<ZVEnableWlanActionOperation>},
        {"ZVInstallSoftwareActionOperation", make<ZVInstallSoftwareActionOperation>},
        {"ZVProxyConfigurationActionOperation", make<ZVProxyConfigurationActionOperation>},
        {"ZVRemoveSSIDActionOperation", make<ZVRemoveSSIDActionOperation>},
        {"ZVRemoveSSIDLionActionOperation", make<ZVRemoveSSIDLionActionOperation>},
        {"ZVReportActionOperation", make<ZVReportActionOperation>},
        {"ZVCredentialsOperation", make<ZVCredentialsOperation>},
        {"ZVSysCheckActionOperation", make<ZVSysCheckActionOperation>},
        {"ZVTimeCheckActionOperation", make<ZVTimeCheckActionOperation>},
    };
    return classes;
}

// Types 5, 12 and 16 have a separate class from 10.7 on: type 5 gives ZVAddWlanActionOperationLion
// there and ZVAddWlanActionOperation before. The other types use one class on every system.
std::map<long, std::string> typesRemap(bool lionOrGreater) {
    return {
        {1, "ZVReportActionOperation"},
        {4, "ZVEnableWlanActionOperation"},
        {5, lionOrGreater ? "ZVAddWlanActionOperationLion" : "ZVAddWlanActionOperation"},
        {8, "ZVAddCertificateActionOperation"},
        {11, "ZVInstallSoftwareActionOperation"},
        {12, lionOrGreater ? "ZVConnectActionOperationLion" : "ZVConnectActionOperation"},
        {13, "ZVProxyConfigurationActionOperation"},
        {16, lionOrGreater ? "ZVRemoveSSIDLionActionOperation" : "ZVRemoveSSIDActionOperation"},
        {21, "ZVSysCheckActionOperation"},
        {23, "ZVCredentialsOperation"},
        {25, "ZVAddLanActionOperation"},
        {27, "ZVTimeCheckActionOperation"},
        {28, "ZVAddCertificateFirefoxActionOperation"},
    };
}

// The caller must hold the mutex; std::mutex cannot be locked twice by one thread, so this
// function does not lock. The system version is asked for only when the table is missing.
void populateLocked(FactoryState& s) {
    if (!s.actionsTypesRemap) s.actionsTypesRemap = typesRemap(ZVUtils::isRunningLionOrGreater());
}

}  // namespace

void ZVOperationFactory::populateTypesRemap() {
    std::lock_guard<std::mutex> guard(state().mutex);
    populateLocked(state());
}

// Builds the table on demand, so populateTypesRemap need not be called first. Type 8 gives
// "ZVAddCertificateActionOperation"; type 2 is not in the table and gives nil. The name is
// returned as a copy, usable after the lock is released.
std::optional<std::string> ZVOperationFactory::operationClassNameForType(long type) {
    std::lock_guard<std::mutex> guard(state().mutex);
    populateLocked(state());
    auto it = state().actionsTypesRemap->find(type);
    if (it == state().actionsTypesRemap->end()) return std::nullopt;
    return it->second;
}

std::shared_ptr<ZVActionOperation> ZVOperationFactory::operationWithAction(
    const std::shared_ptr<ZVAction>& action, const std::shared_ptr<ZVCloudConfig>& cloudConfig) {
    if (!action) return nullptr;
    // This call takes and releases the mutex itself, so it has to stay outside the locked block
    // below.
    std::optional<std::string> className = operationClassNameForType(action->type());
    if (!className) return nullptr;

    // The maker is copied out under the lock and run after it, so a maker may itself call the
    // factory without blocking on the mutex.
    Maker maker;
    {
        std::lock_guard<std::mutex> guard(state().mutex);
        auto registered = state().registeredClasses.find(*className);
        if (registered != state().registeredClasses.end()) maker = registered->second;
    }
    // Built-in classes come second, so a class registered under a built-in name takes its place.
    if (!maker) {
        auto builtIn = builtInClasses().find(*className);
        if (builtIn != builtInClasses().end()) maker = builtIn->second;
    }
    if (!maker) return nullptr;  // no such class in this build

    std::shared_ptr<ZVActionOperation> operation = maker();
    // A registered maker may return null, which must be caught before the setters are called.
    if (!operation) return nullptr;
    operation->setAction(action);
    operation->setCloudConfig(cloudConfig);
    return operation;
}

// A second registration under the same name replaces the first. It adds no type number, so
// operationWithAction reaches the class only if typesRemap names it.
void ZVOperationFactory::registerOperationClass(const std::string& className, Maker maker) {
    std::lock_guard<std::mutex> guard(state().mutex);
    state().registeredClasses[className] = std::move(maker);
}

// Forgets the type table too, so the next lookup asks for the system version again; the built-in
// classes stay.
void ZVOperationFactory::resetForTesting() {
    std::lock_guard<std::mutex> guard(state().mutex);
    state().actionsTypesRemap.reset();
    state().registeredClasses.clear();
}
