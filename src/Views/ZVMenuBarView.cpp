/*
 * Builds the troubleshooting menu with blank titles, then fills in titles, visibility and check
 * marks from the delegate, now and whenever the delegate reports a change. Chosen items call the
 * delegate, and the result returns through refresh(). The bar keeps a plain reference, so the
 * delegate must outlive it.
 */
#include "Views/ZVMenuBarView.h"

#include <QAction>
#include <QMenu>

namespace {

QString qt(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

ZVMenuBarView::ZVMenuBarView(ZVAppDelegate& delegate, QWidget* parent) : QMenuBar(parent), delegate_(delegate) {
    setObjectName("mainMenu");
    troubleshootMenu_ = addMenu(QString());
    troubleshootMenu_->setObjectName("troubleshootMenu");
    // The menu's items in the order the user sees them; the troubleshoot item titles the menu.
    const ZVMenuItem order[] = {ZVMenuItem::startFromBeginning, ZVMenuItem::revertChanges, ZVMenuItem::renewIPAddress,
                                ZVMenuItem::flushOldCred,       ZVMenuItem::restartWireless, ZVMenuItem::createHelpFile,
                                ZVMenuItem::createHelpFileAndEmail, ZVMenuItem::advancedLogging, ZVMenuItem::support};
    for (ZVMenuItem item : order) {
        // Splits the menu into three groups: the seven commands, advanced logging, and support.
        if (item == ZVMenuItem::advancedLogging || item == ZVMenuItem::support) troubleshootMenu_->addSeparator();
        QAction* action = troubleshootMenu_->addAction(QString());
        actions_[item] = action;
    }
    actions_[ZVMenuItem::troubleshoot] = troubleshootMenu_->menuAction();

    QAction* advanced = actions_[ZVMenuItem::advancedLogging];
    advanced->setCheckable(true);
    // Uses triggered, not toggled: setChecked() in refresh() emits toggled, which would call the
    // delegate again for its own change.
    connect(advanced, &QAction::triggered, this, [this] { delegate_.enableAdvancedLogging(); });
    connect(actions_[ZVMenuItem::startFromBeginning], &QAction::triggered, this,
            [this] { delegate_.startFromBeginning(); });
    // The other troubleshooting commands are not part of this build yet: their items are shown
    // and titled, but cannot be chosen.
    for (auto& [item, action] : actions_)
        if (item != ZVMenuItem::advancedLogging && item != ZVMenuItem::troubleshoot &&
            item != ZVMenuItem::startFromBeginning)
            action->setEnabled(false);

    delegate_.setMenuObserver([this] { refresh(); });
    refresh();
}

ZVMenuBarView::~ZVMenuBarView() {
    // The observer captures this bar, so it must go before the bar does.
    delegate_.setMenuObserver(nullptr);
}

void ZVMenuBarView::refresh() {
    for (const auto& [item, state] : delegate_.menuItems()) {
        // at() throws for an item without an action, so any item the delegate adds must also be
        // listed in the constructor.
        QAction* action = actions_.at(item);
        if (item == ZVMenuItem::troubleshoot) {
            troubleshootMenu_->setTitle(qt(state.title));
            continue;
        }
        action->setText(qt(state.title));
        action->setVisible(!state.hidden);
        // Qt flips the mark itself on a click; this sets it back to what the delegate holds.
        if (action->isCheckable()) action->setChecked(state.on);
    }
}
