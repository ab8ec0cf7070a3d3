#pragma once
#include <functional>
#include <optional>

#include "Controllers/PromptHandlers/ZVViewGeometry.h"

// A view that fills itself with a settable colour (the wizard window's content view).
class ZVDrawingBackgroundView {
public:
    using Fill = std::function<void(const ZVRect& rect, const ZVColor& color)>;

    const std::optional<ZVColor>& backgroundColor() const { return backgroundColor_; }
    // A different colour is kept and the view is marked for redisplay; the same one changes nothing.
    void setBackgroundColor(std::optional<ZVColor> color);
    // Fills `rect` with the colour through `fill`; without a colour it draws nothing.
    void drawRect(const ZVRect& rect, const Fill& fill);

    bool needsDisplay() const { return needsDisplay_; }
    void setNeedsDisplay(bool needsDisplay) { needsDisplay_ = needsDisplay; }

private:
    std::optional<ZVColor> backgroundColor_;
    bool needsDisplay_ = false;
};
