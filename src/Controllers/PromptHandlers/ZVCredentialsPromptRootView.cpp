/*
 * Announces window moves through the default notification center; shared_from_this requires the
 * view to be owned by a shared_ptr.
 */
#include "Controllers/PromptHandlers/ZVCredentialsPromptRootView.h"

#include "platform/NotificationCenter.h"

void ZVCredentialsPromptRootView::viewDidMoveToWindow() {
    platform::NotificationCenter::defaultCenter().post(ZVCredentialsPromptRootViewDidMoveToWindowNotification,
                                                       shared_from_this());
}
