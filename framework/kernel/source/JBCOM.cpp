#include "framework/kernel/h/JBCOM.h"

#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/system/h/JBMemory.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/system/h/XKDate.h"
#include "framework/system/h/XKLock.h"
#include "framework/system/h/XKRandom.h"
#include "framework/system/h/XKThread.h"
#include "framework/text/h/JBString.h"
#include "framework/text/h/JBTextUtils.h"
#include "platform/h/PlatClock.h"
#include "platform/h/PlatModule.h"

namespace {

constexpr const char* kEntryPointName = "JBDllGetJBCOMDirector";
using EntryPoint = cIJBCOMDirector* (*)();

// One component library file. The component object owns the record for its
// whole life; counts never delete it.
class cJBCOMLibrary final : public cJBCountedSlotsOf<cJBCOMLibrary, cIJBCOMLibrary, true> {
public:
    cJBCOMLibrary(const cIJBString& path, cIJBCOM* com) : mPath(path), mCOM(com) {}
    ~cJBCOMLibrary() override { Unload(); }
    cJBCOMLibrary(const cJBCOMLibrary&) = delete;
    cJBCOMLibrary& operator=(const cJBCOMLibrary&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBCOMLibrary*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIJBCOMLibrary});
    }
    uint32_t Release() override { return DropRef(); }
    bool GetPath(cIJBString& out) override {
        out.SetChars(mPath.Data(), mPath.Length());
        return true;
    }
    cIJBCOMDirector* GetDirector() override { return mDirector; }
    void* GetModule() override { return mModule; }
    bool IsLoaded() override { return mLoaded; }

    // Loads the file, finds its entry point and initialises its director.
    // Any failure leaves the library unloaded.
    bool Load() {
        if (mLoaded)
            return true;
        try {
            mModule = plat::LoadModule(std::string(mPath.Data(), mPath.Length()));
        } catch (...) {
            mModule = nullptr;
        }
        if (!mModule)
            return false;
        mLoaded = true;

        EntryPoint entry = nullptr;
        try {
            entry = reinterpret_cast<EntryPoint>(plat::GetExport(mModule, kEntryPointName));
        } catch (...) {
            entry = nullptr;
        }
        cIJBCOMDirector* director = nullptr;
        if (entry) {
            try {
                director = entry();
            } catch (...) {
                director = nullptr;
            }
        }
        if (!director) {
            Unload();
            return false;
        }
        mDirector = director;
        if (!director->InitializeCOM(mCOM, mPath)) {
            Unload();
            return false;
        }
        return true;
    }

    bool Unload() {
        if (mLoaded) {
            mDirector = nullptr;
            try {
                plat::FreeModule(mModule);
            } catch (...) {
            }
            mModule = nullptr;
            mLoaded = false;
        }
        return true;
    }

private:
    bool mLoaded = false;
    cIJBCOMDirector* mDirector = nullptr;  // not counted: directors are static
    cXKString mPath;
    plat::Module* mModule = nullptr;
    cIJBCOM* mCOM;
};

// The system-service face of the component object. It lives inside the
// component object, so its counts never delete it.
class cJBCOMServicePart final : public cJBSystemService {
public:
    explicit cJBCOMServicePart(cIJBCOM& owner)
        : cJBSystemService(kJBServiceID_COM, kJBServicePriority_COM), mOwner(owner) {}

    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && iid == kJBIID_cIJBCOM)
            return mOwner.QueryInterface(iid, out);
        return cJBSystemService::QueryInterface(iid, out);
    }
    uint32_t Release() override { return RemoveRef(); }

private:
    cIJBCOM& mOwner;
};

// Seconds since 2 February 1997, 00:00 local time.
uint32_t UniqueIdSeconds() {
    std::tm local{};
    if (!plat::LocalTime(plat::WallSeconds(), local))
        return 0;
    const int64_t days = static_cast<int64_t>(DateToJDN(local.tm_mon + 1, local.tm_mday,
                                                        local.tm_year + 1900)) -
                         DateToJDN(2, 2, 1997);
    const int64_t seconds =
        days * 86400 + local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    return static_cast<uint32_t>(seconds);
}

constexpr uint32_t kUniqueIdSecondsMask = 0x1FFFFFFF;
constexpr uint32_t kUniqueIdsPerSecond = 8;

}  // namespace

struct cJBCOM::Impl : public cJBHeapObject {
    struct ClassEntry {
        uint32_t version;
        cJBCOMLibrary* library;
    };
    using ClassMap = std::map<uint32_t, ClassEntry, std::less<uint32_t>,
                              JBAllocator<std::pair<const uint32_t, ClassEntry>>>;
    // Paths are compared byte by byte, so keys are case-sensitive.
    using LibrarySet = std::map<std::string, std::unique_ptr<cJBCOMLibrary>>;

    explicit Impl(cJBCOM& owner) : service(owner) {}

    // Enters a class id of the library being added. A later library takes a
    // class id over only with a higher version.
    static void RegisterLibraryClass(uint32_t classId, uint32_t version, JBWord user) {
        Impl* impl = reinterpret_cast<Impl*>(user);
        if (!impl->current)
            return;
        auto it = impl->classes.find(classId);
        if (it != impl->classes.end() && it->second.version < version)
            impl->classes.erase(it);
        impl->classes.emplace(classId, ClassEntry{version, impl->current});
    }

    // Waits until ids may be handed out again; called with the lock held, so
    // concurrent callers queue behind it.
    void WaitForNextIdTime() {
        while (plat::WallSeconds() < nextIdTime)
            SleepMicroseconds(250000);
    }

    cJBCOMServicePart service;
    cXKCriticalSection lock;
    bool initialised = false;
    ClassMap classes;
    LibrarySet libraries;
    cJBCOMLibrary* current = nullptr;
    cIJBFrameWork* framework = nullptr;
    cIJBCOMDirector* programDirector = nullptr;
    cXKRandom random{-1};
    int64_t nextIdTime = 0;
};

cJBCOM::cJBCOM() : mImpl(new Impl(*this)) {}

cJBCOM::~cJBCOM() {
    // The program director is static and may outlive this object; GetCOM()
    // must not hand out a destroyed one. (At exit it may be gone already.)
    if (cJBProgramDirector* director = cJBProgramDirector::GetIfBuilt())
        director->ForgetCOM(this);
    delete mImpl;
}

bool cJBCOM::QueryInterface(uint32_t iid, void** out) {
    return JBAnswerInterface(static_cast<cIJBCOM*>(this), iid, out, {kJBIID_cIJBCOM}) ||
           mImpl->service.QueryInterface(iid, out);
}

uint32_t cJBCOM::AddRef() { return mImpl->service.AddRef(); }

uint32_t cJBCOM::Release() { return mImpl->service.Release(); }

bool cJBCOM::GetClassObject(uint32_t classId, uint32_t iid, void** out) {
    cJBCOMLibrary* library = nullptr;
    {
        ScopedLock guard(mImpl->lock);
        auto it = mImpl->classes.find(classId);
        if (it != mImpl->classes.end()) {
            library = it->second.library;
            // Loading under the lock keeps two threads from loading the same
            // library at once; the creation itself runs unlocked.
            if (!library->Load())
                return false;
        }
    }
    if (library) {
        cIJBCOMDirector* director = library->GetDirector();
        return director && director->GetClassObject(classId, iid, out);
    }
    if (classId == kJBCLSID_FrameWork) {
        cIJBFrameWork* framework = mImpl->framework;
        return framework && framework->QueryInterface(iid, out);
    }
    cIJBCOMDirector* director = mImpl->programDirector;
    if (!director)
        director = GetProgramDirector();
    return director->GetClassObject(classId, iid, out);
}

cIJBFrameWork* cJBCOM::GetFrameWork() { return mImpl->framework; }

bool cJBCOM::AddLibrary(const cIJBString& path) {
    cJBCOMLibrary* library = nullptr;
    {
        ScopedLock guard(mImpl->lock);
        std::string key(path.Data(), path.Length());
        if (mImpl->libraries.count(key))
            return true;  // a library is added once, and not reloaded here
        auto record = std::make_unique<cJBCOMLibrary>(path, this);
        library = record.get();
        mImpl->libraries.emplace(std::move(key), std::move(record));
    }
    cIJBCOMDirector* director = nullptr;
    {
        ScopedLock guard(mImpl->lock);
        if (!library->Load())
            return false;  // the path stays known, unloaded
        director = library->GetDirector();
        mImpl->current = library;
        director->EnumClassObjects(&Impl::RegisterLibraryClass, reinterpret_cast<JBWord>(mImpl));
        mImpl->current = nullptr;
    }
    director->OnStart(this);
    return true;
}

void cJBCOM::FreeUnusedLibraries() {
    ScopedLock guard(mImpl->lock);
    for (auto& [path, library] : mImpl->libraries) {
        if (library->IsLoaded() && library->GetDirector() && library->GetDirector()->CanUnloadNow())
            library->Unload();
    }
}

bool cJBCOM::NewUniqueId(uint32_t& out) {
    ScopedLock guard(mImpl->lock);
    mImpl->WaitForNextIdTime();
    const uint32_t r = mImpl->random.NextBelow(kUniqueIdsPerSecond);
    out = (UniqueIdSeconds() & kUniqueIdSecondsMask) | (r << 29);
    mImpl->nextIdTime = plat::WallSeconds() + 1;
    return true;
}

bool cJBCOM::NewUniqueIds(uint32_t* ids, uint32_t count) {
    ScopedLock guard(mImpl->lock);
    if (count == 0)
        return true;
    if (!ids)
        return false;
    mImpl->WaitForNextIdTime();
    const uint32_t seconds = UniqueIdSeconds();
    for (uint32_t i = 0; i < count; ++i) {
        ids[i] = ((seconds + i / kUniqueIdsPerSecond) & kUniqueIdSecondsMask) |
                 ((i % kUniqueIdsPerSecond) << 29);
    }
    mImpl->nextIdTime =
        plat::WallSeconds() + (static_cast<int64_t>(count) + kUniqueIdsPerSecond - 1) / kUniqueIdsPerSecond;
    return true;
}

bool cJBCOM::Init() {
    if (mImpl->initialised)
        return true;
    mImpl->framework = ::GetFrameWork();
    cJBProgramDirector* director = GetProgramDirector();
    mImpl->programDirector = director;
    // Look-up by name of the executable's entry point works whether or not
    // the executable exports its dynamic symbols.
    plat::RegisterProgramExport(kEntryPointName,
                                reinterpret_cast<plat::ExportedFunction>(&JBDllGetJBCOMDirector));
    cXKString path;
    GetModulePath(path);
    const bool ok = director->InitializeCOM(this, path);
    if (ok)
        mImpl->initialised = true;
    return ok;
}

void cJBCOM::Shutdown() {
    if (!mImpl->initialised)
        return;
    {
        ScopedLock guard(mImpl->lock);
        for (auto& [path, library] : mImpl->libraries)
            library->Unload();
    }
    mImpl->framework = nullptr;
    mImpl->initialised = false;
}

void cJBCOM::SetServiceRunning(bool running) { mImpl->service.SetServiceRunning(running); }

void cJBCOM::EnumLibraries(JBCOMEnumLibraryFn function, JBWord user) {
    if (!function)
        return;
    // Records live as long as the component object, so the walk can run
    // unlocked and the function may add libraries meanwhile.
    std::vector<cJBCOMLibrary*> records;
    {
        ScopedLock guard(mImpl->lock);
        for (auto& [path, library] : mImpl->libraries)
            records.push_back(library.get());
    }
    for (cJBCOMLibrary* library : records) {
        if (!function(library, user))
            break;
    }
}

uint32_t cJBCOM::GetLibraries(cIJBCOMLibrary** libraries, uint32_t& count) {
    ScopedLock guard(mImpl->lock);
    if (!libraries) {
        count = static_cast<uint32_t>(mImpl->libraries.size());
        return count;
    }
    uint32_t filled = 0;
    for (auto& [path, library] : mImpl->libraries) {
        if (filled >= count)
            break;
        library->AddRef();
        libraries[filled++] = library.get();
    }
    count = filled;
    return count;
}

bool cJBCOM::IsInitialized() const { return mImpl->initialised; }

cIJBCOM* GetCOM() { return GetProgramDirector()->GetCOM(); }

const char* GetModuleName() { return "monolithic"; }

extern "C" cIJBCOMDirector* JBDllGetJBCOMDirector() { return GetProgramDirector(); }
