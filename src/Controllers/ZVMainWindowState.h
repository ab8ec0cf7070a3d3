#pragma once
#include <memory>
#include <string>

class ZVOperationPromptBaseHandler;

// A text shown as a link: clicking it opens `url` with the default handler.
struct ZVLinkLabelState {
    bool hidden = true;
    std::string text;
    std::string url;
};

struct ZVButtonState {
    std::string title;
    bool hidden = false;
    bool enabled = true;
};

// What the content area of the wizard window shows: nothing, the message view (message label
// and message link), or the view of a prompt handler.
enum class ZVContentView { None, Message, Prompt };

// Everything the wizard window shows, held by the toolkit-free controller. A view draws this
// and forwards clicks; it never decides anything itself.
struct ZVMainWindowState {
    bool windowVisible = false;
    bool windowCentered = false;
    std::string backgroundColor;  // "" = none drawn, "white" once the wizard is set up

    // Captions of the three progress steps and the progress bar (0 to 3).
    std::string configureCaption;
    std::string authenticateCaption;
    std::string joinedCaption;
    double progress = 0.0;

    ZVContentView contentView = ZVContentView::None;
    std::shared_ptr<ZVOperationPromptBaseHandler> promptView;  // set while contentView == Prompt
    std::string message;     // messageLabel
    ZVLinkLabelState messageURL;
    ZVLinkLabelState help;

    ZVButtonState nextButton;
    ZVButtonState cancelButton;

    // The logo file shown in the logo view ("" when none could be found).
    std::string logoPath;
};
