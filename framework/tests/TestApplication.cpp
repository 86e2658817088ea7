#include "framework/tests/TestApplication.h"

cTestApplication::cTestApplication(const char* name, uint32_t serviceId)
    : cJBApplication(serviceId, name) {}

void cTestApplication::Record(const char* hook) {
    calls.emplace_back(hook);
    if (onCall)
        onCall(*this, calls.back());
}

bool cTestApplication::CreateFrameWorkServices() {
    Record("CreateFrameWorkServices");
    if (registerPathsService) {
        cJBRefPtr<cJBPluginDirectories> paths(new cJBPluginDirectories);
        RegisterService(paths.Get());
    }
    return results.createFrameWorkServices;
}

void cTestApplication::StartDirectors() { Record("StartDirectors"); }

void cTestApplication::PostStartDirectors() { Record("PostStartDirectors"); }

bool cTestApplication::LoadLocalePackages() {
    Record("LoadLocalePackages");
    return results.loadLocalePackages;
}

bool cTestApplication::PostAppInit() {
    Record("PostAppInit");
    return results.postAppInit;
}

bool cTestApplication::Run() {
    Record("Run");
    return results.run;
}

bool cTestApplication::AppShutdown() {
    Record("AppShutdown");
    return results.appShutdown;
}

bool cTestApplication::Init() {
    Record("Init");
    return results.init;
}

bool cTestApplication::Shutdown() {
    Record("Shutdown");
    return results.shutdown;
}
