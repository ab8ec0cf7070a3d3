#pragma once
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A small XML element for the report documents: a name, attributes and children in the order
// they were added, and an optional text value. Text and attribute values are escaped when the
// element is written, so values from the document or the machine cannot change its structure.
class ZVXMLElement {
public:
    explicit ZVXMLElement(std::string name);
    static std::shared_ptr<ZVXMLElement> elementWithName(std::string name);
    static std::shared_ptr<ZVXMLElement> elementWithName(std::string name, std::string stringValue);

    const std::string& name() const { return name_; }

    // Sets an attribute; setting an existing name replaces its value in place.
    void addAttribute(const std::string& name, std::string value);
    std::optional<std::string> attributeForName(const std::string& name) const;
    const std::vector<std::pair<std::string, std::string>>& attributes() const { return attributes_; }

    void addChild(std::shared_ptr<ZVXMLElement> child);
    const std::vector<std::shared_ptr<ZVXMLElement>>& children() const { return children_; }
    // The first child with this name, or null.
    std::shared_ptr<ZVXMLElement> childNamed(const std::string& name) const;

    void setStringValue(std::string value) { stringValue_ = std::move(value); }
    const std::optional<std::string>& stringValue() const { return stringValue_; }

    // The element as XML text: <name a="v">text<child>...</child></name>; an element with neither
    // text nor children is written as <name></name>.
    std::string XMLString() const;

    static std::string escapedText(const std::string& text);
    static std::string escapedAttributeValue(const std::string& text);

private:
    void write(std::string& out) const;

    std::string name_;
    std::vector<std::pair<std::string, std::string>> attributes_;
    std::vector<std::shared_ptr<ZVXMLElement>> children_;
    std::optional<std::string> stringValue_;
};
