/*
 * Ends the operation within the start call itself, with no error.
 */
#include "ActionOperations/BaseOperations/ZVEmptyOperation.h"

void ZVEmptyOperation::operationStart() {
    finishWithError(nullptr);
}
