#pragma once
// Stand-ins for the user-interface services that framework text code calls:
// a font service whose fonts record every call, the application window's
// colour converter, a window library service that only has to exist, and
// the window-script side: windows of the few kinds the helpers treat apart,
// a window manager, the window-script service and the application
// properties.
// Each registers with a framework under its real service id.

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/glue/h/JBTaggedValue.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/maths/h/JBSurface.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBFontDescription.h"
#include "framework/text/h/JBLocalizedString.h"
#include "framework/text/h/JBString.h"
#include "framework/text/h/JBVariant.h"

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
    // Surfaces come from the memory surface; the software cursor is kept.
    bool CreateSurface(cIJBSurface** out) override {
        if (!out || refuseSurfaces)
            return false;
        *out = JBCreateMemorySurface();
        return true;
    }
    void SetSoftwareCursor(cIJBSurface* image, int16_t x, int16_t y) override {
        cursorImage = image;
        cursorX = x;
        cursorY = y;
        ++cursorSets;
    }
    bool UsesSystemCursors() override { return systemCursors; }
    cIJBSurface* cursorImage = nullptr;  // not counted: tests compare it only
    int16_t cursorX = 0, cursorY = 0;
    int cursorSets = 0;
    bool systemCursors = false;
    bool refuseSurfaces = false;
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

// A window of one kind. Every call that changes it is logged as text, so a
// test compares what happened with one list.
class cFakeWin final : public cIJBWin,
                       public cIJBWinGen,
                       public cIJBButton,
                       public cIJBTextEdit,
                       public cIJBWinValue,
                       public cJBHeapObject {
public:
    enum class eKind { kPlain, kGeneric, kButton, kTextEdit, kValue };
    cFakeWin(std::string name, eKind kind, std::vector<std::string>& log)
        : name(std::move(name)), kind(kind), mLog(log) {}

    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out)
            return false;
        *out = nullptr;
        if (iid == kJBIID_cIJBUnknown)
            *out = static_cast<cIJBWin*>(this);
        else if (iid == kJBIID_cIJBWinGen && kind == eKind::kGeneric)
            *out = static_cast<cIJBWinGen*>(this);
        else if (iid == kJBIID_cIJBButton && kind == eKind::kButton)
            *out = static_cast<cIJBButton*>(this);
        else if (iid == kJBIID_cIJBTextEdit && kind == eKind::kTextEdit)
            *out = static_cast<cIJBTextEdit*>(this);
        else if (iid == kJBIID_cIJBWinValue && kind == eKind::kValue)
            *out = static_cast<cIJBWinValue*>(this);
        if (*out)
            AddRef();
        return *out != nullptr;
    }
    uint32_t AddRef() override { return ++mRefs; }
    uint32_t Release() override {
        const uint32_t left = --mRefs;
        if (left == 0)
            delete this;
        return left;
    }

    // cIJBWin
    bool DoMessage(const cJBWinMessage&) override { return false; }
    cIJBWinManager* GetWinManager() override { return nullptr; }
    cIJBWin* GetParent() override { return parent; }
    void DestroyChild(cIJBWin* child) override {
        for (auto it = children.begin(); it != children.end(); ++it)
            if (static_cast<cIJBWin*>(it->second.Get()) == child) {
                mLog.push_back(name + " destroys " + it->second->name);
                it->second->parent = nullptr;
                children.erase(it);
                return;
            }
    }
    bool GetChildAs(uint32_t id, uint32_t iid, void** out) override {
        auto it = children.find(id);
        return it != children.end() && it->second->QueryInterface(iid, out);
    }
    uint32_t GetWidth() override { return width; }
    uint32_t GetHeight() override { return height; }
    void ClientToScreen(int32_t&, int32_t&) override {}
    uint32_t GetID() override { return 0; }
    bool IsFlagSet(uint32_t mask) override { return (flags & mask) != 0; }
    void SetFlag(uint32_t bits, bool on) override {
        flags = on ? flags | bits : flags & ~bits;
        mLog.push_back(name + " flag " + std::to_string(bits) + (on ? " on" : " off"));
    }
    bool GetProperty(uint32_t id, cIJBVariant** out) override {
        auto it = properties.find(id);
        if (it == properties.end())
            return false;
        *out = it->second.Get();
        (*out)->AddRef();
        return true;
    }
    bool SetProperty(uint32_t id, cIJBVariant* value) override {
        properties.erase(id);
        if (value)
            properties[id] = cJBRefPtr<cIJBVariant>(value);
        return true;
    }

    // cIJBWinGen, cIJBButton, cIJBTextEdit
    cIJBWin* GetWindow() override { return this; }
    bool SetOption(uint32_t bits, bool on) override {
        mLog.push_back(name + " option " + std::to_string(bits) + (on ? " on" : " off"));
        return true;
    }
    bool SetOwnerProc(cIJBWinProc* proc) override {
        owner = proc;
        mLog.push_back(name + " owner");
        return true;
    }
    void SetNamedObject(uint32_t, cIJBUnknown*) override {}
    bool SetByteParams(uint8_t, uint8_t) override { return true; }
    void AttachPrimaryControl(cIJBWinValue* control) override {
        mLog.push_back(name + " primary " + static_cast<cFakeWin*>(control)->name);
    }
    void AttachSecondaryControl(cIJBWinValue* control) override {
        mLog.push_back(name + " secondary " + static_cast<cFakeWin*>(control)->name);
    }

    // cIJBWinValue
    bool GetValue(uint32_t& out) override {
        out = value;
        return hasValue;
    }

    // Test set-up.
    cFakeWin* AddChild(uint32_t id, cFakeWin* child) {
        child->parent = this;
        children[id] = cJBRefPtr<cFakeWin>(child);
        return child;
    }
    template <class V>
    void Set(uint32_t id, V value) {
        SetProperty(id, new cJBVariant(value));
    }

    std::string name;
    eKind kind;
    cIJBWin* parent = nullptr;
    std::map<uint32_t, cJBRefPtr<cFakeWin>> children;
    std::map<uint32_t, cJBRefPtr<cIJBVariant>> properties;
    uint32_t flags = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t value = 0;
    bool hasValue = true;
    cIJBWinProc* owner = nullptr;

private:
    ~cFakeWin() = default;
    uint32_t mRefs = 0;
    std::vector<std::string>& mLog;
};

// Its main window is the screen whose size picks the screen-size scripts.
class cFakeWinManager final : public cFakeService<cIJBWinManager> {
public:
    explicit cFakeWinManager(std::vector<std::string>& log)
        : cFakeService(kJBSID_WindowManager, 0x000005A4),
          root(new cFakeWin("root", cFakeWin::eKind::kPlain, log)) {}
    cIJBWin* GetMainWindow() override { return root.Get(); }
    bool PostMessage(cIJBWin*, const cJBWinMessage&) override { return false; }
    cJBRefPtr<cFakeWin> root;
};

// A tree is the root's top windows in id order; shutting it is logged.
class cFakeWinTree final : public cJBUnknownImplOf<cIJBWinTree> {
public:
    cFakeWinTree(cFakeWin* root, std::vector<std::string>& log) : mRoot(root), mLog(log) {}
    cIJBWin* GetTopWindow(uint32_t index) override {
        for (auto& [id, child] : mRoot->children)
            if (index-- == 0)
                return child.Get();
        return nullptr;
    }
    void Shut(uint32_t how) override { mLog.push_back("tree shut " + std::to_string(how)); }
    uint32_t GetTopWindowCount() override { return static_cast<uint32_t>(mRoot->children.size()); }

private:
    cJBRefPtr<cFakeWin> mRoot;
    std::vector<std::string>& mLog;
};

// Scripts by (group, instance); the reader calls are logged.
class cFakeWinScriptService final : public cJBSystemService,
                                    public cIJBWinScriptService,
                                    public cIJBWinScriptReader {
public:
    explicit cFakeWinScriptService(std::vector<std::string>& log)
        : cJBSystemService(kJBSID_WinScriptService, 0), mLog(log) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && iid == kJBIID_cIJBWinScriptService) {
            *out = static_cast<cIJBWinScriptService*>(this);
        } else if (out && iid == kJBIID_cIJBWinScriptReader && hasReader) {
            *out = static_cast<cIJBWinScriptReader*>(this);
        } else {
            return cJBSystemService::QueryInterface(iid, out);
        }
        cJBSystemService::AddRef();
        return true;
    }
    uint32_t AddRef() override { return cJBSystemService::AddRef(); }
    uint32_t Release() override { return cJBSystemService::Release(); }

    cIJBWinTree* ReadWindowTree(const cJBResourceKey& key) override {
        char text[64];
        snprintf(text, sizeof text, "read %X %X %X", key.type, key.group, key.instance);
        mLog.push_back(text);
        auto it = scripts.find({key.group, key.instance});
        if (it == scripts.end())
            return nullptr;
        cIJBWinTree* tree = new cFakeWinTree(it->second.Get(), mLog);
        tree->AddRef();
        return tree;
    }
    void SetArgument(JBWord argument) override {
        mLog.push_back("reader argument " + std::to_string(argument));
    }
    void SetOption(JBWord option) override {
        mLog.push_back("reader option " + std::to_string(option));
    }

    // The windows of a script hang below a plain holder window.
    cFakeWin* AddScript(uint32_t group, uint32_t instance) {
        auto* holder = new cFakeWin("script", cFakeWin::eKind::kPlain, mLog);
        scripts[{group, instance}] = cJBRefPtr<cFakeWin>(holder);
        return holder;
    }
    std::map<std::pair<uint32_t, uint32_t>, cJBRefPtr<cFakeWin>> scripts;
    bool hasReader = true;

private:
    std::vector<std::string>& mLog;
};

class cFakeAppProperties final : public cFakeService<cIQHAppProperties> {
public:
    cFakeAppProperties() : cFakeService(kJBSID_AppProperties, kJBIID_cIQHAppProperties) {}
    cXKPropertyHolderBase* GetProperties() override { return &properties; }
    cJBPropertySetString properties;
};
