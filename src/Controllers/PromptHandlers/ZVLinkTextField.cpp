/*
 * Replaces the cursor list with one area copied from the current bounds.
 */
#include "Controllers/PromptHandlers/ZVLinkTextField.h"

void ZVLinkTextField::resetCursorRects() {
    cursorRects_.assign(1, CursorRect{bounds_, Cursor::PointingHand});
}
