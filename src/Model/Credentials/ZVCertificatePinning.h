#pragma once
#include <cstdint>
#include <memory>

#include "Model/ZVModelObject.h"

class ZVPinningCertificate;

// The "certificatePinning" of a credentials entry: type 0 pins the server's public key, any
// other type the whole certificate.
class ZVCertificatePinning : public ZVModelObject {
public:
    int32_t type() const { return type_; }
    void setType(int32_t v) { type_ = v; }
    const std::shared_ptr<ZVPinningCertificate>& pinningCertificate() const { return pinningCertificate_; }
    void setPinningCertificate(std::shared_ptr<ZVPinningCertificate> v) { pinningCertificate_ = std::move(v); }

private:
    int32_t type_ = 0;
    std::shared_ptr<ZVPinningCertificate> pinningCertificate_;
};
