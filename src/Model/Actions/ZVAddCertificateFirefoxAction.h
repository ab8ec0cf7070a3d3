#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Model/Actions/ZVAction.h"

// Type 28: trusts certificates in Firefox.
class ZVAddCertificateFirefoxAction : public ZVAction {
public:
};
