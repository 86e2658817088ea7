#pragma once
// Message boxes. Headless runs never wait for a person: the box prints
// "caption: text" to stderr and answers at once, with the answer that tests
// or the program configured, or else the one that lets the program go on
// (OK, Yes, and Retry for assert boxes). An interactive backend may take the
// boxes over at run time.

#include <cstdint>

namespace plat {

// Button sets (the low four bits of the type).
constexpr uint32_t kMbOk = 0x0;
constexpr uint32_t kMbOkCancel = 0x1;
constexpr uint32_t kMbAbortRetryIgnore = 0x2;
constexpr uint32_t kMbYesNoCancel = 0x3;
constexpr uint32_t kMbYesNo = 0x4;
constexpr uint32_t kMbRetryCancel = 0x5;
constexpr uint32_t kMbCancelTryContinue = 0x6;
constexpr uint32_t kMbTypeMask = 0xF;

// Icons and modality; accepted and passed to the backend.
constexpr uint32_t kMbIconError = 0x10;
constexpr uint32_t kMbIconQuestion = 0x20;
constexpr uint32_t kMbIconWarning = 0x30;
constexpr uint32_t kMbIconInformation = 0x40;
constexpr uint32_t kMbSystemModal = 0x1000;
constexpr uint32_t kMbTaskModal = 0x2000;
constexpr uint32_t kMbSetForeground = 0x10000;
constexpr uint32_t kMbTopmost = 0x40000;

// Answers.
constexpr int32_t kIdOk = 1;
constexpr int32_t kIdCancel = 2;
constexpr int32_t kIdAbort = 3;
constexpr int32_t kIdRetry = 4;
constexpr int32_t kIdIgnore = 5;
constexpr int32_t kIdYes = 6;
constexpr int32_t kIdNo = 7;
constexpr int32_t kIdTryAgain = 10;
constexpr int32_t kIdContinue = 11;

// Shows a box (UTF-8 texts; a null caption reads "Error", a null text is
// empty) and returns the answer. owner is the owning window or 0.
int32_t MessageBox(std::uintptr_t owner, const char* text, const char* caption, uint32_t type);

// The headless answer for a button set when none is configured: kIdOk for
// OK and OK/Cancel, kIdYes for the Yes/No sets, kIdRetry for
// Abort/Retry/Ignore and Retry/Cancel, kIdTryAgain for Cancel/Try/Continue.
int32_t DefaultMessageBoxAnswer(uint32_t type);

// The answer every headless box gives from now on; 0 restores the default
// policy. The value is returned as it is, whatever the buttons.
void SetMessageBoxAnswer(int32_t answer);
int32_t GetMessageBoxAnswer();

// Boxes shown since the process started, headless or not.
uint32_t MessageBoxCount();

// An interactive backend (the SDL window system) installs itself here; null
// restores the headless one.
using MessageBoxBackend = int32_t (*)(std::uintptr_t owner, const char* text, const char* caption,
                                      uint32_t type);
void SetMessageBoxBackend(MessageBoxBackend backend);

}  // namespace plat
