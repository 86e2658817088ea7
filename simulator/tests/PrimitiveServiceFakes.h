#pragma once
// Recording stand-ins for the services the people, money, message,
// inventory and sound primitives call: a person (an object answering the
// person data), the audio system and its commands, the main toolbar, a
// render service with zoom levels and cinematics, the object script
// manager and the sound name lookup. Services are registered with the
// test's framework, which owns them; classes come from one director added
// to the program's director once.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/maths/h/JBVector.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHSoundNameLookup.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHPrimitiveServices.h"
#include "simulator/behaviour/h/QHSGSystem.h"
#include "simulator/people/h/QHPersonData.h"
#include "simulator/tests/PersonDataTestBase.h"

namespace primfakes {

// ---------------------------------------------------------------- persons

class cFakePersonData final : public cTestPersonDataBase {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
};

// An object that answers the person data interface.
class cPersonObject final : public cQHObjectInstance {
public:
    cPersonObject(cIQHObjectType* record, cIQHObjectManager* owner) : cQHObjectInstance(record, owner) {
        personData.person = this;
    }
    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && iid == kJBIID_cIQHPersonData) {
            *out = static_cast<cIQHPersonData*>(&personData);
            return true;
        }
        return cQHObjectInstance::QueryInterface(iid, out);
    }
    cFakePersonData personData;

protected:
    ~cPersonObject() override = default;
};

// ---------------------------------------------------------------- services

// A framework service answering one more interface.
template <class I, uint32_t kIid>
class cFakeService : public cJBSystemService, public I {
public:
    explicit cFakeService(uint32_t serviceId) : cJBSystemService(serviceId, 0) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && iid == kIid) {
            *out = static_cast<I*>(this);
            cJBSystemService::AddRef();
            return true;
        }
        return cJBSystemService::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBSystemService::AddRef(); }
    uint32_t Release() override { return cJBSystemService::Release(); }
};

// What a command was given.
struct sCommandRecord {
    uint32_t id = 0;
    std::map<uint32_t, int32_t> ints;
    std::map<uint32_t, std::string> texts;
    std::map<uint32_t, cJBVector3> vectors;
    cIJBUnknown* source = nullptr;
};

// Commands handed to the message server (answering the message interface
// is how the primitive sends; the fake records and refuses).
inline std::vector<sCommandRecord> gSentCommands;

class cFakeAudioCommand final : public cIQHAudioCommand {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out)
            return false;
        if (iid == kJBIID_cJBMessage) {
            gSentCommands.push_back(record);
            return false;
        }
        if (iid != kJBIID_cIQHAudioCommand && iid != kJBIID_cIJBUnknown)
            return false;
        *out = static_cast<cIQHAudioCommand*>(this);
        AddRef();
        return true;
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override {
        if (--refs == 0) {
            delete this;
            return 0;
        }
        return refs;
    }
    void SetCommandId(uint32_t id) override { record.id = id; }
    uint32_t GetCommandId() override { return record.id; }
    void SetIntArgument(uint32_t key, int32_t value) override { record.ints[key] = value; }
    void SetTextArgument(uint32_t key, const char* text) override { record.texts[key] = text; }
    void SetVectorArgument(uint32_t key, const cJBVector3& value) override { record.vectors[key] = value; }
    void SetSourceObject(cIJBUnknown* object) override { record.source = object; }

    sCommandRecord record;
    uint32_t refs = 0;
};

class cFakeAudioService final : public cFakeService<cIQHAudioService, kJBIID_cIQHAudioService> {
public:
    cFakeAudioService() : cFakeService(kJBSID_AudioService) {}
    bool PostAudioCommand(cIQHAudioCommand* command) override {
        posted.push_back(static_cast<cFakeAudioCommand*>(command)->record);
        return true;
    }
    std::vector<sCommandRecord> posted;
};

class cFakeMainToolbar final : public cFakeService<cIQHMainToolbar, kJBIID_cIQHMainToolbar> {
public:
    cFakeMainToolbar() : cFakeService(kJBSID_MainToolbar) {}
    void CenterCameraOnObject(int16_t id) override { calls.push_back({"centre", id}); }
    void FollowObject(int16_t id) override { calls.push_back({"follow", id}); }
    bool IsBlocking() override { return false; }
    std::vector<std::pair<std::string, int16_t>> calls;
};

// A render service with zoom levels (none: no zoom control) and a scripted
// cinematic answer.
class cFakeRenderService final : public cJBSystemService, public cIQHSGSystem, public cIQHCameraZoomControl {
public:
    cFakeRenderService() : cJBSystemService(kJBSID_RenderService, 0) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && iid == kJBIID_cIQHSGSystem) {
            *out = static_cast<cIQHSGSystem*>(this);
        } else if (out && iid == kJBIID_cIQHCameraZoomControl && levels >= 0) {
            *out = static_cast<cIQHCameraZoomControl*>(this);
        } else {
            return cJBSystemService::QueryInterface(iid, out);
        }
        cJBSystemService::AddRef();
        return true;
    }
    uint32_t AddRef() override { return cJBSystemService::AddRef(); }
    uint32_t Release() override { return cJBSystemService::Release(); }
    cIQHAnimationClock* GetAnimationClock() override { return nullptr; }
    float GetAnimationRate(int32_t) override { return 1.0f; }
    bool StartCinematic(const char* scene, const std::vector<int16_t>& actors, bool flip, bool startNow,
                        bool showEntireHouse, bool fadeOff, int32_t& errorCode) override {
        cinematics.push_back({scene, actors, {flip, startNow, showEntireHouse, fadeOff}});
        errorCode = answerCode;
        return answer;
    }
    int32_t GetZoomLevelCount() override { return levels; }
    void SelectZoomLevel(int32_t level) override { selected.push_back(level); }

    struct sCinematic {
        std::string scene;
        std::vector<int16_t> actors;
        std::vector<bool> flags;  // flip, start now, entire house, fade off
    };
    std::vector<sCinematic> cinematics;
    bool answer = true;
    int32_t answerCode = -1;
    int32_t levels = -1;
    std::vector<int32_t> selected;
};

class cFakeScriptRuntime final : public cIQHObjectScriptRuntime {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    int32_t RunScriptPrimitive(cIQHObjectInstance* object, cQHTreeStackFrame*, const uint8_t* operand) override {
        runs.push_back({object, operand[0]});
        return answer;
    }
    std::vector<std::pair<cIQHObjectInstance*, uint8_t>> runs;
    int32_t answer = kPrimitiveTrue;
};

// ---------------------------------------------------------------- sounds

// Sound names by (source file, number).
inline std::map<std::pair<const void*, uint16_t>, std::string> gSoundNames;

class cFakeSoundLookup final : public cIQHSoundNameLookup {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out || (iid != kQHIID_cIQHSoundNameLookup && iid != kJBIID_cIJBUnknown))
            return false;
        *out = static_cast<cIQHSoundNameLookup*>(this);
        AddRef();
        return true;
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override {
        if (--refs == 0) {
            delete this;
            return 0;
        }
        return refs;
    }
    bool Load(cIQHResourceFile* source, uint16_t number) override {
        auto it = gSoundNames.find({source, number});
        if (it == gSoundNames.end())
            return false;
        name = it->second;
        return true;
    }
    bool Reserved4(JBWord) override { return false; }
    bool GetName(cIJBString& out) override {
        out.SetCStr(name.c_str());
        return true;
    }
    void SetName(const cIJBString&) override {}
    uint32_t GetSoundNumber() override { return 0; }
    void SetSoundNumber(uint32_t) override {}

    std::string name;
    uint32_t refs = 0;
};

// The classes the primitives create, once in the program's director.
inline void AddPrimitiveClasses() {
    struct cDirector final : cJBPlainDirector {
        cDirector() : cJBPlainDirector(0x7E57D0B6) {
            RegisterClassFactory(kQHCLSID_cQHAudioCommand,
                                 []() -> cIJBUnknown* { return static_cast<cIQHAudioCommand*>(new cFakeAudioCommand); });
            RegisterClassFactory(kQHCLSID_cQHSoundNameLookup, []() -> cIJBUnknown* {
                return static_cast<cIQHSoundNameLookup*>(new cFakeSoundLookup);
            });
        }
    };
    static cDirector director;
    static const bool added = [] {
        GetProgramDirector()->AddDirector(&director);
        return true;
    }();
    (void)added;
}

}  // namespace primfakes
