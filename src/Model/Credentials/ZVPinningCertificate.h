#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Model/ZVModelObject.h"

// The certificate an enrollment connection must present.
class ZVPinningCertificate : public ZVModelObject {
public:
    using Bytes = std::vector<unsigned char>;

    const std::optional<std::string>& alias() const { return alias_; }
    void setAlias(std::optional<std::string> v) { alias_ = std::move(v); }
    const std::optional<std::string>& fingerPrint() const { return fingerPrint_; }
    void setFingerPrint(std::optional<std::string> v) { fingerPrint_ = std::move(v); }
    // DER, Base64-encoded.
    const std::optional<std::string>& data() const { return data_; }
    void setData(std::optional<std::string> v);

    // The DER bytes, decoded on the first call and kept; null when there is no data.
    std::shared_ptr<const Bytes> certificateData() const;

private:
    std::optional<std::string> alias_;
    std::optional<std::string> fingerPrint_;
    std::optional<std::string> data_;
    mutable std::mutex cacheMutex_;
    mutable std::shared_ptr<const Bytes> certificateData_;
};
