#pragma once
#include "Model/WLANProfile/ZVCertificateBase.h"

// A certificate authority named by the EAP block of a wired profile.
class ZVCertificateLAN final : public ZVCertificateBase {};
