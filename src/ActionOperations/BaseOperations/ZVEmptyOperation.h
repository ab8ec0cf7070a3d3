#pragma once
#include "ActionOperations/BaseOperations/ZVActionOperation.h"

// An operation that does nothing and succeeds; no action type leads to it.
class ZVEmptyOperation : public ZVActionOperation {
public:
    void operationStart() override;
};
