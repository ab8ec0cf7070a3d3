#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "Utils/ZVPropertyList.h"

TEST(ZVPropertyList, CopiesAreDeepSoEditingOneLeavesTheOther) {
    ZVPropertyList inner = ZVPropertyList::dictionary();
    inner.setValue("SSID_STR", ZVPropertyList::string("Corp"));
    ZVPropertyList outer = ZVPropertyList::dictionary();
    outer.setValue("Inner", inner);

    ZVPropertyList copy = outer.valueForKey("Inner");
    copy.setValue("SSID_STR", ZVPropertyList::string("Changed"));
    EXPECT_EQ(outer.valueForKey("Inner").stringForKey("SSID_STR"), "Corp");
    inner.removeValueForKey("SSID_STR");
    EXPECT_EQ(outer.valueForKey("Inner").stringForKey("SSID_STR"), "Corp");

    outer.setValue("Inner", ZVPropertyList());
    EXPECT_TRUE(outer.keys().empty());
}

TEST(ZVPropertyList, DatesCountFrom2001AndSurviveTheXMLForm) {
    using namespace std::chrono;
    system_clock::time_point moment = system_clock::from_time_t(978307200 + 86400) + microseconds(250000);
    ZVPropertyList list = ZVPropertyList::dictionary();
    list.setValue("_timeStamp", ZVPropertyList::date(moment));

    ZVPropertyList read = ZVPropertyList::fromData(list.xmlData());
    ASSERT_TRUE(read.isDictionary());
    int32_t sec = 0, usec = 0;
    plist_get_date_val(read.valueForKey("_timeStamp").node(), &sec, &usec);
    EXPECT_EQ(sec, 86400);
    EXPECT_NE(read.xmlData().find("2001-01-02T00:00:00Z"), std::string::npos) << read.xmlData();
}

TEST(ZVPropertyList, BytesThatHoldNoPropertyListGiveNil) {
    for (const char* bytes : {"", "not a plist", "<plist><dict><key>cut", "bplist00"})
        EXPECT_TRUE(ZVPropertyList::fromData(bytes).isNil()) << bytes;
    EXPECT_TRUE(ZVPropertyList::fromData(ZVPropertyList::array().xmlData()).isArray());
}

namespace {

// A binary property list holding the one dictionary {key: value}, laid out as the system writes
// it: strings that are all ASCII as bytes, any other as UTF-16 (big-endian).
std::string binaryDictionary(const std::u16string& key, const std::u16string& value) {
    auto stringObject = [](const std::u16string& text) {
        bool ascii = true;
        for (char16_t c : text) ascii = ascii && c < 0x80;
        std::string object(1, static_cast<char>((ascii ? 0x50 : 0x60) | text.size()));
        for (char16_t c : text) {
            if (!ascii) object += static_cast<char>(c >> 8);
            object += static_cast<char>(c & 0xFF);
        }
        return object;
    };
    std::string bytes = "bplist00";
    std::string offsets(1, static_cast<char>(bytes.size()));
    bytes += "\xD1\x01\x02";  // a dictionary of one entry: key object 1, value object 2
    offsets += static_cast<char>(bytes.size());
    bytes += stringObject(key);
    offsets += static_cast<char>(bytes.size());
    bytes += stringObject(value);
    const size_t table = bytes.size();
    bytes += offsets;
    bytes += std::string(6, '\0') + "\x01\x01";  // offsets and object references of one byte
    bytes += std::string(7, '\0') + "\x03";      // three objects
    bytes += std::string(8, '\0');               // the dictionary is the top object
    bytes += std::string(7, '\0') + static_cast<char>(table);
    return bytes;
}

}  // namespace

// libplist cannot hold U+0000 inside a key or string: walking such a dictionary aborts and a copy
// reads past its end. Such a list, as a user's own Library may hold, reads as nil.
TEST(ZVPropertyList, AKeyOrStringHoldingUPlus0000ReadsAsNil) {
    struct Case {
        const char* what;
        std::string bytes;
        bool readable;
    };
    const Case cases[] = {
        {"ASCII strings", binaryDictionary(u"SSID_STR", u"Corp"), true},
        {"UTF-16 strings", binaryDictionary(u"Caf\u00e9", u"\u00e9t\u00e9"), true},
        {"UTF-16 key", binaryDictionary(std::u16string(u"\u00e9a\0b", 4), u"x"), false},
        {"UTF-16 string", binaryDictionary(u"k", std::u16string(u"\u00e9a\0bcdef", 8)), false},
        {"ASCII key", binaryDictionary(std::u16string(u"a\0b", 3), u"x"), false},
        {"ASCII string", binaryDictionary(u"k", std::u16string(u"a\0bcdef", 7)), false},
        {"NUL byte in XML", std::string("<plist version=\"1.0\"><dict><key>k</key><string>x\0yz</string></dict></plist>", 75),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZVPropertyList list = ZVPropertyList::fromData(c.bytes);
        EXPECT_EQ(list.isNil(), !c.readable);
        if (c.readable) {
            ZVPropertyList copy = list;
            EXPECT_EQ(copy.keys().size(), 1u);
            EXPECT_EQ(ZVPropertyList::fromData(copy.xmlData()), list);
        }
    }
}
