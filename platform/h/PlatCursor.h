#pragma once
// Mouse cursors and key state without a display: one handle per standard
// cursor kind, handles made for loaded cursor files, the current cursor, the
// show counter and the asynchronous key state. A headless run has every key
// up; tests may press keys and swap the mouse buttons.

#include <cstdint>
#include <vector>

namespace plat {

struct CursorRecord;
using CursorHandle = CursorRecord*;

// The shared handle of a standard kind (1 arrow, 2 cross, 3 I-beam, 5 no,
// 6 size-all, 7 to 10 the sizing arrows, 11 up arrow, 15 wait, 16 help,
// 17 hand); null for any other kind. Never destroyed.
CursorHandle LoadStandardCursor(uint32_t kind);
// A new handle of its own for a cursor loaded from a file.
CursorHandle CreateCursorHandle();
// Frees a handle made by CreateCursorHandle; standard handles and null are
// ignored. The current cursor becomes null when it was that handle.
void DestroyCursorHandle(CursorHandle handle);
bool IsStandardCursor(CursorHandle handle);

// A monochrome cursor of at most 32 x 32 pixels from its hot spot and two
// masks of rows of ((width + 15) / 16) * 2 bytes, top row first, most
// significant bit leftmost: a pixel is the screen AND the first mask, then
// XOR the second. A new handle of its own (freed by DestroyCursorHandle), or
// null for a size out of range or a missing mask. Headless, the handle keeps
// the masks.
CursorHandle CreateCursor(int32_t hotX, int32_t hotY, int32_t width, int32_t height, const void* andMask,
                          const void* xorMask);
struct CursorMasks {
    int32_t hotX = 0;
    int32_t hotY = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> andMask;
    std::vector<uint8_t> xorMask;
};
// The masks of a handle made by CreateCursor; false for any other handle.
bool GetCursorMasks(CursorHandle handle, CursorMasks& out);
// Makes the handle current; returns the previous one.
CursorHandle SetCursor(CursorHandle handle);
CursorHandle GetCursor();
// Adds one to the display counter (show) or takes one away; returns the new
// counter. The cursor shows while the counter is 0 or more.
int32_t ShowCursor(bool show);
bool IsCursorShowing();

// The high bit (0x8000) is set while the key is down.
int16_t GetAsyncKeyState(int32_t virtualKey);
// The low bit is the toggle state, the high bit down.
int16_t GetKeyState(int32_t virtualKey);
bool AreMouseButtonsSwapped();

// For tests: press or release a key, swap the buttons, and restore the
// headless state (all keys up, buttons not swapped, counter 0, no cursor).
void SetKeyDownForTest(int32_t virtualKey, bool down);
void SetMouseButtonsSwappedForTest(bool swapped);
void ResetCursorAndKeysForTest();

}  // namespace plat
