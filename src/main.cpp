// The process entry: prepares the cryptography library, then runs the application on the Qt
// event loop with the wizard window and its menu.
#include <QApplication>
#include <QLayout>
#include <memory>

#include "Controllers/ZVAppDelegate.h"
#include "Controllers/ZVCryptoLibrary.h"
#include "Controllers/ZVMainWindowController.h"
#include "Controllers/ZVQuitSignals.h"
#include "Utils/ZVBackgroundThreads.h"
#include "Views/ZVAuthorizationDialog.h"
#include "Views/ZVMainWindowView.h"
#include "Views/ZVMenuBarView.h"
#include "Views/ZVQtMainLoopBinding.h"

int main(int argc, char** argv) {
    // Before any thread starts: the quit signals go to the watcher alone (see ZVQuitSignals).
    ZVQuitSignals::blockInEveryThread();
    ZVStartCryptoLibrary();

    QApplication application(argc, argv);
    // Quitting goes through the delegate, which lets the reports still on their way end (at most
    // for their request time-out) and removes the temporary folder first.
    application.setQuitOnLastWindowClosed(false);
    ZVQtMainLoopBinding mainLoop;
    ZVAuthorizationDialog::install();

    ZVAppDelegate delegate;
    delegate.setQuitHandler([&delegate] { ZVQtMainLoopBinding::endEventLoop(delegate.exitStatus()); });
    // A log-out, kill or Ctrl-C quits as closing the window does.
    ZVQuitSignals quitSignals([&delegate] { delegate.quitAsIfWindowClosed(); });
    delegate.applicationDidFinishLaunching();

    auto window = std::make_unique<ZVMainWindowView>(delegate.mainWindowController());
    window->layout()->setMenuBar(new ZVMenuBarView(delegate, window.get()));
    window->refresh();

    // From here on an exit() from anywhere (Qt's own when its display goes away) ends the
    // application's work first.
    ZVBackgroundThreads::endWorkAtExit();
    int status = delegate.terminated() ? 0 : application.exec();
    if (delegate.terminated()) status = delegate.exitStatus();
    ZVAuthorizationDialog::uninstall();
    // Quitting waited for the application's own threads; none may outlive what it uses.
    ZVBackgroundThreads::endProcessIfStillRunning(status);
    return status;
}
