#include "framework/glue/h/JBInputBindings.h"

#include <cmath>
#include <functional>
#include <map>
#include <new>
#include <tuple>
#include <utility>

#include "framework/glue/h/JBWinProc.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/system/h/JBMemory.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/diagnostics/h/XKDebug.h"

namespace {

// Button bits in the upper half of a mouse record's word 3.
constexpr uint32_t kButton1 = 0x100000;
constexpr uint32_t kButton2 = 0x200000;
constexpr uint32_t kButton3 = 0x400000;

// A key binding owns a copy of the record given when it was bound. Records
// are copied into raw storage of their own size through CopyTo, so any
// record type can be stored without the table knowing it.
class KeyBinding {
public:
    KeyBinding(uint32_t keyCode_, uint32_t modifiers_, uint32_t phase_, uint32_t key_, uint32_t commandId_,
               const cJBTypedData& data)
        : keyCode(keyCode_), modifiers(modifiers_), phase(phase_), key(key_), commandId(commandId_) {
        Store(data);
    }
    KeyBinding(const KeyBinding& other)
        : keyCode(other.keyCode),
          modifiers(other.modifiers),
          phase(other.phase),
          key(other.key),
          commandId(other.commandId) {
        Store(*other.Data());
    }
    KeyBinding& operator=(const KeyBinding&) = delete;
    ~KeyBinding() {
        Data()->~cJBTypedData();
        JBMemFree(mStorage);
    }

    // The record types are single-inheritance classes whose base sits at
    // the start of the object, so the storage is the record.
    cJBTypedData* Data() const { return static_cast<cJBTypedData*>(mStorage); }

    uint32_t keyCode;
    uint32_t modifiers;
    uint32_t phase;
    uint32_t key;
    uint32_t commandId;

private:
    void Store(const cJBTypedData& data) {
        mStorage = JBMemAlloc(data.GetSize());
        if (!mStorage)
            throw std::bad_alloc();
        data.CopyTo(mStorage);
    }
    void* mStorage = nullptr;
};

struct MouseBinding {
    uint32_t state;
    uint32_t phase;
    uint32_t modifiers;
    float scale;
    uint32_t key;
    uint32_t commandId;
};

// A product of a coordinate and a scale, truncated toward zero; NaN and
// values out of range are defined rather than undefined.
int32_t Scale(int32_t value, float scale) {
    double product = static_cast<double>(value) * static_cast<double>(scale);
    if (std::isnan(product))
        return 0;
    if (product >= 2147483647.0)
        return INT32_MAX;
    if (product <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(product);
}

class cJBInputBindings final : public cJBCountedSlotsOf<cJBInputBindings, cIJBInputBindings> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBInputBindings*>(this), iid, out,
                                 {kJBIID_cIJBInputBindings, kJBIID_cIJBUnknown});
    }

    bool DoInput(const cJBWinMessage& record, cIJBAttributeObject* target) override {
        if (record.kind >= 4 && record.kind <= 6)
            return OnKey(target, record.kind, record.arg1, record.arg2, record.arg3);
        if (record.kind >= 7 && record.kind <= 14)
            return OnMouse(target, record.kind, static_cast<int32_t>(record.arg1),
                           static_cast<int32_t>(record.arg2), record.arg3);
        return false;
    }

    void AddKeyBinding(uint32_t keyCode, uint32_t modifiers, uint32_t phase, uint32_t commandId,
                       const cJBTypedData* data) override {
        AddKeyBindingRecord(keyCode, modifiers, phase, JBKeyBindingKey(keyCode, modifiers, phase), commandId, data);
    }

    void AddKeyBindingRecord(uint32_t keyCode, uint32_t modifiers, uint32_t phase, uint32_t key, uint32_t commandId,
                             const cJBTypedData* data) override {
        if (!data) {
            cXKDebugMessage(3, __FILE__, __LINE__).Printf("cJBInputBindings::AddKeyBindingRecord: A key binding needs a data record.\n");
            return;
        }
        if (mKeys.count(key))
            return;
        mKeys.emplace(std::piecewise_construct, std::forward_as_tuple(key),
                      std::forward_as_tuple(keyCode, modifiers, phase, key, commandId, *data));
    }

    void AddMouseBinding(uint32_t state, uint32_t phase, uint32_t modifiers, uint32_t commandId) override {
        AddMouseBindingRecord(state, phase, modifiers, 1.0f, JBMouseBindingKey(state, phase, modifiers), commandId);
    }

    void AddMouseBindingRecord(uint32_t state, uint32_t phase, uint32_t modifiers, float scale, uint32_t key,
                               uint32_t commandId) override {
        mMice.emplace(key, MouseBinding{state, phase, modifiers, scale, key, commandId});
    }

    bool OnKey(cIJBAttributeObject* target, uint32_t kind, uint32_t word1, uint32_t word2, uint32_t word3) override {
        if (kind == kJBWinMsgKeyDown) {
            bool first = word3 == 1 && KeyLookup(JBKeyBindingKey(word1, word2, kJBKeyPhaseFirstPress), target);
            bool down = KeyLookup(JBKeyBindingKey(word1, word2, kJBKeyPhaseDown), target);
            return first || down;
        }
        if (kind == kJBWinMsgKeyUp)
            return KeyLookup(JBKeyBindingKey(word1, word2, kJBKeyPhaseReleased), target);
        return false;
    }

    bool OnMouse(cIJBAttributeObject* target, uint32_t kind, int32_t x, int32_t y, uint32_t word3) override {
        uint32_t m = (word3 >> 16) & 7;
        uint32_t s = kJBMouseStateNone;
        switch (kind) {
        case kJBWinMsgButton1Down:
            mButton7 = true;
            s = mButton9 ? 5 : mButton8 ? 7 : 3;
            break;
        case kJBWinMsgButton2Down:
            mButton8 = true;
            s = mButton9 ? 6 : mButton7 ? 7 : 3;
            break;
        case kJBWinMsgButton3Down:
            mButton9 = true;
            s = mButton7 ? 5 : mButton8 ? 6 : 3;
            break;
        default:
            // Any release forgets every press.
            if (kind >= kJBWinMsgButton1Up && kind <= kJBWinMsgButton3Up)
                mButton7 = mButton8 = mButton9 = false;
            if (kind == kJBWinMsgMouseWheel && mState != kJBMouseStateButton3) {
                s = kJBMouseStateWheel;
                int32_t delta = static_cast<int16_t>(word3 & 0xFFFFu);
                // Wrapping keeps a long spin defined.
                mWheel = mState == kJBMouseStateWheel
                             ? static_cast<int32_t>(static_cast<uint32_t>(mWheel) + static_cast<uint32_t>(delta))
                             : delta;
                x = 0;
                y = mWheel;
            } else {
                s = StateFromButtons(word3);
            }
            break;
        }

        if (s == mState && m == mModifiers) {
            if (x == mLastX && y == mLastY)
                return false;
            bool result = Emit(s, kJBMousePhaseMove, m, x, y, target);
            mLastX = x;
            mLastY = y;
            return result;
        }

        bool fromLast = s == kJBMouseStateWheel || mState == kJBMouseStateWheel;
        Emit(mState, kJBMousePhaseEnd, mModifiers, fromLast ? mLastX : x, fromLast ? mLastY : y, target);
        bool result;
        if (s == kJBMouseStateWheel && mState != kJBMouseStateWheel) {
            result = Emit(kJBMouseStateWheel, kJBMousePhaseBegin, m, 0, 0, target);
            if (result)
                Emit(kJBMouseStateWheel, kJBMousePhaseMove, m, x, y, target);
        } else {
            result = Emit(s, kJBMousePhaseBegin, m, x, y, target);
        }
        mState = s;
        mModifiers = m;
        mLastX = x;
        mLastY = y;
        return result;
    }

    ~cJBInputBindings() = default;

private:
    uint32_t StateFromButtons(uint32_t word3) const {
        bool b1 = word3 & kButton1, b2 = word3 & kButton2, b3 = word3 & kButton3;
        if (b1 && b3)
            return kJBMouseStateButtons13;
        if (b2 && b3)
            return kJBMouseStateButtons23;
        if (b1 && b2)
            return kJBMouseStateButtons12;
        if (b1)
            return kJBMouseStateButton1;
        if (b2)
            return kJBMouseStateButton2;
        if (b3 && mState != kJBMouseStateWheel)
            return kJBMouseStateButton3;
        return kJBMouseStateNone;
    }

    bool KeyLookup(uint32_t key, cIJBAttributeObject* target) {
        auto it = mKeys.find(key);
        if (it == mKeys.end() || !target)
            return false;
        return target->Query(it->second.commandId, 0, reinterpret_cast<JBWord>(it->second.Data()));
    }

    bool MouseLookup(uint32_t state, uint32_t phase, uint32_t modifiers, int32_t x, int32_t y,
                     cIJBAttributeObject* target) {
        auto it = mMice.find(JBMouseBindingKey(state, phase, modifiers));
        if (it == mMice.end() || !target)
            return false;
        cJBInputAxisData data(Scale(x, it->second.scale), Scale(y, it->second.scale));
        return target->Query(it->second.commandId, 0, reinterpret_cast<JBWord>(static_cast<cJBTypedData*>(&data)));
    }

    // Every event also reaches the wildcard bindings; only the exact
    // binding's answer counts.
    bool Emit(uint32_t state, uint32_t phase, uint32_t modifiers, int32_t x, int32_t y, cIJBAttributeObject* target) {
        bool result = MouseLookup(state, phase, modifiers, x, y, target);
        MouseLookup(kJBMouseAny, phase, kJBMouseAny, x, y, target);
        MouseLookup(state, phase, kJBMouseAny, x, y, target);
        MouseLookup(kJBMouseAny, phase, modifiers, x, y, target);
        return result;
    }

    template <class V>
    using Map = std::map<uint32_t, V, std::less<uint32_t>, JBAllocator<std::pair<const uint32_t, V>>>;

    Map<KeyBinding> mKeys;
    Map<MouseBinding> mMice;
    uint32_t mState = kJBMouseStateNone;
    uint32_t mModifiers = 0;
    int32_t mLastX = -1;
    int32_t mLastY = -1;
    int32_t mWheel = 0;
    bool mButton7 = false;
    bool mButton8 = false;
    bool mButton9 = false;
};

}  // namespace

cIJBUnknown* JBNewInputBindings() { return static_cast<cIJBInputBindings*>(new cJBInputBindings()); }
