// The framework's base of the application object.

#include "framework/kernel/h/JBApplication.h"

cJBApplication::cJBApplication(uint32_t serviceId, const char* name)
    : cJBSystemService(serviceId, kJBApplicationPriority), mName(name ? name : "") {}

cJBApplication::~cJBApplication() = default;

bool cJBApplication::QueryInterface(uint32_t iid, void** out) {
    return JBAnswerInterface(static_cast<cIJBApplication*>(this), iid, out,
                             {kJBIID_cIJBApplication}) ||
           cJBSystemService::QueryInterface(iid, out);
}

uint32_t cJBApplication::AddRef() { return cJBSystemService::AddRef(); }

uint32_t cJBApplication::Release() { return cJBSystemService::Release(); }

cIJBUnknown* cJBApplication::GetOwner() { return static_cast<cIJBSystemService*>(this); }

bool cJBApplication::RegisterService(cIJBSystemService* service) {
    cIJBFrameWork* framework = GetFrameWork();
    return framework ? framework->RegisterService(service) : false;
}

const char* cJBApplication::GetName() { return mName.CStr(); }

bool cJBApplication::LoadLocalePackages() { return true; }

bool cJBApplication::PostAppInit() { return true; }

bool cJBApplication::Run() { return false; }

bool cJBApplication::AppShutdown() { return true; }

cIJBFrameWork* cJBApplication::GetFrameWork() { return ::GetFrameWork(); }

void cJBApplication::PostStartDirectors() {}

void cJBApplication::StartDirectors() {}

bool cJBApplication::CreateFrameWorkServices() { return true; }

bool cJBApplication::LoadResourceConfig() { return true; }
