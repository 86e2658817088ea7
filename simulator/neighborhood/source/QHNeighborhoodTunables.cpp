#include "simulator/neighborhood/h/QHNeighborhoodTunables.h"

#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/maths/h/JBFloat.h"
#include "framework/system/h/JBRefCount.h"
#include "persist/game/h/QHObjectFolder.h"
#include "persist/game/h/QHPersistSystem.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/sim/h/QHSimulatorSystem.h"
#include "simulator/sim/h/QHTuning.h"

namespace {

sQHNeighborhoodTunableValues gValues;

cIQHSimulatorSystem* RunningSystem() { return GetKynSystem(); }

class cQHNeighborhoodTunables final : public cJBUnknownImplOf<cIQHLotTuning> {
public:
    explicit cQHNeighborhoodTunables(const sQHNeighborhoodTunableSources& sources) : mSources(sources) {}

    cIQHResourceFile* GetTable() override { return mSources.source ? mSources.source() : nullptr; }
    int16_t GetCount() override { return kQHNeighborhoodTuningTable; }
    bool IsLoaded() override { return mLoaded; }

    bool Load() override {
        cIQHResourceFile* source = GetTable();
        cJBRefPtr<cIQHTuningTable> table = NewTable();
        if (!table)
            return false;
        if (source)
            table->Load(source, kQHNeighborhoodTuningTable);
        auto number = [&](const char* name, float fallback) { return table->GetFloat(name, fallback, true); };
        auto integer = [&](const char* name, float fallback) { return FloatToInt32Saturated(number(name, fallback)); };
        mInts[0] = integer("money for new family", 20000.0f);
        mInts[1] = integer("money per kyn for college households", 2000.0f);
        mInts[2] = integer("minimum grade for college admission", 2.0f);
        mFloats[0] = number("ResidentialLotInUniversity_AsRentalPropertyDepositFactor", 0.25f);
        mFloats[1] = number("BusinessRankValue_RankMultiplier", 1.0f);
        mFloats[2] = number("BusinessRankValue_EmployeeWageMultiplier", 1.0f);
        gValues.newFamilyStartHour = integer("new family start hour", 7.0f);
        gValues.perfectFamilyFriendCount = number("perfect family friend count", 15.0f);
        gValues.lotSizeWeight = number("weight of lot size in overall score", 3.0f);
        gValues.layoutHistoryFill = integer("fill value for layout history", 200.0f);
        gValues.yardScoreMultiplier = number("yard score multiplier", 0.33f);
        gValues.dirtyObjectPenalty = integer("upkeep penalty per dirty object", 6.0f);
        gValues.brokenObjectPenalty = integer("upkeep penalty per broken object", 15.0f);
        if (cIQHSimulatorSystem* system = mSources.system ? mSources.system() : nullptr) {
            system->SetScaleValue(gValues.perfectFamilyFriendCount);
            system->SetValueG(gValues.dirtyObjectPenalty);
            system->SetValueH(gValues.brokenObjectPenalty);
        }
        if (table->IsDirty() && source && source->IsWritable())
            table->Save(source, kQHNeighborhoodTuningTable);
        mLoaded = true;
        return true;
    }

    bool GetValue(int32_t kind, float& out) override {
        if (kind < 3 || kind > 5)
            return false;
        if (!mLoaded)
            Load();
        out = mFloats[kind - 3];
        return true;
    }
    bool GetIntTunable(int32_t kind, int32_t& out) override {
        if (kind < 0 || kind > 2)
            return false;
        if (!mLoaded)
            Load();
        out = mInts[kind];
        return true;
    }

private:
    static cJBRefPtr<cIQHTuningTable> NewTable() {
        cJBRefPtr<cIJBUnknown> made(QHCreateTuningTable());
        cJBRefPtr<cIQHTuningTable> table;
        if (made)
            made->QueryInterface(kJBIID_cIQHTuningTable, table.ReceiveInto());
        return table;
    }

    sQHNeighborhoodTunableSources mSources;
    bool mLoaded = false;
    int32_t mInts[3] = {};
    float mFloats[3] = {};
};

}  // namespace

const sQHNeighborhoodTunableValues& QHGetNeighborhoodTunableValues() { return gValues; }

cIQHResourceFile* QHGlobalTuningSource() {
    cIJBUnknown* registry = QHGetDefinitionRegistry();
    cIQHObjectFolder* folder = nullptr;
    if (!registry || !registry->QueryInterface(kJBIID_cIQHObjectFolder, reinterpret_cast<void**>(&folder)) ||
        !folder)
        return nullptr;
    folder->Release();  // the registry outlives every call
    return folder->GetGlobalResourceFile();
}

cIQHLotTuning* QHCreateNeighborhoodTunables(const sQHNeighborhoodTunableSources& sources) {
    auto* holder = new cQHNeighborhoodTunables(sources);
    holder->AddRef();
    return holder;
}

cIQHLotTuning* QHCreateNeighborhoodTunables() {
    return QHCreateNeighborhoodTunables({&QHGlobalTuningSource, &RunningSystem});
}
