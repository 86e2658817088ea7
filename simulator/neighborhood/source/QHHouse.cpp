#include "simulator/neighborhood/h/QHHouse.h"

#include <cfenv>
#include <cmath>
#include <set>

#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHFamily.h"
#include "persist/game/h/QHMemoryRecord.h"
#include "persist/game/h/QHNeighborhood.h"
#include "persist/game/h/QHNeighbourhoodObjects.h"
#include "persist/game/h/QHVersionContext.h"
#include "simulator/behaviour/h/QHGlobalCallServices.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/people/h/QHPersonData.h"
#include "simulator/sim/h/QHObjectManager.h"
#include "simulator/sim/h/QHSimulator.h"
#include "simulator/sim/source/QHSimStreams.h"

namespace {

constexpr int32_t kPersonKind = 2;
constexpr int32_t kGlobalHouseFlag = 22;
constexpr int32_t kGlobalLotWidth = 23;
// Twelve values old records carry after the name; nothing reads them.
constexpr uint32_t kDroppedValues = 12;

cIQHNeighborhoodManager* Manager() {
    return QHGetNeighbourhoodManager();
}

// Float to int32 as a truncation that never overflows (NaN gives 0).
int32_t Truncate(float value) {
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

class cQHHouseSummary final : public cJBUnknownImplOf<cIQHHouseSummary> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHHouseSummary*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHHouseSummary});
    }
    int32_t GetA() override { return mA; }
    int32_t GetC() override { return mC; }
    int32_t GetD() override { return mD; }
    int32_t GetE() override { return mE; }
    int32_t GetF() override { return mF; }
    int32_t GetH() override { return mH; }
    int32_t GetB() override { return mB; }
    int32_t GetG() override { return mG; }
    void SetA(int32_t v) override { mA = v; }
    void SetB(int32_t v) override { mB = v; }
    void SetC(int32_t v) override { mC = v; }
    void SetD(int32_t v) override { mD = v; }
    void SetE(int32_t v) override { mE = v; }
    void SetF(int32_t v) override { mF = v; }
    void SetG(int32_t v) override { mG = v; }
    void SetH(int32_t v) override { mH = v; }

private:
    int32_t mA = 0, mB = 0, mC = 0, mD = 0, mE = 0, mF = 0, mG = 0, mH = 0;
};

class cQHHouse final : public cJBUnknownImplOf<cIQHHouse>, public cIJBMessageTarget {
public:
    cQHHouse() : mMessageIds{kQHMsgDayPassed, kQHMsgObjectCreatedOnLot, kQHMsgLiveModeBegun, kQHMsgLotAboutToSave} {}

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHHouse*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHHouse, kJBIID_cIJBStreamable}) ||
               JBAnswerInterface(static_cast<cIJBMessageTarget*>(this), iid, out, {kJBIID_cIJBMessageTarget});
    }
    uint32_t AddRef() override { return cJBUnknownImplOf::AddRef(); }
    uint32_t Release() override { return cJBUnknownImplOf::Release(); }

    // ------------------------------------------------------------ record
    bool Write(cXKOStream& s) override {
        cQHVersionScope scope(s, static_cast<int32_t>(kQHHouseVersion));
        return s.WriteUInt32(kQHTypeHouse) && s.WriteUInt32(kQHHouseVersion) && s.WriteUInt32(0) &&
               QHWriteStreamText(s, mName);
    }
    bool Read(cXKIStream& s) override {
        uint32_t type = 0, version = 0, reserved = 0;
        if (!s.ReadUInt32(&type) || !s.ReadUInt32(&version) || !s.ReadUInt32(&reserved))
            return false;
        cQHVersionScope scope(s, static_cast<int32_t>(version));
        if (version > 62 && type == kQHTypeHouse) {
            if (!QHReadStreamText(s, mName))
                return false;
        } else if (version > 18) {
            cJBRefPtr<cIQHMemoryRecord> legacy;
            if (s.QueryInterface(kQHIID_cIQHMemoryRecord, legacy.ReceiveInto()) && legacy &&
                !legacy->ReadPaddedString(mName))
                return false;
        }
        if (version > 37 && version < 72)
            return s.Skip(kDroppedValues * 4);
        return true;
    }
    uint32_t GetClassId() override { return kQHCLSID_cQHHouse; }

    // ------------------------------------------------------------ house
    bool Subscribe() override {
        if (cIJBMessageServer* server = GetMessageServer())
            for (uint32_t id : mMessageIds)
                server->Subscribe(static_cast<cIJBMessageTarget*>(this), id);
        return true;
    }
    bool Unsubscribe() override {
        if (cIJBMessageServer* server = GetMessageServer())
            for (uint32_t id : mMessageIds)
                server->Unsubscribe(static_cast<cIJBMessageTarget*>(this), id);
        return true;
    }
    const cIJBString& GetName() override { return mName; }
    void SetName(const cIJBString& name) override { mName.SetCStr(name.CStr()); }

    bool CreateSummary(cIQHHouseSummary** out) override {
        cJBRefPtr<cQHHouseSummary> summary(new cQHHouseSummary);
        summary->SetD(0);
        summary->SetC(0);
        summary->SetA(0);
        cIQHLotWorld* world = QHGetLotWorld();
        int32_t levels = 0, width = 0;
        if (world && world->GetLevelCount(levels))
            summary->SetE(levels);
        if (world && world->GetTileCountX(width))
            summary->SetF(width < 40 ? 0 : width < 50 ? 1 : 2);
        if (cIQHObjectManager* objects = QHGetObjectManager())
            objects->AccumulateLotCounters(static_cast<cIQHHouseSummary*>(summary.Get()));
        cIQHNeighborhoodManager* manager = Manager();
        cIQHFamily* family = manager ? manager->GetCurrentLotFamily() : nullptr;
        summary->SetB(family ? family->GetMemberCount() : 0);
        if (out) {
            *out = summary.Get();
            summary->AddRef();
        }
        return true;
    }

    void UpdateHouseValues() override {
        int32_t first = 0, second = 0;
        bool mark1 = false, mark2 = false, mark8 = false, objectFlag = false;
        if (cIQHObjectManager* objects = QHGetObjectManager())
            objects->ComputeLotTotals(&first, &second, &mark1, &mark2, &mark8, &objectFlag);
        cIQHLotWorld* world = QHGetLotWorld();
        int32_t architecture = 0;
        const bool hasArchitecture = world && world->ComputeArchitectureValue(architecture);
        bool structure = false;
        if (world)
            world->HasBuiltStructure(structure);
        const int32_t houseFlag = structure || objectFlag ? 1 : 0;

        cIQHNeighborhoodManager* manager = Manager();
        cIQHFamily* family = manager ? manager->GetCurrentLotFamily() : nullptr;
        if (family && !manager->HasRememberedLot()) {
            family->SetFlag1(mark1 ? 1 : 0);
            family->SetFlag2(mark2 ? 1 : 0);
            family->SetFlag8(mark8 ? 1 : 0);
        }

        cIQHSimulator* simulator = QHGetSimulator();
        if (simulator) {
            // The simulator's objects value is the sum of its two parts.
            simulator->SetWorthB(first);
            simulator->SetWorthA(second);
            if (hasArchitecture)
                simulator->SetRatedCount(architecture);
        }
        cIQHLot* lot = manager ? manager->GetCurrentLot() : nullptr;
        if (lot && simulator) {
            sQHLotBounds b;
            lot->GetBounds(b);
            simulator->SetBaseWorth(QHLotPriceOfBounds(b.x0, b.y0, b.x1, b.y1));
        }
        float extent = 0.0f;
        if (simulator && world && world->GetWorldExtentX(extent))
            simulator->SetSimulatorGlobal(kGlobalLotWidth, Truncate(extent));
        if (simulator)
            simulator->SetSimulatorGlobal(kGlobalHouseFlag, houseFlag);
    }

    // ------------------------------------------------------------ messages
    bool DoMessage(cIJBMessage* message) override {
        if (!message)
            return false;
        switch (message->GetType()) {
        case kQHMsgDayPassed:
        case kQHMsgLiveModeBegun:
        case kQHMsgLotAboutToSave: UpdateHouseValues(); return true;
        case kQHMsgObjectCreatedOnLot: {
            const auto id = static_cast<int16_t>(static_cast<uint32_t>(message->GetData1()));
            cIQHObjectManager* objects = QHGetObjectManager();
            cIQHObjectInstance* object = objects ? objects->GetObjectById(id) : nullptr;
            if (!object || object->GetObjectKind() != kPersonKind)
                return true;
            cJBRefPtr<cIQHPersonData> person;
            if (object->QueryInterface(kJBIID_cIQHPersonData, person.ReceiveInto()) && person &&
                person->GetPersonData(kQHPersonDataNewOnLotMark) == 0)
                person->SetPersonData(kQHPersonDataNewOnLotMark, 1);
            cIQHLotRegistry* lots = QHGetLotRegistry();
            if (cIQHNeighborhood* neighborhood = lots ? lots->GetCurrent() : nullptr)
                neighborhood->FinishMoveIn();
            return true;
        }
        default: return false;
        }
    }

private:
    std::set<uint32_t> mMessageIds;
    cXKString mName;
};

}  // namespace

cIJBUnknown* QHCreateHouse() {
    return static_cast<cIQHHouse*>(new cQHHouse);
}

// Rounded once, in single precision, ties to even: the same figure the
// neighbourhood gives as a lot's value.
int32_t QHLotPriceOfBounds(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const int64_t a = static_cast<int64_t>(static_cast<double>(int64_t{x1} - x0) * 10.0);
    const int64_t b = static_cast<int64_t>(static_cast<double>(int64_t{y1} - y0) * 10.0);
    const float product = 6.5f * static_cast<float>(a * b) * 0.01f;
    const int save = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(static_cast<double>(product));
    std::fesetround(save);
    const double price = 100.0 * rounded - 1000.0;
    if (!(price > -2147483648.0))
        return INT32_MIN;
    return price >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(price);
}
