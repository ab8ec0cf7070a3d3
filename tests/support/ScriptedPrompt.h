#pragma once
#include "Controllers/PromptHandlers/ZVOperationPromptBaseHandler.h"

// A prompt whose answer to Next a test sets.
class ScriptedPrompt : public ZVOperationPromptBaseHandler {
public:
    bool mainControllerWillPerformNext() override {
        ++nextAsked;
        return acceptNext;
    }
    void mainControllerWillPerformCancel() override { ++cancelTold; }

    bool acceptNext = true;
    int nextAsked = 0;
    int cancelTold = 0;
};
