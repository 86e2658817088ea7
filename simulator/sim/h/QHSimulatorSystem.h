#pragma once
// The simulator's system service as the rest of the game calls it: run-wide
// switches and tunables, the simulation random generator, the direction
// tables, error and report texts, and the resource lookups the behaviour
// machine goes through. The simulator implements it; the behaviour resources
// reach it through GetKynSystem().

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

class cIJBString;
class cIQHPersonQuery;
class cIQHLotTuning;
class cIQHTuningHolder;
class cIQHObjectDefinition;
class cIQHObjectScriptRuntime;
class cXKRandom;
struct cJBResourceKey;

constexpr uint32_t kJBIID_cIQHSimulatorSystem = 0xDAE3783E;

// The tool or mode that currently takes the player's input; the system
// tells the old one to deactivate and the new one to activate.
class cIQHActiveController : public cIJBUnknown {
public:
    virtual void Activate() = 0;
    virtual void Deactivate() = 0;

protected:
    virtual ~cIQHActiveController() = default;
};

// The ids of the autonomy tunables GetTunable answers.
constexpr uint32_t kQHTunableLowAttenuation = 1000;
constexpr uint32_t kQHTunableModerateAttenuation = 1001;
constexpr uint32_t kQHTunableHighAttenuation = 1002;
constexpr uint32_t kQHTunableVisitorLowAttenuation = 1003;
constexpr uint32_t kQHTunableVisitorModerateAttenuation = 1004;
constexpr uint32_t kQHTunableVisitorHighAttenuation = 1005;

class cIQHSimulatorSystem : public cIJBUnknown {
public:
    virtual cIQHPersonQuery* GetPersonQuery() = 0;
    // Ids 1000-1005; false for any other id.
    virtual bool GetTunable(uint32_t id, float* out) = 0;
    virtual bool SetTunable(uint32_t id, float value) = 0;
    virtual cIQHActiveController* GetActiveController() = 0;
    virtual void SetActiveController(cIQHActiveController* controller) = 0;
    virtual bool IsFreeWillOn() = 0;
    virtual void SetFreeWill(bool on) = 0;
    virtual bool GetSecondFlag() = 0;
    virtual void SetSecondFlag(bool on) = 0;
    virtual bool IsInterruptOn() = 0;
    virtual void SetInterrupt(bool on) = 0;
    virtual bool GetFlagF() = 0;
    virtual void SetFlagF(bool on) = 0;
    virtual bool ShowFullObjectErrors() = 0;
    virtual void SetFullObjectErrors(bool on) = 0;
    virtual void SuppressErrorDialogs() = 0;
    virtual void ReleaseErrorDialogs() = 0;
    virtual bool GetFlagC() = 0;
    virtual void SetFlagC(bool on) = 0;
    virtual cIJBString* GetErrorText() = 0;
    virtual void CopyErrorTextTo(cIJBString& target) = 0;
    virtual void SetErrorText(const cIJBString& text) = 0;
    virtual cIJBString* GetReportText() = 0;
    virtual void AppendReportText(const char* text) = 0;
    virtual void SetReportText(const cIJBString& text) = 0;
    virtual int32_t GetDirectionTableA(int32_t direction) = 0;
    virtual int32_t GetDirectionTableB(int32_t direction) = 0;
    virtual bool LookupText137(int32_t value, cIJBString& out) = 0;
    virtual bool LookupText137Entry91(cIJBString& out) = 0;
    virtual bool LookupText137Entry92(cIJBString& out) = 0;
    virtual bool LookupAgeText(int32_t flag, cIJBString& out) = 0;
    virtual bool LookupGroupText(int32_t kind, cIJBString& out) = 0;
    virtual bool LookupAgeText2(int32_t flag, cIJBString& out) = 0;
    virtual bool LookupGroupText2(int32_t kind, cIJBString& out) = 0;
    virtual bool GetFlagE() = 0;
    virtual void SetFlagE(bool on) = 0;
    virtual bool GetMoveFlag() = 0;
    virtual void SetMoveFlag(bool on) = 0;
    virtual bool GetFlagD() = 0;
    virtual void SetFlagD(bool on) = 0;
    virtual int32_t GetCountValue() = 0;
    virtual void SetCountValue(int32_t value) = 0;
    virtual float GetScaleValue() = 0;
    virtual void SetScaleValue(float value) = 0;
    virtual int32_t GetValueG() = 0;
    virtual void SetValueG(int32_t value) = 0;
    virtual int32_t GetValueH() = 0;
    virtual void SetValueH(int32_t value) = 0;
    virtual bool IsShowAllMenusOn() = 0;
    virtual void SetShowAllMenus(bool on) = 0;
    virtual cXKRandom* GetRandom() = 0;
    // Six calls passed on to the behaviour support object (a tree finder).
    virtual JBWord BehaviourSupportCall1(JBWord a, JBWord b, JBWord c) = 0;
    virtual JBWord BehaviourSupportCall2(JBWord a, JBWord b, JBWord c) = 0;
    virtual JBWord BehaviourSupportCall3(JBWord a, JBWord b, JBWord c) = 0;
    virtual JBWord BehaviourSupportCall4(JBWord a, JBWord b, JBWord c) = 0;
    virtual JBWord BehaviourSupportCall5(JBWord a, JBWord b, JBWord c) = 0;
    virtual JBWord BehaviourSupportCall6(JBWord a, JBWord b, JBWord c) = 0;
    virtual void CreateObjectAtScreenCenter(cIQHObjectDefinition* definition) = 0;
    virtual cIJBUnknown* GetVMSupport() = 0;
    virtual cIQHLotTuning* GetLotTuning() = 0;
    virtual cIQHTuningHolder* GetAutonomyTuning() = 0;
    virtual cIJBUnknown* GetPersistenceSupport() = 0;
    virtual cIQHObjectScriptRuntime* GetObjectScriptRuntime() = 0;
    virtual bool GetFlagI() = 0;
    virtual void SetFlagI(bool on) = 0;
    virtual bool Reserved69() = 0;
    // Labels (TPRP) or constant names (TRCN) of an owner's entry, made on
    // demand when no stored record is loaded. owner is the tree finder.
    virtual bool GetTreeResource(cIJBUnknown* owner, uint32_t type, int32_t index, uint32_t iid, void** out) = 0;
    // The loaded resource of a key; the service keeps it alive after the
    // caller releases its reference.
    virtual bool GetResourceObject(const cJBResourceKey& key, uint32_t iid, void** out) = 0;
    virtual void RequestResources(cIJBUnknown* filter) = 0;
    virtual int32_t AgeGroupFromDays(int32_t days) = 0;
    virtual void* GetStaticRecord() = 0;

protected:
    virtual ~cIQHSimulatorSystem() = default;
};
