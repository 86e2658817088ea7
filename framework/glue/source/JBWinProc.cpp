#include "framework/glue/h/JBWinProc.h"

#include <algorithm>

#include "framework/glue/h/JBWin.h"
#include "framework/kernel/h/JBApplication.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "framework/text/h/JBVariant.h"

namespace {

// Mouse coordinates travel in the low half of their words, signed so that a
// drag past the left or top edge stays negative.
int32_t LowSigned(uint32_t word) { return static_cast<int16_t>(word & 0xFFFFu); }
uint32_t Modifiers(uint32_t word3) { return word3 >> 16; }

}  // namespace

// ---------------------------------------------------------------- cJBWinProcBase

bool cJBWinProcBase::QueryInterface(uint32_t iid, void** out) {
    return JBAnswerInterface(static_cast<cIJBWinProc*>(this), iid, out, {kJBIID_cIJBUnknown, kJBIID_cIJBWinProc});
}

uint32_t cJBWinProcBase::AddRef() { return ++mRefCount; }

uint32_t cJBWinProcBase::Release() {
    uint32_t had = mRefCount;
    if (mRefCount != 0)
        --mRefCount;
    if (had <= 1) {
        delete this;
        return 0;
    }
    return mRefCount;
}

bool cJBWinProcBase::DoWinProcMessage(cIJBWin* window, const cJBWinMessage& message) {
    switch (message.kind) {
    case 3:
        return OnKind3(window, message);
    case kJBWinMsgKeyDown:
        return OnKeyDown(window, message);
    case kJBWinMsgKeyUp:
        return OnKeyUp(window, message);
    case 0xA2BF8AD0:
        return OnA2BF8AD0(window, message);
    case 0xA2BF8AD1:
        return OnA2BF8AD1(window, message);
    case kJBWinMsgOwnerProcSet:
        return OnOwnerProcSet(window, message);
    case kJBWinMsgOwnerProcCleared:
        return OnOwnerProcCleared(window, message);
    case kJBWinMsgButton1Down:
        return OnButton1Down(window, LowSigned(message.arg1), LowSigned(message.arg2), Modifiers(message.arg3));
    case kJBWinMsgButton1Up:
        return OnButton1Up(window, LowSigned(message.arg1), LowSigned(message.arg2), Modifiers(message.arg3));
    case kJBWinMsgMouseMove:
        return OnMouseMove(window, LowSigned(message.arg1), LowSigned(message.arg2), Modifiers(message.arg3));
    case kJBWinMsgButton2Down: {
        int32_t x = LowSigned(message.arg1);
        int32_t y = LowSigned(message.arg2);
        if (OnButton2Down(window, x, y, Modifiers(message.arg3)))
            return true;
        // An unhandled press bubbles up in screen coordinates, so that a
        // parent can answer it (a context menu, say) for children that ignore
        // it.
        if (window) {
            window->ClientToScreen(x, y);
            cJBWinMessage bubbled{kJBWinMsgBubbled, static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                                  window->GetID()};
            window->DoMessage(bubbled);
        }
        return true;
    }
    case kJBWinMsgBubbled: {
        if (OnBubbledMessage(window, message))
            return true;
        if (!window || window->IsFlagSet(kJBWinFlagStopBubble))
            return false;
        cIJBWin* parent = window->GetParent();
        return parent ? parent->DoMessage(message) : false;
    }
    case 18:
        return OnKind18(window, message.arg1);
    case kJBWinMsgMouseEnter:
        return OnMouseEnter(window, message.arg1);
    case kJBWinMsgMouseExit:
        return OnMouseExit(window, message.arg1);
    case 0xA2BF8AD2:
        return message.arg1 != 0 && OnA2BF8AD2(window, message.arg1);
    case 0xA2BF8AD3:
        return message.arg1 != 0 && OnA2BF8AD3(window, message.arg1);
    case 28:
        return OnKind28(window);
    default:
        return false;
    }
}

bool cJBWinProcBase::DoWinMsg(cIJBWin*, uint32_t, uint32_t, uint32_t, uint32_t) { return false; }
bool cJBWinProcBase::OnOwnerProcSet(cIJBWin*, const cJBWinMessage&) { return true; }
bool cJBWinProcBase::OnOwnerProcCleared(cIJBWin*, const cJBWinMessage&) { return true; }
bool cJBWinProcBase::OnA2BF8AD3(cIJBWin*, uint32_t) { return false; }
bool cJBWinProcBase::OnA2BF8AD2(cIJBWin*, uint32_t) { return false; }
bool cJBWinProcBase::OnA2BF8AD0(cIJBWin*, const cJBWinMessage&) { return true; }
bool cJBWinProcBase::OnA2BF8AD1(cIJBWin*, const cJBWinMessage&) { return true; }
bool cJBWinProcBase::OnKind18(cIJBWin*, uint32_t) { return false; }
bool cJBWinProcBase::OnKind3(cIJBWin*, const cJBWinMessage&) { return false; }
bool cJBWinProcBase::OnBubbledMessage(cIJBWin*, const cJBWinMessage&) { return false; }
bool cJBWinProcBase::OnKeyDown(cIJBWin*, const cJBWinMessage&) { return false; }
bool cJBWinProcBase::OnKeyUp(cIJBWin*, const cJBWinMessage&) { return false; }
bool cJBWinProcBase::OnButton1Down(cIJBWin*, int32_t, int32_t, uint32_t) { return false; }
bool cJBWinProcBase::OnButton2Down(cIJBWin*, int32_t, int32_t, uint32_t) { return false; }
bool cJBWinProcBase::OnMouseMove(cIJBWin*, int32_t, int32_t, uint32_t) { return false; }
bool cJBWinProcBase::OnButton1Up(cIJBWin*, int32_t, int32_t, uint32_t) { return false; }
bool cJBWinProcBase::OnMouseSpare(cIJBWin*, int32_t, int32_t, uint32_t) { return false; }
bool cJBWinProcBase::OnMouseEnter(cIJBWin*, uint32_t) { return false; }
bool cJBWinProcBase::OnMouseExit(cIJBWin*, uint32_t) { return false; }
bool cJBWinProcBase::OnKind28(cIJBWin*) { return false; }

// ---------------------------------------------------------------- sending

bool SendWinMessageRecord(cIJBWin* window, const cJBWinMessage& record) {
    if (!window)
        return false;
    cIJBWinManager* manager = window->GetWinManager();
    if (!manager)
        return false;
    manager->PostMessage(window, record);
    return true;
}

bool SendWinMessage(cIJBWin* window, uint32_t kind, uint32_t a, uint32_t b, uint32_t c) {
    return SendWinMessageRecord(window, cJBWinMessage{kind, a, b, c});
}

bool DispatchWinMessageRecord(cIJBWin* target, const cJBWinMessage& record) {
    return target ? target->DoMessage(record) : false;
}

bool DispatchWinMessage(cIJBWin* target, uint32_t kind, uint32_t a, uint32_t b, uint32_t c) {
    return DispatchWinMessageRecord(target, cJBWinMessage{kind, a, b, c});
}

bool QueryWinGen(cIJBUnknown* object, cIJBWinGen** out) {
    if (!out)
        return false;
    if (*out) {
        (*out)->Release();
        *out = nullptr;
    }
    return object && object->QueryInterface(kJBIID_cIJBWinGen, reinterpret_cast<void**>(out));
}

namespace {

cJBRefPtr<cIJBWinGen> FetchWinGen(cIJBUnknown* object) {
    cJBRefPtr<cIJBWinGen> gen;
    if (object)
        object->QueryInterface(kJBIID_cIJBWinGen, gen.ReceiveInto());
    return gen;
}

}  // namespace

bool NotifyWinGenManager(cIJBUnknown* object) {
    cJBRefPtr<cIJBWinGen> gen = FetchWinGen(object);
    if (!gen)
        return false;
    if (cIJBWin* window = gen->GetWindow())
        window->DoMessage(cJBWinMessage{kJBWinMsgOwnerProcReady, window->GetID(), 0, 0});
    return true;
}

bool WinGenCall18(cIJBWin* window, uint32_t id, cIJBUnknown* object) {
    cJBRefPtr<cIJBWinGen> gen = FetchWinGen(window);
    if (!gen)
        return false;
    gen->SetNamedObject(id, object);
    return true;
}

bool WinGenCall6(cIJBWin* window, uint32_t bits, bool on) {
    cJBRefPtr<cIJBWinGen> gen = FetchWinGen(window);
    return gen ? gen->SetOption(bits, on) : false;
}

bool WinGenSetByteParams(cIJBWin* window, int32_t a, int32_t b) {
    cJBRefPtr<cIJBWinGen> gen = FetchWinGen(window);
    if (!gen)
        return false;
    return gen->SetByteParams(static_cast<uint8_t>(std::clamp(a, 0, 255)),
                              static_cast<uint8_t>(std::clamp(b, 0, 255)));
}

bool SetWinUIntProperty(cIJBWin* window, uint32_t key, uint32_t value) {
    if (!window)
        return false;
    cJBRefPtr<cIJBVariant> variant;
    cIJBVariant* existing = nullptr;
    if (window->GetProperty(key, &existing) && existing)
        variant = cJBRefPtr<cIJBVariant>::Adopt(existing);
    else
        variant = cJBRefPtr<cIJBVariant>(new cJBVariant);
    variant->SetValUint32(value);
    return window->SetProperty(key, variant.Get());
}

bool SetInsert(JBWinMessageIdSet& set, uint32_t id) { return set.insert(id).second; }

namespace {

bool ForEachSubscription(const JBWinMessageIdSet& ids, cIJBWinMessageServer* server, cIJBWin* window,
                         bool subscribe) {
    if (!server)
        server = GetMessageServer2();
    if (!server || !window)
        return false;
    cJBRefPtr<cIJBWinMessageTarget> target;
    if (!window->QueryInterface(kJBIID_cIJBWinMessageTarget, target.ReceiveInto()) || !target)
        return false;
    for (uint32_t id : ids) {
        if (subscribe)
            server->Subscribe(target.Get(), id);
        else
            server->Unsubscribe(target.Get(), id);
    }
    return true;
}

}  // namespace

bool SubscribeWinToMessages(const JBWinMessageIdSet& ids, cIJBWinMessageServer* server, cIJBWin* window) {
    return ForEachSubscription(ids, server, window, true);
}

bool UnsubscribeWinFromMessages(const JBWinMessageIdSet& ids, cIJBWinMessageServer* server, cIJBWin* window) {
    return ForEachSubscription(ids, server, window, false);
}

// ---------------------------------------------------------------- application services

namespace {

// Asked on every call rather than cached: a pointer kept without a
// reference could outlive an application that a restarted framework (tests
// restart it) replaced, and the query costs next to nothing.
cJBRefPtr<cIQHDirectories> Directories() {
    cJBRefPtr<cIQHDirectories> directories;
    cIJBFrameWork* framework = GetFrameWork();
    if (cIJBApplication* app = framework ? framework->GetApplication() : nullptr)
        app->QueryInterface(kJBIID_cIQHDirectories, directories.ReceiveInto());
    return directories;
}

cJBRefPtr<cIQHContentPackManifest> ContentPacks() {
    cJBRefPtr<cIQHContentPackManifest> manifest;
    if (cIJBFrameWork* framework = GetFrameWork())
        framework->FindService(kJBSID_ContentPackManifest, kJBIID_cIQHContentPackManifest,
                               manifest.ReceiveInto());
    return manifest;
}

}  // namespace

bool QueryUserDirectoryEx(uint32_t id, JBWord extra, const char* path, bool secondTable, JBWord extra2) {
    cJBRefPtr<cIQHDirectories> directories = Directories();
    return directories ? directories->SetDirectory(id, extra, path, secondTable, extra2) : false;
}

bool GetUserDirectory(uint32_t id, cIJBString* out, JBWord a, JBWord b, JBWord c) {
    cJBRefPtr<cIQHDirectories> directories = Directories();
    return directories ? directories->GetDirectory(id, out, a, b, c) : false;
}

bool GetUserDirectoryList(uint32_t id, JBDirectoryList* out, JBWord a, JBWord b, JBWord c) {
    cJBRefPtr<cIQHDirectories> directories = Directories();
    return directories ? directories->GetDirectoryList(id, out, a, b, c) : false;
}

bool QueryUserDirectory(uint32_t id) {
    cJBRefPtr<cIQHDirectories> directories = Directories();
    return directories ? directories->HasDirectory(id) : false;
}

bool GetContentPackService(JBWord key, uint32_t iid, void** out) {
    cJBRefPtr<cIQHContentPackManifest> manifest = ContentPacks();
    return manifest ? manifest->QueryEntry(key, iid, out) : false;
}

bool GetContentPackServiceB(cIJBUnknown* object, uint32_t iid, void** out) {
    cJBRefPtr<cIQHContentPackManifest> manifest = ContentPacks();
    return manifest ? manifest->QueryEntryForObject(object, iid, out) : false;
}
