#pragma once

// Plain geometry and colour values for the toolkit-free view models; the Qt views convert them.
struct ZVRect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const ZVRect&) const = default;
};

struct ZVColor {
    double red = 0, green = 0, blue = 0, alpha = 1;
    bool operator==(const ZVColor&) const = default;
    static ZVColor white() { return {1, 1, 1, 1}; }
};
