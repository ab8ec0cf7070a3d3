#pragma once
#include "ActionOperations/BaseOperations/ZVActionOperation.h"

// The common base of the two connect operations: both show "associating" while they run and
// move the progress bar to the authenticating step.
class ZVBaseConnectOperation : public ZVActionOperation {
public:
    std::optional<std::string> statusString() const override;
    double progress() const override;

protected:
    // The error a cancelled connect ends with: the cancellation's own, never a failure of the
    // steps the cancellation left out.
    static ZVErrorPtr cancellationError();
};
