/*
 * simmac-launch FILE ARGV0 [ARGS...]: starts a program for platform::Process::run.
 *
 * The run spawns this launcher in a process group of its own with the ending signals blocked.
 * One of them sent to the application's group while the child was still in it (a terminal's
 * Ctrl-C) is then pending here; it was meant for the application, not for the program, so it is
 * dropped before the program starts with no signal blocked. (One the application sends to the
 * program's own group in that moment is dropped as well; endRunningPrograms' KILL still ends it.)
 *
 * Descriptor 3 is the run's status pipe: it closes on the program's exec (the run reads its end
 * as "the program runs"), or carries the errno of a failed exec.
 */
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stddef.h>
#include <unistd.h>

extern char** environ;

enum { kStatusFd = 3 };

static const int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE};

/* Ignoring a signal discards a pending instance of it; the program then gets the default. */
static void dropPendingEndingSignals(void) {
    for (size_t i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i) {
        struct sigaction action = {0};
        sigemptyset(&action.sa_mask);
        action.sa_handler = SIG_IGN;
        sigaction(kEndingSignals[i], &action, NULL);
        action.sa_handler = SIG_DFL;
        sigaction(kEndingSignals[i], &action, NULL);
    }
}

static void reportAndExit(int error) {
    ssize_t written;
    do {
        written = write(kStatusFd, &error, sizeof error);
    } while (written < 0 && errno == EINTR);
    _exit(127);
}

int main(int argc, char** argv) {
    if (argc < 3) reportAndExit(EINVAL);
    dropPendingEndingSignals();
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, NULL);
    /* Not left open in the program; without a status pipe there is nothing to close. */
    fcntl(kStatusFd, F_SETFD, FD_CLOEXEC);
    execve(argv[1], argv + 2, environ);
    reportAndExit(errno);
    return 127;
}
