/*
 * Wraps libplist node trees so that each object owns at most one tree, and converts between trees,
 * bytes and C++ values. Input enters through fromData, which screens the bytes before libplist
 * parses them; output leaves as XML through xmlData, on which equality and the removal of
 * duplicates also rely. Getters hand out copies and setters store copies, so no node belongs to
 * two trees. Changing a nested value therefore means fetching it, editing the copy and storing it
 * back with setValue.
 */
#include "Utils/ZVPropertyList.h"

#include <cstdlib>
#include <limits>
#include <optional>
#include <set>
#include <string_view>

#include "Utils/ZVFormat.h"

namespace {

// Property-list dates count from 1 January 2001 UTC.
constexpr long long kSecondsFrom1970To2001 = 978307200LL;

// Recurses through dictionaries and lists into one line. A dictionary with a = 1 and b holding x
// and y reads {a = 1; b = (x, y); }, with a separator after the last entry too. The nodes are
// borrowed and stay with their tree.
std::string describe(plist_t node) {
    if (!node) return "(null)";
    switch (plist_get_node_type(node)) {
        case PLIST_DICT: {
            std::string text = "{";
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            for (;;) {
                char* key = nullptr;
                plist_t value = nullptr;
                plist_dict_next_item(node, it, &key, &value);
                // A null key marks the end of the walk; each key before it is an allocated copy
                // that must be freed.
                if (!key) break;
                text += ZVStringWithFormat("%@ = %@; ", key, describe(value));
                std::free(key);
            }
            std::free(it);
            return text + "}";
        }
        case PLIST_ARRAY: {
            std::string text = "(";
            uint32_t count = plist_array_get_size(node);
            for (uint32_t i = 0; i < count; ++i)
                text += (i ? ", " : "") + describe(plist_array_get_item(node, i));
            return text + ")";
        }
        case PLIST_STRING:
        case PLIST_KEY: {
            uint64_t length = 0;
            const char* s = plist_get_string_ptr(node, &length);
            return s ? std::string(s, length) : std::string();
        }
        case PLIST_BOOLEAN: {
            uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return b ? "1" : "0";
        }
        case PLIST_UINT: {
            uint64_t v = 0;
            plist_get_uint_val(node, &v);
            return std::to_string(v);
        }
        case PLIST_REAL: {
            double v = 0;
            plist_get_real_val(node, &v);
            return std::to_string(v);
        }
        case PLIST_DATE: {
            int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            return "<date " + std::to_string(sec) + ">";
        }
        case PLIST_DATA: {
            char* data = nullptr;
            uint64_t length = 0;
            plist_get_data_val(node, &data, &length);
            // The bytes are fetched only for their length; libplist returns an allocated copy,
            // which would leak without this.
            std::free(data);
            return "<" + std::to_string(length) + " bytes>";
        }
        default:
            return "<value>";
    }
}

// A big-endian unsigned number of `width` bytes at `at`; nothing when it does not lie in `bytes`.
std::optional<uint64_t> bigEndian(std::string_view bytes, uint64_t at, uint64_t width) {
    // The room left is computed by subtraction, after at has been checked, because at + width
    // could wrap around for huge values.
    if (width == 0 || width > 8 || at > bytes.size() || width > bytes.size() - at) return std::nullopt;
    uint64_t value = 0;
    // The bytes 01 2C give 1 first, then (1 << 8) | 0x2C = 300.
    for (uint64_t i = 0; i < width; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// libplist keeps keys and strings NUL-terminated but also remembers their length: a key or string
// holding U+0000 makes the two disagree, which aborts its dictionary walk and makes its copies
// read past their end. Such a list cannot be handled, so it is found before libplist reads it:
// true when every string object of the binary list (ASCII or UTF-16) is free of U+0000 and the
// object table can be followed.
bool binaryStringsFreeOfNul(std::string_view bytes) {
    constexpr uint64_t kHeader = 8, kTrailer = 32;
    if (bytes.size() < kHeader + kTrailer) return false;
    // The last 32 bytes are the trailer: the size of one offset-table entry at byte 6, the number
    // of objects from byte 8 and the table's position from byte 24.
    const uint64_t trailer = bytes.size() - kTrailer;
    const uint64_t offsetSize = static_cast<unsigned char>(bytes[trailer + 6]);
    auto objects = bigEndian(bytes, trailer + 8, 8);
    auto table = bigEndian(bytes, trailer + 24, 8);
    // Dividing the room between table and trailer by the entry size checks that all entries fit
    // without a product that could overflow: 20 bytes of room with 2-byte entries allow at most 10
    // objects.
    if (!objects || !table || offsetSize == 0 || offsetSize > 8 || *table > trailer ||
        *objects > (trailer - *table) / offsetSize)
        return false;
    for (uint64_t i = 0; i < *objects; ++i) {
        auto offset = bigEndian(bytes, *table + i * offsetSize, offsetSize);
        if (!offset || *offset < kHeader || *offset >= *table) return false;
        const unsigned char marker = static_cast<unsigned char>(bytes[*offset]);
        const unsigned type = marker >> 4;
        if (type != 0x5 && type != 0x6) continue;  // ASCII and UTF-16 strings (keys are strings too)
        uint64_t start = *offset + 1;
        uint64_t length = marker & 0x0F;
        // Lengths up to 14 fit in the marker's low half. A 20-character ASCII string has marker
        // 5F, then 10 (an integer of 1 << 0 = 1 byte), then 14 in hexadecimal: length becomes 20
        // and start ends up at *offset + 3.
        if (length == 0x0F) {  // the length follows as an integer object of 1, 2, 4 or 8 bytes
            auto lengthMarker = bigEndian(bytes, start, 1);
            if (!lengthMarker || (*lengthMarker >> 4) != 0x1) return false;
            const uint64_t width = uint64_t{1} << (*lengthMarker & 0x0F);
            auto value = bigEndian(bytes, start + 1, width);
            if (!value) return false;
            length = *value;
            start += 1 + width;
        }
        const uint64_t unit = type == 0x6 ? 2 : 1;
        // The length is compared in units, so doubling it for UTF-16 cannot overflow. Once this
        // holds, substr returns the full length and text[at + 1] below stays inside it.
        if (start > *table || length > (*table - start) / unit) return false;
        const std::string_view text = bytes.substr(start, length * unit);
        // UTF-16 is tested in whole units: the letter A is 00 41 and passes, while 00 00 is
        // U+0000.
        for (size_t at = 0; at < text.size(); at += unit)
            if (text[at] == '\0' && (unit == 1 || text[at + 1] == '\0')) return false;
    }
    return true;
}

// Bytes libplist can read without meeting U+0000 inside a key or string. XML has no place for a
// NUL byte at all; libplist refuses the character reference &#0; by itself.
bool readableByLibplist(std::string_view bytes) {
    constexpr std::string_view kBinaryMagic = "bplist00";
    if (bytes.substr(0, kBinaryMagic.size()) == kBinaryMagic) return binaryStringsFreeOfNul(bytes);
    return bytes.find('\0') == std::string_view::npos;
}

}  // namespace

ZVPropertyList::~ZVPropertyList() {
    if (node_) plist_free(node_);
}

ZVPropertyList::ZVPropertyList(const ZVPropertyList& other) : node_(other.node_ ? plist_copy(other.node_) : nullptr) {}

ZVPropertyList& ZVPropertyList::operator=(const ZVPropertyList& other) {
    if (this != &other) {
        plist_t copy = other.node_ ? plist_copy(other.node_) : nullptr;
        if (node_) plist_free(node_);
        node_ = copy;
    }
    return *this;
}

ZVPropertyList::ZVPropertyList(ZVPropertyList&& other) noexcept : node_(other.node_) {
    // The source becomes nil; otherwise both destructors would free the same tree.
    other.node_ = nullptr;
}

ZVPropertyList& ZVPropertyList::operator=(ZVPropertyList&& other) noexcept {
    if (this != &other) {
        if (node_) plist_free(node_);
        node_ = other.node_;
        other.node_ = nullptr;
    }
    return *this;
}

// The node is freed with the returned object, so the caller must neither free it nor leave it
// inside another tree.
ZVPropertyList ZVPropertyList::adopt(plist_t node) {
    return ZVPropertyList(node);
}

ZVPropertyList ZVPropertyList::dictionary() {
    return ZVPropertyList(plist_new_dict());
}

ZVPropertyList ZVPropertyList::array(const std::vector<ZVPropertyList>& items) {
    ZVPropertyList list(plist_new_array());
    // addItem copies each item and skips nil ones, so the list can come out shorter than items.
    for (const auto& item : items) list.addItem(item);
    return list;
}

ZVPropertyList ZVPropertyList::string(const std::string& text) {
    // libplist keeps strings NUL-terminated; text past an embedded NUL cannot be stored.
    return ZVPropertyList(plist_new_string(text.c_str()));
}

ZVPropertyList ZVPropertyList::boolean(bool value) {
    return ZVPropertyList(plist_new_bool(value ? 1 : 0));
}

ZVPropertyList ZVPropertyList::integer(long long value) {
    return ZVPropertyList(plist_new_uint(static_cast<uint64_t>(value)));
}

ZVPropertyList ZVPropertyList::date(std::chrono::system_clock::time_point moment) {
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(moment.time_since_epoch()).count();
    long long seconds = micros / 1000000 - kSecondsFrom1970To2001;
    long long usec = micros % 1000000;
    // Division and remainder truncate toward zero, so a moment before 1970 can leave a negative
    // remainder. For 0.25 s before 1970, micros is -250000: seconds starts as -978307200 and usec
    // as -250000, and the correction makes them -978307201 and 750000, the same moment with a
    // fraction that is not negative.
    if (usec < 0) {
        usec += 1000000;
        seconds -= 1;
    }
    return ZVPropertyList(plist_new_date(static_cast<int32_t>(seconds), static_cast<int32_t>(usec)));
}

ZVPropertyList ZVPropertyList::fromData(const std::string& bytes) {
    // plist_from_memory is given a 32-bit length, so larger input is refused here rather than cut
    // short by the cast.
    if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max()) return {};
    if (!readableByLibplist(bytes)) return {};
    plist_t node = nullptr;
    // Input that cannot be parsed leaves node null, which makes the result nil.
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &node);
    return ZVPropertyList(node);
}

std::string ZVPropertyList::xmlData() const {
    if (!node_) return {};
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(node_, &xml, &length);
    std::string text = xml ? std::string(xml, length) : std::string();
    if (xml) plist_to_xml_free(xml);
    return text;
}

bool ZVPropertyList::isDictionary() const {
    return node_ && plist_get_node_type(node_) == PLIST_DICT;
}

bool ZVPropertyList::isArray() const {
    return node_ && plist_get_node_type(node_) == PLIST_ARRAY;
}

ZVPropertyList ZVPropertyList::valueForKey(const std::string& key) const {
    if (!isDictionary()) return {};
    // The item still belongs to this dictionary; wrapping it without plist_copy would free it
    // twice.
    plist_t item = plist_dict_get_item(node_, key.c_str());
    return item ? ZVPropertyList(plist_copy(item)) : ZVPropertyList();
}

std::optional<std::string> ZVPropertyList::stringForKey(const std::string& key) const {
    if (!isDictionary()) return std::nullopt;
    plist_t item = plist_dict_get_item(node_, key.c_str());
    // No conversion takes place: a number or date under the key gives nullopt, just as a missing
    // key does.
    if (!item || plist_get_node_type(item) != PLIST_STRING) return std::nullopt;
    uint64_t length = 0;
    const char* s = plist_get_string_ptr(item, &length);
    return s ? std::optional<std::string>(std::string(s, length)) : std::nullopt;
}

void ZVPropertyList::setValue(const std::string& key, const ZVPropertyList& value) {
    if (!isDictionary()) return;
    if (value.isNil()) {
        removeValueForKey(key);
        return;
    }
    // The dictionary takes ownership of the node it is given, so it gets a copy and value keeps
    // its own.
    plist_dict_set_item(node_, key.c_str(), plist_copy(value.node_));
}

void ZVPropertyList::removeValueForKey(const std::string& key) {
    if (isDictionary() && plist_dict_get_item(node_, key.c_str())) plist_dict_remove_item(node_, key.c_str());
}

std::vector<std::string> ZVPropertyList::keys() const {
    std::vector<std::string> list;
    if (!isDictionary()) return list;
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(node_, &it);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node_, it, &key, &value);
        if (!key) break;
        list.emplace_back(key);
        std::free(key);
    }
    std::free(it);
    return list;
}

std::vector<ZVPropertyList> ZVPropertyList::items() const {
    std::vector<ZVPropertyList> list;
    if (!isArray()) return list;
    uint32_t count = plist_array_get_size(node_);
    list.reserve(count);
    for (uint32_t i = 0; i < count; ++i) list.push_back(ZVPropertyList(plist_copy(plist_array_get_item(node_, i))));
    return list;
}

void ZVPropertyList::addItem(const ZVPropertyList& item) {
    if (isArray() && !item.isNil()) plist_array_append_item(node_, plist_copy(item.node_));
}

std::vector<ZVPropertyList> ZVPropertyList::uniqueItems() const {
    std::vector<ZVPropertyList> unique;
    std::set<std::string> seen;
    // The XML text serves as the key for comparing items: for a, b, a the third insert fails and
    // the result is a, b. The text is taken before the item is moved, as moving leaves it nil.
    for (auto& item : items())
        if (seen.insert(item.xmlData()).second) unique.push_back(std::move(item));
    return unique;
}

std::optional<std::string> ZVPropertyList::stringValue() const {
    if (!node_ || plist_get_node_type(node_) != PLIST_STRING) return std::nullopt;
    uint64_t length = 0;
    const char* s = plist_get_string_ptr(node_, &length);
    return s ? std::optional<std::string>(std::string(s, length)) : std::nullopt;
}

bool ZVPropertyList::operator==(const ZVPropertyList& other) const {
    if (isNil() || other.isNil()) return isNil() && other.isNil();
    // description could not serve here: it shows data by length only, so two different 3-byte
    // values would look equal.
    return xmlData() == other.xmlData();
}

std::string ZVPropertyList::description() const {
    return describe(node_);
}
