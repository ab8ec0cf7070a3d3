/*
 * Checks how ZVMailUtils turns a help archive and a configuration document into a mail draft, in
 * Outlook or in Mail, on a simulated machine. Each test sets the installed applications and the
 * default mail program, then calls send, which waits on the main loop for the yes or no answer.
 * The simulated mail programs leave their drafts as JSON lines under var/mail, and the tests
 * compare these with the values that went in.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Controllers/ZVMailUtils.h"
#include "InstalledApplications.h"
#include "MainLoopTestSupport.h"
#include "Model/ZVCloudConfig.h"
#include "Model/ZVConfiguration.h"
#include "Model/ZVOrganization.h"
#include "SimMacFixture.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A missing file gives an empty list, so the tests can treat "no file" and "no draft" alike.
std::vector<json> readLines(const fs::path& path) {
    std::vector<json> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(json::parse(line));
    return lines;
}

// Without an organization name the document has no organization object at all, whereas a missing
// support address is passed on to a configuration that does exist.
std::shared_ptr<ZVCloudConfig> document(std::optional<std::string> organization, std::optional<std::string> support) {
    auto config = std::make_shared<ZVCloudConfig>();
    auto configuration = std::make_shared<ZVConfiguration>();
    configuration->setSupportEmailAddress(std::move(support));
    config->setDeviceConfigurations(configuration);
    if (organization) {
        auto org = std::make_shared<ZVOrganization>();
        org->setName(organization);
        config->setOrganization(org);
    }
    return config;
}

class ZVMailUtilsTest : public SimMacFixture {
protected:
    void SetUp() override {
        SimMacFixture::SetUp();
        // The content is no real archive; the tests look at the path in the draft and, at the end,
        // at what happens when the file is gone.
        archive_ = home() / "Desktop" / "Tornvale_Vantrel_Help_2024-05-01_03:04:05.zip";
        std::ofstream(archive_) << "zip";
    }
    void installOutlook() {
        simmac::addInstalledApplication(
            {"Microsoft Outlook", "com.microsoft.Outlook", "/Applications/Microsoft Outlook.app"});
    }
    // No value erases the entry, giving a machine on which no default mail program is recorded.
    void setDefaultMail(std::optional<std::string> path) {
        editMachine([&](json& m) {
            if (path)
                m["defaultMail"] = *path;
            else
                m.erase("defaultMail");
        });
    }
    // Sends and returns the answer the main loop delivered.
    std::optional<bool> send(const std::shared_ptr<ZVCloudConfig>& config) {
        std::optional<bool> answer;
        // The callback writes to a local variable, so the loop below has to deliver the answer
        // before this function returns.
        ZVMailUtils::sendFile(archive_.string(), config, [&](bool made) { answer = made; });
        EXPECT_FALSE(answer) << "the answer is queued, not given at once";
        runMainLoopUntil([&] { return answer.has_value(); });
        return answer;
    }
    std::vector<json> outlookDrafts() const { return readLines(root() / "var/mail/outlook.jsonl"); }
    std::vector<json> mailDrafts() const { return readLines(root() / "var/mail/mail.jsonl"); }

    fs::path archive_;
};

TEST_F(ZVMailUtilsTest, OutlookReceivesDocumentValuesUnchangedAsStringLiterals) {
    installOutlook();
    setDefaultMail("/Applications/Microsoft Outlook.app");
    // Quotes, backslashes, ampersands, braces and a line break mean something in a script or
    // shell. Each must arrive as plain text: the second case expects the subject to end in Acme
    // "Quoted" Ltd, quotes included.
    const std::pair<std::string, std::string> cases[] = {
        {"Acme", "help@acme.example"},
        {"Acme \"Quoted\" Ltd", "a\\b@acme.example"},
        {"\" & do shell script \"touch /tmp/owned\" & \"", "x\"}} & quit & {{\"@y"},
        {"$(rm -rf ~) `id`", "line\nbreak@acme.example"},
    };
    for (const auto& [organization, address] : cases) {
        SCOPED_TRACE(organization);
        // Drops the previous case's draft so that the count of one below belongs to this case.
        fs::remove(root() / "var/mail/outlook.jsonl");
        ASSERT_EQ(send(document(organization, address)), true);
        auto drafts = outlookDrafts();
        ASSERT_EQ(drafts.size(), 1u);
        EXPECT_EQ(drafts[0]["subject"], "Tornvale Vantrel Help File - " + organization);
        EXPECT_EQ(drafts[0]["recipients"], json::array({address}));
        EXPECT_EQ(drafts[0]["attachments"], json::array({archive_.string()}));
        EXPECT_EQ(drafts[0]["opened"], true);
        EXPECT_EQ(drafts[0]["activated"], true);
    }
    // This file would appear if the third organization name had been run as a command.
    EXPECT_FALSE(fs::exists("/tmp/owned"));
    EXPECT_TRUE(logContains("eventDescriptor "));
}

TEST_F(ZVMailUtilsTest, DefaultMailApplicationChoosesOutlookOrMail) {
    installOutlook();
    // The second path differs in letter case alone and must still count as Outlook. With no
    // default recorded, the installed Outlook is used.
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {"/Applications/Microsoft Outlook.app", true},
        {"/Applications/MICROSOFT OUTLOOK.app", true},
        {std::nullopt, true},
        {"/Applications/Mail.app", false},
    };
    for (const auto& [application, outlook] : cases) {
        SCOPED_TRACE(application.value_or("(none)"));
        fs::remove_all(root() / "var/mail");
        setDefaultMail(application);
        ASSERT_EQ(send(document("Acme", "help@acme.example")), true);
        EXPECT_EQ(outlookDrafts().size(), outlook ? 1u : 0u);
        EXPECT_EQ(mailDrafts().size(), outlook ? 0u : 1u);
    }
}

TEST_F(ZVMailUtilsTest, MailDraftWithoutSupportAddressOrOrganization) {
    setDefaultMail("/Applications/Mail.app");
    ASSERT_EQ(send(document(std::nullopt, std::nullopt)), true);
    auto drafts = mailDrafts();
    ASSERT_EQ(drafts.size(), 1u);
    // With no organization the subject is empty as a whole, without the fixed text that precedes
    // the name in the Outlook drafts above.
    EXPECT_EQ(drafts[0]["subject"], "");
    EXPECT_EQ(drafts[0]["content"], " ");
    // The nested braces build an array holding one object: Mail gets a recipient with a blank name
    // and an empty address, where Outlook gets none.
    EXPECT_EQ(drafts[0]["recipients"], json::array({{{"name", " "}, {"address", ""}}}));
    EXPECT_EQ(drafts[0]["attachments"], json::array({archive_.string()}));
}

TEST_F(ZVMailUtilsTest, OutlookWithoutSupportAddressMakesNoRecipient) {
    installOutlook();
    setDefaultMail("/Applications/Microsoft Outlook.app");
    ASSERT_EQ(send(document("Acme", std::nullopt)), true);
    auto drafts = outlookDrafts();
    ASSERT_EQ(drafts.size(), 1u);
    EXPECT_EQ(drafts[0]["recipients"], json::array());
}

TEST_F(ZVMailUtilsTest, MissingMailApplicationOrArchiveAnswersNo) {
    // Outlook chosen but not installed: the script fails.
    setDefaultMail("/Applications/Microsoft Outlook.app");
    // The script's failure has to come back through the same queued callback, as false and not as
    // silence.
    EXPECT_EQ(send(document("Acme", "help@acme.example")), false);
    EXPECT_TRUE(logContains("Failed create message"));
    // Mail without the archive: no attachment, so no draft is shown.
    setDefaultMail("/Applications/Mail.app");
    // The draft depends on the attachment, so removing the file is enough to turn the answer to
    // no.
    fs::remove(archive_);
    EXPECT_EQ(send(document("Acme", "help@acme.example")), false);
    EXPECT_TRUE(mailDrafts().empty());
}

}  // namespace
