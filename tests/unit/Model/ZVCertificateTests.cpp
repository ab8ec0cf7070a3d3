/*
 * Checks how the text of a certificate becomes bytes and where ZVCertificateParser stores what it
 * has read. Small XML snippets are parsed with an action or an EAP block as the receiving object,
 * and the result is then read back from that object.
 */
#include <gtest/gtest.h>

#include "Model/Actions/ZVAddCertificateAction.h"
#include "Model/Actions/ZVAddCertificateFirefoxAction.h"
#include "Model/LANProfile/ZVCertificateLAN.h"
#include "Model/Parser/WLANProfile/ZVCertificateParser.h"
#include "Model/WLANProfile/ZVCertificate.h"
#include "Model/WLANProfile/ZVEAP.h"
#include "ZVPayloadReaderHost.h"

namespace {

// These 12 bytes are what the 16 base64 characters below decode to, with no padding. Change the
// two constants together.
const std::vector<unsigned char> kBytes = {0x30, 0x82, 0x01, 0x0a, 0xff, 0x00, 0x7f, 0x41, 0x42, 0x43, 0x44, 0x45};
const char* const kBase64 = "MIIBCv8Af0FCQ0RF";

}  // namespace

TEST(ZVCertificate, DataBrokenOverLinesDecodesToTheSameBytes) {
    auto action = std::make_shared<ZVAddCertificateAction>();
    // The line break splits the base64 text after 8 of its 16 characters and adds indentation, so
    // the white space has to be dropped for the bytes to match.
    ZVParsePayload<ZVCertificateParser>(
        "<action><certificate><alias>CA</alias><data>\r\n  MIIBCv8A\r\n  f0FCQ0RF\n</data></certificate></action>",
        "certificate", action);
    ASSERT_TRUE(action->certificate());
    EXPECT_EQ(action->certificate()->certificateData(), kBytes);

    ZVCertificate unbroken;
    unbroken.setData(kBase64);
    EXPECT_EQ(unbroken.certificateData(), kBytes);
}

TEST(ZVCertificate, DecodedBytesAreKeptAfterTheFirstCall) {
    ZVCertificateLAN certificate;
    certificate.setData(kBase64);
    EXPECT_EQ(certificate.certificateData(), kBytes);
    // The new text has no effect on the bytes already decoded, so data must be set before the
    // first call of certificateData().
    certificate.setData("AAAA");
    EXPECT_EQ(certificate.certificateData(), kBytes);
}

TEST(ZVCertificate, MissingOrUndecodableDataGivesEmptyBytes) {
    ZVCertificate none;
    EXPECT_TRUE(none.certificateData().empty());
    ZVCertificate garbage;
    // "!" is not in the base64 alphabet. The failure shows only as an empty result, which a caller
    // cannot tell from data that was never set.
    garbage.setData("!!!");
    EXPECT_TRUE(garbage.certificateData().empty());
}

TEST(ZVCertificateParser, StoresIntoAnActionOrAppendsToAnEAPBlock) {
    auto action = std::make_shared<ZVAddCertificateAction>();
    ZVParsePayload<ZVCertificateParser>(
        "<action><certificate><alias>first</alias></certificate><certificate><alias>second</alias>"
        "</certificate></action>",
        "certificate", action);
    ASSERT_TRUE(action->certificate());
    EXPECT_EQ(action->certificate()->alias(), "second") << "a later certificate replaces the earlier one";

    // The same reader appends here: an EAP block holds a list in document order, while the action
    // above has room for one certificate.
    auto eap = std::make_shared<ZVEAP>();
    ZVParsePayload<ZVCertificateParser>(
        "<EAP><certificate><alias>first</alias></certificate><certificate><alias>second</alias></certificate></EAP>",
        "certificate", eap);
    ASSERT_EQ(eap->certificates().size(), 2u);
    EXPECT_EQ(eap->certificates()[0]->alias(), "first");
    EXPECT_EQ(eap->certificates()[1]->alias(), "second");
}

TEST(ZVCertificateParser, CertificateInAFirefoxActionIsSkippedAndTheRestIsRead) {
    auto firefox = std::make_shared<ZVAddCertificateFirefoxAction>();
    auto host = ZVParsePayload<ZVCertificateParser>(
        "<action><certificate><alias>CA</alias></certificate><failAction>2</failAction></action>", "certificate",
        firefox);
    // The host sees no end tag from inside the certificate, nor the certificate's own, but it does
    // get the two that follow. The skip therefore ended at the right element and did not swallow
    // the rest of the action.
    EXPECT_EQ(host->endTags, (std::vector<std::string>{"failAction", "action"}));
}
