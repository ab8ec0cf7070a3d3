#pragma once
#include <QMenuBar>
#include <map>

#include "Controllers/ZVAppDelegate.h"

class QAction;
class QMenu;
class ZVClearProgressWindow;

// The application's menu bar: the troubleshooting menu with every item the delegate holds,
// titled, hidden and checked as the delegate says. Choosing an item calls the delegate. It also
// makes the commands' progress sheet over its parent window.
class ZVMenuBarView : public QMenuBar {
    Q_OBJECT
public:
    explicit ZVMenuBarView(ZVAppDelegate& delegate, QWidget* parent = nullptr);
    ~ZVMenuBarView() override;

    void refresh();
    QAction* action(ZVMenuItem item) const { return actions_.at(item); }
    QMenu* troubleshootMenu() const { return troubleshootMenu_; }
    ZVClearProgressWindow* progressSheet() const { return sheet_; }

private:
    ZVAppDelegate& delegate_;
    QMenu* troubleshootMenu_ = nullptr;
    std::map<ZVMenuItem, QAction*> actions_;
    ZVClearProgressWindow* sheet_ = nullptr;
};
