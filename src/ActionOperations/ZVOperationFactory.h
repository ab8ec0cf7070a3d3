#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "ActionOperations/BaseOperations/ZVActionOperation.h"

class ZVAction;
class ZVCloudConfig;

// Turns an action of the document into the operation that carries it out, choosing the
// 10.7-and-later variant where there is one. Used from the main thread.
class ZVOperationFactory {
public:
    using Maker = std::function<std::shared_ptr<ZVActionOperation>()>;

    ZVOperationFactory() = delete;

    // A new operation with its action and document set, or null when the action's type has no
    // operation (the wizard then skips the action).
    static std::shared_ptr<ZVActionOperation> operationWithAction(const std::shared_ptr<ZVAction>& action,
                                                                  const std::shared_ptr<ZVCloudConfig>& cloudConfig);

    // Builds the type table for the running OS; the choice then holds for the whole process.
    static void populateTypesRemap();
    // The operation class the table names for a type code (nullopt: no entry).
    static std::optional<std::string> operationClassNameForType(long type);

    // Makes a class known by its name; the factory's own list covers the operations built in.
    static void registerOperationClass(const std::string& className, Maker maker);

    // Tests only: forget the table (and classes registered through registerOperationClass), so
    // the next use builds it again for the OS version the test has set.
    static void resetForTesting();
};
