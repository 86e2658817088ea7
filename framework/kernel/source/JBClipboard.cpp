#include <atomic>
#include <map>
#include <string>

#include "framework/kernel/h/JBFrameworkServices.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/system/h/XKLock.h"
#include "framework/text/h/JBString.h"
#include "platform/h/PlatClipboard.h"

namespace {

// ---------------------------------------------------------------- items

class cJBClipboardItem final : public cIJBClipboardItem, public cJBHeapObject {
public:
    cJBClipboardItem(uint32_t format, cIJBUnknown* data) : mFormat(format), mData(data) {}

    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out || (iid != kJBIID_cIJBUnknown && iid != kJBIID_cIJBClipboardItem))
            return false;
        *out = static_cast<cIJBClipboardItem*>(this);
        AddRef();
        return true;
    }
    uint32_t AddRef() override { return AtomicAdd(&mRefCount, 1); }
    uint32_t Release() override {
        uint32_t seen = __atomic_load_n(&mRefCount, __ATOMIC_ACQUIRE);
        for (;;) {
            if (seen <= 1) {
                delete this;
                return 0;
            }
            if (__atomic_compare_exchange_n(&mRefCount, &seen, seen - 1, false, __ATOMIC_ACQ_REL,
                                            __ATOMIC_ACQUIRE))
                return seen - 1;
        }
    }
    uint32_t GetFormat() override { return mFormat; }
    bool QueryData(uint32_t iid, void** out) override { return mData && mData->QueryInterface(iid, out); }
    cIJBUnknown* GetData() override { return mData.Get(); }

private:
    ~cJBClipboardItem() override = default;

    volatile uint32_t mRefCount = 0;
    uint32_t mFormat;
    cJBRefPtr<cIJBUnknown> mData;
};

class cJBClipboard;

// ---------------------------------------------------------------- system mirror

// Keeps clipboard 0 and the system clipboard in step while clipboard 0 is
// open. Two guards keep the mirror from echoing: text the game writes does
// not come back as a new change (write-busy), and text that arrives from the
// system is not written back (draw re-entry). A headless run has no system
// clipboard: writes answer false and no change ever arrives, so clipboard 0
// simply keeps its text in the process.
class cXKWin32ClipboardSupport final : public cXKAtomicRefCount {
public:
    explicit cXKWin32ClipboardSupport(cJBClipboard* owner) : mOwner(owner) {}

    // Joins the viewers; called without the owner's lock held.
    void Attach() { plat::ClipboardAddViewer(&OnChange, this); }
    // Stops reacting, then leaves the viewers (which waits for a call that
    // runs on another thread); called without the owner's lock held.
    void Detach() {
        mActive.store(false, std::memory_order_release);
        plat::ClipboardRemoveViewer(&OnChange, this);
    }

    bool ReadText(std::string& out) {
        if (!mActive.load(std::memory_order_acquire) || mWriteBusy.load(std::memory_order_acquire) != 0)
            return false;
        return plat::ClipboardGetText(out);
    }

    bool WriteText(const char* text) {
        if (!mActive.load(std::memory_order_acquire) || mDrawReentry.load(std::memory_order_acquire) != 0)
            return false;
        mWriteBusy.fetch_add(1, std::memory_order_acq_rel);
        const bool ok = plat::ClipboardSetText(text ? text : "");
        mWriteBusy.fetch_sub(1, std::memory_order_acq_rel);
        return ok;
    }

private:
    ~cXKWin32ClipboardSupport() override = default;

    static void OnChange(void* user);

    std::atomic<bool> mActive{true};
    std::atomic<int32_t> mDrawReentry{0};
    std::atomic<int32_t> mWriteBusy{0};
    cJBClipboard* mOwner;
};

using SupportRef = cJBRefPtr<cXKWin32ClipboardSupport>;

// ---------------------------------------------------------------- clipboards

class cJBClipboard final : public cIJBClipboard, public cJBHeapObject {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out || (iid != kJBIID_cIJBUnknown && iid != kJBIID_cIJBClipboard))
            return false;
        ScopedLock hold(mLock);
        *out = static_cast<cIJBClipboard*>(this);
        ++mRefCount;
        return true;
    }
    uint32_t AddRef() override {
        ScopedLock hold(mLock);
        return ++mRefCount;
    }
    uint32_t Release() override {
        {
            ScopedLock hold(mLock);
            if (mRefCount > 1)
                return --mRefCount;
            mRefCount = 0;
        }
        Close();
        delete this;
        return 0;
    }

    bool Open() override {
        SupportRef attach;
        bool opened = false;
        {
            ScopedLock hold(mLock);
            if (!mOpen) {
                mOpen = true;
                opened = true;
                if (mId == 0 && !mSupport)
                    attach = mSupport = SupportRef(new cXKWin32ClipboardSupport(this));
            }
        }
        if (attach)
            attach->Attach();
        if (opened)
            Notify(1, true);
        return true;
    }

    bool Close() override {
        {
            ScopedLock hold(mLock);
            if (!mOpen)
                return true;
        }
        Notify(0, true);
        SupportRef detach;
        {
            ScopedLock hold(mLock);
            RemoveFormat(kJBClipboardAllFormats);
            detach.Swap(mSupport);
            mOpen = false;
        }
        if (detach)
            detach->Detach();
        return true;
    }

    int32_t GetClipboardID() override {
        ScopedLock hold(mLock);
        return mId;
    }

    void SetClipboardID(int32_t id) override {
        SupportRef attach;
        SupportRef detach;
        {
            ScopedLock hold(mLock);
            mId = id;
            if (mOpen) {
                if (id != 0)
                    detach.Swap(mSupport);
                else if (!mSupport)
                    attach = mSupport = SupportRef(new cXKWin32ClipboardSupport(this));
            }
        }
        if (detach)
            detach->Detach();
        if (attach)
            attach->Attach();
    }

    bool GetNotify() override {
        ScopedLock hold(mLock);
        return mNotify;
    }
    void SetNotify(bool notify) override {
        ScopedLock hold(mLock);
        mNotify = notify;
    }
    uint32_t GetChangeCount() override {
        ScopedLock hold(mLock);
        return mChangeCount;
    }

    bool HasFormat(uint32_t format) override {
        ScopedLock hold(mLock);
        return mFormats.count(format) != 0;
    }

    uint32_t GetFormats(uint32_t* formats, uint32_t& count) override {
        ScopedLock hold(mLock);
        if (!formats) {
            count = static_cast<uint32_t>(mFormats.size());
            return count;
        }
        uint32_t filled = 0;
        for (auto it = mFormats.begin(); it != mFormats.end() && filled < count; ++it)
            formats[filled++] = it->first;
        count = filled;
        return count;
    }

    bool QueryFormatItem(uint32_t format, uint32_t iid, void** out) override {
        ScopedLock hold(mLock);
        auto it = mFormats.find(format);
        return it != mFormats.end() && it->second->QueryInterface(iid, out);
    }

    cIJBClipboardItem* GetFormatItem(uint32_t format) override {
        ScopedLock hold(mLock);
        auto it = mFormats.find(format);
        return it == mFormats.end() ? nullptr : it->second.Get();
    }

    bool SetFormatItem(cIJBClipboardItem* item, bool replaceAll) override {
        cJBRefPtr<cIJBString> mirrorText;
        SupportRef support;
        uint32_t value = 0;
        bool post = false;
        {
            ScopedLock hold(mLock);
            bool changed = false;
            if (replaceAll && !mFormats.empty()) {
                ++mReentry;
                RemoveFormat(kJBClipboardAllFormats);
                --mReentry;
                value = kJBClipboardAllFormats;
                changed = true;
            }
            if (item) {
                const uint32_t format = item->GetFormat();
                if (!mFormats.empty()) {
                    ++mReentry;
                    RemoveFormat(format);
                    --mReentry;
                }
                mFormats[format] = cJBRefPtr<cIJBClipboardItem>(item);
                value = format;
                changed = true;
                if (mId == 0 && format == kJBClipboardFormatText && mSupport &&
                    item->QueryData(kJBIID_cIJBString, mirrorText.ReceiveInto()))
                    support = mSupport;
            }
            if (!changed)
                return true;
            ++mChangeCount;
            post = mNotify && mReentry == 0 && value != 0;
        }
        // Written without the lock held: the system clipboard tells its
        // viewers at once, and those may come back to this clipboard.
        if (support)
            support->WriteText(mirrorText->CStr());
        if (post)
            Notify(value, false);
        return true;
    }

    bool RemoveFormat(uint32_t format) override {
        bool post = false;
        {
            ScopedLock hold(mLock);
            if (mFormats.empty())
                return false;
            bool done = false;
            if (format == kJBClipboardAllFormats) {
                mFormats.clear();
                done = true;
            } else {
                done = mFormats.erase(format) != 0;
            }
            if (!done)
                return false;
            ++mChangeCount;
            post = mNotify && mReentry == 0 && format != 0;
        }
        if (post)
            Notify(format, false);
        return true;
    }

    bool Reserved16(JBWord, JBWord, JBWord) override { return false; }

    bool GetText(cIJBString& out) override {
        ScopedLock hold(mLock);
        auto it = mFormats.find(kJBClipboardFormatText);
        if (it == mFormats.end())
            return false;
        cJBRefPtr<cIJBString> text;
        if (!it->second->QueryData(kJBIID_cIJBString, text.ReceiveInto()))
            return false;
        out.AssignString(*text);
        return true;
    }

    bool Reserved18(JBWord, JBWord, JBWord, JBWord) override { return false; }

    bool SetText(const cIJBString& text, bool replaceAll) override {
        cJBRefPtr<cIJBString> copy(new cXKString(text));
        cJBRefPtr<cIJBClipboardItem> item = cJBRefPtr<cIJBClipboardItem>::Adopt(
            JBCreateClipboardItem(kJBClipboardFormatText, copy.Get()));
        return SetFormatItem(item.Get(), replaceAll);
    }

    // The text that arrived from the system clipboard, with the draw guard up
    // so that it is not written back.
    void TakeSystemText(const std::string& text) {
        cXKString copy(text);
        SetText(copy, true);
    }

private:
    ~cJBClipboard() override = default;

    // Open and close are sent at once, format changes posted at the back.
    void Notify(uint32_t value, bool send) {
        int32_t id;
        {
            ScopedLock hold(mLock);
            if (!mNotify)
                return;
            id = mId;
        }
        cIJBWinMessageServer* server = GetMessageServer2();
        if (!server)
            return;
        const cJBWinMessage record{kJBMsgClipboardChanged, 0, static_cast<uint32_t>(id), value};
        if (send)
            server->Send(record);
        else
            server->Post(record, false);
    }

    bool mOpen = false;
    bool mNotify = false;
    uint32_t mRefCount = 0;
    int32_t mId = kJBClipboardNone;
    uint32_t mReentry = 0;
    uint32_t mChangeCount = 0;
    SupportRef mSupport;
    std::map<uint32_t, cJBRefPtr<cIJBClipboardItem>, std::less<uint32_t>,
             JBAllocator<std::pair<const uint32_t, cJBRefPtr<cIJBClipboardItem>>>>
        mFormats;
    cXKCriticalSection mLock;
};

void cXKWin32ClipboardSupport::OnChange(void* user) {
    auto* self = static_cast<cXKWin32ClipboardSupport*>(user);
    if (!self->mActive.load(std::memory_order_acquire) || !self->mOwner)
        return;
    std::string text;
    if (!self->ReadText(text))
        return;
    self->mDrawReentry.fetch_add(1, std::memory_order_acq_rel);
    self->mOwner->TakeSystemText(text);
    self->mDrawReentry.fetch_sub(1, std::memory_order_acq_rel);
}

// ---------------------------------------------------------------- service

class cJBClipboardService final : public cJBSystemService, public cIJBClipboardService {
public:
    cJBClipboardService() : cJBSystemService(kJBSID_ClipboardService, kJBClipboardServicePriority) {}

    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && iid == kJBIID_cIJBClipboardService) {
            ScopedLock hold(mLock);
            *out = static_cast<cIJBClipboardService*>(this);
            cJBSystemService::AddRef();
            return true;
        }
        return cJBSystemService::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBSystemService::AddRef(); }
    uint32_t Release() override { return cJBSystemService::Release(); }

    bool Init() override {
        ScopedLock hold(mLock);
        if (mInitialised)
            return true;
        mInitialised = true;
        auto clipboard = cJBRefPtr<cIJBClipboard>::Adopt(JBCreateClipboard());
        clipboard->SetClipboardID(0);
        clipboard->Open();
        mClipboards[0] = clipboard;
        return true;
    }

    bool Shutdown() override {
        ScopedLock hold(mLock);
        if (mInitialised) {
            mInitialised = false;
            RemoveClipboard(kJBClipboardAll);
        }
        return true;
    }

    uint32_t GetClipboardCount() override {
        ScopedLock hold(mLock);
        return static_cast<uint32_t>(mClipboards.size());
    }

    cIJBClipboard* GetClipboard(int32_t id) override {
        ScopedLock hold(mLock);
        auto it = mClipboards.find(id);
        return it == mClipboards.end() ? nullptr : it->second.Get();
    }

    uint32_t GetClipboards(cIJBClipboard** clipboards, uint32_t& count) override {
        ScopedLock hold(mLock);
        if (!clipboards) {
            count = static_cast<uint32_t>(mClipboards.size());
            return count;
        }
        uint32_t filled = 0;
        for (auto it = mClipboards.begin(); it != mClipboards.end() && filled < count; ++it) {
            it->second->AddRef();
            clipboards[filled++] = it->second.Get();
        }
        count = filled;
        return count;
    }

    bool AddClipboard(cIJBClipboard* clipboard) override {
        if (!clipboard)
            return false;
        ScopedLock hold(mLock);
        cJBRefPtr<cIJBClipboard> keep(clipboard);  // it may be the one removed
        const int32_t id = clipboard->GetClipboardID();
        RemoveClipboard(id);
        clipboard->Open();
        mClipboards[id] = keep;
        return true;
    }

    bool RemoveClipboard(int32_t id) override {
        ScopedLock hold(mLock);
        if (id == kJBClipboardAll) {
            Clipboards all;
            all.swap(mClipboards);
            for (auto& [key, clipboard] : all)
                clipboard->Close();
            return true;
        }
        auto it = mClipboards.find(id);
        if (it == mClipboards.end())
            return false;
        cJBRefPtr<cIJBClipboard> clipboard = it->second;
        mClipboards.erase(it);
        clipboard->Close();
        return true;
    }

    bool RemoveClipboardObject(cIJBClipboard* clipboard) override {
        ScopedLock hold(mLock);
        for (auto it = mClipboards.begin(); it != mClipboards.end(); ++it) {
            if (it->second.Get() == clipboard) {
                cJBRefPtr<cIJBClipboard> found = it->second;
                mClipboards.erase(it);
                found->Close();
                return true;
            }
        }
        return false;
    }

    bool HasFormat(uint32_t format, int32_t clipboardId) override {
        return Forward(clipboardId, [&](cIJBClipboard* c) { return c->HasFormat(format); });
    }

    uint32_t GetFormats(uint32_t* formats, uint32_t& count, int32_t clipboardId) override {
        ScopedLock hold(mLock);
        if (clipboardId == kJBClipboardAll) {
            uint32_t total = 0;
            for (auto& [id, clipboard] : mClipboards) {
                uint32_t n = 0;
                if (formats) {
                    if (total >= count)
                        break;
                    n = count - total;
                    clipboard->GetFormats(formats + total, n);
                } else {
                    clipboard->GetFormats(nullptr, n);
                }
                total += n;
            }
            count = total;
            return total;
        }
        auto it = mClipboards.find(clipboardId);
        if (it == mClipboards.end())
            return count;
        return it->second->GetFormats(formats, count);
    }

    int32_t FindClipboardWithFormat(uint32_t format) override {
        ScopedLock hold(mLock);
        for (auto& [id, clipboard] : mClipboards)
            if (clipboard->HasFormat(format))
                return id;
        return kJBClipboardNone;
    }

    bool QueryFormatItem(uint32_t format, uint32_t iid, void** out, int32_t clipboardId) override {
        return Forward(clipboardId, [&](cIJBClipboard* c) { return c->QueryFormatItem(format, iid, out); });
    }

    bool SetFormatItem(cIJBClipboardItem* item, bool replaceAll, int32_t clipboardId) override {
        return Forward(clipboardId, [&](cIJBClipboard* c) { return c->SetFormatItem(item, replaceAll); });
    }

    bool RemoveFormat(uint32_t format, int32_t clipboardId) override {
        return Forward(clipboardId, [&](cIJBClipboard* c) { return c->RemoveFormat(format); });
    }

    bool Reserved17(JBWord a, JBWord b, JBWord c, int32_t clipboardId) override {
        return Forward(clipboardId, [&](cIJBClipboard* cb) { return cb->Reserved16(a, b, c); });
    }

    bool GetText(cIJBString& out, int32_t clipboardId) override {
        return Forward(clipboardId, [&](cIJBClipboard* c) { return c->GetText(out); });
    }

    bool Reserved19(JBWord a, JBWord b, JBWord c, int32_t clipboardId) override {
        return Forward(clipboardId, [&](cIJBClipboard* cb) { return cb->Reserved18(a, b, c, 1); });
    }

    bool SetText(const cIJBString& text, bool replaceAll, int32_t clipboardId) override {
        return Forward(clipboardId, [&](cIJBClipboard* c) { return c->SetText(text, replaceAll); });
    }

private:
    using Clipboards = std::map<int32_t, cJBRefPtr<cIJBClipboard>, std::less<int32_t>,
                                JBAllocator<std::pair<const int32_t, cJBRefPtr<cIJBClipboard>>>>;

    ~cJBClipboardService() override {
        Clipboards all;
        all.swap(mClipboards);
        for (auto& [id, clipboard] : all)
            clipboard->Close();
    }

    // "Any" stops at the first clipboard that answers true; "all" calls every
    // clipboard and answers false; any other id calls that clipboard alone.
    template <class Call>
    bool Forward(int32_t clipboardId, Call call) {
        ScopedLock hold(mLock);
        if (clipboardId == kJBClipboardAny) {
            for (auto& [id, clipboard] : mClipboards)
                if (call(clipboard.Get()))
                    return true;
            return false;
        }
        if (clipboardId == kJBClipboardAll) {
            for (auto& [id, clipboard] : mClipboards)
                call(clipboard.Get());
            return false;
        }
        auto it = mClipboards.find(clipboardId);
        return it != mClipboards.end() && call(it->second.Get());
    }

    bool mInitialised = false;
    Clipboards mClipboards;
    cXKCriticalSection mLock;
};

}  // namespace

cIJBClipboardItem* JBCreateClipboardItem(uint32_t format, cIJBUnknown* data) {
    auto* item = new cJBClipboardItem(format, data);
    item->AddRef();
    return item;
}

cIJBClipboard* JBCreateClipboard() {
    auto* clipboard = new cJBClipboard;
    clipboard->AddRef();
    return clipboard;
}

cIJBSystemService* JBCreateClipboardService() {
    auto* service = new cJBClipboardService;
    service->cJBSystemService::AddRef();
    return service;
}
