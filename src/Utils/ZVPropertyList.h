#pragma once
#include <plist/plist.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One property-list value (a dictionary, list, text, number, date, data...) owned as a libplist
// node tree. Copies are deep: a copy is a mutable copy in the system's sense, so editing it never
// changes the original, and storing it back is an explicit step. A default-made value is nil.
//
// Values are read from binary or XML property lists and written as XML.
class ZVPropertyList {
public:
    ZVPropertyList() = default;
    ~ZVPropertyList();
    ZVPropertyList(const ZVPropertyList& other);
    ZVPropertyList& operator=(const ZVPropertyList& other);
    ZVPropertyList(ZVPropertyList&& other) noexcept;
    ZVPropertyList& operator=(ZVPropertyList&& other) noexcept;

    // Takes ownership of a node that has no parent.
    static ZVPropertyList adopt(plist_t node);
    static ZVPropertyList dictionary();
    static ZVPropertyList array(const std::vector<ZVPropertyList>& items = {});
    static ZVPropertyList string(const std::string& text);
    static ZVPropertyList boolean(bool value);
    static ZVPropertyList integer(long long value);
    static ZVPropertyList date(std::chrono::system_clock::time_point moment);

    // The property list in the bytes (binary or XML, any size); nil when they hold none.
    static ZVPropertyList fromData(const std::string& bytes);
    // The XML form; empty for nil.
    std::string xmlData() const;

    bool isNil() const { return node_ == nullptr; }
    bool isDictionary() const;
    bool isArray() const;
    plist_t node() const { return node_; }

    // ---- dictionaries (on any other value: nil, no keys, and setting does nothing) ----
    // A copy of the value under the key; nil when absent.
    ZVPropertyList valueForKey(const std::string& key) const;
    // The text under the key, when that value is text.
    std::optional<std::string> stringForKey(const std::string& key) const;
    // Stores a copy; a nil value removes the key.
    void setValue(const std::string& key, const ZVPropertyList& value);
    void removeValueForKey(const std::string& key);
    std::vector<std::string> keys() const;

    // ---- lists (on any other value: no items, and adding does nothing) ----
    // Copies of the items, in order.
    std::vector<ZVPropertyList> items() const;
    void addItem(const ZVPropertyList& item);
    // The items with equal ones kept once, in their first order (lists the system handles as sets).
    std::vector<ZVPropertyList> uniqueItems() const;

    // The text, when this value is text.
    std::optional<std::string> stringValue() const;

    // The same type and content, compared as their XML forms.
    bool operator==(const ZVPropertyList& other) const;

    // A one-line text for log lines: {key = value; ...}, (item, ...), data as its length only.
    std::string description() const;

private:
    explicit ZVPropertyList(plist_t node) : node_(node) {}
    plist_t node_ = nullptr;
};
