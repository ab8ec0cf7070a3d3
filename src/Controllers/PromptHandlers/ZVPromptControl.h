#pragma once
#include <optional>
#include <string>

#include "Controllers/PromptHandlers/ZVViewGeometry.h"

// One item of a prompt's view description (a label, a text field or a check box) as the
// toolkit-free prompt sets it up: the view layer draws it at its frame (y grows upward, from the
// view's bottom edge) and shows its text unless it is hidden.
struct ZVPromptControl {
    std::string text;
    bool hidden = false;
    ZVRect frame;
    // Read out by screen readers (set from 10.10).
    std::optional<std::string> accessibilityDescription;
};
