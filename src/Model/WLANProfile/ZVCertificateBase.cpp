/*
 * Decodes the certificate text on first request, then keeps returning the stored bytes.
 */
#include "Model/WLANProfile/ZVCertificateBase.h"

#include "Utils/ZVBase64.h"

const std::vector<unsigned char>& ZVCertificateBase::certificateData() const {
    if (!decodedData_) decodedData_ = data_ ? ZVBase64::decode(*data_) : std::vector<unsigned char>();
    return *decodedData_;
}
