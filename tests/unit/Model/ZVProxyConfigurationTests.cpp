/*
 * Checks that a proxy configuration survives the trip to its JSON dictionary and back, and that a
 * dictionary with unsuitable values leaves the defaults in place.
 */
#include <gtest/gtest.h>

#include "Model/WLANProfile/ZVProxyConfiguration.h"

TEST(ZVProxyConfiguration, DictionaryFormLeavesOutNilValuesAndRoundTrips) {
    ZVProxyConfiguration empty;
    // The comparison is exact, so an unset server or script URL must be missing from the
    // dictionary, not present as null. Flags and port have no unset state and appear even at false
    // and 0.
    EXPECT_EQ(empty.dictionaryRepresentation(),
              (nlohmann::json{{"automaticallyDetectSettings", false},
                              {"useAutomaticConfigurationScript", false},
                              {"useProxyServer", false},
                              {"proxyPort", 0}}));

    ZVProxyConfiguration full;
    full.setUseProxyServer(true);
    full.setProxyServer("proxy.example");
    full.setProxyPort(3128);
    full.setAutomaticConfigurationScriptURL("http://wpad.example/proxy.pac");
    ZVProxyConfiguration copy(full.dictionaryRepresentation());
    EXPECT_TRUE(copy.useProxyServer());
    EXPECT_FALSE(copy.automaticallyDetectSettings());
    EXPECT_EQ(copy.proxyServer(), "proxy.example");
    EXPECT_EQ(copy.proxyPort(), 3128);
    EXPECT_EQ(copy.automaticConfigurationScriptURL(), "http://wpad.example/proxy.pac");
}

TEST(ZVProxyConfiguration, DictionaryWithWrongKindsLeavesFieldsAlone) {
    // Values are not converted: the text "80" does not become port 80, and the number 5 does not
    // become a server name.
    ZVProxyConfiguration proxy(nlohmann::json{{"useProxyServer", "yes"}, {"proxyServer", 5}, {"proxyPort", "80"}});
    EXPECT_FALSE(proxy.useProxyServer());
    EXPECT_EQ(proxy.proxyServer(), std::nullopt);
    EXPECT_EQ(proxy.proxyPort(), 0);
    // A JSON value that is not an object is accepted and sets nothing.
    ZVProxyConfiguration fromArray(nlohmann::json::array());
    EXPECT_EQ(fromArray.proxyServer(), std::nullopt);
}
