#pragma once
// The system clipboard, as far as the game uses it: one text. Headless runs
// keep it in the process, shared by every part of the program, so that the
// game's clipboard mirror works the same with and without a display; an
// interactive backend may take it over at run time. Viewers are told of each
// change, as a clipboard viewer chain is.

#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// Replaces the clipboard's contents with a UTF-8 text, then tells every
// viewer (on this thread). False while the clipboard is busy.
bool ClipboardSetText(std::string_view text);
// The text; false when the clipboard holds none or is busy (out is then
// left as it was).
bool ClipboardGetText(std::string& out);
bool ClipboardHasText();
// Empties the clipboard and tells the viewers. False while busy.
bool ClipboardEmpty();
// Counts every change since the process started.
uint32_t ClipboardSequenceNumber();

// A viewer is called after each change, without any clipboard lock held, so
// it may read the clipboard. Removing a viewer waits for a call of it that
// runs on another thread.
using ClipboardViewer = void (*)(void* user);
void ClipboardAddViewer(ClipboardViewer viewer, void* user);
void ClipboardRemoveViewer(ClipboardViewer viewer, void* user);

// Stands for another program holding the clipboard open: every read and
// write fails until it is cleared. For tests.
void ClipboardSetBusy(bool busy);

}  // namespace plat
