#pragma once
// Failures of the behaviour machine. A VM error carries its 16-bit code; the
// tick loop and immediate runs catch it in one place each, and it leaves
// the frames as they were when it was raised. A missing frame is a failure
// of the caller, not of the trees, and has an exception type of its own
// that those two places let pass.

#include <cstdint>

#include "framework/kernel/h/JBException.h"

// The codes the interpreter raises itself.
constexpr int16_t kQHVMErrorBadTreeNumber = 17;
constexpr int16_t kQHVMErrorStackOverflow = 1000;
constexpr int16_t kQHVMErrorStackUnderflow = 1001;
constexpr int16_t kQHVMErrorMissingFrame = 1002;
constexpr int16_t kQHVMErrorUndefinedTransition = 1100;
constexpr int16_t kQHVMErrorTooManyIterations = 1101;
constexpr int16_t kQHVMErrorNoTreeSource = 1102;
constexpr int16_t kQHVMErrorTreeNotFound = 1103;
constexpr int16_t kQHVMErrorNoSuchNode = 1104;
constexpr int16_t kQHVMErrorImmediateBlocked = 1105;
constexpr int16_t kQHVMErrorMaxDepth = 1106;
// Codes whose message is made when it is shown.
constexpr int16_t kQHVMErrorPreRouteCallback = 128;
constexpr int16_t kQHVMErrorAlongRouteCallback = 129;
constexpr int16_t kQHVMErrorScriptCheck = 155;
constexpr int16_t kQHVMErrorDetailText = 158;

class cQHVMError : public cIJBExceptionBase {
public:
    explicit cQHVMError(int16_t code);
    int16_t GetCode() const { return mCode; }
    const char* GetMessage() const override { return mText; }

private:
    int16_t mCode;
    char mText[32];
};

// A frame index outside the frame list, or an operation that needs a top
// frame on an empty stack.
class cQHMissingFrameError : public cIJBExceptionBase {
public:
    const char* GetMessage() const override { return "cQHTreeStack: no frame."; }
};

// The fixed text of a code, or null for a code without one of its own
// (among them 128, 129, 155 and 158, whose messages are made when they are
// shown).
const char* QHGetVMErrorText(int16_t code);

[[noreturn]] void QHRaiseVMError(int16_t code);
[[noreturn]] void QHRaiseMissingFrame();
