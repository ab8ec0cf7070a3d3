/*
 * Installs a package from a web link through the real install operation and checks that redirects
 * are followed over https only. The fixture registers a chain of three endpoints, and install()
 * builds the action, runs it on the main loop and returns its error. Each test then looks at three
 * places that must agree: the peers' request record, the temporary directory and the simulated
 * Mac's list of installed applications.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ActionOperations/ZVInstallSoftwareActionOperation.h"
#include "ActionOperations/ZVOperationFactory.h"
#include "InstalledApplications.h"
#include "MainLoopTestSupport.h"
#include "Model/Actions/ZVInstallSoftwareAction.h"
#include "Model/Software/ZVInstallSotwareInfo.h"
#include "Model/ZVActionsContext.h"
#include "Model/ZVCloudConfig.h"
#include "PeersFixture.h"
#include "Utils/ZVExtensions.h"

namespace fs = std::filesystem;

// Software fetched from a vendor's link on the peers' HTTPS listener: "/kits/Agent.pkg" is the
// installer; "/latest/Agent.pkg" and "/mirror/Agent.pkg" are links that lead on to it.
class ZVSoftwareDownloadTests : public PeersFixture {
protected:
    // The factory and the actions context are shared by the whole process, so both are reset
    // before the endpoints are added to this test's peers.
    void SetUp() override {
        PeersFixture::SetUp();
        ZVOperationFactory::resetForTesting();
        ZVActionsContext::sharedContext().resetForTesting();
        peers().addEndpoint({"kit", "GET", "/kits/Agent.pkg", [](const peers::PeerRequest&) {
                                 peers::PeerAnswer answer;
                                 answer.contentType = "application/octet-stream";
                                 answer.body = R"({"format": "simmac-package", "applications": [{"name": "Agent",
                                                  "bundleIdentifier": "com.example.agent"}]})";
                                 return answer;
                             }});
        peers().addEndpoint({"latestKit", "GET", "/latest/Agent.pkg", [](const peers::PeerRequest&) {
                                 peers::PeerAnswer answer;
                                 answer.status = 302;
                                 // A relative target, which the client has to resolve against the
                                 // address it has just asked.
                                 answer.location = "/mirror/Agent.pkg";
                                 return answer;
                             }});
        peers().addEndpoint({"mirrorKit", "GET", "/mirror/Agent.pkg", [this](const peers::PeerRequest&) {
                                 peers::PeerAnswer answer;
                                 answer.status = 301;
                                 // An absolute target with the host written as localhost. The base
                                 // URL is read when the request comes in, so the handler captures
                                 // this and needs the fixture alive until then.
                                 answer.location = peers().baseURL(peers::PeerServer::kHttps, "localhost") + "/kits/Agent.pkg";
                                 return answer;
                             }});
    }
    void TearDown() override {
        ZVActionsContext::sharedContext().resetForTesting();
        PeersFixture::TearDown();
    }

    // Runs one install and returns its error, null on success. Path type 1 goes with a URL as the
    // path, and action type 11 makes the factory choose the install operation. An empty cloud
    // config is enough for that.
    ZVErrorPtr install(const std::string& url) {
        auto info = std::make_shared<ZVInstallSotwareInfo>();
        info->setPathType(1);
        info->setPath(url);
        auto action = std::make_shared<ZVInstallSoftwareAction>();
        action->setType(11);
        action->setInstallationInfo(info);
        auto operation = ZVOperationFactory::operationWithAction(action, std::make_shared<ZVCloudConfig>());
        operation->start();
        // The operation finishes by way of the main loop, so the loop must be run here; error() is
        // read only after the work is done.
        EXPECT_TRUE(runMainLoopUntil([&] { return operation->isWorkDone(); }));
        return operation->error();
    }
    // All three links end in Agent.pkg, so the name is the same whichever of them names the file.
    std::string downloaded() const { return ZVExtensions::tempDirectoryPath() + "/Agent.pkg"; }
};

TEST_F(ZVSoftwareDownloadTests, AVendorLinkThatLeadsOnOverHttpsInstalls) {
    ASSERT_EQ(install(baseURL() + "/latest/Agent.pkg"), nullptr);
    // The package itself is fetched exactly once, at the end of the chain latest, mirror, kits.
    EXPECT_EQ(peers().record().requestsTo("kit").size(), 1u);
    EXPECT_TRUE(fs::exists(downloaded()));
    EXPECT_EQ(simmac::installedApplicationNamed("Agent"),
              (simmac::InstalledApplication{"Agent", "com.example.agent", "/Applications/Agent.app"}));
}

// The first hop stays on https and only the second leads to plain http, so the scheme has to be
// checked at each redirect and not just on the link that was given.
TEST_F(ZVSoftwareDownloadTests, ALinkThatLeadsToPlainHttpFetchesNothing) {
    peers::PeerFault toPlain;
    toPlain.endpoint = "mirrorKit";
    toPlain.answer.location = baseURL(peers::PeerServer::kHttp) + "/kits/Agent.pkg";
    peers().faults().addFault(toPlain);
    ZVErrorPtr error = install(baseURL() + "/latest/Agent.pkg");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->info("message"), "download failed");
    // Checked at each stage: no request for the package, no file left in the temporary directory
    // and nothing installed.
    EXPECT_TRUE(peers().record().requestsTo("kit").empty());
    EXPECT_FALSE(fs::exists(downloaded()));
    EXPECT_FALSE(simmac::installedApplicationNamed("Agent"));
}
