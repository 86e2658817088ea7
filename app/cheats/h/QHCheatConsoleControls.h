#pragma once
// The cheat console service and the two text controls it works through: the
// input line the player types into and the output pane that shows what was
// written to the console's output stream. The controls come from a factory
// that the window library installs; without one the console has no
// controls, runs headless and drops its output.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

class cIJBString;
class cJBCOMDirector;

class cIQHConsoleTextControl : public cIJBUnknown {
public:
    virtual void GetText(cIJBString& out) = 0;
    virtual void SetText(const char* text) = 0;
    virtual void AppendText(const char* text) = 0;
    // Lines of the text: the count of line ends plus one.
    virtual uint32_t GetLineCount() = 0;
    // Deletes the first count lines with their line ends.
    virtual void DeleteLeadingLines(uint32_t count) = 0;
    // Positions are byte offsets into the text.
    virtual void SetCaret(uint32_t position) = 0;
    virtual void SetSelection(uint32_t start, uint32_t end) = 0;
    virtual void TakeFocus() = 0;

protected:
    ~cIQHConsoleTextControl() = default;
};

enum class eQHConsoleControl { kInputLine, kOutputPane };

// Makes one control with one reference for the caller, or null.
using QHConsoleControlFactory = cIQHConsoleTextControl* (*)(eQHConsoleControl which);
void SetConsoleControlFactory(QHConsoleControlFactory factory);

// A new cheat console (service kQHSID_CheatConsole, QHCheatConsole.h of the
// cheat manager's library) with one reference on its base interface.
cIJBUnknown* QHCreateCheatConsole();
// Registers the console's factory (a new console, count 0) under
// kJBCLSID_cQHCheatConsole with a director.
void JBRegisterCheatConsoleClass(cJBCOMDirector& director);
