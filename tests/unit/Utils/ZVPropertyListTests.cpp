#include <gtest/gtest.h>

#include <chrono>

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
