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

private slots:
    void runPending();

private:
    QTimer timerWake_;
    std::atomic<bool> scheduled_{false};
};
