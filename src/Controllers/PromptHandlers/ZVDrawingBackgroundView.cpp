/*
 * Keeps a background colour and a redisplay flag; drawing goes through the caller's fill and
 * leaves the flag as it was.
 */
#include "Controllers/PromptHandlers/ZVDrawingBackgroundView.h"

void ZVDrawingBackgroundView::setBackgroundColor(std::optional<ZVColor> color) {
    if (color == backgroundColor_) return;
    backgroundColor_ = color;
    setNeedsDisplay(true);
}

void ZVDrawingBackgroundView::drawRect(const ZVRect& rect, const Fill& fill) {
    if (backgroundColor_ && fill) fill(rect, *backgroundColor_);
}
