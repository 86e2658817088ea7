// The want-simulator document: aspiration thresholds per life stage, the
// influence curve, lifetime goals and wants, and the wantable categories;
// its reader, where it comes from, and the skeleton writer for authors.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "framework/io/h/XKFile.h"
#include "framework/kernel/h/JBPersist.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/kernel/h/JBXMLParser.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHObjectType.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/sim/h/QHTuning.h"
#include "simulator/wants/h/QHWantData.h"
#include "simulator/wants/source/QHWantSimulatorImpl.h"

namespace {

constexpr int32_t kMaxCurvePoints = 32;
constexpr uint32_t kMaxDocumentBytes = 16u << 20;
constexpr int32_t kThresholdDefault = -327680;

struct sNamed {
    const char* name;
    int32_t value;
};

constexpr sNamed kAspirations[] = {{"Romance", 1},     {"Family", 2},      {"Wealth", 4},
                                   {"Fortune", 4},     {"Reputation", 16}, {"Popularity", 16},
                                   {"Knowledge", 32},  {"Grow Up", 64},    {"PleasureSeeker", 128},
                                   {"GrilledCheese", 256}};
constexpr sNamed kStages[] = {{"Baby", 7}, {"Toddler", 2}, {"Child", 1}, {"Teen", 3}, {"Adult", 0}, {"Elder", 4}};
constexpr sNamed kThresholdNames[] = {{"rock bottom", 0}, {"severe failure", 1}, {"neutral", 2}, {"bronze", 3},
                                      {"silver", 4},      {"gold", 5},           {"perfect", 6}};

template <size_t N>
bool Lookup(const sNamed (&table)[N], const char* name, int32_t& out) {
    if (!name)
        return false;
    for (const sNamed& entry : table)
        if (std::strcmp(entry.name, name) == 0) {
            out = entry.value;
            return true;
        }
    return false;
}

cIQHTuningCurve* NewCurve() {
    cIJBUnknown* object = QHCreateTuningCurve();
    if (!object)
        return nullptr;
    object->AddRef();
    void* out = nullptr;
    const bool ok = object->QueryInterface(kJBIID_cIQHTuningCurve, &out);
    object->Release();
    if (!ok)
        return nullptr;
    auto* curve = static_cast<cIQHTuningCurve*>(out);
    curve->Reserve(kMaxCurvePoints);
    return curve;  // one reference
}

class cWantSimulatorReader final : public cXKXMLHandlerBase {
public:
    explicit cWantSimulatorReader(cQHWantSimulator& simulator) : mSimulator(simulator) {}

    bool StartElement(const char* name, const char** attributes, int count, int) override {
        Attributes a{attributes, count};
        if (std::strcmp(name, "influenceTuning") == 0) {
            for (int i = 0; i + 1 < a.count; i += 2)
                if (a.Name(i) && std::strcmp(a.Name(i), "curve") == 0 && a.Value(i))
                    ReadCurve(a.Value(i));
        } else if (std::strcmp(name, "lifetimeGoals") == 0) {
            mMode = 1;
        } else if (std::strcmp(name, "lifetimeWants") == 0) {
            mMode = 2;
        } else if (std::strcmp(name, "aspiration") == 0) {
            int32_t bit = 0;
            if (Lookup(kAspirations, a.Find("name"), bit)) {
                mAspiration = bit;
                mHasAspiration = true;
            }
        } else if (std::strcmp(name, "want") == 0) {
            ReadWant(a);
        } else if (std::strcmp(name, "age") == 0) {
            int32_t stage = 0;
            if (Lookup(kStages, a.Find("name"), stage)) {
                mStage = stage;
                mHasStage = true;
            }
            if (mHasStage)
                mSimulator.Thresholds()[mStage].resize(7, 0);
        } else if (std::strcmp(name, "threshold") == 0) {
            int32_t index = 0;
            if (mHasStage && Lookup(kThresholdNames, a.Find("name"), index)) {
                const char* score = a.Find("score");
                const int32_t value = score ? QHParseWantInt(score) : kThresholdDefault;
                std::vector<int32_t>& t = mSimulator.Thresholds()[mStage];
                if (t.size() < 7)
                    t.resize(7, 0);
                t[index] = std::min(std::max(value, kQHMinAspirationScore), kQHMaxAspirationScore);
            }
        } else if (std::strcmp(name, "category") == 0) {
            ReadCategory(a);
        }
        return true;
    }

    bool EndElement(const char* name) override {
        if (std::strcmp(name, "lifetimeGoals") == 0 || std::strcmp(name, "lifetimeWants") == 0) {
            mMode = 0;
        } else if (std::strcmp(name, "age") == 0 && mHasStage) {
            std::vector<int32_t>& t = mSimulator.Thresholds()[mStage];
            for (size_t k = 0; k + 1 < t.size() && k < 6; ++k)
                if (t[k] >= t[k + 1])
                    t[k + 1] = t[k] + 1;
        }
        return true;
    }

private:
    struct Attributes {
        const char** list;
        int count;
        const char* Name(int i) const { return list ? list[i] : nullptr; }
        const char* Value(int i) const { return list ? list[i + 1] : nullptr; }
        const char* Find(const char* key) const {
            for (int i = 0; list && i + 1 < count; i += 2)
                if (list[i] && list[i + 1] && std::strcmp(list[i], key) == 0)
                    return list[i + 1];
            return nullptr;
        }
    };

    void ReadCurve(const char* text) {
        cIQHTuningCurve* curve = NewCurve();
        cIQHTuningCurve* inverse = NewCurve();
        if (curve && inverse) {
            curve->ParseText(text);
            for (int32_t i = 0; i < curve->GetCount(); ++i) {
                float x = 0, y = 0;
                curve->GetPoint(i, x, y);
                inverse->AddPoint(y, x);
            }
            mSimulator.SetInfluenceCurves(curve, inverse);
        }
        if (curve)
            curve->Release();
        if (inverse)
            inverse->Release();
    }

    void ReadWant(const Attributes& a) {
        if (mMode == 1) {
            if (!mHasAspiration)
                return;
            for (int i = 0; i + 1 < a.count; i += 2)
                if (a.Name(i) && a.Value(i) && std::strcmp(a.Name(i), "guid") == 0)
                    mSimulator.AddLifetimeGoal(static_cast<uint32_t>(mAspiration), QHParseWantHex(a.Value(i)));
        } else if (mMode == 2) {
            const char* guid = a.Find("guid");
            const char* object = a.Find("object");
            const char* number = a.Find("number");
            const uint32_t id = guid ? QHParseWantHex(guid) : 0;
            if (id != 0)
                mSimulator.AddLifetimeWantTemplate(id, object ? QHParseWantHex(object) : 0,
                                                   number ? ParseDecimal(number) : 0);
        }
    }

    static int32_t ParseDecimal(const char* text) {
        // Plain decimal: a leading zero does not make it octal.
        while (*text == '0' && text[1] >= '0' && text[1] <= '9')
            ++text;
        return QHParseWantInt(text);
    }

    void ReadCategory(const Attributes& a) {
        int32_t id = 0;
        uint32_t primary = 0, secondary = 0;
        int16_t stringSet = 0;
        for (int i = 0; i + 1 < a.count; i += 2) {
            const char* key = a.Name(i);
            const char* value = a.Value(i);
            if (!key || !value)
                continue;
            if (std::strcmp(key, "id") == 0) {
                id = QHParseWantInt(value);
                if (stringSet == 0)
                    stringSet = static_cast<int16_t>(id);
            } else if (std::strcmp(key, "primaryIcon") == 0) {
                primary = QHParseWantUInt(value);
            } else if (std::strcmp(key, "secondaryIcon") == 0) {
                secondary = QHParseWantUInt(value);
            } else if (std::strcmp(key, "stringSet") == 0) {
                stringSet = static_cast<int16_t>(QHParseWantInt(value));
            }
        }
        const auto category = static_cast<int16_t>(id);
        if (category > 0)
            mSimulator.Categories()[static_cast<uint16_t>(category)] = {
                primary, secondary, static_cast<uint32_t>(static_cast<int32_t>(stringSet))};
    }

    cQHWantSimulator& mSimulator;
    int32_t mMode = 0;
    int32_t mAspiration = 0;
    bool mHasAspiration = false;
    int32_t mStage = 0;
    bool mHasStage = false;
};

}  // namespace

void cQHWantSimulator::AddLifetimeGoal(uint32_t aspirationBit, uint32_t definitionId) {
    cIQHWantDefinition* definition = GetWantDefinition(definitionId);
    if (!definition)
        return;
    sQHWantSubject subject;
    subject.kind = definition->GetObjectType();
    cIQHWantInstance* goal = QHNewWantInstance(-1, definitionId, subject, nullptr, nullptr);
    if (!goal)
        return;
    goal->AddRef();
    mLifetimeGoals[aspirationBit].push_back(goal);
}

void cQHWantSimulator::AddLifetimeWantTemplate(uint32_t wantId, uint32_t object, int32_t number) {
    cIQHWantDefinition* definition = GetWantDefinition(wantId);
    if (!definition)
        return;
    sQHWantSubject subject;
    subject.kind = definition->GetObjectType();
    subject.id = static_cast<int32_t>(object);
    subject.value = static_cast<int16_t>(number);
    cIQHWantInstance* want = QHNewWantInstance(-1, wantId, subject, nullptr, nullptr);
    if (!want)
        return;
    want->AddRef();
    mLifetimeWants.push_back(want);
}

void cQHWantSimulator::ReadWantSimulatorData(const char* text, std::size_t length) {
    for (auto& [bit, list] : mLifetimeGoals)
        QHReleaseWantInstances(list);
    mLifetimeGoals.clear();
    mThresholds.clear();
    mCategories.clear();
    if (!text || length == 0 || length > kMaxDocumentBytes)
        return;
    cJBRefPtr<cIJBXMLParser> parser = JBQueryRef<cIJBXMLParser>(CreateXMLParser(), kJBIID_cIJBXMLParser);
    if (!parser)
        return;
    auto* reader = new cWantSimulatorReader(*this);
    reader->AddRef();
    parser->SetDocumentHandler(reader);
    parser->Parse(text, static_cast<uint32_t>(length), true);
    parser->SetDocumentHandler(nullptr);
    reader->Release();
}

void cQHWantSimulator::LoadWantSimulatorData() {
    for (auto& [bit, list] : mLifetimeGoals)
        QHReleaseWantInstances(list);
    mLifetimeGoals.clear();
    QHReleaseWantInstances(mLifetimeWants);
    mThresholds.clear();

    const cJBResourceKey key{0, kQHWantSimulatorDataGroup, kQHCLSID_cQHWantSimulator, 0};
    cIJBPersistResourceManager* manager = GetResourceManager();
    cIJBPersistDBRecord* record = nullptr;
    if (!manager || !manager->OpenRecord(key, &record, false) || !record) {
        InstallDefaultThresholds();
        return;
    }
    const uint32_t size = record->GetSize();
    std::vector<char> text;
    bool ok = size > 0 && size <= kMaxDocumentBytes;
    if (ok) {
        text.resize(size);
        ok = record->SetPosition(0) && record->Read(text.data(), size);
    }
    manager->CloseRecord(key, record);
    record->Release();
    // An unreadable record reads as an empty document.
    ReadWantSimulatorData(ok ? text.data() : nullptr, ok ? text.size() : 0);
}

// ---------------------------------------------------------------- the skeleton

namespace {

std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string DefinitionName(cIQHObjectInstance* object) {
    cIQHObjectType* type = object ? object->GetObjectDefinition() : nullptr;
    cXKString name;
    if (!type || !type->GetName(name))
        return {};
    return name.CStr();
}

}  // namespace

void cQHWantSimulator::WriteWantSimulatorSkeleton() {
    std::string out = "<wantSimulator>\r\n\t<skills>\r\n";
    for (int32_t skill : {9, 10, 11, 12, 15, 17, 18})
        out += "\t\t<skill id=\"" + std::to_string(skill) + "\" name=\"" + Escaped(QHGetWantSkillName(skill)) +
               "\"/>\r\n";
    out += "\t</skills>\r\n\r\n\t<careers>\r\n";
    std::vector<cIQHObjectInstance*> adult, teenOrElder, major;
    CollectCareers(adult, teenOrElder, major);
    auto careers = [&](const std::vector<cIQHObjectInstance*>& list, const char* type) {
        for (cIQHObjectInstance* object : list) {
            cIQHObjectType* definition = object->GetObjectDefinition();
            char guid[16];
            std::snprintf(guid, sizeof guid, "0x%08x", definition ? definition->Field202() : 0u);
            out += std::string("\t\t<career id=\"") + guid + "\" type=\"" + type + "\" name=\"" +
                   Escaped(DefinitionName(object)) + "\"/>\r\n";
        }
    };
    careers(adult, "Adult");
    careers(teenOrElder, "Teen/Elder");
    careers(major, "Major");
    out += "\t</careers>\r\n</wantSimulator>\r\n";

    cJBRefPtr<cXKFile> file(new cXKFile("WantSimulator_2d7ee26b.xml"));
    if (!file->Open(kJBFileAccessWrite, kJBFileCreateAlways, 0))
        return;
    file->WriteExact(out.data(), static_cast<uint32_t>(out.size()));
    file->Close();
}
