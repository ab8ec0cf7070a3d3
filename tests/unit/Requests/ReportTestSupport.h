/*
 * Makes a document whose reporting settings lead to the in-process peers, runs an operation to its
 * end and collects the reports and log lines it caused. A test changes the settings member after
 * document() and before run(), then asks for the received reports. What was received is read from
 * the peers' record, which covers all requests since the record was started.
 */
#pragma once
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "ActionOperations/BaseOperations/ZVActionOperation.h"
#include "MainLoopTestSupport.h"
#include "Model/ZVCloudConfig.h"
#include "Model/ZVConfiguration.h"
#include "Model/ZVOrganization.h"
#include "Model/ZVReportingDetails.h"
#include "PeersFixture.h"
#include "ReportingService.h"

// A document whose reporting settings point at the in-process peers, and helpers to read what
// the peers' report sinks received.
class ReportFixture : public PeersFixture {
protected:
    // The word "peers" stands for the address of the listener that fits useSSL. Any other text is
    // set unchanged, and nullopt leaves the document without a server.
    std::shared_ptr<ZVCloudConfig> document(bool enable = true, std::optional<std::string> server = "peers",
                                            bool useSSL = true) {
        auto cloudConfig = std::make_shared<ZVCloudConfig>();
        cloudConfig->setVersion("2.5");
        auto organization = std::make_shared<ZVOrganization>();
        organization->setUid("org-7f3c");
        organization->setName("Tornvale Test");
        cloudConfig->setOrganization(organization);
        auto configuration = std::make_shared<ZVConfiguration>();
        configuration->setConfigId("config-1");
        configuration->setName("Campus");
        settings = std::make_shared<ZVReportingDetails>();
        settings->setEnableReporting(enable);
        if (server && *server == "peers") server = serverText(useSSL ? peers::PeerServer::kHttps : peers::PeerServer::kHttp);
        settings->setServer(server);
        settings->setAddress("reports");
        settings->setUseSSL(useSSL);
        configuration->setReportingDetails(settings);
        cloudConfig->setDeviceConfigurations(configuration);
        return cloudConfig;
    }

    // Starts the operation as the queue would and runs the main loop until its work has ended.
    ZVErrorPtr run(const std::shared_ptr<ZVActionOperation>& operation) {
        operation->start();
        // A work that does not end in time is recorded as a failure, but the function goes on,
        // since it has to return a value.
        EXPECT_TRUE(runMainLoopUntil([&] { return operation->isWorkDone(); }));
        return operation->error();
    }

    // parse throws on a body that is not JSON, so a malformed report ends the test instead of
    // being passed over.
    std::vector<nlohmann::json> jsonReports() {
        std::vector<nlohmann::json> reports;
        for (const auto& request : peers().record().requestsTo(peers::ReportingService::kJsonEndpoint))
            reports.push_back(nlohmann::json::parse(request.body));
        return reports;
    }
    std::vector<std::string> xmlReports() {
        std::vector<std::string> reports;
        for (const auto& request : peers().record().requestsTo(peers::ReportingService::kXmlEndpoint))
            reports.push_back(request.body);
        return reports;
    }
    // Counts the requests to all endpoints, not just to the two report sinks.
    size_t reportsReceived() { return peers().record().requests().size(); }

    // Log lines that contain `text`.
    std::vector<std::string> linesWith(const std::string& text) const {
        std::vector<std::string> found;
        for (const auto& line : logLines())
            if (line.find(text) != std::string::npos) found.push_back(line);
        return found;
    }

    // Null until document() is called, and replaced by each further call.
    std::shared_ptr<ZVReportingDetails> settings;
};
