/*
 * Tests how a configuration picks one reporting handler for the running system and how the report
 * URLs are built from it. The simulated OS version must be set before parsing, because a
 * configuration holds a single set of details from the matching handler. Later tests cover absent
 * handlers, content after the chosen one, and URLs without a parsed document.
 */
#include <gtest/gtest.h>

#include "Model/ZVReportingDetails.h"
#include "ModelTestSupport.h"
#include "SimMacFixture.h"

class ZVReportingDetailsTests : public SimMacFixture {};

namespace {
// The handlers use different servers, so the server alone tells which one was taken. The padded
// upper-case TRUE also checks that flags are trimmed and compared without case.
const char* twoHandlers =
    "<reporting><handler type=\"0\"><enable>true</enable><server>old.example</server></handler>"
    "<handler type=\"2\"><enable> TRUE </enable><reportUserIdentity>true</reportUserIdentity><server>new.example"
    "</server><service>api/report</service><useSSL>true</useSSL><reportIP>true</reportIP></handler></reporting>";
}

TEST_F(ZVReportingDetailsTests, HandlerIsChosenByOSVersion) {
    // The boundary lies between these two versions: 10.6.8 takes handler type 0, and 10.7.0 takes
    // type 2.
    setOSVersion(10, 6, 8);
    auto old = parseConfiguration(twoHandlers);
    ASSERT_TRUE(old && old->reportingDetails());
    EXPECT_EQ(old->reportingDetails()->server(), "old.example");
    EXPECT_TRUE(old->reportingDetails()->enableReporting());
    // SSL is set only in the other handler, so true here would mean that the two had been mixed.
    EXPECT_FALSE(old->reportingDetails()->useSSL());

    setOSVersion(10, 7, 0);
    auto lion = parseConfiguration(twoHandlers);
    ASSERT_TRUE(lion && lion->reportingDetails());
    const auto& details = *lion->reportingDetails();
    EXPECT_EQ(details.server(), "new.example");
    EXPECT_TRUE(details.enableReporting());
    EXPECT_TRUE(details.reportUserIdentity());
    EXPECT_TRUE(details.reportIP());
    // The SSL flag selects https, and the service becomes the path.
    EXPECT_EQ(details.requestURL(), "https://new.example/api/report");
    // The XML address shares scheme and server but has a fixed path and ignores the service.
    EXPECT_EQ(details.requestURLXML(), "https://new.example/ZelvaneServlet/Main");
}

TEST_F(ZVReportingDetailsTests, MissingOrEmptyHandlers) {
    setOSVersion(10, 14, 6);
    // Only a handler for older systems: nothing to report with.
    auto onlyOld = parseConfiguration("<reporting><handler type=\"0\"><enable>true</enable></handler></reporting>");
    ASSERT_NE(onlyOld, nullptr);
    // Null details mean that no handler matched, which callers must tell apart from details that
    // exist with reporting turned off.
    EXPECT_EQ(onlyOld->reportingDetails(), nullptr);

    // A matching handler written empty still gives details, all off.
    auto empty = parseConfiguration("<reporting><handler type=\"2\"/></reporting>");
    ASSERT_TRUE(empty && empty->reportingDetails());
    EXPECT_FALSE(empty->reportingDetails()->enableReporting());
    // Without a server there is no URL at all.
    EXPECT_EQ(empty->reportingDetails()->requestURL(), std::nullopt);

    // A second "reporting" without a matching handler sets the details back to nil.
    auto reset = parseConfiguration(
        "<reporting><handler type=\"2\"><enable>true</enable></handler></reporting>"
        "<reporting><handler type=\"0\"/></reporting>");
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(reset->reportingDetails(), nullptr);
}

TEST_F(ZVReportingDetailsTests, ContentAfterTheMatchingHandlerBelongsToTheConfiguration) {
    setOSVersion(10, 14, 6);
    // The reader gives control back once the matching handler ends, not at the end of the
    // reporting element, so the name lands on the configuration.
    auto config = parseConfiguration(
        "<reporting><handler type=\"2\"><server>s</server></handler><name>Late</name></reporting>");
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->name(), "Late");
    ASSERT_NE(config->reportingDetails(), nullptr);
    EXPECT_EQ(config->reportingDetails()->server(), "s");
}

TEST_F(ZVReportingDetailsTests, URLsUseTheTextsAsWritten) {
    ZVReportingDetails details;
    EXPECT_EQ(details.requestURL(), std::nullopt);
    details.setServer(std::string(""));
    EXPECT_EQ(details.requestURLXML(), std::nullopt);
    details.setServer(std::string("host:8443"));
    // Without a service the URL ends in a bare slash. The port is part of the server text and
    // passes through unchanged.
    EXPECT_EQ(details.requestURL(), "http://host:8443/");
    EXPECT_EQ(details.requestURLXML(), "http://host:8443/ZelvaneServlet/Main");
}
