// Aspiration arithmetic: score thresholds per life stage, the normalised
// meter, reward points, influence and its cap, and the console cheats that
// change them by hand.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "commandparser/cheats/h/QHCheatSystem.h"
#include "commandparser/h/JBArgumentList.h"
#include "commandparser/h/JBCommand.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "persist/game/h/QHPersonDescription.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/people/h/QHPersonData.h"
#include "simulator/sim/h/QHObjectManager.h"
#include "simulator/sim/h/QHSimulatorSystem.h"
#include "simulator/sim/h/QHTuning.h"
#include "simulator/wants/source/QHWantSimulatorImpl.h"

namespace {

constexpr int32_t kNormalised[7] = {-100, -50, 0, 25, 50, 75, 100};
constexpr int32_t kDefaultThresholds[7] = {-1000, -500, 0, 4000, 8000, 12000, 16000};
constexpr int32_t kDefaultLow = -1000;
constexpr int32_t kDefaultHigh = 16000;

int32_t Clamp(int64_t v, int64_t low, int64_t high) {
    return static_cast<int32_t>(std::min(std::max(v, low), high));
}

int32_t ClampScore(int64_t v) {
    return Clamp(v, kQHMinAspirationScore, kQHMaxAspirationScore);
}

// Round half to even, for finite values in range.
int32_t RoundEven(float v) {
    if (!std::isfinite(v))
        return 0;
    return static_cast<int32_t>(std::nearbyint(std::min(std::max(v, -2147483520.0f), 2147483520.0f)));
}

int32_t Truncate(float v) {
    if (!std::isfinite(v))
        return 0;
    return static_cast<int32_t>(std::min(std::max(v, -2147483520.0f), 2147483520.0f));
}

cIQHPersonData* PersonOfRecord(cIQHPersonDescription* record) {
    cIQHObjectManager* objects = QHGetObjectManager();
    cIJBUnknown* object = record && objects ? objects->FindPersonByDefinitionGuid(record->GetRecordId()) : nullptr;
    void* out = nullptr;
    if (!object || !object->QueryInterface(kJBIID_cIQHPersonData, &out))
        return nullptr;
    auto* person = static_cast<cIQHPersonData*>(out);
    person->Release();  // the object manager holds it
    return person;
}

}  // namespace

cIQHPersonData* QHSelectedWantPerson() {
    cIQHObjectManager* objects = QHGetObjectManager();
    cIJBUnknown* object = objects ? objects->GetSelectedPerson() : nullptr;
    void* out = nullptr;
    if (!object || !object->QueryInterface(kJBIID_cIQHPersonData, &out))
        return nullptr;
    auto* person = static_cast<cIQHPersonData*>(out);
    person->Release();
    return person;
}

// ---------------------------------------------------------------- thresholds

int32_t cQHWantSimulator::LifeStageOfAge(int32_t age) {
    if (cIQHSimulatorSystem* system = GetKynSystem())
        return system->AgeGroupFromDays(age);
    if (age <= 1)
        return kQHLifeStageBaby;
    if (age <= 2)
        return kQHLifeStageToddler;
    if (age <= 15)
        return kQHLifeStageChild;
    if (age <= 18)
        return kQHLifeStageTeen;
    if (age <= 50)
        return kQHLifeStageAdult;
    return kQHLifeStageElder;
}

int32_t cQHWantSimulator::LifeStageOf(cIQHPersonData* person) {
    return person ? person->GetAgeClass() : kQHLifeStageAdult;
}

void cQHWantSimulator::InstallDefaultThresholds() {
    for (int32_t stage : {0, 1, 2, 3, 4, 7})
        mThresholds[stage].assign(std::begin(kDefaultThresholds), std::end(kDefaultThresholds));
}

const std::vector<int32_t>* cQHWantSimulator::GetThresholds(int32_t lifeStage) const {
    auto it = mThresholds.find(lifeStage);
    return it == mThresholds.end() ? nullptr : &it->second;
}

int32_t cQHWantSimulator::ScoreLimitLow(const std::vector<int32_t>* t) const {
    return t && !t->empty() ? (*t)[0] : kDefaultLow;
}

int32_t cQHWantSimulator::ScoreLimitHigh(const std::vector<int32_t>* t) const {
    return t && t->size() >= 7 ? (*t)[6] : kDefaultHigh;
}

int32_t cQHWantSimulator::NormalizeAspirationScore(int32_t lifeStage, int32_t raw) {
    const int32_t s = ClampScore(raw);
    const std::vector<int32_t>* t = GetThresholds(lifeStage);
    if (!t || t->size() < 7)
        return 0;
    int32_t i = 0;
    for (int32_t k = 1; k <= 5; ++k)
        if (s >= (*t)[k])
            i = k;
    const int64_t span = int64_t{(*t)[i + 1]} - (*t)[i];
    float x;
    if (span <= 0)
        x = s >= (*t)[i + 1] ? 1.0f : 0.0f;  // thresholds that never rose
    else
        x = static_cast<float>(int64_t{s} - (*t)[i]) / static_cast<float>(span);
    x = std::min(std::max(x, 0.0f), 1.0f);
    const float r = x * static_cast<float>(kNormalised[i + 1] - kNormalised[i]) + static_cast<float>(kNormalised[i]);
    return Clamp(RoundEven(r), -100, 100);
}

int32_t cQHWantSimulator::DenormalizeAspirationScore(int32_t lifeStage, int32_t normalised) {
    const int32_t v = Clamp(normalised, -100, 100);
    const int32_t c = v >= 75 ? 5 : v >= 50 ? 4 : v >= 25 ? 3 : v >= 0 ? 2 : v >= -50 ? 1 : 0;
    float x = static_cast<float>(v - kNormalised[c]) / static_cast<float>(kNormalised[c + 1] - kNormalised[c]);
    x = std::min(std::max(x, 0.0f), 1.0f);
    const std::vector<int32_t>* t = GetThresholds(lifeStage);
    int64_t e = 0;
    if (t && t->size() >= 7)
        e = RoundEven(x * static_cast<float>(int64_t{(*t)[c + 1]} - (*t)[c]) + static_cast<float>((*t)[c]));
    e = std::max<int64_t>(e, ScoreLimitLow(t));
    e = std::min<int64_t>(e, ScoreLimitHigh(t));
    return ClampScore(e);
}

namespace {

int32_t LevelOf(const std::vector<int32_t>* t, int32_t s) {
    if (!t || t->size() < 7)
        return 2;
    for (int32_t level = 5; level >= 1; --level)
        if (s >= (*t)[level])
            return level;
    return 0;
}

}  // namespace

int32_t cQHWantSimulator::GetAspirationLevel(cIQHPersonData* person) {
    if (!person)
        return 2;
    return LevelOf(GetThresholds(LifeStageOf(person)), person->GetPersonData(kQHWordAspirationScore) * 10);
}

int32_t cQHWantSimulator::GetRecordAspirationLevel(cIQHPersonDescription* record) {
    if (!record)
        return 2;
    return LevelOf(GetThresholds(LifeStageOfAge(record->GetData(kQHWordAge))),
                   record->GetData(kQHWordAspirationScore) * 10);
}

void cQHWantSimulator::SetAspirationLevel(cIQHPersonData* person, int32_t level) {
    if (!person)
        return;
    const std::vector<int32_t>* t = GetThresholds(LifeStageOf(person));
    if (!t || t->size() < 7)
        return;
    const int32_t l = Clamp(level, 0, 5);
    SetAspiration(person, static_cast<int32_t>((int64_t{(*t)[l]} + (*t)[l + 1]) / 2), false);
}

// ---------------------------------------------------------------- score and meter

int32_t cQHWantSimulator::GetAspirationScore(cIQHPersonData* person, bool normalised) {
    if (!person)
        return 0;
    const int32_t score = person->GetPersonData(kQHWordAspirationScore) * 10;
    return normalised ? NormalizeAspirationScore(LifeStageOf(person), score) : score;
}

int32_t cQHWantSimulator::GetNeighborAspirationScore(cIQHPersonDescription* record, bool normalised) {
    if (!record)
        return 0;
    const int32_t score = record->GetData(kQHWordAspirationScore) * 10;
    return normalised ? NormalizeAspirationScore(LifeStageOfAge(record->GetData(kQHWordAge)), score) : score;
}

void cQHWantSimulator::WriteAspiration(int16_t* words, int32_t lifeStage, int32_t value, bool isMeter) {
    int32_t score, meter;
    if (isMeter) {
        meter = Clamp(value, -100, 100);
        score = DenormalizeAspirationScore(lifeStage, meter);
    } else {
        score = ClampScore(value);
        meter = NormalizeAspirationScore(lifeStage, score);
    }
    words[0] = static_cast<int16_t>(score / 10);
    words[1] = static_cast<int16_t>(meter);
}

void cQHWantSimulator::SetAspiration(cIQHPersonData* person, int32_t value, bool isMeter) {
    if (!person || person->GetPersonData(kQHWordAspirationLock) != 0)
        return;
    int16_t words[2];
    WriteAspiration(words, LifeStageOf(person), value, isMeter);
    person->SetPersonData(kQHWordAspirationScore, words[0]);
    person->SetPersonData(kQHWordAspirationMeter, words[1]);
    PostPersonMessage(kQHMsgAspirationChanged, person);
}

void cQHWantSimulator::SetNeighborAspiration(cIQHPersonDescription* record, int32_t value, bool isMeter) {
    if (!record)
        return;
    // Only a person on the lot has a lock to honour.
    if (cIQHPersonData* person = PersonOfRecord(record))
        if (person->GetPersonData(kQHWordAspirationLock) != 0)
            return;
    int16_t words[2];
    WriteAspiration(words, LifeStageOfAge(record->GetData(kQHWordAge)), value, isMeter);
    record->SetData(kQHWordAspirationScore, words[0]);
    record->SetData(kQHWordAspirationMeter, words[1]);
}

// ---------------------------------------------------------------- reward points

int32_t cQHWantSimulator::GetRewardPoints(cIQHPersonData* person) {
    if (!person)
        return 0;
    return std::max(person->GetPersonData(kQHWordRewardPoints) * 10, 0);
}

void cQHWantSimulator::SpendRewardPoints(cIQHPersonData* person, int32_t points) {
    if (!person)
        return;
    const auto n = static_cast<int16_t>(person->GetPersonData(kQHWordRewardPoints) - points / 10);
    person->SetPersonData(kQHWordRewardPoints, std::max<int16_t>(n, 0));
    PostPersonMessage(kQHMsgRewardPointsChanged, person);
}

// ---------------------------------------------------------------- influence

int32_t cQHWantSimulator::InfluencePercentOf(int16_t points, bool asPercent) {
    if (!asPercent)
        return points;
    float f = mInverseCurve ? mInverseCurve->Evaluate(static_cast<float>(points)) * 0.2f
                            : static_cast<float>(points) * 0.013333334f;
    if (!(f >= 0.0f))
        return 0;
    f = std::min(f, 1.0f);
    return Truncate(f * 100.0f);
}

int32_t cQHWantSimulator::GetInfluencePercent(cIQHPersonData* person, bool asPercent) {
    return person ? InfluencePercentOf(person->GetPersonData(kQHWordInfluencePoints), asPercent) : 0;
}

int32_t cQHWantSimulator::GetNeighborInfluencePercent(cIQHPersonDescription* record, bool asPercent) {
    return record ? InfluencePercentOf(record->GetData(kQHWordInfluencePoints), asPercent) : 0;
}

int32_t cQHWantSimulator::GetInfluenceLevel(cIQHPersonData* person) {
    return person ? Clamp(person->GetPersonData(kQHWordInfluenceLevel), 0, 4) : 0;
}

int32_t cQHWantSimulator::InfluenceCap(int32_t level, cIQHTuningCurve* curve) {
    return curve ? Truncate(curve->Evaluate(static_cast<float>(level + 1))) : 15 * level + 15;
}

void cQHWantSimulator::UpdateInfluence(cIQHPersonData* person, cIQHTuningCurve* curve) {
    if (!person)
        return;
    const int32_t level = Clamp(person->GetPersonData(kQHWordInfluenceLevel), 0, 4);
    int32_t influence = std::max(person->GetPersonData(kQHWordInfluencePoints),
                                 person->GetPersonData(kQHWordInfluenceFloor));
    influence = Clamp(std::min(influence, InfluenceCap(level, curve)), 0, 32767);
    person->SetShortE(static_cast<int16_t>(level));
    person->SetShortD(static_cast<int16_t>(influence));
}

void cQHWantSimulator::UpdateRecordInfluence(cIQHPersonDescription* record, cIQHTuningCurve* curve) {
    if (!record)
        return;
    const int32_t level = Clamp(record->GetData(kQHWordInfluenceLevel), 0, 4);
    int32_t influence = std::max(record->GetData(kQHWordInfluencePoints), record->GetData(kQHWordInfluenceFloor));
    influence = Clamp(std::min(influence, InfluenceCap(level, curve)), 0, 32767);
    record->SetData(kQHWordInfluenceLevel, static_cast<int16_t>(level));
    record->SetData(kQHWordInfluencePoints, static_cast<int16_t>(influence));
}

void cQHWantSimulator::RecomputeInfluence(cIQHPersonData* person) {
    if (!person)
        return;
    UpdateInfluence(person, mInfluenceCurve);
    PostPersonMessage(kQHMsgInfluenceRecomputed, person);
}

void cQHWantSimulator::ApplyAspirationReward(const cQHPersonRef& context, int32_t d, int32_t r) {
    cIQHPersonData* person = context.GetPerson();
    cIQHPersonDescription* record = context.GetRecord();
    if (!person && !record)
        return;
    auto get = [&](int32_t i) -> int32_t { return person ? person->GetPersonData(i) : record->GetData(i); };
    auto set = [&](int32_t i, int32_t v) {
        if (person)
            person->SetPersonData(i, v);
        else
            record->SetData(i, static_cast<int16_t>(v));
    };
    const int32_t stage = person ? LifeStageOf(person) : LifeStageOfAge(record->GetData(kQHWordAge));
    const std::vector<int32_t>* t = GetThresholds(stage);
    if (!person || get(kQHWordAspirationLock) == 0) {
        int64_t f = int64_t{d} + int64_t{get(kQHWordAspirationScore)} * 10;
        f = std::max<int64_t>(f, ScoreLimitLow(t));
        f = std::min<int64_t>(f, ScoreLimitHigh(t));
        const int32_t score = ClampScore(f);
        set(kQHWordAspirationScore, score / 10);
        set(kQHWordAspirationMeter, NormalizeAspirationScore(stage, score));
    }
    set(kQHWordRewardPoints, Clamp(int64_t{get(kQHWordRewardPoints)} + d / 10, 0, 32767));
    int64_t points = int64_t{get(kQHWordInfluencePoints)} + r;
    int32_t multiplier = 0;
    if (r >= 0 && QHGetWantWorld().GetBoundlessInfluence(context, multiplier))
        points = int64_t{get(kQHWordInfluencePoints)} + int64_t{r} * multiplier;
    // Kept within the word: a wrapped sum would turn a large gain negative.
    set(kQHWordInfluencePoints, Clamp(points, -32768, 32767));
    if (person)
        UpdateInfluence(person, mInfluenceCurve);
    else
        UpdateRecordInfluence(record, mInfluenceCurve);
}

// ---------------------------------------------------------------- cheats

void cQHWantSimulator::CheatAspiration(int32_t count, const char* const* args) {
    cIQHPersonData* person = QHSelectedWantPerson();
    if (!person)
        return;
    for (int32_t i = 0; i < count; ++i) {
        const char* word = args[i];
        const bool hasValue = i + 1 < count;
        if (!hasValue)
            continue;
        if (std::strcmp(word, "meter") == 0) {
            SetAspiration(person, Clamp(QHParseWantInt(args[++i]), -100, 100), true);
        } else if (std::strcmp(word, "score") == 0) {
            SetAspiration(person, QHParseWantInt(args[++i]), false);
        } else if (std::strcmp(word, "reward") == 0) {
            const int32_t n = QHParseWantInt(args[++i]);
            SpendRewardPoints(person, static_cast<int32_t>(int64_t{GetRewardPoints(person)} - n));
        }
    }
}

void cQHWantSimulator::CheatAspirationPoints(const char* arg) {
    cIQHPersonData* person = QHSelectedWantPerson();
    if (!person)
        return;
    const int64_t n = QHParseWantInt(arg);
    const int64_t points = (n + 10 * int64_t{person->GetPersonData(kQHWordRewardPoints)}) / 10;
    // Not clamped: the word takes what the sum gives.
    person->SetPersonData(kQHWordRewardPoints, static_cast<int32_t>(points));
    PostPersonMessage(kQHMsgRewardPointsChanged, person);
}

void cQHWantSimulator::CheatAspirationLevel(const char* arg) {
    cIQHPersonData* person = QHSelectedWantPerson();
    if (!person || !arg)
        return;
    static const char* const kNames[] = {"Failure", "Bad", "Neutral", "Green", "Gold", "Platinum"};
    int32_t level = -1;
    for (int32_t i = 0; i < 6 && level < 0; ++i) {
        const char* a = arg;
        const char* b = kNames[i];
        while (*a && *b && std::tolower(static_cast<unsigned char>(*a)) == std::tolower(static_cast<unsigned char>(*b)))
            ++a, ++b;
        if (*a == 0 && *b == 0)
            level = i;
    }
    SetAspirationLevel(person, level >= 0 ? level : QHParseWantInt(arg));
}

namespace {

// The commands find their simulator through a shared cell that the
// simulator empties when it goes: the cheat manager may outlive it.
using OwnerCell = std::shared_ptr<cQHWantSimulator*>;

class cAspirationCommand final : public cJBParserCommand {
public:
    enum eKind { kAspiration, kPoints, kLevel };
    cAspirationCommand(eKind kind, OwnerCell owner) : mKind(kind), mOwner(std::move(owner)) {}
    const char* GetName() override {
        return mKind == kAspiration ? "aspiration" : mKind == kPoints ? "aspirationPoints" : "aspirationLevel";
    }
    const char* GetHelp(int) override {
        switch (mKind) {
        case kAspiration: return "Change the aspiration score or reward points.";
        case kPoints: return "[num] give the selected kyn some extra aspiration reward points.";
        default: return "Sets the aspiration level of the selected kyn [0-5].";
        }
    }
    void Execute(cJBArgumentList& args) override {
        uint32_t count = 0;
        const char* const* values =
            mKind == kAspiration ? args.GetDefaultArguments(&count, 0, 2) : args.GetDefaultArguments(&count, 1, 1);
        cQHWantSimulator* simulator = *mOwner;
        if (!simulator)
            return;
        if (mKind == kAspiration)
            simulator->CheatAspiration(static_cast<int32_t>(count), values);
        else if (mKind == kPoints)
            simulator->CheatAspirationPoints(values[0]);
        else
            simulator->CheatAspirationLevel(values[0]);
    }

private:
    eKind mKind;
    OwnerCell mOwner;
};

}  // namespace

void cQHWantSimulator::RegisterAspirationCheats(bool testingAlways) {
    if (!mCheatOwner)
        mCheatOwner = std::make_shared<cQHWantSimulator*>(this);
    auto* aspiration = new cAspirationCommand(cAspirationCommand::kAspiration, mCheatOwner);
    if (testingAlways)
        RegisterCheat(aspiration);
    else
        RegisterTestingCheat(aspiration);
    RegisterCheat(new cAspirationCommand(cAspirationCommand::kPoints, mCheatOwner));
    RegisterCheat(new cAspirationCommand(cAspirationCommand::kLevel, mCheatOwner));
}
