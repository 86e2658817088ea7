#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/h/QHAppProperties.h"
#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/system/h/JBRefCount.h"

namespace {

struct CaseLess {
    bool operator()(const std::string& a, const std::string& b) const {
        const std::size_t n = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < n; ++i) {
            unsigned char x = static_cast<unsigned char>(a[i]);
            unsigned char y = static_cast<unsigned char>(b[i]);
            if (x >= 'A' && x <= 'Z')
                x = static_cast<unsigned char>(x - 'A' + 'a');
            if (y >= 'A' && y <= 'Z')
                y = static_cast<unsigned char>(y - 'A' + 'a');
            if (x != y)
                return x < y;
        }
        return a.size() < b.size();
    }
};

class cQHPropertiesService;

// The service's property holder: the values live in a plain named set; the
// count is the service's, and a store goes through the service so that its
// listeners hear of it.
class cQHServiceHolder final : public cXKPropertyHolderBase {
public:
    explicit cQHServiceHolder(cQHPropertiesService& owner) : mOwner(owner) {}

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    bool SetProperty(const char* name, const Any& value) override;
    bool RemoveProperty(const char* name) override { return mSet->RemoveProperty(name); }
    void RemoveAll() override { mSet->RemoveAll(); }
    bool First(std::string* name, Any** value) override { return mSet->First(name, value); }
    bool Next(std::string* name, Any** value) override { return mSet->Next(name, value); }
    Any* GetProperty(const char* name) override { return mSet->GetProperty(name); }
    bool CopyPropertyTo(const char* name, Any& target) override { return mSet->CopyPropertyTo(name, target); }
    bool HasProperty(const char* name) override { return mSet->HasProperty(name); }
    uint32_t Count() override { return mSet->Count(); }
    void CopyFrom(cXKPropertyHolderBase& other) override {
        if (&other != this)
            mSet->CopyFrom(other);
    }
    ~cQHServiceHolder() override { mSet->Release(); }
    const char* GetKeyName(uint32_t key, cIJBString& text) override { return mSet->GetKeyName(key, text); }

    bool Store(const char* name, const Any& value) { return mSet->SetProperty(name, value); }

private:
    cQHPropertiesService& mOwner;
    cJBPropertySetString* mSet = [] {
        auto* set = new cJBPropertySetString();
        set->AddRef();
        return set;
    }();
};

class cQHPropertiesService final : public cJBSystemService, public cIQHPropertyListenerRegistry {
public:
    cQHPropertiesService() : cJBSystemService(kQHServiceID_Properties, 0, 0), mHolder(*this) {}
    ~cQHPropertiesService() override { DropListeners(); }

    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out)
            return false;
        if (iid == kQHIID_cIQHPropertyListenerRegistry) {
            *out = static_cast<cIQHPropertyListenerRegistry*>(this);
            AddRef();
            return true;
        }
        if (iid == kJBIID_cXKPropertyHolderBase) {
            *out = static_cast<cXKPropertyHolderBase*>(&mHolder);
            AddRef();
            return true;
        }
        return cJBSystemService::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBSystemService::AddRef(); }
    uint32_t Release() override { return cJBSystemService::Release(); }

    bool Init() override { return true; }
    bool Shutdown() override {
        DropListeners();
        mHolder.RemoveAll();
        return true;
    }
    bool OnTick(uint32_t) override { return true; }
    bool OnIdle(int32_t) override { return true; }

    cXKPropertyHolderBase* GetPropertySet() override { return &mHolder; }

    bool SetProperty(const char* name, const Any& value) {
        if (!name || !mHolder.Store(name, value))
            return false;
        Notify(name, nullptr);
        return true;
    }

    bool AddPropertyListener(cIJBMessageTarget* receiver, uint32_t messageId, const char* name,
                             const Any* defaultValue) override {
        if (!receiver || !name)
            return false;
        Subscribers& subs = mListeners[name];
        if (!subs.emplace(receiver, messageId).second)
            return false;
        receiver->AddRef();
        if (mHolder.HasProperty(name))
            Notify(name, receiver);
        else if (defaultValue)
            SetProperty(name, *defaultValue);
        return true;
    }

    bool RemovePropertyListener(cIJBMessageTarget* receiver, uint32_t, const char* name) override {
        if (!name)
            return false;
        auto it = mListeners.find(name);
        if (it == mListeners.end())
            return false;
        auto sub = it->second.find(receiver);
        if (sub != it->second.end()) {
            it->second.erase(sub);
            receiver->Release();
        }
        if (it->second.empty())
            mListeners.erase(it);
        return true;
    }

    bool RemoveListenerEverywhere(cIJBMessageTarget* receiver) override {
        bool removed = false;
        for (auto it = mListeners.begin(); it != mListeners.end();) {
            auto sub = it->second.find(receiver);
            if (sub != it->second.end()) {
                it->second.erase(sub);
                receiver->Release();
                removed = true;
            }
            it = it->second.empty() ? mListeners.erase(it) : std::next(it);
        }
        return removed;
    }

private:
    // Unique and ordered by receiver: one subscription per receiver and name.
    using Subscribers = std::map<cIJBMessageTarget*, uint32_t>;

    // Tells the name's listeners (or only one of them) the current value.
    // Handlers may set properties and change subscriptions while this runs,
    // so it works on a counted copy of the list, skips listeners removed in
    // the meantime and fetches the value afresh for each delivery.
    void Notify(const char* name, cIJBMessageTarget* only) {
        auto it = mListeners.find(name);
        if (it == mListeners.end())
            return;
        const std::string key = it->first;
        std::vector<std::pair<cIJBMessageTarget*, uint32_t>> targets;
        for (const auto& sub : it->second) {
            if (only && sub.first != only)
                continue;
            sub.first->AddRef();
            targets.push_back(sub);
        }
        cIJBMessage* message = JBNewMessage(0);
        message->SetData1Ptr(key.c_str());
        for (const auto& [target, messageId] : targets) {
            Any* value = mHolder.GetProperty(key.c_str());
            if (value && StillListening(key, target)) {
                message->SetType(messageId);
                message->SetData2Ptr(value);
                target->DoMessage(message);
            }
            target->Release();
        }
        message->Release();
    }

    bool StillListening(const std::string& name, cIJBMessageTarget* target) const {
        auto it = mListeners.find(name);
        return it != mListeners.end() && it->second.count(target) != 0;
    }

    void DropListeners() {
        auto listeners = std::move(mListeners);
        mListeners.clear();
        for (auto& [name, subs] : listeners)
            for (auto& sub : subs)
                sub.first->Release();
    }

    cQHServiceHolder mHolder;
    std::map<std::string, Subscribers, CaseLess> mListeners;
};

bool cQHServiceHolder::QueryInterface(uint32_t iid, void** out) {
    if (out && iid == kJBIID_cXKPropertyHolderBase) {
        *out = static_cast<cXKPropertyHolderBase*>(this);
        AddRef();
        return true;
    }
    return mOwner.QueryInterface(iid, out);
}

uint32_t cQHServiceHolder::AddRef() { return mOwner.AddRef(); }
uint32_t cQHServiceHolder::Release() { return mOwner.Release(); }
bool cQHServiceHolder::SetProperty(const char* name, const Any& value) { return mOwner.SetProperty(name, value); }

}  // namespace

cIJBSystemService* QHCreatePropertiesService() {
    auto* service = new cQHPropertiesService();
    service->AddRef();
    return service;
}
