#include "Views/ZVQtMainLoopBinding.h"

#include <QCoreApplication>
#include <chrono>

#include "platform/MainLoop.h"

ZVQtMainLoopBinding::ZVQtMainLoopBinding(QObject* parent) : QObject(parent) {
    timerWake_.setSingleShot(true);
    connect(&timerWake_, &QTimer::timeout, this, &ZVQtMainLoopBinding::runPending);
    platform::MainLoop::setWakeUpHook([this] {
        // Called from any thread: only ask Qt to come back on the main thread, once per batch.
        if (!scheduled_.exchange(true)) QMetaObject::invokeMethod(this, "runPending", Qt::QueuedConnection);
    });
    // Work queued before the binding existed.
    scheduled_ = true;
    QMetaObject::invokeMethod(this, "runPending", Qt::QueuedConnection);
}

ZVQtMainLoopBinding::~ZVQtMainLoopBinding() {
    platform::MainLoop::setWakeUpHook({});
}

void ZVQtMainLoopBinding::runPending() {
    scheduled_ = false;
    auto next = platform::MainLoop::runPending();
    if (next) {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*next).count();
        timerWake_.start(static_cast<int>(std::max<long long>(0, std::min<long long>(ms, 24 * 3600 * 1000))));
    } else {
        timerWake_.stop();
    }
}

void ZVQtMainLoopBinding::endEventLoop(int status) {
    QCoreApplication::exit(status);
}
