/*
 * Decides whether a RADIUS server accepts 802.1X credentials by running the external eapol_test
 * program against it. radiusAccepts writes a configuration, and for an identity its certificate
 * and key, into a private temporary folder, spawns the program and turns its exit status into the
 * answer. A keychain identity leads to EAP-TLS; without one the username and password go through
 * PEAP or TTLS. The folder is a scoped object, so it lasts until the child has been waited for and
 * its removal is attempted on each return after it is made.
 */
#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "FileWrite.h"
#include "KeychainCrypto.h"
#include "WiFiWorld.h"

// posix_spawn takes the environment explicitly; this is how eapol_test gets this process's own.
extern char** environ;

namespace simmac {
std::optional<platform::KeychainBytes> exportPrivateKeyDer(const platform::KeychainKey& key);
}

namespace fs = std::filesystem;
namespace kc = simmac::keychain;

namespace simmac::wifi {
namespace {

// A private folder (0700) for one exchange, removed with everything in it.
class ExchangeFolder {
public:
    ExchangeFolder() {
        const char* tmp = std::getenv("TMPDIR");
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // string. An unset or empty TMPDIR falls back to /tmp.
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/simmac-eap-XXXXXX";
        // On failure path_ stays empty, which ok() reports and which keeps the destructor from
        // removing anything.
        if (char* made = ::mkdtemp(pattern.data())) path_ = made;
    }
    ~ExchangeFolder() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    // A copy's destructor would delete the folder while the original still used it.
    ExchangeFolder(const ExchangeFolder&) = delete;
    ExchangeFolder& operator=(const ExchangeFolder&) = delete;

    bool ok() const { return !path_.empty(); }
    fs::path file(const char* name) const { return path_ / name; }

private:
    fs::path path_;
};

// Writes `bytes` to a new file readable by the owner only.
bool writePrivateFile(const fs::path& path, const std::string& bytes) {
    // O_EXCL refuses a name that already exists, and the mode applies from creation, so there is
    // no moment with wider permissions.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool written = writeFully(fd, bytes);
    ::close(fd);
    return written;
}

// The supplicant's configuration takes unquoted strings as hexadecimal, so no character of a user
// name or password can end the value or add a setting.
std::string hexString(const std::string& text) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // unsigned char keeps bytes above 0x7f from becoming negative indexes into digits. The high
    // half goes first: "A" is 0x41 and becomes "41".
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The quotes mark the value as literal text; unquoted it would be read as hexadecimal.
std::string quotedPath(const fs::path& path) {
    return "\"" + path.string() + "\"";
}

// Runs an OpenSSL PEM writer against a memory buffer and returns the text, or an empty string when
// the buffer or the writer fails.
std::string pemOf(const std::function<int(BIO*)>& write) {
    BIO* bio = BIO_new(BIO_s_mem());
    std::string out;
    if (bio && write(bio) == 1) {
        char* data = nullptr;
        // The pointer is lent from the BIO's own buffer, so the copy has to be made before
        // BIO_free.
        long n = BIO_get_mem_data(bio, &data);
        out.assign(data, static_cast<size_t>(n));
    }
    BIO_free(bio);
    return out;
}

std::string eapolTestProgram() {
    for (const char* candidate : {"/usr/sbin/eapol_test", "/usr/bin/eapol_test", "/sbin/eapol_test"})
        if (::access(candidate, X_OK) == 0) return candidate;
    return std::string();
}

}  // namespace

// True only when the exchange succeeded. `problem` is set just when the exchange could not be run;
// false with `problem` untouched means eapol_test ran and did not report success.
bool radiusAccepts(const nlohmann::json& radius, const platform::KeychainIdentityRef& identity,
                   const std::optional<std::string>& username, const std::optional<std::string>& password,
                   std::string* problem) {
    std::string program = eapolTestProgram();
    if (program.empty()) {
        if (problem) *problem = "eapol_test is not installed";
        return false;
    }
    ExchangeFolder folder;
    if (!folder.ok()) {
        if (problem) *problem = "no temporary folder for the 802.1X exchange";
        return false;
    }
    std::string conf = "network={\n  key_mgmt=WPA-EAP\n  eapol_flags=0\n";
    std::string caFile = radius.value("caFile", std::string());
    if (!caFile.empty()) conf += "  ca_cert=" + quotedPath(caFile) + "\n";
    if (identity) {
        kc::X509Ptr certificate = kc::parseCertificate(identity->certificate->der);
        std::optional<platform::KeychainBytes> keyDer = simmac::exportPrivateKeyDer(*identity->privateKey);
        kc::PKeyPtr key = keyDer ? kc::parsePrivateKey(*keyDer) : nullptr;
        // The DER copy is wiped as soon as it is parsed, also when parsing failed.
        if (keyDer) OPENSSL_cleanse(keyDer->data(), keyDer->size());
        if (!certificate || !key) {
            if (problem) *problem = "the identity cannot be read";
            return false;
        }
        std::string certPem = pemOf([&](BIO* bio) { return PEM_write_bio_X509(bio, certificate.get()); });
        std::string keyPem = pemOf([&](BIO* bio) {
            return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
        });
        bool written = writePrivateFile(folder.file("client.pem"), certPem) &&
                       writePrivateFile(folder.file("client.key"), keyPem);
        // Wiped before the result is looked at, so the failure return clears the PEM text too.
        OPENSSL_cleanse(keyPem.data(), keyPem.size());
        if (!written) {
            if (problem) *problem = "the identity cannot be handed to the supplicant";
            return false;
        }
        std::string name = identity->certificate->subjectSummary.empty() ? "user" : identity->certificate->subjectSummary;
        conf += "  eap=TLS\n  identity=" + hexString(name) + "\n";
        conf += "  client_cert=" + quotedPath(folder.file("client.pem")) + "\n";
        conf += "  private_key=" + quotedPath(folder.file("client.key")) + "\n";
    } else {
        // Only the exact text "TTLS" selects TTLS and everything else means PEAP, so the setting's
        // own text never reaches the configuration.
        std::string method = radius.value("eapMethod", std::string("PEAP")) == "TTLS" ? "TTLS" : "PEAP";
        conf += "  eap=" + method + "\n  identity=" + hexString(username.value_or("")) + "\n";
        conf += "  password=" + hexString(password.value_or("")) + "\n";
        conf += method == "TTLS" ? "  phase2=\"auth=PAP\"\n" : "  phase2=\"auth=MSCHAPV2\"\n";
    }
    conf += "}\n";
    bool written = writePrivateFile(folder.file("eapol.conf"), conf);
    OPENSSL_cleanse(conf.data(), conf.size());
    if (!written) {
        if (problem) *problem = "the supplicant's settings cannot be written";
        return false;
    }

    std::string confPath = folder.file("eapol.conf").string();
    std::string host = radius.value("host", std::string("127.0.0.1"));
    std::string port = std::to_string(radius.value("port", 1812));
    std::string secret = radius.value("secret", std::string());
    std::vector<std::string> args = {program, "-c", confPath, "-a", host, "-p", port, "-s", secret, "-t", "10", "-r", "0"};
    std::vector<char*> argv;
    // argv points into the strings of args, so args must stay unchanged until posix_spawn has
    // returned.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        if (problem) *problem = "eapol_test could not be started";
        return false;
    }
    int status = 0;
    // A signal can interrupt the wait; it is retried so that the folder is not removed under a
    // running child.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal counts as not accepted, like a nonzero exit code.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace simmac::wifi
