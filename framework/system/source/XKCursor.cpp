#include "framework/system/h/XKCursor.h"

#include <cstring>
#include <new>
#include <string>

#include "framework/io/h/XKFile.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/maths/h/JBSurface.h"
#include "framework/text/h/JBFontDescription.h"

namespace {

// Cursor files are small; anything larger is not one.
constexpr uint32_t kMaxCursorFile = 4u << 20;
constexpr uint32_t kMaxCursorSide = 256;

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

bool JBReadCursorFile(const uint8_t* data, size_t size, sJBCursorImage& out) {
    if (!data || size < 22 || U16(data) != 0 || (U16(data + 2) != 1 && U16(data + 2) != 2) ||
        U16(data + 4) == 0)
        return false;
    const uint8_t* entry = data + 6;
    const uint64_t length = U32(entry + 8), offset = U32(entry + 12);
    if (offset + length > size || length < 40)
        return false;
    const uint8_t* bitmap = data + offset;
    const uint32_t headerSize = U32(bitmap);
    const int32_t width = static_cast<int32_t>(U32(bitmap + 4));
    const int32_t doubleHeight = static_cast<int32_t>(U32(bitmap + 8));
    const uint32_t bits = U16(bitmap + 14);
    const uint32_t compression = U32(bitmap + 16);
    uint32_t colours = U32(bitmap + 32);
    if (headerSize < 40 || headerSize > length || compression != 0 || width <= 0 || doubleHeight <= 0 ||
        static_cast<uint32_t>(width) > kMaxCursorSide || static_cast<uint32_t>(doubleHeight) > 2 * kMaxCursorSide)
        return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return false;
    const uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(doubleHeight) / 2;
    if (h == 0)
        return false;
    if (bits <= 8) {
        if (colours == 0 || colours > (1u << bits))
            colours = 1u << bits;
    } else {
        colours = 0;
    }
    const uint64_t paletteAt = headerSize;
    const uint64_t colourAt = paletteAt + uint64_t{colours} * 4;
    const uint64_t colourStride = (uint64_t{w} * bits + 31) / 32 * 4;
    const uint64_t maskAt = colourAt + colourStride * h;
    const uint64_t maskStride = (uint64_t{w} + 31) / 32 * 4;
    if (maskAt + maskStride * h > length)
        return false;
    const uint8_t* palette = bitmap + paletteAt;
    out.width = w;
    out.height = h;
    out.hotX = U16(entry + 4);
    out.hotY = U16(entry + 6);
    out.pixels.assign(static_cast<size_t>(w) * h, 0);
    for (uint32_t row = 0; row < h; ++row) {
        // Rows are stored bottom-up.
        const uint8_t* colour = bitmap + colourAt + colourStride * (h - 1 - row);
        const uint8_t* mask = bitmap + maskAt + maskStride * (h - 1 - row);
        for (uint32_t x = 0; x < w; ++x) {
            if (mask[x / 8] & (0x80 >> (x % 8)))
                continue;  // transparent
            uint32_t rgb = 0;
            if (bits <= 8) {
                const uint32_t bitIndex = x * bits;
                const uint32_t index = (colour[bitIndex / 8] >> (8 - bits - bitIndex % 8)) & ((1u << bits) - 1);
                if (index < colours)
                    rgb = U32(palette + index * 4) & 0xFFFFFF;
            } else {
                const uint8_t* p = colour + x * (bits / 8);
                rgb = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                      static_cast<uint32_t>(p[2]) << 16;
            }
            out.pixels[static_cast<size_t>(row) * w + x] = 0xFF000000u | rgb;
        }
    }
    return true;
}

// ---------------------------------------------------------------- cursors

cXKCursor::cXKCursor() : mWindow(GetAppWindowService()) {
    mSystemCursor = !mWindow || mWindow->UsesSystemCursors();
}

cXKCursor::cXKCursor(const cIJBString& path) : cXKCursor() { LoadFromFile(path); }

cXKCursor::~cXKCursor() {
    if (mHandle)
        plat::DestroyCursorHandle(mHandle);
}

bool cXKCursor::QueryInterface(uint32_t iid, void** out) {
    return JBAnswerInterface(static_cast<cIJBUnknown*>(this), iid, out, {kJBIID_cIJBUnknown, kJBIID_cXKCursor});
}
uint32_t cXKCursor::AddRef() { return ++mRefCount; }
uint32_t cXKCursor::Release() {
    if (mRefCount < 2) {
        delete this;
        return 0;
    }
    return --mRefCount;
}

void cXKCursor::Apply(bool show) {
    if (!show)
        return;
    if (mHandle) {
        if (mSystemCursor || !mWindow || mWindow->UsesSystemCursors())
            plat::SetCursor(mHandle);
        else
            mWindow->SetSoftwareCursor(mImage.Get(), 0, 0);
    } else if (mWindow) {
        mWindow->SetSoftwareCursor(mImage.Get(), mHotX, mHotY);
    }
}

void cXKCursor::Show(bool show) { plat::ShowCursor(show); }

void cXKCursor::GetHotSpot(int16_t& x, int16_t& y) {
    x = mHotX;
    y = mHotY;
}

void cXKCursor::SetHotSpot(int16_t x, int16_t y) {
    mHotX = x;
    mHotY = y;
}

bool cXKCursor::LoadFromFile(const cIJBString& path) {
    mPath.SetChars(path.Data(), path.Length());
    SetHandle(nullptr);
    std::string data;
    {
        cJBRefPtr<cXKFile> file(new cXKFile(path));
        if (file->Open(kJBFileAccessRead, kJBFileOpenExisting, kJBFileShareRead)) {
            const uint32_t length = file->GetLength();
            if (length != kJBFileBadLength && length <= kMaxCursorFile) {
                data.resize(length);
                if (!file->ReadExact(data.data(), length))
                    data.clear();
            }
            file->Close();
        }
    }
    sJBCursorImage image;
    const bool read = JBReadCursorFile(reinterpret_cast<const uint8_t*>(data.data()), data.size(), image);
    if (mSystemCursor) {
        if (read)
            SetHandle(plat::CreateCursorHandle());
        return mHandle != nullptr;
    }
    mImage.Reset();
    if (!read || !mWindow)
        return false;
    mHotX = static_cast<int16_t>(image.hotX);
    mHotY = static_cast<int16_t>(image.hotY);
    cJBRefPtr<cIJBSurface> surface;
    cIJBSurface* made = nullptr;
    if (!mWindow->CreateSurface(&made) || !made)
        return false;
    surface = cJBRefPtr<cIJBSurface>::Adopt(made);
    if (!surface->Create(static_cast<int32_t>(image.width), static_cast<int32_t>(image.height), 9, 32) ||
        !surface->Lock(kJBSurfaceLockDirect))
        return false;
    uint8_t* bits = surface->GetBits();
    const int32_t pitch = surface->GetPitch();
    const bool fits = bits && pitch >= static_cast<int32_t>(image.width * 4);
    if (fits)
        for (uint32_t y = 0; y < image.height; ++y)
            std::memcpy(bits + static_cast<ptrdiff_t>(y) * pitch, &image.pixels[static_cast<size_t>(y) * image.width],
                        image.width * 4);
    surface->Unlock(kJBSurfaceLockDirect);
    if (fits)
        mImage = surface;
    return static_cast<bool>(mImage);
}

void cXKCursor::SetHandle(plat::CursorHandle handle) {
    if (mHandle && mHandle != handle)
        plat::DestroyCursorHandle(mHandle);
    mHandle = handle;
}

void cXKCursor::SetImage(cIJBSurface* image) { mImage = image; }
bool cXKCursor::UsesSystemCursor() { return mSystemCursor; }
cIJBSurface* cXKCursor::GetImage() { return mImage.Get(); }

cXKSystemCursor::cXKSystemCursor(uint32_t kind) { mHandle = plat::LoadStandardCursor(kind); }
bool cXKSystemCursor::LoadFromFile(const cIJBString&) { return false; }
void cXKSystemCursor::SetHandle(plat::CursorHandle handle) { mHandle = handle; }

// ---------------------------------------------------------------- manager

cXKCursorManager::~cXKCursorManager() { Shutdown(); }

bool cXKCursorManager::QueryInterface(uint32_t iid, void** out) {
    return JBAnswerInterface(static_cast<cIJBUnknown*>(this), iid, out,
                             {kJBIID_cIJBUnknown, kJBIID_cXKCursorManager});
}
uint32_t cXKCursorManager::AddRef() { return ++mRefCount; }
uint32_t cXKCursorManager::Release() {
    if (mRefCount < 2) {
        delete this;
        return 0;
    }
    return --mRefCount;
}

bool cXKCursorManager::Init() {
    if (mInitialized)
        return true;
    cXKCursor* arrow = new cXKSystemCursor(1);
    AddCursor(arrow, 1);
    SetCursor(arrow);
    for (uint32_t kind : {3u, 15u, 16u, 17u})
        AddCursor(new cXKSystemCursor(kind), kind);
    mInitialized = true;
    return true;
}

bool cXKCursorManager::Shutdown() {
    if (mInitialized) {
        mCurrent.Reset();
        mStack.clear();
        mCursors.clear();
        mInitialized = false;
    }
    return true;
}

void cXKCursorManager::AddCursorFromFile(const cIJBString& path, uint32_t id) {
    AddCursor(new cXKCursor(path), id);
}

bool cXKCursorManager::AddCursor(cXKCursor* cursor, uint32_t id) {
    cJBRefPtr<cXKCursor> held(cursor);
    mCursors.erase(id);
    if (cursor)
        mCursors.emplace(id, std::move(held));
    return true;
}

bool cXKCursorManager::RemoveCursor(uint32_t id) { return mCursors.erase(id) != 0; }

cXKCursor* cXKCursorManager::GetCurrent() { return mCurrent.Get(); }

cXKCursor* cXKCursorManager::GetCursor(uint32_t id) {
    auto it = mCursors.find(id);
    return it == mCursors.end() ? nullptr : it->second.Get();
}

bool cXKCursorManager::SetCursor(cXKCursor* cursor) {
    mCurrent = cursor;
    if (cursor)
        cursor->Apply(true);
    return true;
}

bool cXKCursorManager::SetCursorById(uint32_t id) {
    cXKCursor* cursor = GetCursor(id);
    if (!cursor)
        return false;
    cursor->Apply(true);
    mCurrent = cursor;
    return true;
}

bool cXKCursorManager::PushCursor(uint32_t id) {
    cJBRefPtr<cXKCursor> previous = mCurrent;
    if (!SetCursorById(id))
        return false;
    mStack.push_back(std::move(previous));
    return true;
}

bool cXKCursorManager::PopCursor() {
    if (mStack.empty())
        return false;
    cJBRefPtr<cXKCursor> top = std::move(mStack.back());
    mStack.pop_back();
    SetCursor(top.Get());
    return true;
}

int32_t cXKCursorManager::ForceShowCursor() {
    int32_t counter = plat::ShowCursor(true);
    while (counter < 0)
        counter = plat::ShowCursor(true);
    while (counter > 0)
        counter = plat::ShowCursor(false);
    return 0;
}

int32_t cXKCursorManager::ForceHideCursor() {
    int32_t counter = plat::ShowCursor(false);
    while (counter > -1)
        counter = plat::ShowCursor(false);
    while (counter < -1)
        counter = plat::ShowCursor(true);
    return -1;
}

bool cXKCursorManager::IsCursorShowing() { return plat::IsCursorShowing(); }

// ---------------------------------------------------------------- keyboard

cXKKeyboardState::cXKKeyboardState() { std::memset(mFlags, 0, sizeof mFlags); }

void cXKKeyboardState::Reset() {
    std::memset(mFlags, 0, sizeof mFlags);
    mKeys.clear();
}

bool cXKKeyboardState::IsKeyDownWithModifiers(uint32_t key, uint32_t modifiers) {
    return IsKeyMarked(key) && GetModifiers() == modifiers;
}

uint8_t cXKKeyboardState::IsKeyMarked(uint32_t key) { return key < 256 ? mFlags[key] : 0; }
bool cXKKeyboardState::IsKeyDownNow(uint32_t key) { return IsKeyDown(key); }
bool cXKKeyboardState::IsModifierKey(uint32_t key) { return key >= 16 && key <= 18; }

uint32_t cXKKeyboardState::GetModifiers() {
    uint32_t bits = 0;
    if (mFlags[16])
        bits |= kJBModifierShift;
    if (mFlags[17])
        bits |= kJBModifierControl;
    if (mFlags[18])
        bits |= kJBModifierAlt;
    return bits;
}

bool cXKKeyboardState::IsKeyToggled(uint32_t key) {
    return key < 256 && (plat::GetKeyState(static_cast<int32_t>(key)) & 1) != 0;
}

void cXKKeyboardState::MarkKeyDown(uint32_t key) {
    if (key >= 256 || mFlags[key])
        return;
    mFlags[key] = 1;
    mKeys.push_back(key);
}

void cXKKeyboardState::MarkKeyUp(uint32_t key) {
    if (key >= 256 || !mFlags[key])
        return;
    mFlags[key] = 0;
    for (auto it = mKeys.begin(); it != mKeys.end(); ++it)
        if (*it == key) {
            mKeys.erase(it);
            break;
        }
}

bool IsKeyDown(uint32_t virtualKey) {
    if (virtualKey == 1 && plat::AreMouseButtonsSwapped())
        virtualKey = 2;
    if (virtualKey > 255)
        return false;
    return (plat::GetAsyncKeyState(static_cast<int32_t>(virtualKey)) & 0x8000) != 0;
}

namespace {
cIJBUnknown* CreateCursor() {
    try {
        return static_cast<cIJBUnknown*>(new cXKCursor);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
}  // namespace

void JBRegisterCursorClasses(cJBCOMDirector& director) {
    director.RegisterClassFactory(kJBCLSID_cXKCursor, &CreateCursor);
}
