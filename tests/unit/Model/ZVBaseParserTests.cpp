#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <vector>

#include "ModelTestSupport.h"
#include "Model/Parser/ZVBaseParser.h"
#include "Model/Parser/ZVXMLParser.h"
#include "SimMacFixture.h"

namespace {

struct Holder : ZVModelObject {
    std::vector<std::string> values;  // "element=value" or "element=nil" at each end tag
    std::vector<std::string> children;
};
struct OtherKind : ZVModelObject {};

// A reader that records the buffer at every end tag it receives and hands "kid" (fits its
// base object) and "misfit" (needs another kind) to child readers.
class RecordingParser : public ZVBaseParser {
public:
    RecordingParser(ZVBaseParser* parent, std::shared_ptr<ZVModelObject> base, std::string ownName)
        : ZVBaseParser(parent, std::move(base)), ownName_(std::move(ownName)), holder_(std::make_shared<Holder>()) {}

    bool acceptsBaseObject() const override { return baseObjectAs<Holder>() != nullptr; }

    void didStartElement(ZVXMLParser& parser, std::string_view name, const ZVXMLAttributes& attributes) override {
        if (name == ownName_ && !started_) {
            started_ = true;
            return;
        }
        std::shared_ptr<ZVBaseParser> child;
        if (name == "kid") child = std::make_shared<RecordingParser>(this, holder_, "kid");
        if (name == "misfit") child = std::make_shared<RecordingParser>(this, std::make_shared<OtherKind>(), "misfit");
        handOverToChild(parser, child, name, attributes);
    }

    void didEndElement(ZVXMLParser& parser, std::string_view name) override {
        holder_->values.push_back(std::string(name) + "=" + currentString().value_or("nil"));
        if (name == ownName_) {
            if (auto parent = baseObjectAs<Holder>()) parent->children.emplace_back(name);
            handBackToParent(parser);
        }
        ZVBaseParser::didEndElement(parser, name);
    }

    void parseErrorOccurred(ZVXMLParser&, const ZVErrorPtr& error) override { errors.push_back(error); }

    const std::shared_ptr<Holder>& holder() const { return holder_; }
    std::vector<ZVErrorPtr> errors;

private:
    std::string ownName_;
    bool started_ = false;
    std::shared_ptr<Holder> holder_;
};

std::shared_ptr<RecordingParser> read(const std::string& xml, bool* ok = nullptr) {
    auto root = std::make_shared<RecordingParser>(nullptr, std::make_shared<Holder>(), "root");
    ZVXMLParser parser(xml);
    parser.setDelegate(root.get());
    bool result = parser.parse();
    if (ok) *ok = result;
    return root;
}

using Values = std::vector<std::string>;

}  // namespace

TEST(ZVBaseParserTests, BufferCollectsTextSinceTheLastEndTagAndIsNilWithoutText) {
    auto root = read("<root>\n  <a>x</a><b></b><c><![CDATA[hidden]]></c>t<d>1&amp;2</d></root>");
    // White space before <a> belongs to a's value; <b> right after an end tag has no text (nil,
    // not empty); CDATA contributes nothing; entities are decoded; text is not trimmed.
    EXPECT_EQ(root->holder()->values, (Values{"a=\n  x", "b=nil", "c=nil", "d=t1&2", "root=nil"}));
}

TEST(ZVBaseParserTests, ChildSeesItsOwnStartTagAndHandsBackAtItsEndTag) {
    auto root = read("<root>p<kid>k<x>1</x></kid>q<y>2</y></root>");
    // The kid's events do not reach the parent; its end tag is not passed on, so the parent's
    // buffer keeps the text from before the hand-over ("p") and goes on collecting ("q2").
    EXPECT_EQ(root->holder()->values, (Values{"y=pq2", "root=nil"}));
    EXPECT_EQ(root->holder()->children, (Values{"kid"}));
    auto kid = std::dynamic_pointer_cast<RecordingParser>(root->currentChildDelegate());
    ASSERT_NE(kid, nullptr);
    EXPECT_EQ(kid->holder()->values, (Values{"x=k1", "kid=nil"}));
}

TEST(ZVBaseParserTests, UnknownElementIsTransparentAndItsEndTagEmptiesTheBuffer) {
    auto root = read("<root>a<wrap>b<kid><x>1</x></kid>c</wrap>d<y>e</y></root>");
    // The kid inside the unknown <wrap> is still handed over (matched by name at any depth).
    EXPECT_EQ(root->holder()->children, (Values{"kid"}));
    EXPECT_EQ(root->holder()->values, (Values{"wrap=abc", "y=de", "root=nil"}));
}

TEST(ZVBaseParserTests, ReaderThatDoesNotFitSkipsItsWholeSubtree) {
    auto root = read("<root>a<misfit>b<misfit>c</misfit><kid>k</kid>d</misfit>e<y>f</y></root>");
    // Neither fed nor emptied by the skipped sub-tree (nested same-name element included), and
    // the kid inside it is never reached.
    EXPECT_EQ(root->holder()->values, (Values{"y=aef", "root=nil"}));
    EXPECT_TRUE(root->holder()->children.empty());
}

TEST(ZVBaseParserTests, MalformedDocumentReportsOneErrorAndFails) {
    bool ok = true;
    auto root = read("<root><a>x</root>", &ok);
    EXPECT_FALSE(ok);
    ASSERT_EQ(root->errors.size(), 1u);
    EXPECT_EQ(root->errors[0]->domain, ZVXMLParser::ZVXMLParserErrorDomain);
}

TEST(ZVBaseParserTests, ErrorGoesToTheReaderThatIsTheDelegateAtThatMoment) {
    bool ok = true;
    auto root = read("<root><kid><x>1</kid></root>", &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(root->errors.empty());
    auto kid = std::dynamic_pointer_cast<RecordingParser>(root->currentChildDelegate());
    ASSERT_NE(kid, nullptr);
    EXPECT_EQ(kid->errors.size(), 1u);
}

// The parser copies the document into expat's buffer, and lets a handed-over one go before the
// parse: a document kept by the caller and one handed over read the same, their bytes decoded
// by their own declaration, and a fault is placed at its line and column in either case.
TEST(ZVBaseParserTests, KeptAndHandedOverDocumentsReadAlikeAndErrorsNameTheirPlace) {
    std::string longDocument = "<root>\n";
    for (int i = 0; i < 5000; ++i) longDocument += "  <a>x</a>\n";
    const struct {
        std::string xml;
        Values values;      // when it parses
        std::string error;  // the error's message otherwise
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><root><a>\xe4</a></root>", {"a=\xc3\xa4", "root=nil"}, ""},
        {"<root><a>\xc3\xa4</a></root>", {"a=\xc3\xa4", "root=nil"}, ""},
        {"<root>\n  <a>x</b>\n</root>", {}, "mismatched tag at line 2, column 8"},
        {longDocument + "  <a>x</b>\n</root>", {}, "mismatched tag at line 5002, column 8"},
        {longDocument, {}, "no element found at line 5002, column 0"},
        {"", {}, "no element found at line 1, column 0"},
        {"<!DOCTYPE root [\n<!ENTITY x SYSTEM \"file:///etc/hosts\">]><root/>", {},
         "external entities are not allowed at line 2, column 37"},
    };
    for (const auto& c : cases) {
        auto kept = std::make_shared<RecordingParser>(nullptr, std::make_shared<Holder>(), "root");
        auto handedOver = std::make_shared<RecordingParser>(nullptr, std::make_shared<Holder>(), "root");
        ZVXMLParser keptParser(c.xml);
        ZVXMLParser handedOverParser{std::string(c.xml)};
        keptParser.setDelegate(kept.get());
        handedOverParser.setDelegate(handedOver.get());
        const std::string where = c.xml.substr(0, 60);
        EXPECT_EQ(keptParser.parse(), c.error.empty()) << where;
        EXPECT_EQ(handedOverParser.parse(), c.error.empty()) << where;
        for (const auto& reader : {kept, handedOver}) {
            if (c.error.empty()) {
                EXPECT_EQ(reader->holder()->values, c.values) << where;
                EXPECT_TRUE(reader->errors.empty()) << where;
            } else {
                ASSERT_EQ(reader->errors.size(), 1u) << where;
                EXPECT_EQ(reader->errors[0]->info("message"), c.error) << where;
            }
        }
    }
}

class ZVXMLParserHostileTests : public SimMacFixture {
protected:
    // Watches a file for any open or read while `body` runs.
    bool fileTouchedDuring(const std::string& path, const std::function<void()>& body) {
        int fd = inotify_init1(IN_NONBLOCK);
        EXPECT_GE(fd, 0);
        EXPECT_GE(inotify_add_watch(fd, path.c_str(), IN_OPEN | IN_ACCESS), 0);
        body();
        char buffer[4096];
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        ::close(fd);
        return n > 0;
    }
};

TEST_F(ZVXMLParserHostileTests, ExternalEntitiesFailWithoutOpeningTheFile) {
    std::string secret = (root() / "secret.txt").string();
    std::ofstream(secret) << "TOPSECRET";
    const std::vector<std::string> documents = {
        "<!DOCTYPE root [<!ENTITY x SYSTEM \"file://" + secret + "\">]><root><a>&x;</a></root>",
        "<!DOCTYPE root [<!ENTITY x SYSTEM \"" + secret + "\">]><root><a>&x;</a></root>",
        "<!DOCTYPE root [<!ENTITY % p SYSTEM \"file://" + secret + "\"> %p;]><root><a>1</a></root>",
        "<!DOCTYPE root [<!ENTITY x PUBLIC \"-//X//Y\" \"file://" + secret + "\">]><root><a>&x;</a></root>",
    };
    for (const auto& xml : documents) {
        std::shared_ptr<RecordingParser> reader;
        bool ok = true;
        EXPECT_FALSE(fileTouchedDuring(secret, [&] { reader = read(xml, &ok); })) << xml;
        EXPECT_FALSE(ok) << xml;
        EXPECT_EQ(reader->errors.size(), 1u) << xml;
        for (const auto& value : reader->holder()->values) EXPECT_EQ(value.find("TOPSECRET"), std::string::npos);
    }
}

TEST_F(ZVXMLParserHostileTests, EntityExpansionBombFails) {
    std::string dtd = "<!DOCTYPE root [<!ENTITY l0 \"lollollollollollollollollol\">";
    for (int i = 1; i <= 9; ++i)
        dtd += "<!ENTITY l" + std::to_string(i) + " \"" + [&] {
            std::string refs;
            for (int k = 0; k < 10; ++k) refs += "&l" + std::to_string(i - 1) + ";";
            return refs;
        }() + "\">";
    bool ok = true;
    auto reader = read(dtd + "]><root><a>&l9;</a></root>", &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(reader->errors.size(), 1u);
}

TEST_F(ZVXMLParserHostileTests, SmallInternalEntityStillReads) {
    bool ok = false;
    auto reader = read("<!DOCTYPE root [<!ENTITY org \"Tornvale\">]><root><a>&org; Inc</a></root>", &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(reader->holder()->values, (Values{"a=Tornvale Inc", "root=nil"}));
}
