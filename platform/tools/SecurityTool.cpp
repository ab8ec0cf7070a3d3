// The `security` stand-in: the keychain subcommands the client runs, over the same keychain
// store the app uses. Output and complaints follow the real tool's wording where the client or a
// person reading the log relies on them; every failure goes to standard error with a non-zero
// exit status.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "KeychainCrypto.h"
#include "Machine.h"
#include "SecurityOptions.h"
#include "SecurityPkcs12.h"
#include "ToolRegistry.h"
#include "platform/Keychain.h"
#include "platform/Paths.h"

namespace fs = std::filesystem;
using namespace platform;
namespace kc = simmac::keychain;

namespace simtools::security {
namespace {

// Exit status for failures without a code of their own, including messages the commands print
// themselves instead of calling fail.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// Separate statuses let a calling script tell a missing item (44) and a duplicate one (45) from
// other failures without reading the message.
constexpr int kExitNotFound = 44;
constexpr int kExitDuplicate = 45;

// Prints the message and picks the exit status, but ends nothing: the caller must return the
// result. Two statuses have their own code and the rest become 1, so a refused write to the System
// keychain exits with 1.
int fail(const std::string& where, OSStatus status) {
    std::cerr << "security: " << where << ": " << KeychainStatusMessage(status) << "\n";
    if (status == KeychainStatus::itemNotFound) return kExitNotFound;
    if (status == KeychainStatus::duplicateItem) return kExitDuplicate;
    return kExitFailure;
}

// The problem line is left out when empty, which is how callers report a bad argument count or a
// missing required option, where the parser has no complaint of its own.
int usage(const std::string& command, const std::string& problem, const std::string& synopsis) {
    if (!problem.empty()) std::cerr << command << ": " << problem << "\n";
    std::cerr << "Usage: " << synopsis << "\n";
    return kExitUsage;
}

// The values that follow these flags are secrets: they must not stay in the machine's call log.
void redactSecrets(const std::vector<std::string>& args, const std::string& secretFlags) {
    // The index i is the position in args and is passed to the call log unchanged, so this must be
    // given the same vector the command received, with the subcommand name still at 0.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        // Words that don't start with a dash, a lone dash and a double dash carry no flag letters.
        if (word.size() < 2 || word[0] != '-' || word == "--") continue;
        for (size_t c = 1; c < word.size(); ++c) {
            if (secretFlags.find(word[c]) == std::string::npos) continue;
            // With "P" as the secret flag, "-Pabc" is logged as "-P<redacted>" and "-xPabc" as
            // "-xP<redacted>". When the letter ends the word, the value is the next argument; the
            // increment of i then steps over it, so a passphrase that starts with a dash isn't
            // scanned as flags.
            if (c + 1 < word.size())
                simtools::redactInCallLog(i, word.substr(0, c + 1) + "<redacted>");
            else if (i + 1 < args.size())
                simtools::redactInCallLog(++i, "<redacted>");
            // The first secret letter takes the rest of the word or the next argument as its
            // value, so there are no further flags to look for in this word.
            break;
        }
    }
}

// A name without a slash is taken from the user's keychain folder: "test.keychain" becomes
// Library/Keychains/test.keychain under the home directory. Anything with a slash, relative paths
// included, is used as given.
std::string keychainPathFor(const std::string& argument) {
    if (argument.find('/') == std::string::npos) return simmac::homeDirectory().string() + "/Library/Keychains/" + argument;
    return argument;
}

// Both paths are resolved and normalized before they are compared, so a spelling with "." or ".."
// steps in it still counts as the System keychain.
bool isSystemKeychain(const std::string& macPath) {
    auto file = [](const std::string& p) { return fs::path(Paths::resolve(p)).lexically_normal(); };
    return file(macPath) == file(Keychain::systemKeychainPath());
}

// Opens the keychain named on the command line (the login keychain when none), refusing changes
// to the System keychain without the administrator authorization, as the real one does.
OSStatus openKeychain(const std::optional<std::string>& argument, bool forWriting, std::shared_ptr<Keychain>* out) {
    std::string path = argument ? keychainPathFor(*argument) : Keychain::loginKeychainPath();
    // The test uses the expanded path and comes before the open, so a refused caller gets
    // writePermissions whatever the state of the keychain file. Reading isn't restricted here; the
    // commands that read secrets check for themselves.
    if (forWriting && isSystemKeychain(path) && !isPrivileged()) return KeychainStatus::writePermissions;
    return Keychain::open(path, out);
}

// Returns nullopt only when the file can't be opened. An empty file gives an empty vector, which
// is left to the parsers to reject.
std::optional<std::vector<unsigned char>> readFile(const std::string& path) {
    std::ifstream in(Paths::resolve(path), std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Used on hashes typed by the user before they are compared with a certificate's sha1. The lambda
// takes unsigned char because std::toupper is undefined for negative char values.
std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// The descriptor is the item's label, so callers must settle the label first. Without any -T the
// list of trusted applications stays empty.
KeychainAccess accessFrom(const std::string& descriptor, const std::vector<std::string>& trusted) {
    KeychainAccess access{descriptor, {}};
    for (const auto& specifier : trusted) access.trustedApplications.push_back(KeychainTrustedApplication::fromSpecifier(specifier));
    return access;
}

// ---- import ----

int importPkcs12(const std::vector<unsigned char>& bytes, const Options& options, Keychain& keychain) {
    Pkcs12Contents contents;
    // A missing -P is tried as an empty password, so a wrong guess shows up as the reader's
    // password failure and not as a usage error.
    OSStatus status = readPkcs12(bytes, options.value('P').value_or(""), &contents);
    if (status != KeychainStatus::success) return fail("SecKeychainItemImport", status);

    int identities = 0, certificates = 0;
    if (contents.key) {
        std::string label = contents.keyFriendlyName.value_or("Imported Private Key");
        // Only the third attribute depends on the command line: -x makes it false.
        KeychainKeyAttributes attributes{true, true, !options.has('x')};
        status = keychain.addPrivateKey(kc::privateKeyDer(contents.key.get()), KeychainBytes(label.begin(), label.end()),
                                        accessFrom(label, options.values('T')), attributes);
        // Unlike a certificate, a key that is already present ends the import, before any
        // certificate is added.
        if (status != KeychainStatus::success) return fail("SecKeychainItemImport", status);
    }
    // The hash of the key's public half links it to its certificate. It stays empty when the file
    // holds no key, and the test in the loop then counts every added certificate as a plain one.
    KeychainBytes keyHash = contents.key ? kc::publicKeyHash(contents.key.get()) : KeychainBytes();
    for (const auto& cert : contents.certificates) {
        // Certificates already present (a CA the keychain knows) are not an error.
        status = keychain.addCertificate(kc::certificateDer(cert.get()));
        // Skipping before the counters keeps the summary to what was really added.
        if (status == KeychainStatus::duplicateItem) continue;
        if (status != KeychainStatus::success) return fail("SecKeychainItemImport", status);
        if (!keyHash.empty() && kc::publicKeyHash(cert.get()) == keyHash) ++identities;
        else ++certificates;
    }
    // A new key with its own certificate and one new CA prints "1 identity imported." and "1
    // certificate imported."; the identity's certificate isn't counted twice.
    if (identities) std::cout << identities << (identities == 1 ? " identity" : " identities") << " imported.\n";
    if (certificates) std::cout << certificates << (certificates == 1 ? " certificate" : " certificates") << " imported.\n";
    // Reached when the key's certificate is absent from the file or was already in the keychain,
    // since neither case raises the identity count.
    if (contents.key && !identities) std::cout << "1 key imported.\n";
    return 0;
}

int importCommand(const std::vector<std::string>& args) {
    const std::string synopsis =
        "import inputfile [-k keychain] [-t type] [-f format] [-w] [-P passphrase] [-x] [-T appPath]";
    // The input file must come directly after the subcommand, before any option, which is why
    // parsing starts at index 2 here and at 1 in the other commands.
    if (args.size() < 2 || args[1].empty() || args[1][0] == '-') return usage("import", "", synopsis);
    std::string error;
    auto options = Options::parse(args, 2, "k:t:f:wP:xT:", &error);
    // Done before the parse result is checked, so the passphrase is hidden from the log even when
    // another option is malformed.
    redactSecrets(args, "P");
    if (!options) return usage("import", error, synopsis);
    // The file is read before the keychain is opened, so a missing file is reported as such even
    // if the keychain is unavailable too.
    auto bytes = readFile(args[1]);
    if (!bytes) {
        std::cerr << "security: Error reading infile " << args[1] << ": No such file or directory\n";
        return kExitFailure;
    }
    std::shared_ptr<Keychain> keychain;
    OSStatus status = openKeychain(options->value('k'), true, &keychain);
    if (status != KeychainStatus::success) return fail("SecKeychainItemImport", status);

    std::string format = options->value('f').value_or("");
    std::string extension = fs::path(args[1]).extension().string();
    kc::X509Ptr cert;
    // The parse is also a probe: with no -f given, its success or failure decides between
    // certificate and PKCS#12 below.
    if (format.empty() || format == "x509" || format == "openssl" || format == "pemseq") cert = kc::parseCertificateFile(*bytes);
    // An extension of .p12 or .pfx wins even over -f x509, and is matched in lower case only.
    // Without -f, "ca.pem" that parses stays a certificate, while an unknown file that doesn't
    // parse is handed to the PKCS#12 reader, whose error is then the one reported.
    bool pkcs12 = format == "pkcs12" || (format.empty() && !cert) || extension == ".p12" || extension == ".pfx";
    if (pkcs12) return importPkcs12(*bytes, *options, *keychain);
    // Left for files named as a certificate format that don't parse as one, and for -f values that
    // are neither a certificate format nor pkcs12.
    if (!cert) return fail("SecKeychainItemImport", KeychainStatus::unknownFormat);
    status = keychain->addCertificate(kc::certificateDer(cert.get()));
    // A single certificate that is already present is a failure here, with exit status 45, whereas
    // the PKCS#12 path skips it.
    if (status != KeychainStatus::success) return fail("SecKeychainItemImport", status);
    std::cout << "1 certificate imported.\n";
    return 0;
}

// ---- add-trusted-cert ----

int addTrustedCertCommand(const std::vector<std::string>& args) {
    const std::string synopsis =
        "add-trusted-cert [-d] [-r resultType] [-p policy] [-a appPath] [-s policyString] [-e allowedError] "
        "[-u keyUsage] [-k keychain] [-i settingsFileIn] [-o settingsFileOut] certFile";
    std::string error;
    auto options = Options::parse(args, 1, "dr:p:a:s:e:u:k:i:o:", &error);
    if (!options) return usage("add-trusted-cert", error, synopsis);
    if (options->positional().size() != 1) return usage("add-trusted-cert", "", synopsis);

    static const std::vector<std::string> results = {"trustRoot", "trustAsRoot", "deny", "unspecified"};
    std::string result = options->value('r').value_or("trustRoot");
    // Result and policy names must match exactly, case included. Both are checked before any file
    // or keychain is touched, so a typing error changes nothing.
    if (std::find(results.begin(), results.end(), result) == results.end()) {
        std::cerr << "Unknown resultType (" << result << ")\n";
        return kExitUsage;
    }
    static const std::vector<std::string> policies = {"ssl", "smime", "codeSign", "IPSec", "iChat", "basic",
                                                      "swUpdate", "pkgSign", "pkinitClient", "pkinitServer",
                                                      "eap", "timestamping", "appleID", "macappstore"};
    // The -p option may be repeated; one unknown name rejects the whole command.
    for (const auto& policy : options->values('p')) {
        if (std::find(policies.begin(), policies.end(), policy) == policies.end()) {
            std::cerr << "Unknown policy (" << policy << ")\n";
            return kExitUsage;
        }
    }
    const std::string& file = options->positional()[0];
    auto bytes = readFile(file);
    // An unreadable file and one that holds no certificate both end as a null cert and share one
    // message.
    kc::X509Ptr cert = bytes ? kc::parseCertificateFile(*bytes) : nullptr;
    if (!cert) {
        std::cerr << "Error reading file " << file << "\n";
        return kExitFailure;
    }
    bool adminDomain = options->has('d');
    // Checked before the keychain is opened, so a refused admin request doesn't leave the
    // certificate added without its trust setting.
    if (adminDomain && !isPrivileged())
        return fail("SecTrustSettingsSetTrustSettings", KeychainStatus::authFailed);

    std::shared_ptr<Keychain> keychain;
    OSStatus status = openKeychain(options->value('k'), true, &keychain);
    if (status != KeychainStatus::success) return fail("SecCertificateAddToKeychain", status);
    KeychainBytes der = kc::certificateDer(cert.get());
    status = keychain->addCertificate(der);
    // A certificate that is already there is fine: running the command again still reaches the
    // trust setting below.
    if (status != KeychainStatus::success && status != KeychainStatus::duplicateItem)
        return fail("SecCertificateAddToKeychain", status);
    // The setting refers to the certificate by the SHA-1 of its DER bytes, so it applies to this
    // exact certificate and not to a renewed one with the same name. An empty policy list is
    // passed on when no -p was given.
    status = keychain->setTrustSetting({kc::sha1UpperHex(der), adminDomain ? "admin" : "user", result, options->values('p')});
    if (status != KeychainStatus::success) return fail("SecTrustSettingsSetTrustSettings", status);
    return 0;
}

// ---- delete-certificate ----

int deleteCertificateCommand(const std::vector<std::string>& args) {
    const std::string synopsis = "delete-certificate [-c name] [-Z hash] [-t] [keychain...]";
    std::string error;
    auto options = Options::parse(args, 1, "c:Z:t", &error);
    if (!options || (!options->has('c') && !options->has('Z'))) return usage("delete-certificate", error, synopsis);

    std::vector<std::string> keychains = options->positional();
    if (keychains.empty()) keychains = Keychain::searchList();
    // When both are given, -Z decides and -c is ignored. The hash may be typed in either case, but
    // a name must equal the whole subject summary, case included.
    std::string wanted = options->has('Z') ? upper(*options->value('Z')) : *options->value('c');
    for (const auto& path : keychains) {
        std::shared_ptr<Keychain> keychain;
        // A keychain that can't be opened is passed over, so one missing entry in the search list
        // doesn't stop the search.
        if (Keychain::open(keychainPathFor(path), &keychain) != KeychainStatus::success) continue;
        for (const auto& cert : keychain->certificates()) {
            bool match = options->has('Z') ? cert->sha1 == wanted : cert->subjectSummary == wanted;
            if (!match) continue;
            // Rights are checked only once a match is found, so an ordinary user can search
            // through the System keychain to reach a later one. A match inside it ends the command
            // instead of moving on.
            if (isSystemKeychain(keychain->path()) && !isPrivileged())
                return fail("SecKeychainItemDelete", KeychainStatus::writePermissions);
            OSStatus status = keychain->deleteCertificate(*cert);
            if (status != KeychainStatus::success) return fail("SecKeychainItemDelete", status);
            // One run deletes one certificate at most: the first match in keychain order.
            return 0;
        }
    }
    // Shows the hash as it was typed, not the upper-case form used for matching.
    std::cerr << "Unable to delete certificate matching \"" << (options->has('Z') ? *options->value('Z') : wanted)
              << "\"\n";
    return kExitFailure;
}

// ---- generic passwords ----

int addGenericPasswordCommand(const std::vector<std::string>& args) {
    const std::string synopsis =
        "add-generic-password [-a account] [-s service] [-w password] [options...] [-A|-T appPath] [keychain]";
    std::string error;
    auto options = Options::parse(args, 1, "a:c:C:D:G:j:l:s:p:w:T:AU", &error);
    // Both -p and -w can carry the password, so both are hidden, again before a parse failure can
    // return.
    redactSecrets(args, "pw");
    if (!options || options->positional().size() > 1) return usage("add-generic-password", error, synopsis);

    std::shared_ptr<Keychain> keychain;
    std::optional<std::string> keychainArgument;
    if (!options->positional().empty()) keychainArgument = options->positional()[0];
    OSStatus status = openKeychain(keychainArgument, true, &keychain);
    if (status != KeychainStatus::success) return fail("SecKeychainItemCreateFromContent (<default>)", status);

    KeychainGenericPassword item;
    item.service = options->value('s').value_or("");
    item.account = options->value('a').value_or("");
    // With -s wifi and no -l, the label is "wifi". It must be set before the access is built,
    // which uses it as descriptor.
    item.label = options->value('l').value_or(item.service);
    item.description = options->value('D').value_or("");
    item.access = accessFrom(item.label, options->values('T'));
    // If both are given, -w wins over -p; with neither, the item is stored with an empty secret.
    std::string secret = options->value('w').value_or(options->value('p').value_or(""));
    status = keychain->addGenericPassword(item, secret, options->has('U'));
    if (status != KeychainStatus::success) return fail("SecKeychainItemCreateFromContent (<default>)", status);
    return 0;
}

std::string inQuotes(const std::string& value) {
    return "\"" + value + "\"";
}

int findGenericPasswordCommand(const std::vector<std::string>& args) {
    const std::string synopsis =
        "find-generic-password [-a account] [-s service] [options...] [-g] [-w] [keychain...]";
    std::string error;
    auto options = Options::parse(args, 1, "a:c:C:D:G:j:l:s:gw", &error);
    if (!options) return usage("find-generic-password", error, synopsis);

    std::vector<std::string> keychains = options->positional();
    if (keychains.empty()) keychains = Keychain::searchList();
    for (const auto& path : keychains) {
        std::shared_ptr<Keychain> keychain;
        if (Keychain::open(keychainPathFor(path), &keychain) != KeychainStatus::success) continue;
        KeychainGenericPasswordRef item;
        // An option that wasn't given is passed as an empty optional, not as an empty string. Any
        // failure here moves on to the next keychain, so the first one with a match supplies the
        // answer.
        if (keychain->findGenericPassword(options->value('s'), options->value('a'), &item) != KeychainStatus::success)
            continue;
        // The secret is fetched only on request, so the attributes of a System keychain item can
        // be listed without administrator rights.
        bool wantsSecret = options->has('w') || options->has('g');
        std::string secret;
        if (wantsSecret) {
            // The System keychain gives its secrets only to the administrator.
            if (isSystemKeychain(keychain->path()) && !isPrivileged())
                return fail("SecKeychainItemCopyAttributesAndData", KeychainStatus::interactionNotAllowed);
            OSStatus status = keychain->genericPasswordSecret(*item, &secret);
            if (status != KeychainStatus::success) return fail("SecKeychainItemCopyAttributesAndData", status);
        }
        // With -w the secret and a newline are the whole output, ready to be captured by a script;
        // -g has no effect beside it.
        if (options->has('w')) {
            std::cout << secret << "\n";
            return 0;
        }
        // The label is printed twice, under the numeric attribute and under "labl". Only an empty
        // description becomes <NULL>; other empty fields print as a pair of quotes.
        std::cout << "keychain: " << inQuotes(keychain->path()) << "\n"
                  << "class: \"genp\"\n"
                  << "attributes:\n"
                  << "    0x00000007 <blob>=" << inQuotes(item->label) << "\n"
                  << "    \"acct\"<blob>=" << inQuotes(item->account) << "\n"
                  << "    \"desc\"<blob>=" << (item->description.empty() ? "<NULL>" : inQuotes(item->description)) << "\n"
                  << "    \"labl\"<blob>=" << inQuotes(item->label) << "\n"
                  << "    \"svce\"<blob>=" << inQuotes(item->service) << "\n";
        // With -g the secret line follows the attributes, in the same output, so a script's
        // captured output holds it.
        if (options->has('g')) std::cout << "password: " << inQuotes(secret) << "\n";
        return 0;
    }
    // Also the result when no keychain could be opened; the exit status is 44.
    return fail("SecKeychainSearchCopyNext", KeychainStatus::itemNotFound);
}

// ---- set-identity-preference ----

int setIdentityPreferenceCommand(const std::vector<std::string>& args) {
    const std::string synopsis = "set-identity-preference [-n] [-c identity] [-s service] [-u keyUsage] [-Z hash] [keychain]";
    std::string error;
    auto options = Options::parse(args, 1, "nc:s:u:Z:", &error);
    if (!options || options->positional().size() > 1 || !options->has('s'))
        return usage("set-identity-preference", error, synopsis);
    std::string service = *options->value('s');

    std::shared_ptr<Keychain> keychain;
    std::optional<std::string> keychainArgument;
    if (!options->positional().empty()) keychainArgument = options->positional()[0];
    OSStatus status = openKeychain(keychainArgument, true, &keychain);
    if (status != KeychainStatus::success) return fail("SecIdentitySetPreference", status);

    // Clearing needs only the service, so it is handled before the check that demands -c or -Z.
    if (options->has('n')) {
        status = keychain->removeIdentityPreference(service);
        // Clearing a preference that was never set leaves the keychain as wanted.
        if (status != KeychainStatus::success && status != KeychainStatus::itemNotFound)
            return fail("SecIdentitySetPreference", status);
        return 0;
    }
    if (!options->has('c') && !options->has('Z')) return usage("set-identity-preference", "", synopsis);

    std::optional<std::string> name = options->value('c');
    std::optional<std::string> hash = options->value('Z');
    // Identities come from the general search, not just from the keychain opened above, which only
    // receives the preference. The first one to pass every given filter is used.
    for (const auto& identity : KeychainSearchIdentities()) {
        const auto& cert = *identity->certificate;
        // With both -Z and -c an identity must satisfy both. An empty hash filters nothing.
        if (hash && !hash->empty() && cert.sha1 != upper(*hash)) continue;
        if (name) {
            kc::X509Ptr x509 = kc::parseCertificate(cert.der);
            std::vector<std::string> names = x509 ? kc::subjectCommonNames(x509.get()) : std::vector<std::string>();
            // The name may be any part of any common name, case included: "laptop" finds
            // "corp-laptop-7". A certificate that doesn't parse has no names and so never matches.
            bool named = std::any_of(names.begin(), names.end(),
                                     [&](const std::string& cn) { return cn.find(*name) != std::string::npos; });
            if (!named) continue;
        }
        // Only the certificate's hash is stored with the service, so the preference names the
        // identity without copying it.
        status = keychain->setIdentityPreference(service, cert.sha1);
        if (status != KeychainStatus::success) return fail("SecIdentitySetPreference", status);
        return 0;
    }
    // Written without fail, so this miss exits with 1 and not with 44.
    std::cerr << "set-identity-preference: " << KeychainStatusMessage(KeychainStatus::itemNotFound) << "\n";
    return kExitFailure;
}

}  // namespace

// The subcommand name stays at index 0 of the vector handed on; the handlers' parse offsets and
// the call log positions depend on that.
int securityMain(const std::vector<std::string>& args) {
    if (args.empty()) {
        std::cerr << "usage: security [-h] [-i] [-l] [-p prompt] [-q] [-v] [command] [opt ...]\n";
        return kExitUsage;
    }
    const std::string& command = args[0];
    if (command == "import") return importCommand(args);
    if (command == "add-trusted-cert") return addTrustedCertCommand(args);
    if (command == "delete-certificate") return deleteCertificateCommand(args);
    if (command == "add-generic-password") return addGenericPasswordCommand(args);
    if (command == "find-generic-password") return findGenericPasswordCommand(args);
    if (command == "set-identity-preference") return setIdentityPreferenceCommand(args);
    std::cerr << "security: unknown command \"" << command << "\"\n";
    return kExitUsage;
}

}  // namespace simtools::security

namespace {
int securityTool(const std::vector<std::string>& args) {
    return simtools::security::securityMain(args);
}
}  // namespace

SIMMAC_TOOL("security", securityTool);
