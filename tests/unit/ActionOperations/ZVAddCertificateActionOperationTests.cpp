/*
 * Runs ZVAddCertificateActionOperation on a simulated Mac and checks which security command it
 * issues, with what rights, and what ends up in the keychains. An administrator's run adds a
 * trusted certificate to the system keychain, while a standard user's run only imports into the
 * login keychain. The tests build an operation from DER bytes with operationFor, run it to its end
 * and then read the recorded tool calls and the keychain state. Certificates marked for Firefox
 * are also queued in Globals, which outlives a single test and is therefore emptied around each
 * one.
 */
#include <filesystem>

#include "ActionOperations/BaseOperations/Globals.h"
#include "ActionOperations/ZVAddCertificateActionOperation.h"
#include "ActionOperations/ZVAddCertificateFirefoxActionOperation.h"
#include "ActionOperations/ZVOperationFactory.h"
#include "ActionOperations/ZVSysCheckActionOperation.h"
#include "ActionOperations/ZVTimeCheckActionOperation.h"
#include "Model/Actions/ZVAddCertificateAction.h"
#include "Model/Actions/ZVActionFactory.h"
#include "Model/ZVCloudConfig.h"
#include "Model/WLANProfile/ZVCertificate.h"
#include "OperationRunSupport.h"
#include "PkiTestAuthority.h"
#include "SimMacFixture.h"
#include "Utils/ZVBase64.h"
#include "Utils/ZVExtensions.h"
#include "platform/Keychain.h"

namespace fs = std::filesystem;
using nlohmann::json;

class ZVAddCertificateActionOperationTests : public SimMacFixture {
protected:
    void SetUp() override {
        SimMacFixture::SetUp();
        // A certificate left over from another test would break the exact comparison of the
        // Firefox queue.
        Globals::globals().setFirefoxCertArray({});
    }
    void TearDown() override {
        Globals::globals().setFirefoxCertArray({});
        SimMacFixture::TearDown();
    }

    static const pki::TestAuthority& root() {
        // Created on first use and then kept, so the certificate that signs intermediate() is the
        // same one whose hash the tests compare.
        static pki::TestAuthority authority = pki::TestAuthority::make("Tornvale Test Root", 0);
        return authority;
    }
    // An intermediate authority issued by the root: its issuer's name differs from its own.
    static const pki::TestCertificate& intermediate() {
        static pki::TestCertificate cert = [] {
            pki::CertificateOptions options;
            options.subject = {{"CN", "Tornvale Issuing CA"}};
            options.isCA = true;
            // The last two arguments name the issuer. Without them, as for the nameless
            // certificate further down, the result is self-signed.
            return pki::makeCertificate(pki::TestKey::shared(1), options, &root().certificate, &root().key);
        }();
        return cert;
    }

    std::shared_ptr<ZVAddCertificateActionOperation> operationFor(const pki::Bytes& der, bool forFirefox = false) {
        auto certificate = std::make_shared<ZVCertificate>();
        // The model carries the certificate as Base64 text, so the operation has to decode it
        // before it can write the file or queue the bytes.
        certificate->setData(ZVBase64::encode(der));
        certificate->setUseFirefoxCertStore(forFirefox);
        auto action = std::make_shared<ZVAddCertificateAction>();
        action->setCertificate(certificate);
        auto operation = std::make_shared<ZVAddCertificateActionOperation>();
        operation->setAction(action);
        return operation;
    }
    void makeStandardUser() {
        // Leaves the first user without the admin group, which is what sends the operation down
        // the import route.
        editMachine([](json& m) { m["users"][0]["groups"] = json::array({"staff", "everyone"}); });
    }
    // The certificate file every call named: a fresh ".cer" in the run's temporary folder.
    static void expectTemporaryCertificatePath(const std::string& path) {
        fs::path file(path);
        EXPECT_EQ(file.parent_path(), fs::path(ZVExtensions::tempDirectoryPath()));
        EXPECT_EQ(file.extension(), ".cer");
        // The name is new on each run, so only its length can be checked.
        EXPECT_EQ(file.stem().string().size(), 36u);
        EXPECT_FALSE(fs::exists(file)) << "removed when the operation ends";
    }
    static std::vector<platform::KeychainTrustSetting> systemTrust() {
        return platform::Keychain::system()->trustSettings();
    }
};

TEST_F(ZVAddCertificateActionOperationTests, AdministratorTrustsASelfSignedAuthorityAsRoot) {
    // The answer has to be in place before the operation runs, since the prompt comes up during
    // the run.
    answerAdminPrompt(kAdminPassword);
    auto operation = operationFor(root().certificate.der());
    ASSERT_TRUE(runOperationToEnd(operation));
    EXPECT_EQ(operation->error(), nullptr);

    auto calls = argvOf(toolCalls(), "security");
    ASSERT_EQ(calls.size(), 1u);
    // The random path is taken from the recorded call and put back into the expected one, so the
    // other arguments are still compared exactly.
    std::string path = calls[0].back();
    EXPECT_EQ(calls[0], json({"security", "add-trusted-cert", "-d", "-r", "trustRoot", "-p", "basic", "-p", "eap", "-p",
                              "ssl", "-k", "/Library/Keychains/System.keychain", path}));
    EXPECT_TRUE(toolCalls().back()["privileged"]);
    expectTemporaryCertificatePath(path);

    auto trust = systemTrust();
    ASSERT_EQ(trust.size(), 1u);
    EXPECT_EQ(trust[0].certificateSHA1, root().certificate.sha1UpperHex());
    EXPECT_EQ(trust[0].domain, "admin");
    EXPECT_EQ(trust[0].result, "trustRoot");
    EXPECT_EQ(trust[0].policies, (std::vector<std::string>{"basic", "eap", "ssl"}));
    // One run must not ask for the password more than once.
    EXPECT_EQ(adminPromptCount(), 1);
}

TEST_F(ZVAddCertificateActionOperationTests, AdministratorTrustsAnIntermediateAuthorityAsRootOfItsOwn) {
    answerAdminPrompt(kAdminPassword);
    ASSERT_TRUE(runOperationToEnd(operationFor(intermediate().der())));
    auto calls = argvOf(toolCalls(), "security");
    ASSERT_EQ(calls.size(), 1u);
    // Index 4 is the value after "-r": security, add-trusted-cert, -d, -r, then the trust setting.
    EXPECT_EQ(calls[0][4], "trustAsRoot");
    auto trust = systemTrust();
    ASSERT_EQ(trust.size(), 1u);
    EXPECT_EQ(trust[0].certificateSHA1, intermediate().sha1UpperHex());
    EXPECT_EQ(trust[0].result, "trustAsRoot");
}

// Equal subject and issuer common names give trustRoot; anything else gives trustAsRoot. The root
// carries "Tornvale Test Root" twice, while the intermediate pairs "Tornvale Issuing CA" with the
// root's name.
TEST_F(ZVAddCertificateActionOperationTests, TrustSettingComesFromTheTwoCommonNames) {
    EXPECT_EQ(ZVAddCertificateActionOperation::trustSettingForCertificate(root().certificate.der()), "trustRoot");
    EXPECT_EQ(ZVAddCertificateActionOperation::trustSettingForCertificate(intermediate().der()), "trustAsRoot");
    // A self-signed certificate without any common name is not taken for a root.
    pki::CertificateOptions nameless;
    nameless.subject = {{"O", "Tornvale"}};
    pki::TestCertificate noName = pki::makeCertificate(pki::TestKey::shared(2), nameless);
    EXPECT_EQ(ZVAddCertificateActionOperation::trustSettingForCertificate(noName.der()), "trustAsRoot");
    // Bytes that do not parse as a certificate get the same answer as differing names, not a
    // failure.
    EXPECT_EQ(ZVAddCertificateActionOperation::trustSettingForCertificate({1, 2, 3}), "trustAsRoot");
}

TEST_F(ZVAddCertificateActionOperationTests, StandardUserImportsIntoTheLoginKeychainWithoutAnyPrompt) {
    makeStandardUser();
    // A valid answer is ready, so a prompt would succeed unnoticed; the count of 0 below is what
    // proves that none was shown.
    answerAdminPrompt(kAdminPassword);
    auto operation = operationFor(root().certificate.der());
    ASSERT_TRUE(runOperationToEnd(operation));
    EXPECT_EQ(operation->error(), nullptr);
    EXPECT_EQ(adminPromptCount(), 0);

    auto calls = argvOf(toolCalls(), "security");
    ASSERT_EQ(calls.size(), 1u);
    // Here the path is the third argument, because the "-k" option follows it.
    std::string path = calls[0][2];
    EXPECT_EQ(calls[0], json({"security", "import", path, "-k", home().string() + "/Library/Keychains/login.keychain"}));
    EXPECT_FALSE(toolCalls().back()["privileged"]);
    expectTemporaryCertificatePath(path);

    auto login = platform::Keychain::login()->certificates();
    ASSERT_EQ(login.size(), 1u);
    EXPECT_EQ(login[0]->sha1, root().certificate.sha1UpperHex());
    // The import stores the certificate without any trust setting, in the login keychain as well
    // as in the system one.
    EXPECT_TRUE(platform::Keychain::login()->trustSettings().empty());
    EXPECT_TRUE(systemTrust().empty());
}

TEST_F(ZVAddCertificateActionOperationTests, RefusedAdministratorPromptRunsTheScriptAsTheUserAndStillFinishes) {
    // No value means that the user dismisses the prompt.
    answerAdminPrompt(std::nullopt);
    auto operation = operationFor(root().certificate.der());
    ASSERT_TRUE(runOperationToEnd(operation));
    // The tool's non-zero status, checked below, is not passed on: the operation reports no error
    // although nothing became trusted.
    EXPECT_EQ(operation->error(), nullptr);
    auto calls = toolCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back()["tool"], "security");
    EXPECT_FALSE(calls.back()["privileged"]);
    EXPECT_NE(calls.back()["status"], 0);
    EXPECT_TRUE(systemTrust().empty());
}

TEST_F(ZVAddCertificateActionOperationTests, QueuesOnlyCertificatesMarkedForFirefoxInRunOrder) {
    makeStandardUser();
    // The runs are marked true, false, true. The intermediate goes through twice but is queued
    // once, which leaves the root followed by the intermediate.
    ASSERT_TRUE(runOperationToEnd(operationFor(root().certificate.der(), true)));
    ASSERT_TRUE(runOperationToEnd(operationFor(intermediate().der(), false)));
    ASSERT_TRUE(runOperationToEnd(operationFor(intermediate().der(), true)));
    EXPECT_EQ(Globals::globals().firefoxCertArray(),
              (std::vector<Globals::CertificateBytes>{root().certificate.der(), intermediate().der()}));
}

TEST_F(ZVAddCertificateActionOperationTests, ActionWithoutCertificateFinishesWithoutRunningAnything) {
    auto operation = std::make_shared<ZVAddCertificateActionOperation>();
    // The action exists but its certificate was never set; the operation must end without an error
    // and without starting a tool.
    operation->setAction(std::make_shared<ZVAddCertificateAction>());
    ASSERT_TRUE(runOperationToEnd(operation));
    EXPECT_EQ(operation->error(), nullptr);
    EXPECT_TRUE(toolCalls().empty());
}

TEST_F(ZVAddCertificateActionOperationTests, FactoryMakesTheCertificateAndCheckOperations) {
    // The factory is reached through static calls shared by the whole process, so it is reset on
    // both sides to keep the test independent of the order of tests.
    ZVOperationFactory::resetForTesting();
    auto document = std::make_shared<ZVCloudConfig>();
    auto make = [&](long type) {
        auto action = ZVActionFactory::actionWithType(static_cast<int32_t>(type));
        // operationWithAction receives no separate type, so the number has to be on the action
        // itself.
        action->setType(static_cast<int32_t>(type));
        return ZVOperationFactory::operationWithAction(action, document);
    };
    EXPECT_TRUE(std::dynamic_pointer_cast<ZVAddCertificateActionOperation>(make(8)));
    EXPECT_TRUE(std::dynamic_pointer_cast<ZVAddCertificateFirefoxActionOperation>(make(28)));
    EXPECT_TRUE(std::dynamic_pointer_cast<ZVSysCheckActionOperation>(make(21)));
    EXPECT_TRUE(std::dynamic_pointer_cast<ZVTimeCheckActionOperation>(make(27)));
    ZVOperationFactory::resetForTesting();
}
