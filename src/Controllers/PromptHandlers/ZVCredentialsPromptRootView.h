#pragma once
#include <memory>

// Posted, with the root view as object, every time the credentials prompt's root view is put
// into a window (or taken out of one): the prompt moves the focus to its user-name field.
inline constexpr char ZVCredentialsPromptRootViewDidMoveToWindowNotification[] =
    "ZVCredentialsPromptRootViewDidMoveToWindowNotification";

// The root view of the credentials prompt's view description.
class ZVCredentialsPromptRootView : public std::enable_shared_from_this<ZVCredentialsPromptRootView> {
public:
    // Called by the view layer whenever the view has moved to a window or out of one.
    void viewDidMoveToWindow();
};
