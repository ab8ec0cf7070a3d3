/*
 * Checks three small views without a real window: when a background is redrawn and filled, which
 * area of a link field shows the pointing hand, and what a root view posts when it moves to a
 * window. Drawing goes through a callback, so fills can be counted.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Controllers/PromptHandlers/ZVCredentialsPromptRootView.h"
#include "Controllers/PromptHandlers/ZVDrawingBackgroundView.h"
#include "Controllers/PromptHandlers/ZVLinkTextField.h"
#include "platform/NotificationCenter.h"

TEST(ZVDrawingBackgroundViewTests, RedrawsOnlyForANewColourAndDrawsNothingWithoutOne) {
    ZVDrawingBackgroundView view;
    int fills = 0;
    auto fill = [&](const ZVRect& rect, const ZVColor& color) {
        // The expectations below run only when a fill happens, so the count is what proves that
        // none did.
        ++fills;
        EXPECT_EQ(rect, (ZVRect{0, 0, 10, 20}));
        EXPECT_EQ(color, ZVColor::white());
    };
    view.drawRect({0, 0, 10, 20}, fill);
    EXPECT_EQ(fills, 0);

    view.setBackgroundColor(ZVColor::white());
    EXPECT_TRUE(view.needsDisplay());
    view.drawRect({0, 0, 10, 20}, fill);
    EXPECT_EQ(fills, 1);

    // The first colour change raised this flag; clearing it lets the last check show that an equal
    // colour does not raise it again.
    view.setNeedsDisplay(false);
    view.setBackgroundColor(ZVColor::white());
    EXPECT_FALSE(view.needsDisplay());
}

TEST(ZVLinkTextFieldTests, OnePointingHandAreaOverTheWholeField) {
    ZVLinkTextField field;
    field.setBounds({0, 0, 120, 18});
    field.resetCursorRects();
    field.resetCursorRects();  // rebuilt, not added to
    // Stops the test here on a wrong count, before the first element is read.
    ASSERT_EQ(field.cursorRects().size(), 1u);
    EXPECT_EQ(field.cursorRects()[0].rect, (ZVRect{0, 0, 120, 18}));
    EXPECT_EQ(field.cursorRects()[0].cursor, ZVLinkTextField::Cursor::PointingHand);
}

TEST(ZVCredentialsPromptRootViewTests, PostsEachTimeItMovesToAWindow) {
    auto view = std::make_shared<ZVCredentialsPromptRootView>();
    auto& center = platform::NotificationCenter::defaultCenter();
    int posts = 0;
    auto observer = center.addObserver(ZVCredentialsPromptRootViewDidMoveToWindowNotification, view.get(),
                                       [&](const platform::Notification& n) {
                                           EXPECT_EQ(n.objectAs<ZVCredentialsPromptRootView>(), view);
                                           ++posts;
                                       });
    view->viewDidMoveToWindow();
    view->viewDidMoveToWindow();
    // The center is shared and the callback refers to locals of this test, so it must be removed
    // before they go.
    center.removeObserver(observer);
    EXPECT_EQ(posts, 2);
}
