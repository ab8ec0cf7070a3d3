#pragma once
#include <memory>

class ZVLanguageCustomization;

// A model object that holds one language customization: the document root, the device
// configuration and every action. The customization reader stores into any object of this kind
// (a later customization at the same level replaces the earlier one).
class ZVLanguageCustomizable {
public:
    virtual ~ZVLanguageCustomizable() = default;
    virtual std::shared_ptr<ZVLanguageCustomization> languageCustomization() const = 0;
    virtual void setLanguageCustomization(std::shared_ptr<ZVLanguageCustomization> customization) = 0;
};
