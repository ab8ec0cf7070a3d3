// zv-sanitizer-probe: a test helper (never part of the application) that raises one sanitizer
// report on purpose after sending its standard error into the application's log, the way the
// application does at launch. A test starts it like any tool and checks that the report still
// lands in the sanitizer reports folder, where scripts/test prints it, rather than in that log.
//
//   zv-sanitizer-probe --built-with            the sanitizers of this build ("address,undefined",
//                                              "thread" or nothing)
//   zv-sanitizer-probe undefined|address|thread   prints its process id (the report files are
//                                              named after it), then raises that kind of report
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <thread>

#include "Controllers/ZVLogger.h"

#ifndef ZV_SANITIZERS
#define ZV_SANITIZERS ""
#endif

namespace {

// Each raises its report through values the compiler cannot see through.
int signedOverflow(int by) {
    volatile int largest = INT_MAX;
    return largest + by;
}

int heapOverflow(int past) {
    char* bytes = new char[4];
    volatile int index = 4 + past;
    int value = bytes[index];
    delete[] bytes;
    return value;
}

int dataRace() {
    int shared = 0;
    std::thread other([&] { ++shared; });
    ++shared;
    other.join();
    return shared;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--built-with") == 0) {
        std::puts(ZV_SANITIZERS);
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: zv-sanitizer-probe --built-with | undefined | address | thread\n");
        return 2;
    }
    std::printf("%d\n", static_cast<int>(::getpid()));
    std::fflush(stdout);
    ZVLogger::sharedLogger().startRedirectingLogs();
    const std::string kind = argv[1];
    int result = 0;
    if (kind == "undefined") result = signedOverflow(argc);
    else if (kind == "address") result = heapOverflow(argc);
    else if (kind == "thread") result = dataRace();
    else return 2;
    std::printf("%d\n", result);
    return 0;
}
