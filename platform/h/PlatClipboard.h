#pragma once
// The system clipboard, as far as the game uses it: one text, and a chain of
// viewers told of each change. A headless run has no system clipboard: every
// call answers false and no viewer is ever called, so the game keeps its
// clipboards in the process. An interactive backend supplies a real system
// clipboard at run time through SetClipboardBackend.

#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// Replaces the clipboard's contents with a UTF-8 text, then tells every
// viewer (on this thread). False without a system clipboard or when it
// refuses.
bool ClipboardSetText(std::string_view text);
// The text; false when there is no system clipboard, it holds no text or it
// cannot be read (out is then left as it was).
bool ClipboardGetText(std::string& out);
bool ClipboardHasText();
// Empties the clipboard and tells the viewers. False as ClipboardSetText.
bool ClipboardEmpty();

// A viewer is called after each change, without any clipboard lock held, so
// it may read the clipboard. Removing a viewer waits for a call of it that
// runs on another thread. Viewers may join and leave with or without a
// backend; they are called only while one is installed.
using ClipboardViewer = void (*)(void* user);
void ClipboardAddViewer(ClipboardViewer viewer, void* user);
void ClipboardRemoveViewer(ClipboardViewer viewer, void* user);

// A real system clipboard. Its calls may come from any thread. Changes made
// through the functions above are passed on to the viewers here; a change
// made by another program is reported by the backend through
// ClipboardTellViewers.
class ClipboardBackend {
public:
    virtual bool SetText(std::string_view text) = 0;
    virtual bool GetText(std::string& out) = 0;
    virtual bool HasText() = 0;
    virtual bool Empty() = 0;

protected:
    ~ClipboardBackend() = default;
};

// Installs a backend (null returns to headless) and gives the previous one.
// The backend must outlive its installation; the caller makes sure no call
// into the old one is still running when it is destroyed.
ClipboardBackend* SetClipboardBackend(ClipboardBackend* backend);
// Calls every viewer once; does nothing while no backend is installed.
void ClipboardTellViewers();

}  // namespace plat
