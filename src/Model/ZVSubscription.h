#pragma once
#include <optional>

#include "Model/ZVDate.h"
#include "Model/ZVModelObject.h"

// The "subscription" element: the organization's purchase and expiry dates (held in the model).
class ZVSubscription : public ZVModelObject {
public:
    const std::optional<ZVDate>& purchaseDate() const { return purchaseDate_; }
    void setPurchaseDate(std::optional<ZVDate> v) { purchaseDate_ = v; }
    const std::optional<ZVDate>& purchaseExpireDate() const { return purchaseExpireDate_; }
    void setPurchaseExpireDate(std::optional<ZVDate> v) { purchaseExpireDate_ = v; }
    const std::optional<ZVDate>& supportExpireDate() const { return supportExpireDate_; }
    void setSupportExpireDate(std::optional<ZVDate> v) { supportExpireDate_ = v; }

private:
    std::optional<ZVDate> purchaseDate_;
    std::optional<ZVDate> purchaseExpireDate_;
    std::optional<ZVDate> supportExpireDate_;
};
