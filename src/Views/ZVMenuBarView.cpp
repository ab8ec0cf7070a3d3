#include "Views/ZVMenuBarView.h"

#include <QAction>
#include <QMenu>

#include "Views/ZVClearProgressWindow.h"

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
        if (item == ZVMenuItem::advancedLogging || item == ZVMenuItem::support) troubleshootMenu_->addSeparator();
        QAction* action = troubleshootMenu_->addAction(QString());
        actions_[item] = action;
    }
    actions_[ZVMenuItem::troubleshoot] = troubleshootMenu_->menuAction();

    QAction* advanced = actions_[ZVMenuItem::advancedLogging];
    advanced->setCheckable(true);
    connect(advanced, &QAction::triggered, this, [this] { delegate_.enableAdvancedLogging(); });
    connect(actions_[ZVMenuItem::startFromBeginning], &QAction::triggered, this,
            [this] { delegate_.startFromBeginning(); });
    connect(actions_[ZVMenuItem::revertChanges], &QAction::triggered, this, [this] { delegate_.revertChanges(); });
    connect(actions_[ZVMenuItem::flushOldCred], &QAction::triggered, this, [this] { delegate_.flushOldCredentials(); });
    connect(actions_[ZVMenuItem::renewIPAddress], &QAction::triggered, this, [this] { delegate_.renewIPAddress(); });
    connect(actions_[ZVMenuItem::restartWireless], &QAction::triggered, this,
            [this] { delegate_.restartWirelessOrWiredService(); });
    connect(actions_[ZVMenuItem::createHelpFile], &QAction::triggered, this, [this] { delegate_.createHelpFile(); });
    // The help file's mail is sent from the sheet's E-mail button once the archive is made, so
    // this item makes the archive the same way.
    connect(actions_[ZVMenuItem::createHelpFileAndEmail], &QAction::triggered, this,
            [this] { delegate_.createHelpFile(); });
    // The support item has no command in this build: it is shown (on 10.8) but cannot be chosen.
    actions_[ZVMenuItem::support]->setEnabled(false);

    // The commands' progress sheet, over the window this menu belongs to.
    sheet_ = new ZVClearProgressWindow(delegate_, parent);

    delegate_.setMenuObserver([this] { refresh(); });
    refresh();
}

ZVMenuBarView::~ZVMenuBarView() {
    delegate_.setMenuObserver(nullptr);
}

void ZVMenuBarView::refresh() {
    for (const auto& [item, state] : delegate_.menuItems()) {
        QAction* action = actions_.at(item);
        if (item == ZVMenuItem::troubleshoot) {
            troubleshootMenu_->setTitle(qt(state.title));
            continue;
        }
        action->setText(qt(state.title));
        action->setVisible(!state.hidden);
        if (action->isCheckable()) action->setChecked(state.on);
    }
}
