/*
 * Builds the benchmark's XML by plain string concatenation, with no XML library. xml() writes the
 * opening elements, appends group(0), group(1) and so on, then closes what it opened. A group's
 * number goes into its names and seeds its certificate text, so groups differ from one another
 * while the same count gives the same bytes on each run.
 */
#include "BenchDocument.h"

namespace {

// About one kilobyte of Base64 text, the size of a small certificate.
std::string certificateData(int seed) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string data;
    // The seed alone sets the sequence, and unsigned arithmetic wraps, so a seed gives the same
    // text each time.
    unsigned state = 2166136261u ^ static_cast<unsigned>(seed);
    for (int i = 0; i < 1024; ++i) {
        state = state * 16777619u + 12345u;
        // Takes higher bits of the state, since the lowest bits of such a generator repeat after a
        // few steps; the 64 matches the alphabet's length.
        data += alphabet[(state >> 16) % 64];
        // Breaks after i = 63, 127 and so on to 1023: 16 lines of 64 characters, 1040 bytes in
        // all.
        if (i % 64 == 63) data += '\n';
    }
    return data;
}

std::string deviceMatch(int minor) {
    return "<deviceMatch><deviceMatchAttribute><attribute>buildVersion</attribute><operator>greaterOrEqual</operator>"
           "<value>10." +
           std::to_string(minor) + "</value></deviceMatchAttribute></deviceMatch>";
}

// The text goes in unescaped, so callers must not pass markup characters such as & or <.
std::string texts(int id, const std::string& text) {
    return "<customization><resource><locale>en</locale><string><id>" + std::to_string(id) + "</id><text>" + text +
           "</text></string></resource></customization>";
}

std::string group(int n) {
    std::string g;
    std::string tag = std::to_string(n);
    g += "<action type=\"4\"><failAction>1</failAction><enable>true</enable>" + deviceMatch(5) +
         texts(14, "Turn Wi-Fi on " + tag) + "</action>\n";
    g += "<action type=\"5\"><failAction>1</failAction><WLANProfile type=\"2\"><name>Campus " + tag +
         "</name><SSID><name>Campus-" + tag +
         "</name><hidden>false</hidden></SSID><EAP><type>25</type><certificate><alias>Campus CA " + tag +
         "</alias><data>" + certificateData(n) +
         "</data></certificate></EAP></WLANProfile>" + deviceMatch(7) + texts(15, "Adding the campus network") +
         "</action>\n";
    // The offset of 7 keeps this data different from the Campus CA data in the same group; group 0
    // uses seeds 0 and 7.
    g += "<action type=\"8\"><certificate><alias>Root " + tag + "</alias><fingerPrint>AB:CD:EF:" + tag +
         "</fingerPrint><data>" + certificateData(n + 7) + "</data></certificate></action>\n";
    g += "<action type=\"11\"><software pathType=\"1\"><name>Agent " + tag +
         "</name><URL>https://downloads.example/agent.pkg</URL></software>" + deviceMatch(9) + "</action>\n";
    g += "<action type=\"12\"><checkForIP>true</checkForIP><remediationAction type=\"1\"><SSID>Fallback-" + tag +
         "</SSID></remediationAction></action>\n";
    g += "<action type=\"13\"><proxyConfiguration><proxyServer>proxy.example</proxyServer><proxyServerPort>8080"
         "</proxyServerPort></proxyConfiguration></action>\n";
    g += "<action type=\"16\"><name>Old-" + tag + "</name><removeType>1</removeType></action>\n";
    g += "<action type=\"21\"><offline><enable>true</enable></offline>" + texts(16, "Checking the system") +
         "</action>\n";
    g += "<action type=\"23\"><credentials type=\"1\"><UUID>C-" + tag +
         "</UUID><TLSEnrollment><URL>https://enroll.example/api</URL><keySize>2048</keySize></TLSEnrollment>"
         "</credentials></action>\n";
    return g;
}

}  // namespace

std::string BenchDocument::xml(int groups) {
    std::string doc =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<zelvaneResponse version=\"1.0\"><organization><name>Bench"
        "</name><UID>7f3c2a10</UID></organization><deviceConfiguration id=\"bench\"><name>Bench</name>"
        "<showWelcomeScreen>true</showWelcomeScreen>\n";
    // With zero or fewer groups the document is still well formed, just without actions.
    for (int i = 0; i < groups; ++i) doc += group(i);
    doc += "</deviceConfiguration></zelvaneResponse>\n";
    return doc;
}
