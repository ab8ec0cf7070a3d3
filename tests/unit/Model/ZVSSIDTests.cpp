/*
 * Checks the display names for WLAN security types, where a number outside 0 to 2 gives no name,
 * and the text an SSID shows when formatted as an object.
 */
#include <gtest/gtest.h>

#include "Model/WLANProfile/ZVSSID.h"
#include "Utils/ZVFormat.h"

TEST(ZVSSID, SecurityTypeNames) {
    const std::pair<int, std::optional<std::string>> cases[] = {
        {0, "WPA2 Enterprise"}, {1, "WPA Enterprise"}, {2, "Open"}, {3, std::nullopt}, {-1, std::nullopt}};
    for (const auto& [type, name] : cases) {
        ZVSSID ssid;
        ssid.setSecurityType(type);
        EXPECT_EQ(ssid.securityTypeString(), name) << type;
    }
}

TEST(ZVSSID, DescriptionShowsObjectNameAndPriority) {
    auto ssid = std::make_shared<ZVSSID>();
    ssid->setName("Corp");
    ssid->setPriority(4);
    std::string text = ZVStringWithFormat("%@", ssid);
    // Searching from position 0 only makes this a prefix test; what stands between the class name
    // and the closing bracket is left open.
    EXPECT_EQ(text.rfind("<ZVSSID: ", 0), 0u) << text;
    EXPECT_NE(text.find(">  Corp  - 4"), std::string::npos) << text;
}
