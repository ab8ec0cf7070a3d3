// Times one enrollment end to end (key pair, certificate request, TLS POST to the enrollment
// service, import into the login keychain) against its floor: `openssl genrsa 2048` plus one TLS
// POST of an enroll body to the same service, measured in the same rounds. A measurement, not a
// test: it asserts nothing.
//
// Every round runs, in this order: a fresh user's enrollment on an emptied login keychain; the
// same user again at once (a renewal: its one identity is proven, renewed and revoked); the
// floor; a fresh user's enrollment with 1,000 identities of other applications in the login
// keychain; and the same again with certificate reuse allowed, as the sample document ships its
// credentials (30 days' remaining validity, no CA certificates listed: no identity qualifies, but
// every foreign one is tested). One warm-up round comes first and is not counted.
//
// Key generation's time varies widely (the search for primes), so it is timed apart on both
// sides: the floor's `openssl genrsa` on its own, and ours as the main-thread step that makes the
// key pair and the request (from the "generating key" status text to the "enrolling" one). "rest"
// is the whole minus that step: the part the key does not blur.
//
// Ratios of whole times still swing with the key (two random series, divided median by median),
// so the goals are decided on "same key" ratios: each side's median rest plus one key time on both
// sides. That key time is the median of our key pair steps over all rows (four series pooled, the
// steadiest median the run has): `openssl genrsa` also pays for starting a process, which on a
// busy machine would inflate the shared key time and flatter the ratio.
//
//   zv-bench-enrollment [rounds]      default 15 rounds; SIMMAC_KEEP=1 keeps its folder and log
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "ActionOperations/BaseOperations/ZVActionOperation.h"
#include "EnrollmentService.h"
#include "Machine.h"
#include "Model/Actions/ZVCredentialsAction.h"
#include "Model/Credentials/ZVCredentials.h"
#include "Model/Credentials/ZVTLSEnrollment.h"
#include "Model/Localization/ZVBundleStrings.h"
#include "Model/Localization/ZVLanguageResourceManager.h"
#include "Model/ZVActionsContext.h"
#include "Model/ZVCloudConfig.h"
#include "PeerServer.h"
#include "PkiTestAuthority.h"
#include "Requests/ZVCredentialsOperation.h"
#include "Requests/ZVHTTPClient.h"
#include "platform/Keychain.h"
#include "platform/Log.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/TrustStore.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr char kUUID[] = "0D9C8B7A-6F5E-4D3C-2B1A-0F9E8D7C6B5A";
constexpr char kPassword[] = "bench-password";
constexpr int kDefaultRounds = 15;
constexpr int kForeignIdentities = 1000;

// The results' stream: the process's standard output before it was sent to a file.
FILE* gOut = stdout;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The times of one quantity over the counted rounds.
class Series {
public:
    void add(double value) { values_.push_back(value); }
    bool empty() const { return values_.empty(); }
    double min() const { return *std::min_element(values_.begin(), values_.end()); }
    double median() const {
        std::vector<double> sorted = values_;
        std::sort(sorted.begin(), sorted.end());
        size_t n = sorted.size();
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }

private:
    std::vector<double> values_;
};

struct Row {
    const char* name;
    Series whole, keyPair, rest;
};

struct EnrollmentTime {
    double whole = 0;
    std::optional<double> keyPair;  // absent when the status texts did not show the step
};

class EnrollmentBench {
public:
    explicit EnrollmentBench(const fs::path& root) : root_(root), server_(peers::PeerServer::Options{root / "peers"}) {
        enrollment_ = peers::EnrollmentService::install(server_);
        server_.start();
        fs::path roots = platform::Paths::resolve(platform::TrustStore::systemRootsPath());
        fs::create_directories(roots.parent_path());
        std::ofstream(roots, std::ios::app) << peers::PeerCertificateAuthority::pemOf(server_.authority().root().get());

        action_ = std::make_shared<ZVCredentialsAction>();
        action_->setType(23);
        auto credential = std::make_shared<ZVCredentials>();
        credential->setUuid(std::string(kUUID));
        auto settings = std::make_shared<ZVTLSEnrollment>();
        settings->setUrl(enrollment_->enrollmentURL());
        credential->setTlsEnrollment(settings);
        action_->addCredentials(credential);
        settings_ = settings;
        ZVActionsContext::sharedContext().ensureCredentialsForUUID(kUUID);
        loginStore_ = platform::Paths::resolve(platform::Keychain::loginKeychainPath());
    }
    ~EnrollmentBench() { server_.stop(); }

    // A user the service has never seen.
    std::string freshUser() {
        peers::EnrollmentSettings::User user;
        user.login = "bench.user." + std::to_string(++users_);
        user.password = kPassword;
        enrollment_->addUser(user);
        return user.login;
    }

    // A user's login keychain exists from the start; an emptied one is a copy of a new, empty store.
    void emptyLoginKeychain() {
        if (emptyStore_.empty()) {
            removeLoginStore();
            platform::Keychain::login();
            emptyStore_ = root_ / "empty.keychain";
            fs::copy_file(loginStore_, emptyStore_, fs::copy_options::overwrite_existing);
        }
        loadLoginStore(emptyStore_);
    }

    // Fills the login keychain with identities of other applications once, keeps a copy of its
    // store, and puts that copy back before each use.
    void prepareForeignKeychain() {
        removeLoginStore();
        auto login = platform::Keychain::login();
        pki::TestAuthority issuer = pki::TestAuthority::make("Elsewhere Issuing CA", 4);
        for (int i = 0; i < kForeignIdentities; ++i) {
            pki::TestKey key = pki::TestKey::generate(1024);
            pki::CertificateOptions options;
            options.subject = {{"CN", "Foreign Identity " + std::to_string(i)}, {"O", "Elsewhere"}};
            options.serial = {static_cast<unsigned char>(i >> 8 | 0x10), static_cast<unsigned char>(i & 0xff)};
            if (i % 2 == 0) options.subjectAltNames = {"email:foreign" + std::to_string(i) + "@elsewhere.example"};
            options.extendedKeyUsage = "clientAuth";
            pki::TestCertificate certificate = pki::makeCertificate(key, options, &issuer.certificate, &issuer.key);
            std::string label = i % 3 == 0 ? "Imported Private Key" : "com.elsewhere.vpn - " + std::to_string(i);
            if (login->addPrivateKey(key.pkcs8Der(), platform::KeychainBytes(label.begin(), label.end()), {}, {}) !=
                    platform::KeychainStatus::success ||
                login->addCertificate(certificate.der()) != platform::KeychainStatus::success) {
                std::fprintf(gOut, "could not store foreign identity %d\n", i);
                std::exit(1);
            }
        }
        foreignStore_ = root_ / "foreign.keychain";
        fs::copy_file(loginStore_, foreignStore_, fs::copy_options::overwrite_existing);
    }

    void loadForeignKeychain() { loadLoginStore(foreignStore_); }

    // Certificate reuse as the sample document's credentials have it, or off (the default).
    void allowReuse(bool allowed) {
        settings_->setAllowExistingCertificateReuse(allowed);
        settings_->setMinimalRemainingValidity(allowed ? 30 : 0);
    }

    EnrollmentTime enroll(const std::string& login) {
        ZVActionsContext::sharedContext().updateCredentialsForUUID(kUUID, [&](ZVCredentialsEntry& entry) {
            entry.login = login;
            entry.pass = std::string(kPassword);
        });
        auto operation = std::make_shared<ZVCredentialsOperation>();
        operation->setAction(action_);
        operation->setCloudConfig(std::make_shared<ZVCloudConfig>());

        // The status texts arrive on the main thread in order: "generating key" just before the
        // main-thread step that makes the key pair and the request, "enrolling" just after it.
        const auto& texts = ZVLanguageResourceManager::sharedManager();
        std::optional<std::string> generating = texts.textForID("IDS_GENERATING_KEY");
        std::optional<std::string> enrolling = texts.textForID("IDS_ENROLLING");
        std::optional<Clock::time_point> keyStart, keyEnd;
        auto& center = platform::NotificationCenter::defaultCenter();
        auto observer = center.addObserver(ZVActionOperationStatusStringDidChangeNotification, nullptr,
                                           [&](const platform::Notification&) {
                                               std::optional<std::string> status = operation->statusString();
                                               if (status == generating) keyStart = Clock::now();
                                               else if (status == enrolling && keyStart) keyEnd = Clock::now();
                                           });
        Clock::time_point start = Clock::now();
        operation->start();
        platform::MainLoop::runUntil([&] { return operation->isWorkDone(); }, std::chrono::seconds(120));
        EnrollmentTime time;
        time.whole = seconds(Clock::now() - start);
        center.removeObserver(observer);
        if (!operation->isWorkDone() || operation->error()) {
            std::fprintf(gOut, "enrollment of %s failed: %s\n", login.c_str(),
                        operation->error() ? operation->error()->description().c_str() : "no answer in time");
            std::exit(1);
        }
        if (keyStart && keyEnd && generating != enrolling) time.keyPair = seconds(*keyEnd - *keyStart);
        if (enrollBody_.empty())
            for (const auto& request : server_.record().requestsTo(peers::EnrollmentService::kEndpoint))
                enrollBody_ = request.body;
        return time;
    }

    // The floor: `openssl genrsa 2048`, then one TLS POST of an enroll body to the same service.
    std::pair<double, double> floor() {
        std::string key = (root_ / "floor.key").string();
        std::string command = "openssl genrsa -out '" + key + "' 2048 2>/dev/null";
        Clock::time_point start = Clock::now();
        if (std::system(command.c_str()) != 0) std::exit(1);
        double genrsa = seconds(Clock::now() - start);
        fs::remove(key);
        ZVHTTPRequest post;
        post.method = "POST";
        post.url = enrollment_->enrollmentURL();
        post.headers.emplace_back("Content-Type", "application/json");
        post.body = enrollBody_;
        start = Clock::now();
        ZVHTTPResponse response = ZVHTTPClient::send(post);
        double exchange = seconds(Clock::now() - start);
        if (response.error) std::exit(1);
        return {genrsa, exchange};
    }

private:
    // A new file in the store's place (never one overwritten in place).
    void loadLoginStore(const fs::path& copy) {
        removeLoginStore();
        fs::copy_file(copy, loginStore_);
    }

    void removeLoginStore() {
        std::error_code ec;
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(loginStore_ + suffix, ec);
    }

    fs::path root_;
    peers::PeerServer server_;
    std::shared_ptr<peers::EnrollmentService> enrollment_;
    std::shared_ptr<ZVCredentialsAction> action_;
    std::shared_ptr<ZVTLSEnrollment> settings_;
    std::string loginStore_;
    fs::path foreignStore_;
    fs::path emptyStore_;
    std::string enrollBody_;
    int users_ = 0;
};

void printSeries(const char* name, const Series& series) {
    std::fprintf(gOut, "  %-34s %7.3f / %7.3f\n", name, series.min(), series.median());
}

// One row of the ratio table: whole / whole, rest / rest, (key + rest) / (key + rest) with the
// same key time on both sides, and the rests' difference in seconds (which no key time changes),
// against its goal (the "same key" ratio decides it).
void printRatios(const char* name, double whole, const Series& rest, double baseRest, double key, double goal) {
    std::fprintf(gOut, "  %-42s %6.2fx", name, whole);
    if (rest.empty() || baseRest <= 0) {
        std::fprintf(gOut, " %7s %9s %8s %6.2fx\n", "-", "-", "-", goal);
        return;
    }
    double sameKey = (key + rest.median()) / (key + baseRest);
    std::fprintf(gOut, " %6.2fx %8.2fx %+8.3f %6.2fx  %s\n", rest.median() / baseRest, sameKey,
                 rest.median() - baseRest, goal, sameKey <= goal ? "met" : "missed");
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
    std::string pattern = (fs::temp_directory_path() / "zv-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    fs::path root = pattern;
    ::setenv("SIMMAC_ROOT", (root / "mac").c_str(), 1);
    ::setenv("SIMMAC_TOOLS_DIR", ZV_TOOLS_DIR, 1);
    fs::create_directories(root / "mac");
    simmac::root();
    // The status texts that mark the key pair step come from the app's string tables.
    ZVBundleStrings::setResourcesDirectoryOverride(fs::path(ZV_SOURCE_DIR) / "resources");
    // The log lines go to a file, as the app's do: writing them is part of the cost. So does the
    // certificate request's text that an enrollment prints on standard output.
    gOut = ::fdopen(::dup(STDOUT_FILENO), "w");
    if (!gOut || !std::freopen((root / "bench.log").c_str(), "w", stderr) ||
        !std::freopen((root / "stdout.txt").c_str(), "w", stdout))
        return 1;
    platform::Log::setSink({});

    Row empty{"empty keychain", {}, {}, {}};
    Row renewal{"renewal (its 1 identity)", {}, {}, {}};
    Row foreign{"1,000 foreign identities", {}, {}, {}};
    Row foreignReuse{"1,000 foreign identities, reuse on", {}, {}, {}};
    Series genrsa, post, floorWhole;
    Series ourKeys;  // every row's key pair steps together
    {
        EnrollmentBench bench(root);
        std::fprintf(gOut, "preparing %d foreign identities ...\n", kForeignIdentities);
        std::fflush(gOut);
        bench.prepareForeignKeychain();
        auto record = [&ourKeys](Row& row, const EnrollmentTime& time, bool counted) {
            if (!counted) return;
            row.whole.add(time.whole);
            if (time.keyPair) {
                ourKeys.add(*time.keyPair);
                row.keyPair.add(*time.keyPair);
                row.rest.add(time.whole - *time.keyPair);
            }
        };
        for (int round = 0; round <= rounds; ++round) {
            bool counted = round > 0;
            bench.emptyLoginKeychain();
            std::string user = bench.freshUser();
            record(empty, bench.enroll(user), counted);
            record(renewal, bench.enroll(user), counted);
            auto [keyTime, postTime] = bench.floor();
            if (counted) {
                genrsa.add(keyTime);
                post.add(postTime);
                floorWhole.add(keyTime + postTime);
            }
            bench.loadForeignKeychain();
            record(foreign, bench.enroll(bench.freshUser()), counted);
            bench.loadForeignKeychain();
            bench.allowReuse(true);
            record(foreignReuse, bench.enroll(bench.freshUser()), counted);
            bench.allowReuse(false);
        }
    }

    std::fprintf(gOut, "enrollment: %d rounds after 1 warm-up; seconds, min / median\n", rounds);
    std::fprintf(gOut, "floor\n");
    printSeries("openssl genrsa 2048", genrsa);
    printSeries("one TLS POST", post);
    printSeries("whole", floorWhole);
    for (const Row* row : {&empty, &renewal, &foreign, &foreignReuse}) {
        std::fprintf(gOut, "ours, %s\n", row->name);
        printSeries("whole", row->whole);
        if (row->keyPair.empty()) {
            std::fprintf(gOut, "  (key pair step not seen in the status texts)\n");
            continue;
        }
        printSeries("key pair + request", row->keyPair);
        printSeries("rest (whole - key pair)", row->rest);
        std::fprintf(gOut, "  %-34s %6.2fx whole / floor, %6.2fx rest / POST\n", "median ratio",
                    row->whole.median() / floorWhole.median(), row->rest.median() / post.median());
    }

    // One key time on both sides: key generation's spread cancels out of the "same key" ratios.
    double key = ourKeys.empty() ? genrsa.median() : ourKeys.median();
    std::fprintf(gOut, "%-44s %7s %7s %9s %8s %7s\n", "ratios of medians", "whole", "rest", "same key", "extra s",
                 "goal");
    printRatios("empty keychain / floor", empty.whole.median() / floorWhole.median(), empty.rest, post.median(), key,
                1.20);
    for (const Row* row : {&foreign, &foreignReuse}) {
        std::string name = std::string(row->name) + " / empty";
        printRatios(name.c_str(), row->whole.median() / empty.whole.median(), row->rest,
                    empty.rest.empty() ? 0 : empty.rest.median(), key, 1.30);
    }
    std::fprintf(gOut, "same key: each side's median rest plus one key time, %.3f s (the median of our key pair steps;"
                 " openssl genrsa's: %.3f s)\n", key, genrsa.median());
    std::fprintf(gOut, "extra s:  our median rest minus the other side's (no key time in it)\n");
    // SIMMAC_KEEP keeps the machine folder with its log, as the tests' fixture does.
    if (std::getenv("SIMMAC_KEEP")) {
        std::fprintf(gOut, "kept: %s\n", root.c_str());
    } else {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    return 0;
}
