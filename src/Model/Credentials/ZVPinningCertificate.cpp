/*
 * Decodes the pinned certificate's Base64 text on demand, with one mutex covering both its
 * replacement and the decoding.
 */
#include "Model/Credentials/ZVPinningCertificate.h"

#include "Utils/ZVBase64.h"

void ZVPinningCertificate::setData(std::optional<std::string> v) {
    std::lock_guard<std::mutex> guard(cacheMutex_);
    data_ = std::move(v);
    // Without this reset the next certificateData() would return the old certificate's bytes.
    certificateData_.reset();
}

std::shared_ptr<const ZVPinningCertificate::Bytes> ZVPinningCertificate::certificateData() const {
    std::lock_guard<std::mutex> guard(cacheMutex_);
    if (!certificateData_ && data_) certificateData_ = std::make_shared<const Bytes>(ZVBase64::decode(*data_));
    return certificateData_;
}
