// Opens the real window offscreen (QT_QPA_PLATFORM=offscreen), walks a document with a welcome
// page to the result and saves screenshots under the build folder (gui-screenshots/).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <functional>

#include "Controllers/PromptHandlers/ZVCredentialsPromptHandler.h"
#include "Controllers/ZVAppDelegate.h"
#include "Controllers/ZVMainWindowController.h"
#include "HeadlessDriver.h"
#include "Model/Actions/ZVCredentialsAction.h"
#include "Model/Credentials/ZVCredentials.h"
#include "Model/Localization/ZVLanguageResourceManager.h"
#include "Model/ZVActionsContext.h"
#include "PeersFixture.h"
#include "Utils/ZVKeychainUtils.h"
#include "Views/ZVMainWindowView.h"
#include "Views/ZVMenuBarView.h"
#include "Views/ZVPromptViewFactory.h"
#include "Views/ZVQtMainLoopBinding.h"

namespace fs = std::filesystem;

namespace {

QString text(const char* id) {
    return QString::fromStdString(ZVLanguageResourceManager::sharedManager().textForID(id).value_or(""));
}

QApplication& application() {
    static int argc = 1;
    static char name[] = "test_gui";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* a = new QApplication(argc, argv);
        a->setQuitOnLastWindowClosed(false);
        return a;
    }();
    return *app;
}

bool processEventsUntil(const std::function<bool()>& condition, int limitMs = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void saveScreenshot(QWidget& window, const char* name) {
    fs::path folder = fs::path(ZV_BINARY_DIR) / "gui-screenshots";
    fs::create_directories(folder);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.grab().save(QString::fromStdString((folder / name).string())));
}

// The organization's services run beside the window, so that the sample's enrollment of its demo
// user succeeds.
class MainWindowGuiTest : public PeersFixture {
protected:
    void SetUp() override {
        PeersFixture::SetUp();
        ZVActionsContext::sharedContext().resetForTesting();
        addUser("demo.user", "tornvale-demo");
    }
    void TearDown() override {
        ZVActionsContext::sharedContext().resetForTesting();
        PeersFixture::TearDown();
    }
};

TEST_F(MainWindowGuiTest, WalksTheWelcomePageToTheResultInTheRealWindow) {
    application();
    ZVQtMainLoopBinding mainLoop;
    prepareSampleMac();
    HeadlessDriver driver;  // lays out the bundle; the Qt views draw the same controller
    driver.placeDocumentBesideBundle(sampleDocument());
    driver.launch();

    ZVMainWindowView window(driver.controller());
    auto* menu = new ZVMenuBarView(driver.delegate(), &window);
    window.layout()->setMenuBar(menu);
    window.refresh();
    ASSERT_TRUE(processEventsUntil([&] { return window.isVisible(); }));

    auto* message = window.findChild<QLabel*>("messageLabel");
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->isVisible());
    EXPECT_TRUE(message->text().startsWith("Welcome!"));
    EXPECT_EQ(window.nextButton()->text(), text("IDS_NEXT"));
    EXPECT_EQ(window.cancelButton()->text(), text("IDS_CANCEL"));
    EXPECT_EQ(window.findChild<QLabel*>("configureTextLabel")->text(), text("IDS_CAPTION_CONFIGURE"));
    EXPECT_FALSE(window.findChild<QLabel*>("logoImageView")->pixmap().isNull());
    EXPECT_EQ(menu->troubleshootMenu()->title(), text("IDS_MENU_TROUBLESHOOT"));
    EXPECT_EQ(menu->action(ZVMenuItem::createHelpFile)->text(), text("IDS_MENU_CREATEHELPFILE"));
    EXPECT_TRUE(menu->action(ZVMenuItem::advancedLogging)->isChecked());
    saveScreenshot(window, "01-welcome.png");

    window.nextButton()->click();
    // The credentials prompt of the sample's enrollment: the user types the demo login.
    QLineEdit* login = nullptr;
    QLineEdit* password = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        login = window.findChild<QLineEdit*>("loginTextField");
        password = window.findChild<QLineEdit*>("passwordTextField");
        return login && password && login->isVisible() && password->isVisible();
    }));
    login->insert("demo.user");
    password->insert("tornvale-demo");
    ASSERT_TRUE(processEventsUntil([&] { return window.nextButton()->isEnabled(); }));
    window.nextButton()->click();
    // A hang guard only: joining the sample's network waits for its lease in real time.
    ASSERT_TRUE(processEventsUntil([&] { return driver.controller()->currentPhase() == ZVWizardPhaseResult; }, 180000));
    processEventsUntil([&] { return message->text() == text("IDS_JOINED"); });
    EXPECT_EQ(message->text(), text("IDS_JOINED"));
    EXPECT_EQ(joinedSSID(), std::optional<std::string>(kSampleSSID));
    EXPECT_FALSE(window.nextButton()->isVisible());
    EXPECT_EQ(window.cancelButton()->text(), text("IDS_DONE"));
    EXPECT_EQ(window.findChild<QProgressBar*>("progressBar")->value(), 300);
    saveScreenshot(window, "02-result.png");
    EXPECT_EQ(driver.controller()->lastError(), nullptr);
    std::vector<ZVIdentityDictionaryPtr> identities;
    EXPECT_EQ(ZVKeychainUtils::retrieveIdentities(
                  &identities, "Tornvale Vantrel - " + ZVKeychainUtils::calculateSHA("demo.user") + " - ", std::nullopt),
              0);
    EXPECT_EQ(identities.size(), 1u) << "the demo user was enrolled";

    // Choosing the advanced-logging item toggles it through the delegate.
    menu->action(ZVMenuItem::advancedLogging)->trigger();
    EXPECT_FALSE(menu->action(ZVMenuItem::advancedLogging)->isChecked());
    EXPECT_FALSE(driver.delegate().menuItem(ZVMenuItem::advancedLogging).on);

    window.cancelButton()->click();  // Done
    EXPECT_TRUE(driver.terminated());
    processEventsUntil([&] { return !window.isVisible(); });
    EXPECT_FALSE(window.isVisible());
}

TEST_F(MainWindowGuiTest, CredentialsViewPassesTypingToItsPrompt) {
    application();
    HeadlessDriver driver;  // the bundle with the application's texts
    ZVActionsContext::sharedContext().resetForTesting();
    auto action = std::make_shared<ZVCredentialsAction>();
    auto credentials = std::make_shared<ZVCredentials>();
    credentials->setUuid("gui-cred");
    action->addCredentials(credentials);
    auto prompt = ZVCredentialsPromptHandler::make(action, nullptr);

    std::unique_ptr<QWidget> view(ZVPromptViewFactory::makeView(prompt, nullptr));
    view->show();
    ASSERT_TRUE(processEventsUntil([&] { return view->isVisible(); }));
    auto* login = view->findChild<QLineEdit*>("loginTextField");
    auto* password = view->findChild<QLineEdit*>("passwordTextField");
    auto* clear = view->findChild<QLineEdit*>("passwordVisibleTextField");
    auto* showPassword = view->findChild<QCheckBox*>("showPasswordCheckbox");
    ASSERT_TRUE(login && password && clear && showPassword);
    EXPECT_EQ(showPassword->text(), text("IDS_SHOW_PASSWORD"));
    EXPECT_EQ(view->findChild<QLabel*>("usernameTextFieldTitleLabel")->text(), text("IDS_ENTER_USERNAME"));
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(clear->isVisible());

    login->insert("alice");
    password->insert("secret");
    EXPECT_TRUE(prompt->nextButtonEnabled());
    showPassword->click();
    EXPECT_TRUE(clear->isVisible());
    EXPECT_FALSE(password->isVisible());
    EXPECT_EQ(clear->text(), "secret");
    saveScreenshot(*view, "03-credentials.png");

    EXPECT_TRUE(prompt->mainControllerWillPerformNext());
    EXPECT_EQ(ZVActionsContext::sharedContext().credentialsForUUID("gui-cred")->login, "alice");
    view.reset();
    ZVActionsContext::sharedContext().resetForTesting();
}

}  // namespace
