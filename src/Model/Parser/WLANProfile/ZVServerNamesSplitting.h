#pragma once
#include <optional>
#include <string>
#include <vector>

// The pieces of a "serverNames" text split at every ";", in order, neither trimmed nor dropped
// when empty ("a;;b;" gives "a", "", "b", ""). An element without text gives no pieces.
std::vector<std::string> ZVSplitServerNames(const std::optional<std::string>& text);
