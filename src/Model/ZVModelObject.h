#pragma once
#include <string>

// Common base of every object of the configuration document's model. Readers are handed their
// base object as this type and check its kind with dynamic_cast before they fill it.
class ZVModelObject {
public:
    virtual ~ZVModelObject() = default;

    // "<ClassName: 0x...>": what a model object shows in a log line. It deliberately never shows
    // field values, since some of them (pre-shared keys, passwords) must not reach the log.
    std::string description() const;

    // The class name without namespace decoration, for log lines and diagnostics.
    std::string className() const;

protected:
    ZVModelObject() = default;
    ZVModelObject(const ZVModelObject&) = default;
    ZVModelObject& operator=(const ZVModelObject&) = default;
};
