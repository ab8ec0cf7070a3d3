#pragma once
#include <QMenuBar>
#include <map>

#include "Controllers/ZVAppDelegate.h"

class QAction;
class QMenu;

// The application's menu bar: the troubleshooting menu with every item the delegate holds,
// titled, hidden and checked as the delegate says. Choosing an item calls the delegate.
class ZVMenuBarView : public QMenuBar {
    Q_OBJECT
public:
    explicit ZVMenuBarView(ZVAppDelegate& delegate, QWidget* parent = nullptr);
    ~ZVMenuBarView() override;

    void refresh();
    QAction* action(ZVMenuItem item) const { return actions_.at(item); }
    QMenu* troubleshootMenu() const { return troubleshootMenu_; }

private:
    ZVAppDelegate& delegate_;
    QMenu* troubleshootMenu_ = nullptr;
    std::map<ZVMenuItem, QAction*> actions_;
};
