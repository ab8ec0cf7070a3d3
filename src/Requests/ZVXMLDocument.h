#pragma once
#include <memory>
#include <string>

class ZVXMLElement;

// Serialization option of a document: one element per line, children indented.
inline constexpr unsigned ZVXMLNodePrettyPrint = 1024;

// An XML document around one root element, as the report requests send it.
class ZVXMLDocument {
public:
    explicit ZVXMLDocument(std::shared_ptr<ZVXMLElement> root) : root_(std::move(root)) {}

    const std::shared_ptr<ZVXMLElement>& rootElement() const { return root_; }

    // The UTF-8 bytes: the XML declaration, then the root; with ZVXMLNodePrettyPrint every
    // element starts a line of its own, indented four spaces per level.
    std::string XMLDataWithOptions(unsigned options) const;

    // "<ZVXMLDocument: 0x...>", the document's text is logged through XMLDataWithOptions.
    std::string description() const;

private:
    std::shared_ptr<ZVXMLElement> root_;
};
