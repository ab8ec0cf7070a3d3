/*
 * Checks which observers a posted notification reaches, on which thread, and what removal does.
 * Handlers run inside post, so the tests can compare the recorded calls as soon as it returns or
 * its thread is joined.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/NotificationCenter.h"

using platform::Notification;
using platform::NotificationCenter;

namespace {
struct Sender {
    int id;
};
}  // namespace

TEST(NotificationCenterTests, ObserversMatchByNameAndSender) {
    NotificationCenter center;
    auto a = std::make_shared<Sender>(Sender{1});
    auto b = std::make_shared<Sender>(Sender{2});
    std::vector<std::string> seen;
    auto record = [&](std::string tag) {
        // The tag is copied because the handler outlives this call; the list is shared by
        // reference.
        return [&seen, tag](const Notification& n) {
            seen.push_back(tag + ":" + n.name + ":" + (n.object ? std::to_string(n.objectAs<Sender>()->id) : "-"));
        };
    };
    // A null sender matches any sender and an empty name matches any name.
    center.addObserver("Changed", a.get(), record("fromA"));
    center.addObserver("Changed", nullptr, record("anySender"));
    center.addObserver("", b.get(), record("anyName"));
    center.addObserver("Other", nullptr, record("other"));

    center.post("Changed", a);
    center.post("Changed", b);
    center.post("Moved", b, {{"k", "v"}});
    // Without a sender only the observer for any sender matches, and it records a dash.
    center.post("Changed");

    std::vector<std::string> expected = {"fromA:Changed:1",    "anySender:Changed:1", "anySender:Changed:2",
                                         "anyName:Changed:2",  "anyName:Moved:2",     "anySender:Changed:-"};
    EXPECT_EQ(seen, expected);
}

TEST(NotificationCenterTests, DeliversOnThePostingThreadAndStopsAfterRemoval) {
    NotificationCenter center;
    std::thread::id deliveredOn;
    int calls = 0;
    NotificationCenter::ObserverId second = 0;
    auto first = center.addObserver("N", nullptr, [&](const Notification& n) {
        deliveredOn = std::this_thread::get_id();
        EXPECT_EQ(n.userInfo.at("key"), "value");
        ++calls;
        center.removeObserver(second);  // removed by an earlier handler of the same delivery
    });
    // Adding 100 makes a stray delivery unmistakable: the count would be 101 instead of 1.
    second = center.addObserver("N", nullptr, [&](const Notification&) { calls += 100; });

    std::thread poster([&] { center.post("N", nullptr, {{"key", "value"}}); });
    // Read before the join, since a joined thread no longer reports its id.
    const auto posterId = poster.get_id();
    poster.join();
    EXPECT_EQ(deliveredOn, posterId);
    EXPECT_EQ(calls, 1);

    center.removeObserver(first);
    center.post("N", nullptr, {{"key", "value"}});
    EXPECT_EQ(calls, 1);
}
