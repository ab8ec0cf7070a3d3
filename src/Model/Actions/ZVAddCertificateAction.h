/*
 * Carries the one certificate of the action as a shared pointer, which stays null until
 * setCertificate is called, so readers must test it.
 */
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Model/Actions/ZVAction.h"

class ZVCertificate;

// Type 8: trusts a certificate.
class ZVAddCertificateAction : public ZVAction {
public:
    const std::shared_ptr<ZVCertificate>& certificate() const { return certificate_; }
    void setCertificate(std::shared_ptr<ZVCertificate> v) { certificate_ = std::move(v); }

private:
    std::shared_ptr<ZVCertificate> certificate_;
};
