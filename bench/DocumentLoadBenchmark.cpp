// Document-loading benchmark (not a test): generates documents of several sizes, signs them with
// the openssl command line, and measures in one process, per size, our loading (verify and
// unwrap, then parse with the document readers and load the customizations) beside its floor
// (CMS_verify plus one bare expat pass over the same bytes). CPU time, best of several runs
// taken in turns with the floor's; peak heap bytes above what was live before each load.
//
// Both sides are timed under the same conditions: the allocation counting runs only in the
// first, untimed round of each size (it would slow every allocation), and freed memory stays
// with the process, so that neither side pays the kernel's page faults for memory the other
// side has just given back (a cost that depends on which side ran before, not on the code).
//
//   bench-document-load [groups...]     default: 25 100 400 1600
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BenchDocument.h"
#include "LoadFloor.h"
#include "MemoryCounter.h"
#include "Model/Localization/ZVLanguageResourceManager.h"
#include "Model/Parser/ZVDocumentLoader.h"
#include "Model/ZVCloudConfig.h"
#include "Model/ZVConfiguration.h"
#include "Utils/ZVCrypto.h"

namespace fs = std::filesystem;

namespace {

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::cerr << "bench: failed: " << command << "\n";
        std::exit(1);
    }
}

std::string readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t lineCount(const fs::path& path) {
    std::string text = readWhole(path);
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// One load: CPU seconds to verify and unwrap, to parse; peak heap bytes (when counted).
struct Sample {
    double verify = 0;
    double parse = 0;
    long long peak = 0;
};

struct Measure {
    double verify = 1e30;
    double parse = 1e30;
    double total = 1e30;
    long long peak = 0;
    void keepBestTime(const Sample& s) {
        verify = std::min(verify, s.verify);
        parse = std::min(parse, s.parse);
        total = std::min(total, s.verify + s.parse);
    }
};

// The floor: one read of the file, CMS_verify against the anchor, one bare expat pass.
Sample floorRun(const fs::path& signedPath, const std::string& anchorPem) {
    long long base = MemoryCounter::liveBytes();
    MemoryCounter::resetPeak();
    double t0 = cpuSeconds();
    std::string bytes;
    {
        FILE* f = std::fopen(signedPath.c_str(), "rb");
        std::fseek(f, 0, SEEK_END);
        bytes.resize(static_cast<size_t>(std::ftell(f)));
        std::fseek(f, 0, SEEK_SET);
        if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::exit(1);
        std::fclose(f);
    }
    double t1 = 0;
    if (!LoadFloor::verifyAndParse(bytes, anchorPem, [&t1] { t1 = cpuSeconds(); })) {
        std::cerr << "bench: floor verification or parse failed\n";
        std::exit(1);
    }
    double t2 = cpuSeconds();
    long long peak = MemoryCounter::peakBytes() - base;
    return {t1 - t0, t2 - t1, peak};
}

// Ours: what the main window does at start-up with the document file.
Sample ourRun(const fs::path& signedPath, const std::string& anchorPem, size_t* actionCount) {
    long long base = MemoryCounter::liveBytes();
    MemoryCounter::resetPeak();
    double t0 = cpuSeconds();
    std::optional<std::string> document = ZVDocumentLoader::readDocumentBytes(signedPath.string());
    if (document) document = ZVDocumentLoader::unwrappedDocument(std::move(*document), anchorPem);
    double t1 = cpuSeconds();
    std::shared_ptr<ZVCloudConfig> config;
    if (document) config = ZVDocumentLoader::parseDocument(std::move(*document));
    ZVLanguageResourceManager::sharedManager().loadResourcesFromCloudConfig(config);
    double t2 = cpuSeconds();
    long long peak = MemoryCounter::peakBytes() - base;
    if (!config || !config->deviceConfigurations()) {
        std::cerr << "bench: our load failed\n";
        std::exit(1);
    }
    *actionCount = config->deviceConfigurations()->actions().size();
    ZVLanguageResourceManager::sharedManager().loadResourcesFromCloudConfig(nullptr);
    return {t1 - t0, t2 - t1, peak};
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {25, 100, 400, 1600};

    // Freed memory stays with the process and large blocks come from the heap (see the top).
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);

    char pattern[] = "/tmp/zv-bench-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    fs::path work = pattern;
    ::setenv("SIMMAC_ROOT", (work / "mac").c_str(), 1);

    std::string q = "'" + work.string() + "'";
    run("openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 30 -subj '/CN=Bench Anchor' -keyout " + q +
        "/anchor.key -out " + q + "/anchor.pem 2>/dev/null");
    run("openssl req -newkey rsa:2048 -nodes -sha256 -subj '/CN=Bench Signer' -keyout " + q + "/signer.key -out " +
        q + "/signer.csr 2>/dev/null");
    run("openssl x509 -req -sha256 -days 30 -in " + q + "/signer.csr -CA " + q + "/anchor.pem -CAkey " + q +
        "/anchor.key -CAcreateserial -out " + q + "/signer.pem 2>/dev/null");
    std::string anchorPem = readWhole(work / "anchor.pem");

    // The log lines of our load go to a file, as in the application.
    int savedStderr = ::dup(STDERR_FILENO);
    int logFile = ::open((work / "bench.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(logFile, STDERR_FILENO);
    ::close(logFile);

    std::printf("%7s %9s %8s %9s | %-28s | %-28s | %-24s | %s\n", "groups", "bytes", "actions", "log lines",
                "verify ms ours/floor (x)", "parse ms ours/floor (x)", "total ms ours/floor (x)",
                "peak MiB ours/floor (x)");
    for (int groups : sizes) {
        fs::path xml = work / ("doc-" + std::to_string(groups) + ".xml");
        fs::path signedPath = work / ("doc-" + std::to_string(groups) + ".cloudconfig");
        {
            std::ofstream out(xml, std::ios::binary);
            out << BenchDocument::xml(groups);
        }
        run("openssl cms -sign -nodetach -binary -outform DER -in '" + xml.string() + "' -signer " + q +
            "/signer.pem -inkey " + q + "/signer.key -out '" + signedPath.string() + "'");
        int runs = groups >= 1600 ? 5 : groups >= 400 ? 11 : 15;
        size_t actions = 0;
        size_t linesBefore = lineCount(work / "bench.log");
        Measure floor, ours;
        // The first round counts the heap and warms both sides up; it is not timed.
        MemoryCounter::setCounting(true);
        floor.peak = floorRun(signedPath, anchorPem).peak;
        ours.peak = ourRun(signedPath, anchorPem, &actions).peak;
        MemoryCounter::setCounting(false);
        // In turns, so both see the same machine load.
        for (int r = 0; r < runs; ++r) {
            floor.keepBestTime(floorRun(signedPath, anchorPem));
            ours.keepBestTime(ourRun(signedPath, anchorPem, &actions));
        }
        size_t linesPerLoad = (lineCount(work / "bench.log") - linesBefore) / static_cast<size_t>(runs + 1);
        auto mib = [](long long b) { return static_cast<double>(b) / (1024.0 * 1024.0); };
        std::printf("%7d %9ju %8zu %9zu | %8.2f /%8.2f (%5.2f) | %8.2f /%8.2f (%5.2f) | %7.2f /%7.2f (%5.2f) | %6.2f /%6.2f (%4.2f)\n",
                    groups, static_cast<uintmax_t>(fs::file_size(xml)), actions, linesPerLoad, ours.verify * 1e3,
                    floor.verify * 1e3, ours.verify / floor.verify, ours.parse * 1e3, floor.parse * 1e3,
                    ours.parse / floor.parse, ours.total * 1e3, floor.total * 1e3, ours.total / floor.total,
                    mib(ours.peak), mib(floor.peak), static_cast<double>(ours.peak) / static_cast<double>(floor.peak));
        std::fflush(stdout);
    }

    ::dup2(savedStderr, STDERR_FILENO);
    std::error_code ec;
    if (!std::getenv("ZV_BENCH_KEEP")) fs::remove_all(work, ec);
    else std::fprintf(stderr, "bench: kept %s\n", work.c_str());
    return 0;
}
