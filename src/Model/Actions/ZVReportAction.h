#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Model/Actions/ZVAction.h"

// Type 1: sends a device report.
class ZVReportAction : public ZVAction {
public:
};
