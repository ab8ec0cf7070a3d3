#pragma once
#include <memory>

#include "ActionOperations/BaseOperations/ZVActionOperation.h"

class ZVAntivirus;
class ZVSysCheckAction;

inline constexpr char ZVAntivirusCheckErrorDomain[] = "ZVAntivirusCheckErrorDomain";
inline constexpr long ZVAntivirusCheckErrorCode = 802;

// Type 21: checks that one of the antivirus applications the document lists is installed.
// Fails with ("ZVAntivirusCheckErrorDomain", 802); the wizard then asks the user, with the
// check's remediation text and skip rule.
class ZVSysCheckActionOperation : public ZVActionOperation {
public:
    void operationStart() override;
    std::optional<std::string> statusString() const override;

    // True when at least one package name belongs to an installed application. Every name is
    // tried, in order, one script each, also after a hit.
    bool verifyWhetherConfiguredAntivirusIsAvailableInMacOS(const std::shared_ptr<ZVAntivirus>& antivirus);

    // The action the check ran, for the wizard's failure prompt; not owned (the document owns it).
    std::shared_ptr<ZVSysCheckAction> sysCheckActionGlobal() const;
    void setSysCheckActionGlobal(const std::shared_ptr<ZVSysCheckAction>& action);

    // The lookup of one application identifier: osascript asks for the id of the application,
    // its complaints are dropped and a failure is reported on standard error instead. The
    // identifier is one AppleScript string inside one quoted shell word.
    static std::string applicationLookupScript(const std::string& identifier);

private:
    std::weak_ptr<ZVSysCheckAction> sysCheckActionGlobal_;
};
