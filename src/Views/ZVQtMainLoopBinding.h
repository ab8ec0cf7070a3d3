#pragma once
#include <QObject>
#include <QTimer>
#include <atomic>

// Runs the app's main-thread queue (platform::MainLoop) from the Qt event loop: work handed to
// the main thread from any thread wakes Qt, which then runs it between its own events, and the
// queue's timers are kept by one single-shot Qt timer armed for the next one due.
class ZVQtMainLoopBinding : public QObject {
    Q_OBJECT
public:
    explicit ZVQtMainLoopBinding(QObject* parent = nullptr);
    ~ZVQtMainLoopBinding() override;

    // The application's quit handler: leaves Qt's event loop, and every loop nested in it (a
    // prompt's), with `status`. Unlike a quit request, no window is asked first: one that refuses
    // to close (a sheet whose command still runs) must not keep an ended application up.
    static void endEventLoop(int status);

private slots:
    void runPending();

private:
    QTimer timerWake_;
    std::atomic<bool> scheduled_{false};
};
