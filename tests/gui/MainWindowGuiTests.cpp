// Opens the real window offscreen (QT_QPA_PLATFORM=offscreen) and walks the demo's document
// through it as its user does, saving a screenshot of every page under the build folder
// (gui-screenshots/): the welcome page, each prompt, each question and the result. The questions
// a successful run never shows come from variants of the Mac or of the document.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPointer>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <regex>
#include <set>

#include "Controllers/PromptHandlers/ZVCredentialsPromptHandler.h"
#include "Controllers/PromptHandlers/ZVMessagePromptHandler.h"
#include "Controllers/ZVAppDelegate.h"
#include "ActionOperations/ZVActionOperationsManager.h"
#include "Controllers/ZVMainWindowController.h"
#include "HeadlessDriver.h"
#include "Machine.h"
#include "Model/Actions/ZVCredentialsAction.h"
#include "Model/Credentials/ZVCredentials.h"
#include "Model/Localization/ZVLanguageResourceManager.h"
#include "Model/ZVActionsContext.h"
#include "PeersFixture.h"
#include "Utils/ZVBackgroundThreads.h"
#include "Utils/ZVKeychainUtils.h"
#include "Views/ZVAuthorizationDialog.h"
#include "Views/ZVClearProgressWindow.h"
#include "Views/ZVMainWindowView.h"
#include "Views/ZVMenuBarView.h"
#include "Views/ZVPromptViewFactory.h"
#include "Views/ZVQtMainLoopBinding.h"
#include "platform/Authorization.h"

namespace fs = std::filesystem;

// Failure messages show a widget's text as text.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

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

// The name of the widget with the keyboard focus, for failure messages.
std::string focused() {
    QWidget* widget = QApplication::focusWidget();
    return widget ? widget->objectName().toStdString() : "(nothing)";
}

// Types as a person does: every key goes to the widget that has the keyboard focus when it is
// pressed, and the window redraws between two keys.
void typeKeys(const QString& keys) {
    for (QChar key : keys) {
        QWidget* widget = QApplication::focusWidget();
        ASSERT_TRUE(widget) << "no keyboard focus for the key '" << QString(key).toStdString() << "'";
        QTest::keyClick(widget, key.toLatin1());
        QCoreApplication::processEvents();
    }
}

void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* widget = QApplication::focusWidget();
    ASSERT_TRUE(widget) << "no keyboard focus";
    QTest::keyClick(widget, key, modifiers);
    QCoreApplication::processEvents();
}

void clickOn(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton);
    QCoreApplication::processEvents();
}

// The sample with only the actions of these types (its welcome page and reporting stay).
std::string sampleWithOnly(std::string document, const std::set<int>& types) {
    static const std::regex action("<action type=\"([0-9]+)\">.*?</action>");
    std::string kept;
    std::smatch match;
    std::string::const_iterator from = document.cbegin();
    while (std::regex_search(from, document.cend(), match, action)) {
        kept.append(from, match[0].first);
        if (types.count(std::stoi(match[1].str()))) kept.append(match[0].first, match[0].second);
        from = match[0].second;
    }
    kept.append(from, document.cend());
    return kept;
}

// The organization's services run beside the window, so that the sample's enrollment of its demo
// user succeeds; the Mac is the one the demo prepares for the sample.
class MainWindowGuiTest : public PeersFixture {
protected:
    void SetUp() override {
        PeersFixture::SetUp();
        application();
        ZVActionsContext::sharedContext().resetForTesting();
        addUser(kSampleLogin, kSamplePassword);
        prepareSampleMac();
    }
    void TearDown() override {
        // The result page's final report runs on the operation queue; it ends before the services
        // and the Mac it reports from go away.
        if (driver_) {
            EXPECT_TRUE(processEventsUntil([&] { return driver_->controller()->operationsManager()->operationCount() == 0; }));
        }
        QCoreApplication::processEvents();
        window_.reset();
        mainLoop_.reset();
        driver_.reset();
        PeersFixture::TearDown();
    }

    // Starts the application with the document beside its bundle and opens the real window.
    void open(const std::string& document) {
        mainLoop_ = std::make_unique<ZVQtMainLoopBinding>();
        driver_ = std::make_unique<HeadlessDriver>();  // lays out the bundle; the Qt views draw its controller
        driver_->placeDocumentBesideBundle(document);
        driver_->launch();
        window_ = std::make_unique<ZVMainWindowView>(driver_->controller());
        menu_ = new ZVMenuBarView(driver_->delegate(), window_.get());
        window_->layout()->setMenuBar(menu_);
        window_->refresh();
        // Shown, then made the front window: its user clicks and types in an active window, and a
        // prompt opened from it stands over it.
        ASSERT_TRUE(processEventsUntil([&] { return window_->isVisible(); }));
        ASSERT_TRUE(processEventsUntil([&] { return QApplication::activeWindow() == window_.get(); }));
    }
    const ZVMainWindowState& state() const { return driver_->controller()->state(); }
    // The window's own message (a message prompt's view has a label of that name too).
    QLabel* message() const { return window_->findChild<QWidget*>("messageView")->findChild<QLabel*>("messageLabel"); }
    // Waits until the wizard settled on a page with this message and these button titles.
    bool waitForQuestion(const QString& messageText, const QString& next, const QString& cancel, int limitMs = 60000) {
        return processEventsUntil(
            [&] {
                return driver_->settled() && message()->text() == messageText && window_->nextButton()->isVisible() &&
                       window_->nextButton()->text() == next && window_->cancelButton()->text() == cancel;
            },
            limitMs);
    }
    template <typename Prompt>
    bool waitForPrompt() {
        return processEventsUntil([&] {
            return driver_->settled() && state().contentView == ZVContentView::Prompt &&
                   std::dynamic_pointer_cast<Prompt>(state().promptView);
        });
    }
    // What the window shows, for a failure message.
    std::string shown() const {
        return "message \"" + message()->text().toStdString() + "\", Next \"" + window_->nextButton()->text().toStdString() +
               (window_->nextButton()->isVisible() ? "\"" : "\" (hidden)") + ", Cancel \"" +
               window_->cancelButton()->text().toStdString() + "\"";
    }
    // A hang guard only: joining the sample's network waits for its lease in real time.
    bool waitForResult() {
        return processEventsUntil(
            [&] { return driver_->settled() && driver_->controller()->currentPhase() == ZVWizardPhaseResult; }, 180000);
    }

    std::unique_ptr<ZVQtMainLoopBinding> mainLoop_;
    std::unique_ptr<HeadlessDriver> driver_;
    std::unique_ptr<ZVMainWindowView> window_;
    ZVMenuBarView* menu_ = nullptr;
};

TEST_F(MainWindowGuiTest, WalksTheSampleThroughEveryPageOfTheRealWindow) {
    ASSERT_NO_FATAL_FAILURE(open(sampleDocument()));

    // Welcome: the document's text, the organization's logo, the step captions, Next and Cancel.
    EXPECT_TRUE(message()->isVisible());
    EXPECT_TRUE(message()->text().startsWith("Welcome!"));
    EXPECT_EQ(window_->nextButton()->text(), text("IDS_NEXT"));
    EXPECT_EQ(window_->cancelButton()->text(), text("IDS_CANCEL"));
    EXPECT_EQ(window_->findChild<QLabel*>("configureTextLabel")->text(), text("IDS_CAPTION_CONFIGURE"));
    EXPECT_FALSE(window_->findChild<QLabel*>("logoImageView")->pixmap().isNull());
    EXPECT_EQ(menu_->troubleshootMenu()->title(), text("IDS_MENU_TROUBLESHOOT"));
    EXPECT_EQ(menu_->action(ZVMenuItem::createHelpFile)->text(), text("IDS_MENU_CREATEHELPFILE"));
    EXPECT_TRUE(menu_->action(ZVMenuItem::advancedLogging)->isChecked());
    saveScreenshot(*window_, "01-welcome.png");

    // The credentials prompt of the sample's enrollment: the user types the demo login.
    window_->nextButton()->click();
    QLineEdit* login = nullptr;
    QLineEdit* password = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        login = window_->findChild<QLineEdit*>("loginTextField");
        password = window_->findChild<QLineEdit*>("passwordTextField");
        return login && password && login->isVisible() && password->isVisible();
    }));
    EXPECT_FALSE(window_->nextButton()->isEnabled()) << "nothing typed yet";
    saveScreenshot(*window_, "02-credentials.png");
    login->insert(kSampleLogin);
    password->insert(kSamplePassword);
    ASSERT_TRUE(processEventsUntil([&] { return window_->nextButton()->isEnabled(); }));
    saveScreenshot(*window_, "03-credentials-filled.png");
    window_->nextButton()->click();

    // The software's prompt shows the document's message before anything is installed.
    ASSERT_TRUE(waitForPrompt<ZVMessagePromptHandler>());
    auto* installMessage = window_->findChild<QWidget*>("ZVMessageView")->findChild<QLabel*>("messageLabel");
    ASSERT_TRUE(installMessage);
    EXPECT_TRUE(installMessage->isVisible());
    EXPECT_TRUE(installMessage->text().startsWith("Tornvale Connect, the campus network agent"));
    EXPECT_TRUE(installMessage->wordWrap());
    saveScreenshot(*window_, "04-install-prompt.png");
    window_->nextButton()->click();

    // Once it is installed, the wizard asks to go on.
    ASSERT_TRUE(waitForQuestion(text("IDS_SELECT_CONTINUE"), text("IDS_CONTINUE"), text("IDS_CANCEL"))) << shown();
    saveScreenshot(*window_, "05-install-question.png");
    window_->nextButton()->click();

    // The result: joined, the progress bar full, only Done left.
    ASSERT_TRUE(waitForResult());
    processEventsUntil([&] { return message()->text() == text("IDS_JOINED"); });
    EXPECT_EQ(message()->text(), text("IDS_JOINED"));
    EXPECT_EQ(driver_->controller()->lastError(), nullptr);
    EXPECT_EQ(driver_->controller()->ignoredError(), nullptr);
    EXPECT_EQ(joinedSSID(), std::optional<std::string>(kSampleSSID));
    EXPECT_FALSE(window_->nextButton()->isVisible());
    EXPECT_EQ(window_->cancelButton()->text(), text("IDS_DONE"));
    EXPECT_EQ(window_->findChild<QProgressBar*>("progressBar")->value(), 300);
    saveScreenshot(*window_, "06-result.png");
    std::vector<ZVIdentityDictionaryPtr> identities;
    EXPECT_EQ(ZVKeychainUtils::retrieveIdentities(
                  &identities, "Tornvale Vantrel - " + ZVKeychainUtils::calculateSHA(kSampleLogin) + " - ", std::nullopt),
              0);
    EXPECT_EQ(identities.size(), 1u) << "the demo user was enrolled";

    // Choosing the advanced-logging item toggles it through the delegate.
    menu_->action(ZVMenuItem::advancedLogging)->trigger();
    EXPECT_FALSE(menu_->action(ZVMenuItem::advancedLogging)->isChecked());
    EXPECT_FALSE(driver_->delegate().menuItem(ZVMenuItem::advancedLogging).on);

    window_->cancelButton()->click();  // Done: the app ends once the final report has been answered
    EXPECT_TRUE(processEventsUntil([&] { return driver_->terminated(); }));
    processEventsUntil([&] { return !window_->isVisible(); });
    EXPECT_FALSE(window_->isVisible());
}

// The administrator prompt and the credentials prompt typed into key by key, as their user does:
// the focus is where the user put it (a click, Tab), showing the password while typing it goes on
// in the clear field, and what was typed reaches the peers.
TEST_F(MainWindowGuiTest, TypedLoginEnrollsWithTheKeyboardFocusWhereTheUserPutIt) {
    // The administrator prompt runs an event loop of its own while it is open: its user answers
    // it from there.
    ZVAuthorizationDialog::install();
    int administratorPrompts = 0;
    QTimer administrator;
    QObject::connect(&administrator, &QTimer::timeout, [&] {
        // The user types once the prompt is the front window.
        auto* dialog = qobject_cast<ZVAuthorizationDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || QApplication::activeWindow() != dialog) return;
        ++administratorPrompts;
        EXPECT_EQ(focused(), "password") << "the name is filled in: the user starts with the password";
        pressKey(Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_EQ(focused(), "userName");
        typeKeys("alex");  // over the selected name
        pressKey(Qt::Key_Tab);
        typeKeys(PeersFixture::kAdminPassword);
        EXPECT_EQ(dialog->userName(), "alex");
        EXPECT_EQ(dialog->password(), PeersFixture::kAdminPassword);
        pressKey(Qt::Key_Return);
        EXPECT_FALSE(dialog->isVisible()) << "Return answers the prompt";
    });
    administrator.start(20);

    // The clock check asks for the administrator, then the enrollment asks for the login.
    ASSERT_NO_FATAL_FAILURE(open(sampleWithOnly(sampleDocument(), {27, 23})));
    clickOn(window_->nextButton());
    ASSERT_TRUE(waitForPrompt<ZVCredentialsPromptHandler>()) << shown();
    EXPECT_EQ(administratorPrompts, 1);
    auto* login = window_->findChild<QLineEdit*>("loginTextField");
    auto* password = window_->findChild<QLineEdit*>("passwordTextField");
    auto* clear = window_->findChild<QLineEdit*>("passwordVisibleTextField");
    auto* showPassword = window_->findChild<QCheckBox*>("showPasswordCheckbox");
    ASSERT_TRUE(login && password && clear && showPassword);

    // The prompt starts in the user name; Tab goes on to the password.
    ASSERT_TRUE(processEventsUntil([&] { return QApplication::focusWidget() == login; })) << focused();
    typeKeys("demo.usr");
    pressKey(Qt::Key_Tab);
    EXPECT_EQ(focused(), "passwordTextField");
    typeKeys("tornvale-mo");
    EXPECT_EQ(focused(), "passwordTextField");
    EXPECT_EQ(login->text(), "demo.usr");
    EXPECT_EQ(password->text(), "tornvale-mo");

    // A click back into the user name mends it there.
    clickOn(login);
    EXPECT_EQ(focused(), "loginTextField");
    pressKey(Qt::Key_End);
    pressKey(Qt::Key_Backspace);
    typeKeys("er");
    EXPECT_EQ(login->text(), "demo.user");
    EXPECT_EQ(password->text(), "tornvale-mo");

    // Back in the password, the caret moved before "mo"; showing the password keeps the user
    // typing at that place in the clear field, hiding it again brings the secure field back.
    clickOn(password);
    EXPECT_EQ(focused(), "passwordTextField");
    pressKey(Qt::Key_End);
    pressKey(Qt::Key_Left);
    pressKey(Qt::Key_Left);
    clickOn(showPassword);
    EXPECT_TRUE(showPassword->isChecked());
    EXPECT_TRUE(clear->isVisible());
    EXPECT_FALSE(password->isVisible());
    EXPECT_EQ(focused(), "passwordVisibleTextField");
    typeKeys("de");
    EXPECT_EQ(clear->text(), "tornvale-demo");
    clickOn(showPassword);
    EXPECT_FALSE(showPassword->isChecked());
    EXPECT_TRUE(password->isVisible());
    EXPECT_EQ(focused(), "passwordTextField");
    EXPECT_EQ(password->text(), "tornvale-demo");
    EXPECT_EQ(login->text(), "demo.user");
    EXPECT_TRUE(window_->nextButton()->isEnabled());
    saveScreenshot(*window_, "07-credentials-typed.png");

    // With the keyboard: Tab reaches the check box and Space toggles it, the focus staying there.
    pressKey(Qt::Key_Tab);
    EXPECT_EQ(focused(), "showPasswordCheckbox");
    pressKey(Qt::Key_Space);
    EXPECT_TRUE(showPassword->isChecked());
    EXPECT_EQ(focused(), "showPasswordCheckbox");
    EXPECT_EQ(clear->text(), "tornvale-demo");
    pressKey(Qt::Key_Space);
    EXPECT_FALSE(showPassword->isChecked());
    pressKey(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), "passwordTextField");
    EXPECT_EQ(password->text(), "tornvale-demo");

    // Return presses Next: the typed login enrolls.
    pressKey(Qt::Key_Return);
    ASSERT_TRUE(waitForResult());
    EXPECT_EQ(driver_->controller()->lastError(), nullptr) << shown();
    bool enrolled = false;
    for (const auto& outcome : enrollment().outcomes())
        if (outcome.type == "enroll" && outcome.login == kSampleLogin && outcome.error == 0) enrolled = true;
    EXPECT_TRUE(enrolled) << "the peers enrolled the typed login";
    administrator.stop();
    ZVAuthorizationDialog::uninstall();
}

// Counts the requests to change a window's place in the stacking order (a raise sends one). The
// offscreen platform keeps no stacking order of its own and makes every window it shows the active
// one, so the request is what tells that a window was brought to the front.
class StackingRequests : public QObject {
public:
    explicit StackingRequests(QWidget* window) { window->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ZOrderChange) ++count;
        return false;
    }
};

// The troubleshooting sheet is reused: each time a command shows it, it is brought in front of the
// wizard window (which came to the front when it last closed) and takes the keys.
TEST_F(MainWindowGuiTest, TheProgressSheetComesToTheFrontEachTimeItIsShown) {
    ASSERT_NO_FATAL_FAILURE(open(sampleDocument()));
    ZVClearProgressWindow* sheet = menu_->progressSheet();
    StackingRequests raised(sheet);
    for (int time = 1; time <= 2; ++time) {
        SCOPED_TRACE(testing::Message() << "shown time " << time);
        raised.count = 0;
        menu_->action(ZVMenuItem::restartWireless)->trigger();
        ASSERT_TRUE(processEventsUntil([&] { return sheet->isVisible() && sheet->okButton()->isEnabled(); }));
        EXPECT_GE(raised.count, 1) << "the sheet was not brought to the front";
        ASSERT_EQ(QApplication::activeWindow(), sheet);
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        // Return in the front window presses its default button, OK.
        QTest::keyClick(QApplication::activeWindow(), Qt::Key_Return);
        ASSERT_TRUE(processEventsUntil([&] { return !sheet->isVisible(); }));
        EXPECT_TRUE(processEventsUntil([&] { return QApplication::activeWindow() == window_.get(); }));
    }
}

TEST_F(MainWindowGuiTest, FailedAntivirusCheckShowsTheRemediationAndItsLink) {
    editMachine([](nlohmann::json& m) {
        auto& applications = m["applications"];
        for (auto it = applications.begin(); it != applications.end();)
            it = (*it)["bundleIdentifier"] == "example.tornvale.shield" ? applications.erase(it) : it + 1;
    });
    ASSERT_NO_FATAL_FAILURE(open(sampleDocument()));
    window_->nextButton()->click();

    // Skipping is allowed: Next cancels, Cancel continues.
    const QString remediation = "No antivirus program was found on this Mac. The campus network admits only protected "
                                "computers: press Cancel to close this assistant, install Tornvale Shield from the help "
                                "page below and open the assistant again, or press Continue to go on without it.";
    ASSERT_TRUE(waitForQuestion(remediation, text("IDS_CANCEL"), text("IDS_CONTINUE")));
    auto* link = window_->findChild<QLabel*>("messageURL");
    EXPECT_TRUE(link->isVisible());
    EXPECT_TRUE(link->text().contains("https://demo.tornvale.example/help/antivirus"));
    EXPECT_TRUE(message()->wordWrap());
    saveScreenshot(*window_, "10-question-antivirus.png");

    // Continue goes on with the clock check and the credentials prompt.
    window_->cancelButton()->click();
    EXPECT_TRUE(waitForPrompt<ZVCredentialsPromptHandler>());
    EXPECT_FALSE(link->isVisible());
}

TEST_F(MainWindowGuiTest, UnsynchronisedClockAsksToSetTheTimeServer) {
    editMachine([](nlohmann::json& m) { m["time"]["networkTimeServer"] = "time.apple.com"; });
    ASSERT_NO_FATAL_FAILURE(open(sampleDocument()));
    window_->nextButton()->click();

    ASSERT_TRUE(waitForQuestion(text("IDS_TIME_CHECK"), text("IDS_NEXT"), text("IDS_SKIP")));
    saveScreenshot(*window_, "11-question-clock.png");

    // Next sets the document's time server, then the run goes on.
    window_->nextButton()->click();
    EXPECT_TRUE(waitForPrompt<ZVCredentialsPromptHandler>());
    EXPECT_EQ(simmac::machine()["time"]["networkTimeServer"], "time.demo.tornvale.example");
}

TEST_F(MainWindowGuiTest, MissingWiFiAdapterAsksBeforeTurningWiFiOn) {
    editMachine([](nlohmann::json& m) {
        for (auto& interface : m["network"]["interfaces"])
            if (interface["bsdName"] == "en0") interface["up"] = false;
    });
    ASSERT_NO_FATAL_FAILURE(open(sampleWithOnly(sampleDocument(), {4})));
    window_->nextButton()->click();

    ASSERT_TRUE(waitForQuestion(text("IDS_WIRELESS_ADAPTER"), text("IDS_CANCEL"), text("IDS_CONTINUE")));
    saveScreenshot(*window_, "12-question-adapter.png");

    // Continue turns Wi-Fi on all the same and ends the run.
    window_->cancelButton()->click();
    ASSERT_TRUE(waitForResult());
    EXPECT_EQ(window_->cancelButton()->text(), text("IDS_DONE"));
}

TEST_F(MainWindowGuiTest, FailedInstallationOffersRetryAndContinue) {
    fs::remove(root() / "Applications/.Resources/software/Tornvale Connect.dmg");
    ASSERT_NO_FATAL_FAILURE(open(sampleWithOnly(sampleDocument(), {11})));
    window_->nextButton()->click();
    ASSERT_TRUE(waitForPrompt<ZVMessagePromptHandler>());
    window_->nextButton()->click();

    // The software's fail rule asks: Retry runs the actions again, Continue goes on.
    ASSERT_TRUE(processEventsUntil([&] {
        return driver_->settled() && window_->nextButton()->isVisible() &&
               window_->nextButton()->text() == text("IDS_RETRY") && window_->cancelButton()->text() == text("IDS_CONTINUE");
    }));
    EXPECT_FALSE(message()->text().isEmpty());
    saveScreenshot(*window_, "13-question-failure.png");

    window_->cancelButton()->click();
    ASSERT_TRUE(waitForResult());
    EXPECT_EQ(message()->text(), text("IDS_JOINED")) << "a failure the user went past is only set aside; " << shown();
}

TEST_F(MainWindowGuiTest, FailureUnderTheStrictRuleEndsOnTheResultPageWithRetry) {
    // The wired profile's credentials entry is missing without the enrollment before it.
    ASSERT_NO_FATAL_FAILURE(open(sampleWithOnly(sampleDocument(), {25})));
    window_->nextButton()->click();

    ASSERT_TRUE(waitForResult());
    ASSERT_NE(driver_->controller()->lastError(), nullptr);
    EXPECT_NE(message()->text(), text("IDS_JOINED"));
    EXPECT_FALSE(message()->text().isEmpty());
    EXPECT_EQ(window_->nextButton()->text(), text("IDS_RETRY"));
    EXPECT_EQ(window_->cancelButton()->text(), text("IDS_CANCEL"));
    EXPECT_EQ(window_->findChild<QProgressBar*>("progressBar")->value(), 200);
    saveScreenshot(*window_, "14-result-failed.png");
}

TEST_F(MainWindowGuiTest, CredentialsViewPassesTypingToItsPrompt) {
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
    saveScreenshot(*view, "20-credentials-shown-password.png");

    EXPECT_TRUE(prompt->mainControllerWillPerformNext());
    EXPECT_EQ(ZVActionsContext::sharedContext().credentialsForUUID("gui-cred")->login, "alice");
    view.reset();
    ZVActionsContext::sharedContext().resetForTesting();
}

// A kill, Ctrl-C or log-out while the administrator prompt is up answers it as its Cancel does:
// the command that waits for it fails at once (nothing is authorized), and the application quits
// without waiting for an answer that nobody will give.
TEST_F(MainWindowGuiTest, AQuitFromOutsideAnswersTheOpenAdministratorPromptAsCancel) {
    ZVAuthorizationDialog::install();
    ASSERT_NO_FATAL_FAILURE(open(sampleDocument()));
    ZVAppDelegate& delegate = driver_->delegate();
    bool quit = false;
    delegate.setQuitHandler([&] { quit = true; });
    // The prompt runs an event loop of its own: the signal's quit comes in there.
    QPointer<ZVAuthorizationDialog> prompt;
    QElapsedTimer sinceQuit;
    bool leftOpen = false;
    QTimer outside;
    QObject::connect(&outside, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<ZVAuthorizationDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        if (!prompt) {
            prompt = dialog;
            sinceQuit.start();
            delegate.quitAsIfWindowClosed();
        } else if (sinceQuit.elapsed() > 20000) {
            // Still open: the test's user answers it, so that the test ends.
            leftOpen = true;
            dialog->reject();
        }
    });
    outside.start(20);

    menu_->action(ZVMenuItem::renewIPAddress)->trigger();
    ASSERT_TRUE(processEventsUntil([&] { return quit; }, 180000));
    outside.stop();

    EXPECT_FALSE(leftOpen) << "the prompt stayed open after the quit";
    EXPECT_FALSE(prompt) << "the prompt is still open";
    EXPECT_EQ(delegate.exitStatus(), 0);
    EXPECT_EQ(QString::fromStdString(delegate.progressSheet().title), text("IDS_MESSAGE_USER_RENEW_IP_FAILED"));
    for (const auto& call : toolCalls()) EXPECT_FALSE(call.value("privileged", false)) << call.dump();
    ZVAuthorizationDialog::uninstall();
}

// Past the quit's limit the event loop ends with the quit's status, though the troubleshooting
// sheet is up with OK disabled (its command waits) and would refuse a request to close.
TEST_F(MainWindowGuiTest, PastTheQuitsLimitTheEventLoopEndsThoughTheSheetIsUp) {
    ASSERT_NO_FATAL_FAILURE(open(sampleDocument()));
    // Renew IP Address waits for an administrator answer that comes only once the test is over.
    std::mutex mutex;
    std::condition_variable answered;
    bool asked = false;
    bool released = false;
    platform::Authorization::setPromptHandler(
        [&](const platform::Authorization::PromptRequest&) -> std::optional<platform::Authorization::Credentials> {
            std::unique_lock<std::mutex> lock(mutex);
            asked = true;
            answered.wait(lock, [&] { return released; });
            return std::nullopt;
        });
    auto wasAsked = [&] {
        std::lock_guard<std::mutex> guard(mutex);
        return asked;
    };
    ZVBackgroundThreads::setQuitLimitForTesting(std::chrono::milliseconds(300));
    ZVAppDelegate& delegate = driver_->delegate();
    delegate.setQuitHandler([&delegate] { ZVQtMainLoopBinding::endEventLoop(delegate.exitStatus()); });
    menu_->action(ZVMenuItem::renewIPAddress)->trigger();
    ZVClearProgressWindow* sheet = menu_->progressSheet();
    ASSERT_TRUE(processEventsUntil([&] { return sheet->isVisible() && wasAsked(); }));

    QTimer::singleShot(0, [this] { window_->close(); });
    QTimer hangGuard;
    hangGuard.setSingleShot(true);
    QObject::connect(&hangGuard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    hangGuard.start(30000);
    const int status = application().exec();
    hangGuard.stop();

    EXPECT_EQ(status, EXIT_FAILURE) << "99: the event loop did not end";
    EXPECT_TRUE(delegate.terminated());
    {
        std::lock_guard<std::mutex> guard(mutex);
        released = true;
    }
    answered.notify_all();
    EXPECT_TRUE(processEventsUntil([] { return ZVBackgroundThreads::running() == 0; }));
    platform::Authorization::setPromptHandler({});
    ZVBackgroundThreads::setQuitLimitForTesting(std::nullopt);
}

TEST_F(MainWindowGuiTest, AdministratorPromptAsksForTheAdministratorsPassword) {
    ZVAuthorizationDialog dialog("alex");
    dialog.show();
    ASSERT_TRUE(processEventsUntil([&] { return dialog.isVisible(); }));
    auto* password = dialog.findChild<QLineEdit*>("password");
    ASSERT_TRUE(password);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.userName(), "alex");
    saveScreenshot(dialog, "21-administrator-prompt.png");
}

}  // namespace
