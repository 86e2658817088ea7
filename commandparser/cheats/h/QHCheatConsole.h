#pragma once
// The cheat console's interface: the in-game text window in which the player
// types cheat lines. The user interface's console key shows and hides it
// (IsVisible, then SetVisible with the opposite); its own cheats (clear,
// hide, expand, history) drive the rest.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

class cIJBWin;

constexpr uint32_t kQHSID_CheatConsole = 0x67780399;
constexpr uint32_t kJBIID_cIQHCheatConsole = 0x477803BC;
constexpr uint32_t kJBCLSID_cQHCheatConsole = 0xE777F79D;

class cIQHCheatConsole : public cIJBUnknown {
public:
    // A request the console's tick serves once its window exists.
    virtual void SetVisible(bool show) = 0;
    virtual void ToggleExpanded() = 0;
    // False while the window does not exist.
    virtual bool IsVisible() = 0;
    // The frame window, or null; no reference is added.
    virtual cIJBWin* GetWindow() = 0;
    virtual void ClearOutput() = 0;
    virtual void ListHistory() = 0;
    // The history is cut to the new size only when the next line is added.
    virtual void SetHistoryMax(int32_t count) = 0;
    // true keeps repeated lines (the "unix" style), false drops a line equal
    // to the newest entry (the "dos" style).
    virtual void SetHistoryUnixStyle(bool keepDuplicates) = 0;
    // Remembers the file the history is saved to and adds its lines to the
    // history.
    virtual void SetHistoryFile(const char* path) = 0;
    // Moves the text written to the console's output stream into its output
    // pane.
    virtual void FlushOutput() = 0;

protected:
    ~cIQHCheatConsole() = default;
};
