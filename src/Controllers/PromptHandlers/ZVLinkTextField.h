#pragma once
#include <vector>

#include "Controllers/PromptHandlers/ZVViewGeometry.h"

// A text field that shows the pointing-hand cursor over itself (the wizard's link labels).
class ZVLinkTextField {
public:
    enum class Cursor { PointingHand };
    struct CursorRect {
        ZVRect rect;
        Cursor cursor;
    };

    const ZVRect& bounds() const { return bounds_; }
    void setBounds(const ZVRect& bounds) { bounds_ = bounds; }

    // Called by the view layer when its cursor areas must be rebuilt: one area, the whole bounds.
    void resetCursorRects();
    const std::vector<CursorRect>& cursorRects() const { return cursorRects_; }

private:
    ZVRect bounds_;
    std::vector<CursorRect> cursorRects_;
};
