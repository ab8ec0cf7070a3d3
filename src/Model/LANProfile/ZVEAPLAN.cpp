/*
 * Appends certificates as given and derives the EAP type number from the current method text at
 * each call.
 */
#include "Model/LANProfile/ZVEAPLAN.h"

#include "Model/LANProfile/ZVCertificateLAN.h"
#include "Model/WLANProfile/ZVEAPMethodTypes.h"

void ZVEAPLAN::addCertificateLAN(std::shared_ptr<ZVCertificateLAN> certificate) {
    certificates_.push_back(std::move(certificate));
}

std::optional<int> ZVEAPLAN::eapMethodType() const { return ZVEAPMethodTypeForMethod(methodLAN_); }
