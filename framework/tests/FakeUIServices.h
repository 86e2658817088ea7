#pragma once
// Stand-ins for the user-interface services that framework text code calls:
// a font service whose fonts record every call, the application window's
// colour converter and a window library service that only has to exist.
// Each registers with a framework under its real service id.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/kernel/h/JBSystemService.h"
#include "framework/text/h/JBFontDescription.h"
#include "framework/text/h/JBString.h"

// A system service that also answers one more interface with itself.
template <class I>
class cFakeService : public cJBSystemService, public I {
public:
    cFakeService(uint32_t serviceId, uint32_t iid) : cJBSystemService(serviceId, 0), mIid(iid) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && iid == mIid) {
            *out = static_cast<I*>(this);
            cJBSystemService::AddRef();
            return true;
        }
        return cJBSystemService::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBSystemService::AddRef(); }
    uint32_t Release() override { return cJBSystemService::Release(); }

private:
    uint32_t mIid;
};

class cFakeFont final : public cJBUnknownImplOf<cIJBFont> {
public:
    explicit cFakeFont(std::vector<std::string>& log) : mLog(log) {}
    void SetColors(uint32_t text, uint32_t background) override {
        mLog.push_back("colors " + Hex(text) + " " + Hex(background));
    }
    void SetAntiAliasMode(uint32_t mode) override { mLog.push_back("aa " + std::to_string(mode)); }
    void SetGamma(float gamma) override { mLog.push_back("gamma " + Num(gamma)); }
    void SetSharpness(float sharpness) override { mLog.push_back("sharpness " + Num(sharpness)); }
    void SetScale(float x, float y) override { mLog.push_back("scale " + Num(x) + " " + Num(y)); }
    void SetSpacing(int32_t chars, int32_t lines) override {
        mLog.push_back("spacing " + std::to_string(chars) + " " + std::to_string(lines));
    }

private:
    static std::string Hex(uint32_t v) {
        char text[16];
        snprintf(text, sizeof text, "%X", v);
        return text;
    }
    static std::string Num(float v) {
        char text[32];
        snprintf(text, sizeof text, "%g", static_cast<double>(v));
        return text;
    }
    std::vector<std::string>& mLog;
};

class cFakeFontService final : public cFakeService<cIJBFontService> {
public:
    cFakeFontService() : cFakeService(kJBSID_FontService, kJBIID_cIJBFontService) {}
    cIJBFont* CreateFont(const cIJBString& face, uint32_t flags, uint32_t size, uint32_t style,
                         bool shared) override {
        log.push_back("create " + std::string(face.CStr()) + " " + std::to_string(flags) + " " +
                      std::to_string(size) + " " + std::to_string(style) +
                      (shared ? " shared" : " private"));
        if (refuse)
            return nullptr;
        cIJBFont* font = new cFakeFont(log);
        font->AddRef();
        return font;
    }
    std::vector<std::string> log;
    bool refuse = false;
};

// Colours as 0xAARRGGBB with a full alpha, so a test sees that they passed
// through the converter.
class cFakeAppWindowService final : public cFakeService<cIQHAppWindowService> {
public:
    cFakeAppWindowService() : cFakeService(kJBSID_AppWindow, kJBIID_cIQHAppWindowService) {}
    uint32_t MakeColor(uint32_t r, uint32_t g, uint32_t b) override {
        return 0xFF000000u | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
    }
};

class cFakeWinLibraryService final : public cJBSystemService {
public:
    cFakeWinLibraryService() : cJBSystemService(kJBSID_WinLibrary, 0) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && iid == kJBIID_cIJBWinLibraryService) {
            *out = static_cast<cIJBSystemService*>(this);
            AddRef();
            return true;
        }
        return cJBSystemService::QueryInterface(iid, out);
    }
};
