#include "framework/kernel/h/JBCOMDirector.h"

#include <algorithm>
#include <atomic>

#include "framework/kernel/h/JBFrameWork.h"
#include "framework/text/h/JBCommandLine.h"

cJBCOMDirector::cJBCOMDirector() = default;

cJBCOMDirector::~cJBCOMDirector() = default;

bool cJBCOMDirector::QueryInterface(uint32_t iid, void** out) {
    if (!out)
        return false;
    if (iid == kJBIID_cIJBUnknown || iid == kJBIID_cIJBCOMDirector)
        *out = static_cast<cIJBCOMDirector*>(this);
    else if (iid == kJBIID_cIJBFrameWorkHook)
        *out = static_cast<cIJBFrameWorkHook*>(this);
    else
        return false;
    AddRef();
    return true;
}

uint32_t cJBCOMDirector::AddRef() { return __atomic_add_fetch(&mRefCount, 1, __ATOMIC_ACQ_REL); }

uint32_t cJBCOMDirector::Release() { return RemoveRef(); }

bool cJBCOMDirector::InitializeCOM(cIJBCOM* com, const cIJBString& libraryPath) {
    if (!com)
        return false;
    mCOM = com;
    mFrameWork = com->GetFrameWork();
    if (&libraryPath != &mLibraryPath)
        mLibraryPath.SetChars(libraryPath.Data(), libraryPath.Length());
    for (cJBCOMDirector* child : mChildren)
        child->InitializeCOM(com, mLibraryPath);
    return true;
}

bool cJBCOMDirector::OnStart(cIJBCOM*) { return true; }

void cJBCOMDirector::EnumClassObjects(JBCOMEnumClassFn function, JBWord user) {
    if (!function)
        return;
    for (cJBCOMDirector* child : mChildren)
        child->EnumClassObjects(function, user);
    for (const auto& [classId, factory] : mFactories)
        function(classId, 0, user);
}

bool cJBCOMDirector::GetClassObject(uint32_t classId, uint32_t iid, void** out) {
    for (cJBCOMDirector* child : mChildren) {
        if (child->GetClassObject(classId, iid, out))
            return true;
    }
    auto it = mFactories.find(classId);
    if (it == mFactories.end())
        return false;
    const Factory& factory = it->second;
    switch (factory.kind) {
    case kFactoryCreator: {
        cIJBUnknown* object = reinterpret_cast<JBCOMCreatorFn>(factory.function)();
        if (!object)
            return false;
        if (object->QueryInterface(iid, out))
            return true;
        // Nobody else knows the new object: one reference taken and dropped
        // destroys it.
        object->AddRef();
        object->Release();
        return false;
    }
    case kFactoryCallback:
        return reinterpret_cast<JBCOMCallbackFn>(factory.function)(iid, out);
    default:
        return false;
    }
}

bool cJBCOMDirector::CanUnloadNow() {
    // A library may go only when nobody holds its director and none of the
    // directors it brought along objects.
    if (GetRefCount() != 0)
        return false;
    return std::all_of(mChildren.begin(), mChildren.end(),
                       [](cJBCOMDirector* child) { return child->CanUnloadNow(); });
}

bool cJBCOMDirector::Reserved8() { return true; }

uint32_t cJBCOMDirector::GetRefCount() { return __atomic_load_n(&mRefCount, __ATOMIC_ACQUIRE); }

uint32_t cJBCOMDirector::RemoveRef() {
    uint32_t seen = __atomic_load_n(&mRefCount, __ATOMIC_ACQUIRE);
    while (seen != 0) {
        if (__atomic_compare_exchange_n(&mRefCount, &seen, seen - 1, false, __ATOMIC_ACQ_REL,
                                        __ATOMIC_ACQUIRE))
            return seen - 1;
    }
    return 0;
}

cIJBFrameWork* cJBCOMDirector::GetFrameWork() { return mFrameWork; }

cIJBCOM* cJBCOMDirector::GetCOM() { return mCOM; }

void cJBCOMDirector::GetLibraryPath(cIJBString& out) {
    out.SetChars(mLibraryPath.Data(), mLibraryPath.Length());
}

uint32_t cJBCOMDirector::Reserved15() { return 0; }

bool cJBCOMDirector::OnFrameWorkStarting() { return true; }
bool cJBCOMDirector::PreAppInit() { return true; }
bool cJBCOMDirector::OnAppStarted() { return true; }
bool cJBCOMDirector::OnShutdownBegin() { return true; }
bool cJBCOMDirector::OnAppShutDown() { return true; }
bool cJBCOMDirector::OnServicesShutDown() { return true; }
bool cJBCOMDirector::OnAbortiveQuit() { return true; }
bool cJBCOMDirector::OnUnused() { return true; }

void cJBCOMDirector::AddDirector(cJBCOMDirector* child) {
    if (!child || child == this)
        return;
    child->InitializeCOM(GetCOM(), mLibraryPath);
    // Each descendant is entered before the director that held it. The copy
    // keeps the walk safe should the child's list change meanwhile.
    const auto grandchildren = child->mChildren;
    for (cJBCOMDirector* grandchild : grandchildren)
        AddDirector(grandchild);
    if (std::find(mChildren.begin(), mChildren.end(), child) == mChildren.end())
        mChildren.push_back(child);
}

void cJBCOMDirector::ForgetCOM(const cIJBCOM* com) {
    if (mCOM == com) {
        mCOM = nullptr;
        mFrameWork = nullptr;
    }
}

void cJBCOMDirector::RegisterFactory(uint32_t classId, void* function, uint32_t kind) {
    if (!function)
        return;
    mFactories.emplace(classId, Factory{function, kind});
}

void cJBCOMDirector::RegisterClassFactory(uint32_t classId, JBCOMCreatorFn creator) {
    RegisterFactory(classId, reinterpret_cast<void*>(creator), kFactoryCreator);
}

void cJBCOMDirector::RegisterClassCallback(uint32_t classId, JBCOMCallbackFn callback) {
    RegisterFactory(classId, reinterpret_cast<void*>(callback), kFactoryCallback);
}

// ---- The program director.

namespace {
std::atomic<cJBProgramDirector*> gBuiltProgramDirector{nullptr};
}

cJBProgramDirector::cJBProgramDirector() {
    if (!mCOM) {
        if (cIJBFrameWork* framework = ::GetFrameWork())
            mCOM = framework->GetCOMObject();
    }
    gBuiltProgramDirector.store(this, std::memory_order_release);
}

cJBProgramDirector::~cJBProgramDirector() {
    gBuiltProgramDirector.store(nullptr, std::memory_order_release);
}

cJBProgramDirector* cJBProgramDirector::GetIfBuilt() {
    return gBuiltProgramDirector.load(std::memory_order_acquire);
}

uint32_t cJBProgramDirector::GetDirectorID() { return kJBDirectorID_Program; }

bool cJBProgramDirector::UpdateFrameWork() {
    mFrameWork = ::GetFrameWork();
    return mFrameWork != nullptr;
}

cJBProgramDirector* GetProgramDirector() {
    static cJBProgramDirector director;
    return &director;
}

// ---- The program's director tree.

namespace {

std::atomic<const sJBProgramDirectorTable*> gProgramDirectorTable{nullptr};

cJBCOMDirector* FromTable(sJBProgramDirectorTable::Getter sJBProgramDirectorTable::*getter) {
    const sJBProgramDirectorTable* table = gProgramDirectorTable.load(std::memory_order_acquire);
    if (!table || !(table->*getter))
        return nullptr;
    return (table->*getter)();
}

void AddIfPresent(cJBCOMDirector& director, cJBCOMDirector* child) {
    if (child)
        director.AddDirector(child);
}

void StartIfPresent(cJBCOMDirector* director, cIJBCOM* com) {
    if (director)
        director->OnStart(com);
}

}  // namespace

void SetProgramDirectorTable(const sJBProgramDirectorTable* table) {
    gProgramDirectorTable.store(table, std::memory_order_release);
}

const sJBProgramDirectorTable* GetProgramDirectorTable() {
    return gProgramDirectorTable.load(std::memory_order_acquire);
}

void AddProgramDirectors(cJBCOMDirector& director) {
    using T = sJBProgramDirectorTable;
    AddIfPresent(director, GetKernelDirector());
    AddIfPresent(director, GetGeometryDirector());
    AddIfPresent(director, FromTable(&T::getGfxLibraryDirector));
    AddIfPresent(director, FromTable(&T::getDraw2DDirector));
    AddIfPresent(director, FromTable(&T::getGameUIDirector));
    AddIfPresent(director, FromTable(&T::getPersistenceDirector));
    AddIfPresent(director, FromTable(&T::getKynCOMDirector));
    AddIfPresent(director, FromTable(&T::getRoutingDirector));
    AddIfPresent(director, GetXMLParserDirector());
    AddIfPresent(director, FromTable(&T::getWebServicesDirector));
}

void StartProgramDirectors(cIJBCOM* com) {
    using T = sJBProgramDirectorTable;
    StartIfPresent(GetKernelDirector(), com);
    StartIfPresent(GetGeometryDirector(), com);
    StartIfPresent(FromTable(&T::getGfxLibraryDirector), com);
    StartIfPresent(FromTable(&T::getDraw2DDirector), com);
    StartIfPresent(FromTable(&T::getGraphicsDirector), com);
    StartIfPresent(FromTable(&T::getGameUIDirector), com);
    StartIfPresent(FromTable(&T::getPersistenceDirector), com);
    StartIfPresent(FromTable(&T::getKynCOMDirector), com);
    StartIfPresent(FromTable(&T::getRoutingDirector), com);
    StartIfPresent(GetXMLParserDirector(), com);
    StartIfPresent(FromTable(&T::getWebServicesDirector), com);
}

void AddPersonSceneDirector(cJBCOMDirector& director) {
    AddIfPresent(director, FromTable(&sJBProgramDirectorTable::getGraphicsDirector));
}

bool AddAudioDirectorUnlessNoSound() {
    cIJBFrameWork* framework = GetFrameWork();
    if (framework) {
        cIJBCommandLine* commandLine = framework->GetCommandLine();
        if (commandLine && commandLine->HasSwitch("nosound"))
            return true;
    }
    cJBCOMDirector* audio = FromTable(&sJBProgramDirectorTable::getAudioCOMDirector);
    if (!audio)
        return true;
    cJBProgramDirector* program = GetProgramDirector();
    program->AddDirector(audio);
    return audio->OnStart(GetCOM());
}
