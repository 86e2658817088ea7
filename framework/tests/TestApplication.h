#pragma once
// A small application for tests that drive the framework's life cycle. It
// records every hook the framework calls, answers each with a result the test
// chooses, and creates the application paths service the way the game's
// application does.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/kernel/h/JBApplication.h"

constexpr uint32_t kTestApplicationServiceId = 0x7E57A000;

class cTestApplication : public cJBApplication {
public:
    struct Results {
        bool createFrameWorkServices = true;
        bool loadLocalePackages = true;
        bool init = true;
        bool shutdown = true;
        // True: the application ran the main loop itself, so the framework
        // does not pump messages.
        bool run = true;
        bool postAppInit = true;
        bool appShutdown = true;
    };

    explicit cTestApplication(const char* name = "TestApplication",
                              uint32_t serviceId = kTestApplicationServiceId);

    // The hooks in the order the framework called them: "CreateFrameWorkServices",
    // "StartDirectors", "PostStartDirectors", "LoadLocalePackages", "Init",
    // "PostAppInit", "Run", "AppShutdown", "Shutdown".
    std::vector<std::string> calls;
    Results results;
    // Register a cJBPluginDirectories in CreateFrameWorkServices.
    bool registerPathsService = true;
    // Called after each hook was recorded, with its name.
    std::function<void(cTestApplication&, const std::string&)> onCall;

    bool CreateFrameWorkServices() override;
    void StartDirectors() override;
    void PostStartDirectors() override;
    bool LoadLocalePackages() override;
    bool PostAppInit() override;
    bool Run() override;
    bool AppShutdown() override;
    bool Init() override;
    bool Shutdown() override;

protected:
    ~cTestApplication() override = default;

private:
    void Record(const char* hook);
};
