#pragma once
#include <memory>
#include <vector>

#include "Model/LanguageCustomization/ZVLanguageResource.h"
#include "Model/ZVModelObject.h"

// A <customization>: the document's replacement texts and switches at one level (document,
// device configuration or action), as resources in document order.
class ZVLanguageCustomization : public ZVModelObject {
public:
    const std::vector<std::shared_ptr<ZVLanguageResource>>& resources() const { return resources_; }
    void addResource(std::shared_ptr<ZVLanguageResource> resource) { resources_.push_back(std::move(resource)); }

private:
    std::vector<std::shared_ptr<ZVLanguageResource>> resources_;
};
