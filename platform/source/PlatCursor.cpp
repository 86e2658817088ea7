#include "platform/h/PlatCursor.h"

#include <atomic>
#include <mutex>

namespace plat {

struct CursorRecord {
    uint32_t kind;  // 0 for a loaded cursor
};

namespace {

std::mutex gLock;
CursorRecord gStandard[18];
CursorHandle gCurrent = nullptr;
int32_t gCounter = 0;
std::atomic<bool> gSwapped{false};
std::atomic<uint8_t> gKeys[256];

bool IsStandardKind(uint32_t kind) {
    switch (kind) {
    case 1: case 2: case 3: case 5: case 6: case 7: case 8: case 9: case 10:
    case 11: case 15: case 16: case 17:
        return true;
    default:
        return false;
    }
}

}  // namespace

CursorHandle LoadStandardCursor(uint32_t kind) {
    if (!IsStandardKind(kind))
        return nullptr;
    gStandard[kind].kind = kind;
    return &gStandard[kind];
}

CursorHandle CreateCursorHandle() { return new CursorRecord{0}; }

bool IsStandardCursor(CursorHandle handle) {
    return handle >= &gStandard[0] && handle < &gStandard[18];
}

void DestroyCursorHandle(CursorHandle handle) {
    if (!handle || IsStandardCursor(handle))
        return;
    {
        std::lock_guard<std::mutex> hold(gLock);
        if (gCurrent == handle)
            gCurrent = nullptr;
    }
    delete handle;
}

CursorHandle SetCursor(CursorHandle handle) {
    std::lock_guard<std::mutex> hold(gLock);
    CursorHandle previous = gCurrent;
    gCurrent = handle;
    return previous;
}

CursorHandle GetCursor() {
    std::lock_guard<std::mutex> hold(gLock);
    return gCurrent;
}

int32_t ShowCursor(bool show) {
    std::lock_guard<std::mutex> hold(gLock);
    gCounter += show ? 1 : -1;
    return gCounter;
}

bool IsCursorShowing() {
    std::lock_guard<std::mutex> hold(gLock);
    return gCounter >= 0;
}

int16_t GetAsyncKeyState(int32_t key) {
    if (key < 0 || key > 255)
        return 0;
    return (gKeys[key].load(std::memory_order_relaxed) & 1) ? static_cast<int16_t>(0x8000) : 0;
}

int16_t GetKeyState(int32_t key) { return GetAsyncKeyState(key); }

bool AreMouseButtonsSwapped() { return gSwapped.load(std::memory_order_relaxed); }

void SetKeyDownForTest(int32_t key, bool down) {
    if (key >= 0 && key <= 255)
        gKeys[key].store(down ? 1 : 0, std::memory_order_relaxed);
}

void SetMouseButtonsSwappedForTest(bool swapped) { gSwapped.store(swapped, std::memory_order_relaxed); }

void ResetCursorAndKeysForTest() {
    for (auto& key : gKeys)
        key.store(0, std::memory_order_relaxed);
    gSwapped.store(false, std::memory_order_relaxed);
    std::lock_guard<std::mutex> hold(gLock);
    gCounter = 0;
    gCurrent = nullptr;
}

}  // namespace plat
