#pragma once
#include "Model/WLANProfile/ZVCertificateBase.h"

// A certificate of the document: held by an add-certificate action, by the EAP block of a Wi-Fi
// profile and by the certificate-authority list of a TLS enrollment.
class ZVCertificate final : public ZVCertificateBase {};
