/*
 * Holds three optional dates of a subscription, absent until set, behind plain accessors that do
 * not check their order.
 */
#pragma once
#include <optional>

#include "Utils/ZVExtensions.h"
#include "Model/ZVModelObject.h"

// The "subscription" element: the organization's purchase and expiry dates (held in the model).
class ZVSubscription : public ZVModelObject {
public:
    const std::optional<ZVExtensions::ZVDate>& purchaseDate() const { return purchaseDate_; }
    void setPurchaseDate(std::optional<ZVExtensions::ZVDate> v) { purchaseDate_ = v; }
    const std::optional<ZVExtensions::ZVDate>& purchaseExpireDate() const { return purchaseExpireDate_; }
    void setPurchaseExpireDate(std::optional<ZVExtensions::ZVDate> v) { purchaseExpireDate_ = v; }
    const std::optional<ZVExtensions::ZVDate>& supportExpireDate() const { return supportExpireDate_; }
    void setSupportExpireDate(std::optional<ZVExtensions::ZVDate> v) { supportExpireDate_ = v; }

private:
    // An empty optional means the date was not set, so callers must test it before reading.
    std::optional<ZVExtensions::ZVDate> purchaseDate_;
    std::optional<ZVExtensions::ZVDate> purchaseExpireDate_;
    // Independent of the purchase's expiry date: setting one leaves the other as it was.
    std::optional<ZVExtensions::ZVDate> supportExpireDate_;
};
