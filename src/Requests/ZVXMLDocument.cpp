/*
 * Turns an element tree into XML text, either through the root's own XMLString or, indented,
 * through the recursive writePretty.
 */
#include "Requests/ZVXMLDocument.h"

#include <cstdio>

#include "Utils/ZVXMLElement.h"

namespace {

// An element without children opens and closes on one line. One with children puts its end tag on
// a new line at its own indent, so at depth 2 both tags start after 8 spaces.
void writePretty(const ZVXMLElement& element, int depth, std::string& out) {
    std::string indent(static_cast<size_t>(depth) * 4, ' ');
    out += indent + "<" + element.name();
    for (const auto& [name, value] : element.attributes())
        out += " " + name + "=\"" + ZVXMLElement::escapedAttributeValue(value) + "\"";
    out += ">";
    if (element.stringValue()) out += ZVXMLElement::escapedText(*element.stringValue());
    if (!element.children().empty()) {
        out += "\n";
        for (const auto& child : element.children()) writePretty(*child, depth + 1, out);
        out += indent;
    }
    out += "</" + element.name() + ">\n";
}

}  // namespace

std::string ZVXMLDocument::XMLDataWithOptions(unsigned options) const {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    // A document without a root is the declaration alone, whatever the options.
    if (!root_) return out;
    if (options & ZVXMLNodePrettyPrint) {
        out += "\n";
        writePretty(*root_, 0, out);
    } else {
        out += root_->XMLString();
    }
    return out;
}

std::string ZVXMLDocument::description() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return std::string("<ZVXMLDocument: ") + address + ">";
}
