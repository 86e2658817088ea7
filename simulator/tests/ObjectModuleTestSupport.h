#pragma once
// The object module's test bench: the framework with a message server, the
// real module in the behaviour machine's component table beside a fake
// definition registry, and objects whose containment, placement and person
// state the test sets. A listener makes the objects (as the person class
// will) and logs what the module tells it.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/system/h/JBRefCount.h"
#include "persist/game/h/QHObjectType.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/objects/h/QHObjectModule.h"
#include "simulator/people/h/QHPersonData.h"
#include "simulator/people/h/QHPersonState.h"
#include "simulator/sim/h/QHObjectDefinition.h"
#include "simulator/sim/h/QHObjectManager.h"
#include "simulator/tests/BehaviourTestSupport.h"
#include "simulator/tests/FakeObjectFolder.h"
#include "simulator/tests/FakeSimulator.h"
#include "simulator/tests/MessageRecorder.h"
#include "simulator/tests/PersonDataTestBase.h"

namespace objmodtests {

// An object whose slots hold the ids the test puts there.
class cTestObject : public cQHObjectInstance {
public:
    using cQHObjectInstance::cQHObjectInstance;

    int32_t GetSlotCount() override { return static_cast<int32_t>(held.size()); }
    cIQHObjectInstance* GetObjectInSlot(int32_t slot) override {
        return slot >= 0 && static_cast<std::size_t>(slot) < held.size()
                   ? QHGetObjectManager()->GetObjectById(held[static_cast<std::size_t>(slot)])
                   : nullptr;
    }
    cIQHObjectInstance* GetContainer() override {
        return container ? QHGetObjectManager()->GetObjectById(container) : nullptr;
    }
    int16_t GetContainerId() override { return container; }
    bool IsContained() override { return container != 0; }
    bool IsInWorld() override { return placed; }
    uint32_t GetTileLocation(uint32_t* out) override {
        if (out)
            *out = tile;
        return tile;
    }
    void RemoveFromWorld(uint8_t, uint8_t) override { placed = false; }
    int32_t FinishLoad(int32_t, const int16_t*) override {
        if (finished)
            finished->push_back(GetObjectId());
        return 0;
    }
    // The package form: the stored own id and the container.
    bool SaveWithScene(cXKOStream& s, bool) override {
        return s.WriteInt16(GetObjectId()) && s.WriteInt16(GetObjectData(kQHDataContainerId));
    }
    bool LoadWithScene(cXKIStream& s, cQHIdMap* ids, bool, int32_t) override {
        int16_t own = 0, container = 0;
        if (!s.ReadInt16(&own) || !s.ReadInt16(&container))
            return false;
        if (ids)
            ids->Set(own, GetObjectId());
        SetObjectData(kQHDataContainerId, container);
        return true;
    }
    bool LoadFromStore(cIJBUnknown*, int32_t) override {
        if (loaded)
            loaded->push_back(GetObjectId());
        return true;
    }

    std::vector<int16_t> held;
    int16_t container = 0;
    bool placed = true;
    uint32_t tile = 0x10000;  // packed: y, x, 1-based level
    std::vector<int16_t>* finished = nullptr;
    std::vector<int16_t>* loaded = nullptr;
};

class cTestPerson;

// The person's data and state, a part of the person object.
class cPersonPart final : public cTestPersonDataBase, public cIQHPersonState {
public:
    explicit cPersonPart(cTestPerson* owner) : mOwner(owner) {}
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    cIQHObjectInstance* GetPerson() override;
    cIQHObjectInstance* GetPerson2() override { return GetPerson(); }
    cIQHObjectInstance* GetPerson3() override { return GetPerson(); }

    bool IsSelectable() override { return selectable; }
    bool IsUnavailable() override { return unavailable; }
    bool IsSuspended() override { return false; }
    uint32_t GetPersonFlags() override { return flags; }
    void SetPersonFlags(uint32_t value) override { flags = value; }
    void UpdateMinute() override { ++minutes; }
    void UpdateHour() override { ++hours; }
    void ResetActions(cIQHObjectInstance* other) override { resets.push_back(other ? other->GetObjectId() : 0); }
    bool IgnoresFacing() override { return false; }

    bool selectable = true;
    bool unavailable = false;
    uint32_t flags = 0;
    int32_t minutes = 0;
    int32_t hours = 0;
    std::vector<int16_t> resets;

private:
    cTestPerson* mOwner;
};

class cTestPerson final : public cTestObject {
public:
    using cTestObject::cTestObject;
    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && (iid == kJBIID_cIQHPersonData || iid == kJBIID_cIQHPersonState))
            return part.QueryInterface(iid, out);
        return cTestObject::QueryInterface(iid, out);
    }
    cPersonPart part{this};
};

inline bool cPersonPart::QueryInterface(uint32_t iid, void** out) {
    if (!out)
        return false;
    if (iid == kJBIID_cIQHPersonData || iid == kJBIID_cIJBUnknown)
        *out = static_cast<cIQHPersonData*>(this);
    else if (iid == kJBIID_cIQHPersonState)
        *out = static_cast<cIQHPersonState*>(this);
    else
        return mOwner->QueryInterface(iid, out);
    AddRef();
    return true;
}
inline uint32_t cPersonPart::AddRef() {
    return mOwner->AddRef();
}
inline uint32_t cPersonPart::Release() {
    return mOwner->Release();
}
inline cIQHObjectInstance* cPersonPart::GetPerson() {
    return mOwner;
}

// Makes every object (persons for types 2, 16 and 17) and logs the calls.
class cMaker final : public cJBUnknownImplOf<cIQHObjectModuleListener> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHObjectModuleListener*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHObjectModuleListener});
    }
    bool TryCreateObject(uint32_t iid, void** out, cIQHObjectType* definition, cIQHObjectInstance*) override {
        // Parts of multi-tile objects are the module's own class.
        if (!make || !definition || (definition->IsMultiTilePart() && definition->Field202() != plainPart))
            return false;
        const int32_t kind = definition->GetDefinition()->GetFieldValue(kQHFieldObjectType);
        cTestObject* object = kind == 2 || kind == 16 || kind == 17
                                  ? new cTestPerson(definition, QHGetObjectManager())
                                  : new cTestObject(definition, QHGetObjectManager());
        object->finished = &finished;
        object->loaded = &loaded;
        cJBRefPtr<cIQHObjectInstance> hold(object);
        return object->QueryInterface(iid, out);
    }
    void OnObjectCreated(cIQHObjectInstance*) override { log.push_back("created"); }
    void OnObjectAdded(cIQHObjectInstance* o) override { log.push_back("added " + std::to_string(o->GetObjectId())); }
    void OnObjectRegistered(cIQHObjectInstance* o) override {
        log.push_back("registered " + std::to_string(o->GetObjectId()));
    }
    void OnObjectUnregistered(cIQHObjectInstance* o) override {
        log.push_back("unregistered " + std::to_string(o->GetObjectId()));
    }
    bool IsBusy() override { return busy; }
    bool OnLotLoading(cIJBUnknown*) override { return false; }
    bool OnLotLoaded(cIJBUnknown*) override { return false; }
    bool OnLotSaving(cIJBUnknown*) override { return false; }
    bool OnLotSaved(cIJBUnknown*) override { return false; }

    bool make = true;
    bool busy = false;
    // A part definition the maker makes a plain test object of (which
    // cannot join a group).
    uint32_t plainPart = 0;
    std::vector<std::string> log;
    std::vector<int16_t> finished;
    std::vector<int16_t> loaded;
};

struct sType {
    cJBRefPtr<cIQHObjectType> type;
    cJBRefPtr<cIQHObjectDefinition> definition;
};

inline sType NewType(uint32_t guid, int32_t kind, const char* name = "object") {
    sType t{behaviourtests::Make<cIQHObjectType>(&QHCreateObjectType, kJBIID_cIQHObjectType),
            behaviourtests::Make<cIQHObjectDefinition>(&QHCreateObjectDefinition, kJBIID_cIQHObjectDefinition)};
    t.definition->SetField(kQHFieldObjectType, kind);
    t.definition->SetField(kQHFieldGuid, static_cast<int32_t>(guid));
    t.type->SetDefinition(t.definition.Get());
    t.type->SetName(name);
    return t;
}

// Start: the framework, a message server recording the module's messages,
// the registry and the module (initialised, with the maker as listener).
class cModuleHost {
public:
    void Start() {
        host.Start();
        messages.Start(host.frameWork, {130, 131, 132, 143, 147, 149, 150});
        current = this;
        sQHVMComponents components;
        components.simulator = [] { return static_cast<cIQHSimulator*>(&current->simulator); };
        components.objectManager = [] { return current->module; };
        components.definitionRegistry = [] { return static_cast<cIJBUnknown*>(current->folder.Get()); };
        components.lotWorld = [] { return current->lotWorld; };
        QHSetVMComponents(components);
        // A count of 0 until asked: the test holds the one reference.
        QHCreateObjectModule()->QueryInterface(kJBIID_cIQHObjectManager, reinterpret_cast<void**>(&module));
        module->Init();
        module->AddListener(1, maker.Get());
    }
    void Stop() {
        if (!current)
            return;
        module->Shutdown();
        module->Release();
        module = nullptr;
        QHSetVMComponents(sQHVMComponents{});
        messages.Stop();
        host.Stop();
        current = nullptr;
    }
    ~cModuleHost() { Stop(); }

    // The ids of the recorded messages of type, in order.
    std::vector<std::string> Seen(std::initializer_list<uint32_t> types) {
        std::vector<std::string> out;
        for (auto& m : messages.recorder->seen)
            for (uint32_t type : types)
                if (m->GetType() == type)
                    out.push_back(std::to_string(type) + "(" + std::to_string(static_cast<int64_t>(m->GetData1())) +
                                  ")");
        return out;
    }
    cTestObject* Object(int16_t id) { return dynamic_cast<cTestObject*>(module->GetObjectById(id)); }
    int16_t Create(const sType& t) { return module->CreateObject(t.type.Get(), 0, nullptr, false); }

    behaviourtests::cSimHost host;
    behaviourtests::cMessageHost messages;
    simfake::cFakeSimulator simulator;
    cJBRefPtr<simfake::cFakeObjectFolder> folder{new simfake::cFakeObjectFolder};
    cJBRefPtr<cMaker> maker{new cMaker};
    cIQHLotWorld* lotWorld = nullptr;
    cIQHObjectManager* module = nullptr;
    static inline cModuleHost* current = nullptr;
};

}  // namespace objmodtests
