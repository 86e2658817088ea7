#pragma once
// Mouse cursors and keyboard bookkeeping for the window library and the
// user interface: cursors from .cur files (shown as a system cursor or as a
// software image drawn by the application window), the standard system
// cursors, a manager of cursors by id with a push/pop stack, and the keys
// the window procedures saw go down.

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "framework/kernel/h/JBUnknown.h"
#include "framework/system/h/JBMemory.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "platform/h/PlatCursor.h"

class cIJBSurface;
class cIQHAppWindowService;
class cJBCOMDirector;

constexpr uint32_t kJBIID_cXKCursor = 0x834C471E;
constexpr uint32_t kJBCLSID_cXKCursor = 0x286A98A8;
constexpr uint32_t kJBIID_cXKCursorManager = 0xA34C498A;

// One image of a cursor or icon file, top row first, as 0xAARRGGBB with a
// full alpha; transparent pixels are 0.
struct sJBCursorImage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t hotX = 0;
    uint16_t hotY = 0;
    std::vector<uint32_t> pixels;
};
// Reads the first image of a .cur (or .ico) file: uncompressed bitmaps of 1,
// 4, 8, 24 or 32 bits with their AND mask. False for anything else.
bool JBReadCursorFile(const uint8_t* data, size_t size, sJBCursorImage& out);

class cXKCursor : public cIJBUnknown, public cJBHeapObject {
public:
    cXKCursor();
    explicit cXKCursor(const cIJBString& path);
    cXKCursor(const cXKCursor&) = delete;
    cXKCursor& operator=(const cXKCursor&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    virtual bool Reserved3() { return true; }
    virtual bool Reserved4() { return true; }
    virtual void Apply(bool show);
    virtual void Show(bool show);
    virtual void GetHotSpot(int16_t& x, int16_t& y);
    virtual void SetHotSpot(int16_t x, int16_t y);
    virtual bool LoadFromFile(const cIJBString& path);
    // A different old handle is destroyed.
    virtual void SetHandle(plat::CursorHandle handle);
    virtual void SetImage(cIJBSurface* image);
    virtual bool UsesSystemCursor();
    // Without a reference.
    virtual cIJBSurface* GetImage();
    virtual ~cXKCursor();

    plat::CursorHandle GetHandle() const { return mHandle; }

protected:
    uint32_t mRefCount = 0;
    bool mSystemCursor = true;
    cIQHAppWindowService* mWindow = nullptr;
    cXKString mPath;
    cJBRefPtr<cIJBSurface> mImage;
    int16_t mHotX = 0;
    int16_t mHotY = 0;
    plat::CursorHandle mHandle = nullptr;
};

// A standard system cursor by kind; it loads no files.
class cXKSystemCursor final : public cXKCursor {
public:
    explicit cXKSystemCursor(uint32_t kind);
    bool LoadFromFile(const cIJBString& path) override;
    void SetHandle(plat::CursorHandle handle) override;
};

class cXKCursorManager : public cIJBUnknown, public cJBHeapObject {
public:
    cXKCursorManager() = default;
    cXKCursorManager(const cXKCursorManager&) = delete;
    cXKCursorManager& operator=(const cXKCursorManager&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    virtual bool Init();
    virtual bool Shutdown();
    virtual void AddCursorFromFile(const cIJBString& path, uint32_t id);
    virtual bool AddCursor(cXKCursor* cursor, uint32_t id);
    virtual bool RemoveCursor(uint32_t id);
    // Without a reference.
    virtual cXKCursor* GetCurrent();
    virtual cXKCursor* GetCursor(uint32_t id);
    virtual bool SetCursor(cXKCursor* cursor);
    virtual bool SetCursorById(uint32_t id);
    virtual bool PushCursor(uint32_t id);
    virtual bool PopCursor();
    virtual int32_t ForceShowCursor();
    virtual int32_t ForceHideCursor();
    virtual bool IsCursorShowing();
    virtual ~cXKCursorManager();

    size_t GetStackDepth() const { return mStack.size(); }

private:
    uint32_t mRefCount = 0;
    bool mInitialized = false;
    std::map<uint32_t, cJBRefPtr<cXKCursor>> mCursors;
    std::vector<cJBRefPtr<cXKCursor>> mStack;
    cJBRefPtr<cXKCursor> mCurrent;
};

// Modifier bits of GetModifiers.
constexpr uint32_t kJBModifierShift = 1;
constexpr uint32_t kJBModifierControl = 2;
constexpr uint32_t kJBModifierAlt = 4;

class cXKKeyboardState {
public:
    cXKKeyboardState();
    virtual ~cXKKeyboardState() = default;
    virtual void Reset();
    virtual bool IsKeyDownWithModifiers(uint32_t key, uint32_t modifiers);
    virtual uint8_t IsKeyMarked(uint32_t key);
    virtual bool IsKeyDownNow(uint32_t key);
    virtual bool IsModifierKey(uint32_t key);
    virtual uint32_t GetModifiers();
    virtual bool IsKeyToggled(uint32_t key);
    virtual void MarkKeyDown(uint32_t key);
    virtual void MarkKeyUp(uint32_t key);

    const std::vector<uint32_t>& GetMarkedKeys() const { return mKeys; }

private:
    std::vector<uint32_t> mKeys;
    uint8_t mFlags[256];
};

// The live state of a virtual key. The left button is asked as the right one
// while the system swaps the mouse buttons.
bool IsKeyDown(uint32_t virtualKey);

void JBRegisterCursorClasses(cJBCOMDirector& director);
