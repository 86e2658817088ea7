// The name map and periodic clock services, the registration of the
// framework services, and the framework class director.

#include <cstring>
#include <map>
#include <string>

#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/io/h/JBMarkupReader.h"
#include "framework/maths/h/JBSurface.h"
#include "framework/system/h/XKCursor.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBFrameworkServices.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/system/h/XKTimer.h"
#include "framework/text/h/JBString.h"

namespace {

// ---------------------------------------------------------------- name map

class cJBStringMapService final : public cJBSystemService, public cIJBStringMap {
public:
    cJBStringMapService() : cJBSystemService(kJBSID_StringMapService, kJBStringMapServicePriority) {}

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBStringMap*>(this), iid, out, {kJBIID_cIJBStringMap}) ||
               cJBSystemService::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBSystemService::AddRef(); }
    uint32_t Release() override { return cJBSystemService::Release(); }

    bool AddEntry(const cIJBString& text) override {
        const std::string whole(text.Data(), text.Length());
        const std::size_t separator = whole.find("://");
        if (separator == std::string::npos)
            return false;
        Entry entry;
        entry.scheme.SetChars(whole.data(), static_cast<uint32_t>(separator));
        const std::string rest = whole.substr(separator + 3);
        const std::size_t nameEnd = rest.find('/');
        if (nameEnd == std::string::npos) {
            entry.name.SetChars(rest.data(), static_cast<uint32_t>(rest.size()));
        } else {
            entry.name.SetChars(rest.data(), static_cast<uint32_t>(nameEnd));
            const std::size_t valueEnd = rest.find('/', nameEnd + 1);
            const std::size_t valueLength =
                (valueEnd == std::string::npos ? rest.size() : valueEnd) - (nameEnd + 1);
            entry.value.SetChars(rest.data() + nameEnd + 1, static_cast<uint32_t>(valueLength));
        }
        // A multimap puts an equal key after the ones already there, which
        // keeps each scheme's entries in their order of addition.
        mEntries.emplace(std::string(entry.scheme.Data(), entry.scheme.Length()), std::move(entry));
        return true;
    }

    bool RemoveEntry(const char* scheme) override {
        if (!scheme)
            return true;
        auto it = mEntries.find(scheme);
        if (it != mEntries.end())
            mEntries.erase(it);
        return true;
    }

    bool FindValue(const char* scheme, const cIJBString& name, cIJBString& out) override {
        if (!scheme)
            return false;
        auto [begin, end] = mEntries.equal_range(scheme);
        for (auto it = begin; it != end; ++it) {
            if (it->second.name.EqualsString(name, true)) {
                out.AssignString(it->second.value);
                return true;
            }
        }
        return false;
    }

    bool FormatEntry(const char* scheme, const cIJBString& name, const cIJBString& value,
                     cIJBString& out) override {
        if (!scheme)
            return false;
        cXKString text(scheme);
        text.AppendChars("://", 3);
        text.AppendString(name);
        text.AppendChars("/", 1);
        text.AppendString(value);
        out.AssignString(text);
        return true;
    }

    bool EnumerateScheme(const char* scheme, JBStringMapEnumFn function, JBWord user) override {
        if (!function || !user)
            return false;
        if (!scheme)
            return true;
        auto [begin, end] = mEntries.equal_range(scheme);
        for (auto it = begin; it != end; ++it)
            function(it->second.name, it->second.value, user);
        return true;
    }

private:
    struct Entry {
        cXKString scheme;
        cXKString name;
        cXKString value;
    };
    // std::string orders byte by byte as unsigned characters, the shorter
    // first on a common prefix.
    using Entries =
        std::multimap<std::string, Entry, std::less<>, JBAllocator<std::pair<const std::string, Entry>>>;

    ~cJBStringMapService() override = default;

    Entries mEntries;
};

// ---------------------------------------------------------------- periodic clock

class cJBPeriodicService final : public cJBAtomicUnknownImplOf<cIJBPeriodicSystemService>,
                                 public cIJBPeriodicService {
public:
    using Base = cJBAtomicUnknownImplOf<cIJBPeriodicSystemService>;

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBPeriodicService*>(this), iid, out,
                                 {kJBIID_cIJBPeriodicService}) ||
               JBAnswerInterface(static_cast<cIJBPeriodicSystemService*>(this), iid, out,
                                 {kJBIID_cIJBSystemService, kJBIID_cIJBUnknown});
    }
    uint32_t AddRef() override { return Base::AddRef(); }
    uint32_t Release() override { return Base::Release(); }

    // The service part, as cJBSystemService has it.
    uint32_t GetServiceID() override { return mServiceId; }
    void SetServiceID(uint32_t id) override { mServiceId = id; }
    int32_t GetServicePriority() override { return kJBPeriodicServicePriority; }
    bool IsServiceRunning() override { return mRunning; }
    void SetServiceRunning(bool running) override { mRunning = running; }
    bool Init() override {
        if (cIJBFrameWork* framework = ::GetFrameWork())
            framework->AddTickService(this);
        mStopwatch.Start();
        return true;
    }
    bool Shutdown() override {
        if (cIJBFrameWork* framework = ::GetFrameWork())
            framework->RemoveTickService(this);
        return true;
    }
    bool OnTick(uint32_t) override {
        const uint32_t elapsed = mStopwatch.GetElapsed();
        const uint32_t target = mOffset + elapsed;
        const uint32_t step = target - mTime;
        mLastRaw = elapsed;
        mLastStep = step;
        // Compared unsigned, so a clock moved back counts as a large step.
        if (step <= mMaxStep) {
            mTime = target;
        } else {
            mTime += mMaxStep;
            mLastStep = mMaxStep;
            mOffset = mTime - elapsed;
        }
        ++mTicks;
        return true;
    }
    bool OnIdle(int32_t) override { return true; }
    int32_t GetServiceTickPriority() override { return kJBPeriodicServicePriority; }
    void SetOffset(uint32_t offset) override { mOffset = offset; }

    // cIJBPeriodicService
    uint32_t GetTime() override { return mTime; }
    uint32_t GetLastStep() override { return mLastStep; }
    uint32_t GetTickCount() override { return mTicks; }
    void SetMaxStep(uint32_t step) override { mMaxStep = step; }

private:
    ~cJBPeriodicService() override = default;

    uint32_t mServiceId = kJBSID_PeriodicService;
    bool mRunning = false;
    uint32_t mTime = 0;
    uint32_t mLastStep = 0;
    uint32_t mLastRaw = 0;
    uint32_t mTicks = 0;
    uint32_t mOffset = 0;
    uint32_t mMaxStep = kJBPeriodicDefaultMaxStep;
    cXKTimer mStopwatch{cXKTimer::kModeMilliseconds};
};

// ---------------------------------------------------------------- class director

constexpr uint32_t kFrameWorkClassDirectorID = 0x252EBA2E;

class cJBFrameWorkClassDirector final : public cJBCOMDirector {
public:
    cJBFrameWorkClassDirector() {
        JBRegisterMessageClasses(*this);
        JBRegisterSurfaceClasses(*this);
        JBRegisterMarkupClasses(*this);
        JBRegisterCursorClasses(*this);
    }
    uint32_t GetDirectorID() override { return kFrameWorkClassDirectorID; }

    // Registers a message server with the framework; a server that cannot be
    // made, or a framework that already has one, is passed over.
    bool OnStart(cIJBCOM* com) override {
        if (!com)
            return true;
        void* out = nullptr;
        if (!com->GetClassObject(kJBCLSID_cJBMessageServer, kJBIID_cIJBSystemService, &out) || !out)
            return true;
        auto* service = static_cast<cIJBSystemService*>(out);
        if (cIJBFrameWork* framework = com->GetFrameWork())
            framework->RegisterService(service);
        service->Release();
        return true;
    }
};

bool RegisterNew(cIJBFrameWork& framework, cIJBSystemService* service) {
    cJBRefPtr<cIJBSystemService> held = cJBRefPtr<cIJBSystemService>::Adopt(service);
    return framework.RegisterService(held.Get());
}

}  // namespace

cIJBSystemService* JBCreateStringMapService() {
    auto* service = new cJBStringMapService;
    service->cJBSystemService::AddRef();
    return service;
}

cIJBSystemService* JBCreatePeriodicService() {
    auto* service = new cJBPeriodicService;
    service->Base::AddRef();
    return service;
}

bool JBRegisterFrameworkServices(cIJBFrameWork& framework) {
    bool ok = RegisterNew(framework, JBCreatePeriodicService());
    ok = RegisterNew(framework, JBCreateStringMapService()) && ok;
    ok = RegisterNew(framework, JBCreateClipboardService()) && ok;
    return ok;
}

cJBCOMDirector* GetFrameWorkClassDirector() {
    static cJBFrameWorkClassDirector director;
    return &director;
}
