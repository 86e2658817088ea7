#pragma once
// Stand-ins for windows, their manager and the application services that
// window glue reaches: a window that records what reaches it, a manager that
// queues posts, an application answering the user-data directories, and a
// content-pack manifest service.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "framework/glue/h/JBWin.h"
#include "framework/glue/h/JBWinProc.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/tests/TestApplication.h"
#include "framework/text/h/JBString.h"
#include "framework/text/h/JBVariant.h"

class cFakeGlueWinManager final : public cJBUnknownImplOf<cIJBWinManager> {
public:
    bool PostMessage(cIJBWin* window, const cJBWinMessage& record) override {
        posted.emplace_back(window, record);
        return true;
    }
    cIJBWin* GetMainWindow() override { return nullptr; }
    std::vector<std::pair<cIJBWin*, cJBWinMessage>> posted;
};

// A window with an optional generic-window face and a message target. Screen
// coordinates are the client ones plus the window's origin.
class cFakeGlueWin final : public cJBUnknownImplOf<cIJBWin>, public cIJBWinGen, public cIJBWinMessageTarget {
public:
    explicit cFakeGlueWin(uint32_t id_ = 0) : id(id_) {}

    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out)
            return false;
        if (iid == kJBIID_cIJBWinGen && isGeneric)
            *out = static_cast<cIJBWinGen*>(this);
        else if (iid == kJBIID_cIJBWinMessageTarget && isTarget)
            *out = static_cast<cIJBWinMessageTarget*>(this);
        else
            return cJBUnknownImplOf<cIJBWin>::QueryInterface(iid, out);
        AddRef();
        return true;
    }
    uint32_t AddRef() override { return cJBUnknownImplOf<cIJBWin>::AddRef(); }
    uint32_t Release() override { return cJBUnknownImplOf<cIJBWin>::Release(); }

    // cIJBWin and cIJBWinMessageTarget share this.
    bool DoMessage(const cJBWinMessage& record) override {
        received.push_back(record);
        return answer;
    }
    cIJBWinManager* GetWinManager() override { return manager; }
    cIJBWin* GetParent() override { return parent; }
    void DestroyChild(cIJBWin*) override {}
    bool GetChildAs(uint32_t, uint32_t, void**) override { return false; }
    uint32_t GetWidth() override { return 0; }
    uint32_t GetHeight() override { return 0; }
    void ClientToScreen(int32_t& x, int32_t& y) override {
        x += originX;
        y += originY;
    }
    uint32_t GetID() override { return id; }
    bool IsFlagSet(uint32_t mask) override { return (flags & mask) != 0; }
    void SetFlag(uint32_t bits, bool on) override { flags = on ? flags | bits : flags & ~bits; }
    bool GetProperty(uint32_t key, cIJBVariant** out) override {
        auto it = properties.find(key);
        if (it == properties.end() || !out)
            return false;
        *out = it->second.Get();
        (*out)->AddRef();
        return true;
    }
    bool SetProperty(uint32_t key, cIJBVariant* value) override {
        properties[key] = cJBRefPtr<cIJBVariant>(value);
        return true;
    }

    cIJBWin* GetWindow() override { return this; }
    bool SetOption(uint32_t bits, bool on) override {
        genCalls.push_back("option " + std::to_string(bits) + " " + std::to_string(on));
        return bits != 0;
    }
    bool SetOwnerProc(cIJBWinProc*) override { return true; }
    void SetNamedObject(uint32_t id, cIJBUnknown* object) override {
        genCalls.push_back("named " + std::to_string(id) + (object ? " object" : " null"));
    }
    bool SetByteParams(uint8_t a, uint8_t b) override {
        genCalls.push_back("bytes " + std::to_string(a) + " " + std::to_string(b));
        return true;
    }

    uint32_t id;
    uint32_t flags = 0;
    int32_t originX = 100;
    int32_t originY = 200;
    bool answer = false;
    bool isGeneric = false;
    bool isTarget = false;
    cIJBWin* parent = nullptr;
    cIJBWinManager* manager = nullptr;
    std::vector<cJBWinMessage> received;
    std::vector<std::string> genCalls;
    std::map<uint32_t, cJBRefPtr<cIJBVariant>> properties;
};

// Two tables of directory paths; every query is logged.
class cFakeDirectories final : public cJBUnknownImplOf<cIQHDirectories> {
public:
    bool SetDirectory(uint32_t id, JBWord, const char* path, bool secondTable, JBWord) override {
        auto& table = secondTable ? second : first;
        if (path)
            table[id] = path;
        else
            table.erase(id);
        return true;
    }
    bool GetDirectory(uint32_t id, cIJBString* out, JBWord a, JBWord b, JBWord c) override {
        queries.push_back({id, a, b, c});
        if (!out)
            return false;
        out->SetCStr("");
        auto it = first.find(id);
        if (it == first.end())
            return false;
        out->SetCStr(it->second.c_str());
        return true;
    }
    bool GetDirectoryList(uint32_t id, JBDirectoryList* out, JBWord, JBWord, JBWord) override {
        if (!out)
            return false;
        out->clear();
        for (auto* table : {&first, &second})
            if (auto it = table->find(id); it != table->end())
                out->push_back(it->second);
        return !out->empty();
    }
    bool HasDirectory(uint32_t id) override { return first.count(id) || second.count(id); }

    struct Query {
        uint32_t id;
        JBWord a, b, c;
    };
    std::map<uint32_t, std::string> first, second;
    std::vector<Query> queries;
};

// A test application that also answers the directories interface.
class cFakeDirectoriesApp final : public cTestApplication {
public:
    cFakeDirectoriesApp() : directories(new cFakeDirectories) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && iid == kJBIID_cIQHDirectories) {
            *out = static_cast<cIQHDirectories*>(directories.Get());
            directories->AddRef();
            return true;
        }
        return cTestApplication::QueryInterface(iid, out);
    }
    cJBRefPtr<cFakeDirectories> directories;

protected:
    ~cFakeDirectoriesApp() override = default;
};

// Answers every lookup with the entry object registered under the key.
class cFakeContentPackManifest final : public cJBSystemService, public cIQHContentPackManifest {
public:
    cFakeContentPackManifest() : cJBSystemService(kJBSID_ContentPackManifest, 0) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && iid == kJBIID_cIQHContentPackManifest) {
            *out = static_cast<cIQHContentPackManifest*>(this);
            cJBSystemService::AddRef();
            return true;
        }
        return cJBSystemService::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBSystemService::AddRef(); }
    uint32_t Release() override { return cJBSystemService::Release(); }
    bool QueryEntry(JBWord key, uint32_t iid, void** out) override {
        calls.push_back("entry " + std::to_string(key) + " " + std::to_string(iid));
        auto it = entries.find(key);
        return it != entries.end() && it->second->QueryInterface(iid, out);
    }
    bool QueryEntryForObject(cIJBUnknown* object, uint32_t iid, void** out) override {
        calls.push_back(std::string("object ") + (object ? "set" : "null") + " " + std::to_string(iid));
        auto it = entries.find(reinterpret_cast<JBWord>(object));
        return it != entries.end() && it->second->QueryInterface(iid, out);
    }
    std::map<JBWord, cJBRefPtr<cIJBUnknown>> entries;
    std::vector<std::string> calls;
};
