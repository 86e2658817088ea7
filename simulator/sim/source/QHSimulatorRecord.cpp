// The simulator object's life, its globals, the household money with its
// day ledgers, the lot worth, the start-up options and the saved record.
#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBAppService.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/XKRandom.h"
#include "framework/text/h/JBCommandLine.h"
#include "framework/text/h/JBLocale.h"
#include "framework/text/h/JBLocalizedString.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHVersionContext.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/sim/h/QHBudget.h"
#include "simulator/sim/h/QHSimulatorObject.h"
#include "simulator/sim/h/QHSimulatorSystem.h"
#include "simulator/sim/h/QHTuning.h"

namespace {

constexpr uint32_t kPropertiesService = 0x0AC1887E;
constexpr int32_t kNewGameFunds = 2000;

// The application property's value as a signed integer; fallback when there
// is no properties service or no such property.
int32_t IntProperty(const char* name, int32_t fallback) {
    cIJBFrameWork* framework = GetFrameWork();
    cXKPropertyHolderBase* holder = nullptr;
    if (!framework ||
        !framework->FindService(kPropertiesService, kJBIID_cXKPropertyHolderBase, reinterpret_cast<void**>(&holder)) ||
        !holder)
        return fallback;
    int32_t value = fallback;
    AnySint32 asSigned;
    AnyUint32 asUnsigned;
    AnyBoolean asBool;
    if (holder->CopyPropertyTo(name, asSigned))
        value = asSigned.Get();
    else if (holder->CopyPropertyTo(name, asUnsigned))
        value = static_cast<int32_t>(asUnsigned.Get());
    else if (holder->CopyPropertyTo(name, asBool))
        value = asBool.Get() ? 1 : 0;
    holder->Release();
    return value;
}

int16_t Global16(int32_t value) {
    return static_cast<int16_t>(value);
}

int32_t LanguageValue() {
    cIJBLocaleService* locale = GetLocale();
    return locale ? static_cast<int32_t>(locale->GetLanguage()) : 0;
}

// How many globals a record of a version 18 and above stores.
int32_t StoredGlobals(uint32_t version) {
    struct sRow {
        uint32_t from;
        int32_t count;
    };
    static constexpr sRow kRows[] = {{197, 56}, {175, 55}, {171, 54}, {170, 53}, {167, 52}, {163, 51},
                                     {161, 50}, {146, 46}, {142, 45}, {141, 44}, {140, 43}, {125, 40},
                                     {124, 37}, {121, 36}, {117, 35}, {112, 34}, {64, 33},  {18, 32}};
    for (const sRow& row : kRows)
        if (version >= row.from)
            return row.count;
    return 16;
}

cJBRefPtr<cIQHBudget> BudgetOf(cIJBUnknown* target) {
    cJBRefPtr<cIQHBudget> budget;
    if (target)
        target->QueryInterface(kJBIID_cIQHBudget, budget.ReceiveInto());
    return budget;
}

cIQHBudget* NewLedger() {
    cIJBUnknown* made = QHCreateBudget();
    cIQHBudget* budget = nullptr;
    made->QueryInterface(kJBIID_cIQHBudget, reinterpret_cast<void**>(&budget));
    return budget;
}

bool ReadLedger(cXKIStream& stream, cIQHBudget* ledger) {
    int32_t version = 0;
    if (!stream.ReadInt32(&version))
        return false;
    const int32_t count = version == 0 ? 7 : version == 1 ? 8 : kQHBudgetCategories;
    for (int32_t i = 0; i < count; ++i) {
        int32_t value = 0;
        if (!stream.ReadInt32(&value))
            return false;
        ledger->Set(i, value);
    }
    return true;
}

bool WriteLedger(cXKOStream& stream, cIQHBudget* ledger) {
    bool ok = stream.WriteInt32(2);
    for (int32_t i = 0; i < kQHBudgetCategories && ok; ++i)
        ok = stream.WriteInt32(ledger->Get(i));
    return ok;
}

}  // namespace

// ---------------------------------------------------------------- life

QHSimulator::QHSimulator()
    : mMessageIds{kQHMessageObjectGone,     147, 155, kQHMessageSpeedRequest, kQHMessagePauseRequest,
                  kQHMessageBusinessStale, kQHMessageBusinessDropped} {
    mToday = NewLedger();
    for (cIQHBudget*& ledger : mDayLedgers)
        ledger = NewLedger();
}

QHSimulator::~QHSimulator() {
    if (mToday)
        mToday->Release();
    for (cIQHBudget* ledger : mDayLedgers)
        if (ledger)
            ledger->Release();
    if (mAttachment)
        mAttachment->Release();
    if (mBusiness)
        mBusiness->Release();
}

bool QHSimulator::QueryInterface(uint32_t iid, void** out) {
    if (!out || (iid != kJBIID_cIJBUnknown && iid != kJBIID_cIQHSimulator && iid != kJBIID_cIQHStreamable))
        return false;
    *out = static_cast<cIQHSimulator*>(this);
    AddRef();
    return true;
}

uint32_t QHSimulator::Release() {
    if (mRefCount <= 1) {
        delete this;
        return 0;
    }
    return --mRefCount;
}

bool QHSimulator::Init() {
    if (cIJBMessageServer* server = GetMessageServer())
        for (uint32_t id : mMessageIds)
            server->Subscribe(this, id);
    Reset();
    if (cIQHSimulatorSystem* system = GetKynSystem())
        if (cXKRandom* random = system->GetRandom())
            mRandomState = random->GetState();
    return true;
}

void QHSimulator::Shutdown() {
    if (cIJBMessageServer* server = GetMessageServer()) {
        for (uint32_t id : mMessageIds)
            server->Unsubscribe(this, id);
        server->CancelPostsTo(this);
    }
    SetAttachment(nullptr);
    // The ledgers live as long as the simulator; shutting down empties them.
    mToday->Clear();
    for (cIQHBudget* ledger : mDayLedgers)
        ledger->Clear();
    if (cIJBUnknown* old = mBusiness) {
        mBusiness = nullptr;
        old->Release();
    }
}

void QHSimulator::MarkBusinessStale() {
    mBusinessStale = true;
    if (cIJBUnknown* old = mBusiness) {
        mBusiness = nullptr;
        old->Release();
    }
}

void QHSimulator::Reset() {
    for (int16_t& global : mGlobals)
        global = 0;
    mGlobals[16] = 2;
    mCursor = 0;
    mTickCount = 0;
    mFunds = kNewGameFunds;
    mPendingFunds = 0;
    mGlobals[0] = 8;
    mGlobals[1] = 15;
    mGlobals[5] = 0;
    mGlobals[7] = 6;
    mGlobals[8] = 1997;
    mGlobals[4] = Global16(TimeOfDayFromHour());
    mGlobals[18] = -1;
    mGlobals[29] = 30;
    mGlobals[15] = Global16(LanguageValue());
    // No shared-services hub offers a value here.
    mGlobals[24] = 0;
    mGlobals[20] = Global16(static_cast<int32_t>(GetInstalledContentMask() & 0x1F));
    mGlobals[30] = 1;
    mGlobals[42] = 1;
    SetSpeed(2, true);
    mGlobals[53] = Global16(IntProperty("marloConfigFlags", 0));
    MarkBusinessStale();
}

bool QHSimulator::ResetAndReadOptions() {
    Reset();
    ReadStartupOptions();
    return true;
}

void QHSimulator::ReadStartupOptions() {
    cIQHSimulatorSystem* system = GetKynSystem();
    if (system) {
        system->SetFreeWill(mGlobals[30] != 0);
        system->SetSecondFlag(mGlobals[42] != 0);
    }
    int32_t bits = 0;
    cIQHAppService* app = GetAppService();
    cIJBFrameWork* framework = GetFrameWork();
    cIJBCommandLine* line = framework ? framework->GetCommandLine() : nullptr;
    if (app && app->IsTestingCheatsEnabled() && line) {
        static constexpr struct {
            const char* name;
            int32_t bit;
        } kSwitches[] = {{"demo", 1}, {"noVisitors", 2}, {"noNPCs", 4}, {"marloDebug", 8}, {"personalitydemo", 0x10}};
        for (const auto& entry : kSwitches)
            if (line->HasSwitch(entry.name))
                bits |= entry.bit;
        if (line->HasSwitch("nolottutorial"))
            mGlobals[53] = Global16(mGlobals[53] | 3);
        if (line->HasSwitch("nofreewill") && system)
            system->SetFreeWill(false);
        cXKString value;
        if (line->FindSwitch("fullObjectErrors", value, true) && value.EqualsCStr("off", true) && system)
            system->SetFullObjectErrors(false);
    }
    mGlobals[33] = Global16(bits);
    mGlobals[50] = Global16(IntProperty("maxNumOfVisitingKyns", 1));
}

// ---------------------------------------------------------------- globals

int32_t QHSimulator::GetSimulatorGlobal(int32_t index) {
    return index >= 0 && index < kQHSimulatorGlobalCount ? mGlobals[index] : 0;
}

void QHSimulator::SetSimulatorGlobal(int32_t index, int32_t value) {
    if (index < 0 || index >= kQHSimulatorGlobalCount || index == 19 || index == 55)
        return;
    mGlobals[index] = Global16(value);
    if (index == 53) {
        cIJBFrameWork* framework = GetFrameWork();
        cXKPropertyHolderBase* holder = nullptr;
        if (framework &&
            framework->FindService(kPropertiesService, kJBIID_cXKPropertyHolderBase,
                                   reinterpret_cast<void**>(&holder)) &&
            holder) {
            holder->SetProperty("marloConfigFlags", AnySint32(value));
            holder->Release();
        }
    }
}

int16_t* QHSimulator::GetGlobalRef(int32_t index) {
    return index >= 0 && index < kQHSimulatorGlobalCount ? &mGlobals[index] : nullptr;
}

void QHSimulator::SetGlobalPair(int32_t a, int32_t b) {
    mGlobals[19] = Global16(a);
    mGlobals[55] = Global16(b);
}

int32_t QHSimulator::NextSerial() {
    if (mGlobals[kQHGlobalSerial] == 0)
        mGlobals[kQHGlobalSerial] = 1;
    const int32_t serial = static_cast<uint16_t>(mGlobals[kQHGlobalSerial]);
    mGlobals[kQHGlobalSerial] = Global16(serial == 0xFFFF ? 1 : serial + 1);
    return serial;
}

void QHSimulator::SetAttachment(cIJBUnknown* attachment) {
    if (attachment == mAttachment)
        return;
    if (attachment)
        attachment->AddRef();
    cIJBUnknown* old = mAttachment;
    mAttachment = attachment;
    if (old)
        old->Release();
}

// ---------------------------------------------------------------- money

void QHSimulator::RefreshFundsGlobals(int32_t visible) {
    mGlobals[13] = Global16(visible % 10000);
    mGlobals[14] = Global16(visible / 10000);
}

int32_t QHSimulator::GetFunds() {
    return static_cast<int32_t>(static_cast<uint32_t>(mFunds) + static_cast<uint32_t>(mPendingFunds));
}

void QHSimulator::SetFunds(int32_t funds) {
    mPendingFunds = static_cast<int32_t>(static_cast<uint32_t>(funds) - static_cast<uint32_t>(mFunds));
    RefreshFundsGlobals(funds);
    if (IsCurrent())
        NotifyFunds(0);
}

void QHSimulator::NotifyFunds(int32_t n) {
    if (n != 0)
        return;
    if (cIJBWinMessageServer* server = GetMessageServer2()) {
        cJBWinMessage record;
        record.kind = kQHMessageFundsChanged;
        record.arg1 = static_cast<uint32_t>(GetFunds());
        server->Send(record);
    }
}

void QHSimulator::Spend(int32_t category, int32_t amount) {
    mPendingFunds = static_cast<int32_t>(static_cast<uint32_t>(mPendingFunds) - static_cast<uint32_t>(amount));
    // A category outside the ledger's ten changes the funds but books
    // nothing.
    if (category >= 0 && category < kQHBudgetCategories)
        mToday->Add(category, amount);
    RefreshFundsGlobals(GetFunds());
    NotifyFunds(0);
}

void QHSimulator::ClearLedgers() {
    mToday->Clear();
    for (cIQHBudget* ledger : mDayLedgers)
        ledger->Clear();
    mGlobals[28] = 0;
}

void QHSimulator::ShiftLedgers() {
    cIQHBudget* dropped = mDayLedgers[4];
    for (int32_t i = 4; i > 0; --i)
        mDayLedgers[i] = mDayLedgers[i - 1];
    mDayLedgers[0] = mToday;
    dropped->Clear();
    mToday = dropped;
}

cIQHBudget* QHSimulator::GetLedger(int32_t index) const {
    if (index == -1)
        return mToday;
    return index >= 0 && index < 5 ? mDayLedgers[index] : nullptr;
}

void QHSimulator::CopyTodayLedger(cIJBUnknown* target) {
    if (cJBRefPtr<cIQHBudget> budget = BudgetOf(target))
        budget->CopyFrom(mToday);
}

void QHSimulator::CopyHistoryLedger(int32_t index, cIJBUnknown* target) {
    cJBRefPtr<cIQHBudget> budget = BudgetOf(target);
    if (budget && index >= 0 && index < 5 && mDayLedgers[index])
        budget->CopyFrom(mDayLedgers[index]);
}

void QHSimulator::SumRecentLedgers(cIJBUnknown* target) {
    cJBRefPtr<cIQHBudget> budget = BudgetOf(target);
    if (!budget)
        return;
    for (int32_t i = 0; i < kQHBudgetCategories; ++i)
        budget->Set(i, mToday->Get(i) + mDayLedgers[0]->Get(i) + mDayLedgers[1]->Get(i));
}

// ---------------------------------------------------------------- worth

void QHSimulator::SetBaseWorth(int32_t value) {
    mBaseWorth = value;
    mGlobals[46] = Global16(value / 1000);
    mGlobals[47] = Global16(value % 1000);
}

void QHSimulator::SetWorthA(int32_t value) {
    mWorthA = value;
    mGlobals[48] = Global16(GetWorthAB() / 1000);
    mGlobals[49] = Global16(GetWorthAB() % 1000);
}

void QHSimulator::SetWorthB(int32_t value) {
    mWorthB = value;
    mGlobals[48] = Global16(GetWorthAB() / 1000);
    mGlobals[49] = Global16(GetWorthAB() % 1000);
}

int32_t QHSimulator::GetWorthAB() {
    return static_cast<int32_t>(static_cast<uint32_t>(mWorthA) + static_cast<uint32_t>(mWorthB));
}

int32_t QHSimulator::GetLotWorth(bool) {
    // No item registry offers an area rate here, so rated items add nothing;
    // no neighbourhood is loaded, so the contents and the lot-kind factor do
    // not apply.
    const float areaRate = 0.0f;
    const auto rated = static_cast<int32_t>(static_cast<float>(mRatedCount) * areaRate);
    return static_cast<int32_t>(static_cast<uint32_t>(rated) + static_cast<uint32_t>(mWorthB) +
                                static_cast<uint32_t>(mWorthA) + static_cast<uint32_t>(mBaseWorth));
}

// ---------------------------------------------------------------- record

bool QHSimulator::Write(cXKOStream& stream) {
    cQHVersionScope scope(stream, static_cast<int32_t>(kQHSimulatorRecordVersion));
    bool ok = stream.WriteUInt32(kQHCLSID_cQHSimulator) && stream.WriteUInt32(kQHSimulatorRecordVersion) &&
              stream.WriteUInt32(0);
    for (int32_t i = 0; i < kQHSimulatorGlobalCount && ok; ++i)
        ok = stream.WriteUInt16(static_cast<uint16_t>(mGlobals[i]));
    uint32_t systemState = 0;
    if (cIQHSimulatorSystem* system = GetKynSystem())
        if (cXKRandom* random = system->GetRandom())
            systemState = random->GetState();
    ok = ok && stream.WriteInt32(mTickCount) && stream.WriteUInt16(static_cast<uint16_t>(mCursor)) &&
         stream.WriteInt32(mFunds) && stream.WriteUInt32(mRandomState) && stream.WriteUInt32(systemState) &&
         stream.WriteInt32(mPendingFunds) && stream.WriteInt32(mBaseWorth) && stream.WriteInt32(mWorthB) &&
         stream.WriteInt32(mWorthA) && stream.WriteInt32(mRatedCount);
    ok = ok && WriteLedger(stream, mToday);
    for (cIQHBudget* ledger : mDayLedgers)
        ok = ok && WriteLedger(stream, ledger);
    return ok;
}

bool QHSimulator::ReadRecord(cXKIStream& stream, uint32_t version) {
    const bool current = IsCurrent();
    uint32_t reserved = 0;
    if (!stream.ReadUInt32(&reserved))
        return false;
    if (version >= 18) {
        const int32_t stored = StoredGlobals(version);
        for (int32_t i = 0; i < stored; ++i) {
            uint16_t value = 0;
            if (!stream.ReadUInt16(&value))
                return false;
            mGlobals[i] = static_cast<int16_t>(value);
        }
        for (int32_t i = stored; i < kQHSimulatorGlobalCount; ++i)
            if (i != 25 && i != 53)
                mGlobals[i] = 0;
        mGlobals[34] = Global16(((mGlobals[28] % 7) + 7) % 7);
        mGlobals[15] = Global16(LanguageValue());
        mGlobals[24] = 0;
    } else {
        for (int32_t i = 0; i < 16; ++i) {
            uint16_t value = 0;
            if (!stream.ReadUInt16(&value))
                return false;
            mGlobals[i] = static_cast<int16_t>(value);
        }
        int32_t speed = 0;
        if (!stream.ReadInt32(&speed))
            return false;
        mGlobals[16] = Global16(speed);
    }
    uint16_t cursor = 0;
    if (!stream.ReadInt32(&mTickCount) || !stream.ReadUInt16(&cursor))
        return false;
    if (mTickCount < 0)
        mTickCount = 0;
    // A cursor names an object id; a negative one would start a pass before
    // the first id.
    mCursor = static_cast<int16_t>(cursor) < 0 ? 0 : static_cast<int16_t>(cursor);
    // The pass of a record that stopped half way continues where it was.
    mPassComplete = mCursor == 0;
    if (version >= 2 && !stream.ReadInt32(&mFunds))
        return false;
    if (version < 6) {
        mGlobals[7] = 6;
        mFunds += kNewGameFunds;
        mGlobals[0] = 1;
        mGlobals[1] = 15;
        mGlobals[5] = 0;
        mGlobals[8] = 1997;
    }
    if (version >= 14) {
        uint32_t systemState = 0;
        if (!stream.ReadUInt32(&mRandomState) || !stream.ReadUInt32(&systemState))
            return false;
        if (current)
            if (cIQHSimulatorSystem* system = GetKynSystem())
                if (cXKRandom* random = system->GetRandom())
                    random->SetState(systemState);
    }
    mPendingFunds = 0;
    if (version >= 15 && !stream.ReadInt32(&mPendingFunds))
        return false;
    if (version < 17) {
        mGlobals[0] = 5;
        mGlobals[5] = 55;
        mGlobals[4] = Global16(TimeOfDayFromHour());
        SetFunds(mFunds);
    }
    if (version < 21) {
        mGlobals[18] = -1;
        if (mGlobals[16] == 0) {
            mGlobals[17] = 1;
            mGlobals[16] = 2;
        } else {
            mGlobals[17] = 0;
        }
    }
    mBaseWorth = 4500;
    mWorthA = mWorthB = mRatedCount = 0;
    if (version >= 37) {
        if (!stream.ReadInt32(&mBaseWorth) || !stream.ReadInt32(&mWorthB))
            return false;
        if (version >= 173 && !stream.ReadInt32(&mWorthA))
            return false;
        if (!stream.ReadInt32(&mRatedCount))
            return false;
    }
    if (version >= 38) {
        if (!ReadLedger(stream, mToday))
            return false;
        for (cIQHBudget* ledger : mDayLedgers)
            if (!ReadLedger(stream, ledger))
                return false;
    }
    // Ledgers of records before version 52 are not kept.
    if (version < 52)
        ClearLedgers();
    return true;
}

void QHSimulator::AfterRead(bool current) {
    if (mGlobals[16] < 2 || mGlobals[16] > 4)
        mGlobals[16] = 2;
    SetSpeed(mGlobals[16], current);
    mGlobals[29] = 30;
    if (current) {
        if (cIQHSimulatorSystem* system = GetKynSystem()) {
            system->SetFreeWill(mGlobals[30] != 0);
            system->SetSecondFlag(mGlobals[42] != 0);
        }
        ReadStartupOptions();
        MarkBusinessStale();
    }
}

bool QHSimulator::Read(cXKIStream& stream) {
    uint32_t classId = 0;
    uint32_t version = 0;
    if (!stream.ReadUInt32(&classId) || !stream.ReadUInt32(&version))
        return false;
    cQHVersionScope scope(stream, static_cast<int32_t>(version));
    if (!ReadRecord(stream, version))
        return false;
    AfterRead(IsCurrent());
    return true;
}

cIJBUnknown* QHCreateSimulator() {
    return static_cast<cIQHSimulator*>(new QHSimulator);
}
