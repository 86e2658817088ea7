#include "platform/h/PlatCursor.h"

#include <atomic>
#include <cstddef>
#include <mutex>

namespace plat {

struct CursorRecord {
    uint32_t kind;  // 0 for a loaded cursor
    bool hasMasks = false;
    CursorMasks masks;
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

CursorHandle CreateCursorHandle() { return new CursorRecord{0, false, {}}; }

CursorHandle CreateCursor(int32_t hotX, int32_t hotY, int32_t width, int32_t height, const void* andMask,
                          const void* xorMask) {
    if (width <= 0 || height <= 0 || width > 32 || height > 32 || !andMask || !xorMask)
        return nullptr;
    const std::size_t size = static_cast<std::size_t>((width + 15) / 16 * 2 * height);
    auto* record = new CursorRecord{0, false, {}};
    record->hasMasks = true;
    record->masks.hotX = hotX;
    record->masks.hotY = hotY;
    record->masks.width = width;
    record->masks.height = height;
    const auto* a = static_cast<const uint8_t*>(andMask);
    const auto* x = static_cast<const uint8_t*>(xorMask);
    record->masks.andMask.assign(a, a + size);
    record->masks.xorMask.assign(x, x + size);
    return record;
}

bool GetCursorMasks(CursorHandle handle, CursorMasks& out) {
    if (!handle || IsStandardCursor(handle) || !handle->hasMasks)
        return false;
    out = handle->masks;
    return true;
}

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
