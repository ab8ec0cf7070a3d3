/*
 * A plain holder for an optional name and an 802.1X flag; it starts unnamed with the flag off, and
 * the setters check nothing.
 */
#pragma once
#include <optional>
#include <string>

#include "Model/ZVModelObject.h"

// One wired network of a wired profile.
class ZVLAN : public ZVModelObject {
public:
    const std::optional<std::string>& name() const { return name_; }
    void setName(std::optional<std::string> v) { name_ = std::move(v); }
    bool force8021x() const { return force8021x_; }
    void setForce8021x(bool v) { force8021x_ = v; }

private:
    std::optional<std::string> name_;
    bool force8021x_ = false;
};
