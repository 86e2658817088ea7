#pragma once
// A simulator system for the behaviour resources' tests: resources by key
// from a map (the fake keeps its own reference, as the real cache does),
// a tunable table, labels and constant names made on demand, and the
// missing answer from every other operation.

#include <cstdint>
#include <map>

#include "framework/kernel/h/JBPersist.h"
#include "framework/kernel/h/JBPersistKey.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/game/h/QHBehaviourResources.h"
#include "simulator/behaviour/h/QHBehaviorTree.h"
#include "simulator/behaviour/h/QHTreeFinder.h"
#include "simulator/behaviour/h/QHTreeLabels.h"
#include "simulator/sim/h/QHSimulatorSystem.h"

namespace simfake {

class cFakeSimulatorSystem final : public cJBSystemService, public cIQHSimulatorSystem {
public:
    cFakeSimulatorSystem() : cJBSystemService(kJBSID_KynSystem, -1000000) {}
    ~cFakeSimulatorSystem() override { Clear(); }

    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && iid == kJBIID_cIQHSimulatorSystem) {
            *out = static_cast<cIQHSimulatorSystem*>(this);
            AddRef();
            return true;
        }
        return cJBSystemService::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBSystemService::AddRef(); }
    uint32_t Release() override { return cJBSystemService::Release(); }

    // Holds resource under key (one reference of its own).
    void Put(const cJBResourceKey& key, cIJBUnknown* resource) {
        // A key may now give another tree: tree stacks resolve again.
        QHInvalidateTrees();
        resource->AddRef();
        auto [it, fresh] = resources.emplace(key, resource);
        if (!fresh) {
            it->second->Release();
            it->second = resource;
        }
    }
    // Forgets one key.
    void Drop(const cJBResourceKey& key) {
        auto it = resources.find(key);
        if (it != resources.end()) {
            QHInvalidateTrees();
            it->second->Release();
            resources.erase(it);
        }
    }
    void Clear() {
        for (auto& [key, resource] : resources)
            resource->Release();
        resources.clear();
    }

    bool GetResourceObject(const cJBResourceKey& key, uint32_t iid, void** out) override {
        ++lookups;
        auto it = resources.find(key);
        if (it == resources.end() && loadThroughPersistence) {
            // As the real service: loaded by the resource manager, then kept.
            cIJBPersistResourceManager* manager = GetPersistServiceShared();
            cIJBUnknown* loaded = nullptr;
            if (!manager || !manager->GetResource(key, 1, reinterpret_cast<void**>(&loaded), 0, 0) || !loaded)
                return false;
            Put(key, loaded);
            loaded->Release();
            it = resources.find(key);
        }
        return it != resources.end() && it->second->QueryInterface(iid, out);
    }
    bool GetTunable(uint32_t id, float* out) override {
        auto it = tunables.find(id);
        if (it == tunables.end())
            return false;
        if (out)
            *out = it->second;
        return true;
    }
    bool SetTunable(uint32_t id, float value) override {
        tunables[id] = value;
        return true;
    }
    // Labels and constant names of a finder's tree or constants id: the
    // loaded resource, else one made and loaded now, kept only on success.
    bool GetTreeResource(cIJBUnknown* owner, uint32_t type, int32_t index, uint32_t iid, void** out) override {
        cJBRefPtr<cIQHTreeFinder> finder;
        if (!owner || !owner->QueryInterface(kJBIID_cIQHTreeFinder, finder.ReceiveInto()))
            return false;
        const int16_t id = static_cast<int16_t>(index);
        cJBResourceKey key;
        key.type = type;
        key.group = finder->GroupForId(id);
        key.instance = static_cast<uint32_t>(static_cast<int32_t>(id));
        auto it = resources.find(key);
        if (it != resources.end())
            return it->second->QueryInterface(iid, out);
        cJBRefPtr<cIJBUnknown> made;
        if (type == kQHTypeTPRP) {
            cJBRefPtr<cIJBUnknown> holder(QHCreateTreeLabels());
            cJBRefPtr<cIQHTreeLabels> labels;
            holder->QueryInterface(kJBIID_cIQHTreeLabels, labels.ReceiveInto());
            labels->Init(finder.Get(), id);
            if (labels->Load() != 0)
                return false;
            labels->GetResourcePart()->SetKey(key);
            made = holder;
        } else if (type == kQHTypeTRCN) {
            cJBRefPtr<cIJBUnknown> holder(QHCreateTreeConstantNames());
            cJBRefPtr<cIQHTreeConstantNames> names;
            holder->QueryInterface(kJBIID_cIQHTreeConstantNames, names.ReceiveInto());
            if (names->LoadWithConstants(finder->SourceForId(id), id) != 0)
                return false;
            names->GetResourcePart()->SetKey(key);
            made = holder;
        } else {
            return false;
        }
        Put(key, made.Get());
        return made->QueryInterface(iid, out);
    }

    cIQHPersonQuery* GetPersonQuery() override { return nullptr; }
    cIQHActiveController* GetActiveController() override { return nullptr; }
    void SetActiveController(cIQHActiveController*) override {}
    bool IsFreeWillOn() override { return false; }
    void SetFreeWill(bool) override {}
    bool GetSecondFlag() override { return false; }
    void SetSecondFlag(bool) override {}
    bool IsInterruptOn() override { return false; }
    void SetInterrupt(bool) override {}
    bool GetFlagF() override { return false; }
    void SetFlagF(bool) override {}
    bool ShowFullObjectErrors() override { return fullObjectErrors; }
    void SetFullObjectErrors(bool) override {}
    void SuppressErrorDialogs() override { ++dialogsOpened; }
    void ReleaseErrorDialogs() override { ++dialogsClosed; }
    bool GetFlagC() override { return false; }
    void SetFlagC(bool) override {}
    cIJBString* GetErrorText() override { return &errorText; }
    void CopyErrorTextTo(cIJBString& target) override { target.AssignString(errorText); }
    void SetErrorText(const cIJBString& text) override { errorText.AssignString(text); }
    cIJBString* GetReportText() override { return nullptr; }
    void AppendReportText(const char*) override {}
    void SetReportText(const cIJBString&) override { ++reportTexts; }
    int32_t GetDirectionTableA(int32_t) override { return 0; }
    int32_t GetDirectionTableB(int32_t) override { return 0; }
    bool LookupText137(int32_t, cIJBString&) override { return false; }
    bool LookupText137Entry91(cIJBString&) override { return false; }
    bool LookupText137Entry92(cIJBString&) override { return false; }
    bool LookupAgeText(int32_t, cIJBString&) override { return false; }
    bool LookupGroupText(int32_t, cIJBString&) override { return false; }
    bool LookupAgeText2(int32_t, cIJBString&) override { return false; }
    bool LookupGroupText2(int32_t, cIJBString&) override { return false; }
    bool GetFlagE() override { return false; }
    void SetFlagE(bool) override {}
    bool GetMoveFlag() override { return false; }
    void SetMoveFlag(bool) override {}
    bool GetFlagD() override { return false; }
    void SetFlagD(bool) override {}
    int32_t GetCountValue() override { return 0; }
    void SetCountValue(int32_t) override {}
    float GetScaleValue() override { return 0; }
    void SetScaleValue(float) override {}
    int32_t GetValueG() override { return 0; }
    void SetValueG(int32_t) override {}
    int32_t GetValueH() override { return 0; }
    void SetValueH(int32_t) override {}
    bool IsShowAllMenusOn() override { return showAllMenus; }
    void SetShowAllMenus(bool on) override { showAllMenus = on; }
    cXKRandom* GetRandom() override { return random; }
    bool showAllMenus = false;
    cXKRandom* random = nullptr;  // not held
    JBWord BehaviourSupportCall1(JBWord, JBWord, JBWord) override { return 0; }
    JBWord BehaviourSupportCall2(JBWord, JBWord, JBWord) override { return 0; }
    JBWord BehaviourSupportCall3(JBWord, JBWord, JBWord) override { return 0; }
    JBWord BehaviourSupportCall4(JBWord, JBWord, JBWord) override { return 0; }
    JBWord BehaviourSupportCall5(JBWord, JBWord, JBWord) override { return 0; }
    JBWord BehaviourSupportCall6(JBWord, JBWord, JBWord) override { return 0; }
    void CreateObjectAtScreenCenter(cIQHObjectDefinition*) override {}
    cIJBUnknown* GetVMSupport() override { return nullptr; }
    cIQHLotTuning* GetLotTuning() override { return lotTuning; }
    cIQHTuningHolder* GetAutonomyTuning() override { return nullptr; }
    cIJBUnknown* GetPersistenceSupport() override { return nullptr; }
    cIQHObjectScriptRuntime* GetObjectScriptRuntime() override { return scriptRuntime; }
    cIQHObjectScriptRuntime* scriptRuntime = nullptr;  // not held
    bool GetFlagI() override { return false; }
    void SetFlagI(bool) override {}
    bool Reserved69() override { return false; }
    void RequestResources(cIJBUnknown*) override {}
    int32_t AgeGroupFromDays(int32_t) override { return 0; }
    void* GetStaticRecord() override { return nullptr; }

    std::map<cJBResourceKey, cIJBUnknown*> resources;
    std::map<uint32_t, float> tunables;
    uint32_t lookups = 0;
    // Keys missing from the map are loaded through the resource manager.
    bool loadThroughPersistence = false;
    bool fullObjectErrors = false;
    int32_t reportTexts = 0;
    // The error detail text and how often an error dialog was opened and
    // closed.
    cXKString errorText;
    int32_t dialogsOpened = 0;
    int32_t dialogsClosed = 0;
    cIQHLotTuning* lotTuning = nullptr;  // not held
};

}  // namespace simfake
