#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Model/Parser/ZVBaseParser.h"
#include "Model/Parser/ZVXMLParser.h"

// Drives one payload reader through the real XML parser: a stand-in for the reader that would
// own the payload element. At every start tag named `element` it hands over to a new reader made
// by `makeReader` with `baseObject` as base object; it records the end tags it receives itself,
// so a test can see that control came back and where.
class ZVPayloadReaderHost : public ZVBaseParser {
public:
    using ReaderMaker = std::function<std::shared_ptr<ZVBaseParser>(ZVBaseParser*, std::shared_ptr<ZVModelObject>)>;

    ZVPayloadReaderHost(std::string element, std::shared_ptr<ZVModelObject> baseObject, ReaderMaker makeReader)
        : element_(std::move(element)), hostedBase_(std::move(baseObject)), makeReader_(std::move(makeReader)) {}

    template <class Reader>
    static ReaderMaker maker() {
        return [](ZVBaseParser* parent, std::shared_ptr<ZVModelObject> base) {
            return std::make_shared<Reader>(parent, std::move(base));
        };
    }

    void didStartElement(ZVXMLParser& parser, std::string_view name, const ZVXMLAttributes& attributes) override {
        if (name == element_) handOverToChild(parser, makeReader_(this, hostedBase_), name, attributes);
    }
    void didEndElement(ZVXMLParser& parser, std::string_view name) override {
        endTags.emplace_back(name);
        ZVBaseParser::didEndElement(parser, name);
    }

    // Parses the whole document with this host as the first delegate; true when it parsed.
    bool parse(const std::string& xml) {
        ZVXMLParser parser(xml);
        parser.setDelegate(this);
        return parser.parse();
    }

    std::vector<std::string> endTags;  // end tags this host received

private:
    std::string element_;
    std::shared_ptr<ZVModelObject> hostedBase_;
    ReaderMaker makeReader_;
};

// Parses `xml`, handing every `element` to a new Reader over `baseObject`. Returns the host so the
// caller can check what it received after the payloads.
template <class Reader>
std::shared_ptr<ZVPayloadReaderHost> ZVParsePayload(const std::string& xml, const std::string& element,
                                                    std::shared_ptr<ZVModelObject> baseObject) {
    auto host = std::make_shared<ZVPayloadReaderHost>(element, std::move(baseObject),
                                                      ZVPayloadReaderHost::maker<Reader>());
    EXPECT_TRUE(host->parse(xml)) << xml;
    return host;
}
