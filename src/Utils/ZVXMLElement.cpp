/*
 * Builds a tree of elements and writes it as one unbroken run of XML, with no declaration,
 * indentation or line breaks added. Children are held by shared pointers, so one element may hang
 * under several parents, but it must never end up below itself, or writing would not end.
 * XMLString starts the walk and write recurses, with each element appending to the same string.
 */
#include "Utils/ZVXMLElement.h"

ZVXMLElement::ZVXMLElement(std::string name) : name_(std::move(name)) {}

std::shared_ptr<ZVXMLElement> ZVXMLElement::elementWithName(std::string name) {
    return std::make_shared<ZVXMLElement>(std::move(name));
}

std::shared_ptr<ZVXMLElement> ZVXMLElement::elementWithName(std::string name, std::string stringValue) {
    auto element = std::make_shared<ZVXMLElement>(std::move(name));
    element->setStringValue(std::move(stringValue));
    return element;
}

void ZVXMLElement::addAttribute(const std::string& name, std::string value) {
    // A linear search keeps the attributes in the order they were added, and each name at most
    // once.
    for (auto& attribute : attributes_) {
        if (attribute.first == name) {
            attribute.second = std::move(value);
            return;
        }
    }
    attributes_.emplace_back(name, std::move(value));
}

std::optional<std::string> ZVXMLElement::attributeForName(const std::string& name) const {
    for (const auto& attribute : attributes_)
        if (attribute.first == name) return attribute.second;
    return std::nullopt;
}

void ZVXMLElement::addChild(std::shared_ptr<ZVXMLElement> child) {
    // Null is dropped here, which lets childNamed and write use every stored pointer without a
    // check.
    if (child) children_.push_back(std::move(child));
}

std::shared_ptr<ZVXMLElement> ZVXMLElement::childNamed(const std::string& name) const {
    // Looks at direct children only, not deeper in the tree.
    for (const auto& child : children_)
        if (child->name() == name) return child;
    return nullptr;
}

std::string ZVXMLElement::escapedText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            // An XML parser turns a bare carriage return into a line feed, so it is written as a
            // character reference to survive reading.
            case '\r': out += "&#xD;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string ZVXMLElement::escapedAttributeValue(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            // Parsers turn tabs and line ends inside attribute values into blanks, so these are
            // written as references. The double quote is escaped because write puts values between
            // double quotes.
            case '\t': out += "&#x9;"; break;
            case '\n': out += "&#xA;"; break;
            case '\r': out += "&#xD;"; break;
            default: out += c;
        }
    }
    return out;
}

void ZVXMLElement::write(std::string& out) const {
    out += '<';
    // Element and attribute names are written as they are, so callers must pass valid XML names.
    out += name_;
    for (const auto& [name, value] : attributes_) {
        out += ' ';
        out += name;
        out += "=\"";
        out += escapedAttributeValue(value);
        out += '"';
    }
    out += '>';
    // The text comes before all children, whatever order they were set in.
    if (stringValue_) out += escapedText(*stringValue_);
    for (const auto& child : children_) child->write(out);
    out += "</";
    out += name_;
    out += '>';
}

std::string ZVXMLElement::XMLString() const {
    std::string out;
    write(out);
    return out;
}
