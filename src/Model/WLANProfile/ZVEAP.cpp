/*
 * Appends certificates in call order and works out the EAP type number afresh at each call.
 */
#include "Model/WLANProfile/ZVEAP.h"

#include "Model/WLANProfile/ZVCertificate.h"
#include "Model/WLANProfile/ZVEAPMethodTypes.h"

void ZVEAP::addCertificate(std::shared_ptr<ZVCertificate> certificate) {
    certificates_.push_back(std::move(certificate));
}

std::optional<int> ZVEAP::eapMethodType() const { return ZVEAPMethodTypeForMethod(method_); }
