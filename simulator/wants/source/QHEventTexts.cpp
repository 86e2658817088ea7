// Token text items, object text records and the event text cache.

#include "simulator/wants/h/QHEventTexts.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "framework/system/h/JBRefCount.h"
#include "simulator/wants/h/QHWantData.h"
#include "simulator/wants/h/QHWantServices.h"

namespace {

constexpr int32_t kTextObjectType = 15;
constexpr int32_t kPersonDataNumber = 46;
// A longer digit run is no table or entry number: the token stays.
constexpr std::size_t kMaxDigits = 9;

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool MatchesAt(const std::string& text, std::size_t at, const char* token) {
    const std::size_t n = std::strlen(token);
    if (at + n > text.size())
        return false;
    for (std::size_t k = 0; k < n; ++k)
        if (Lower(text[at + k]) != Lower(token[k]))
            return false;
    return true;
}

// ":digits" at p: its value, the characters it takes; 0 characters when
// there is none, false for a run too long to be a number.
bool ReadSuffix(const std::string& text, std::size_t p, int32_t& value, std::size_t& length) {
    length = 0;
    value = 0;
    if (p >= text.size() || text[p] != ':')
        return true;
    std::size_t q = p + 1;
    while (q < text.size() && text[q] >= '0' && text[q] <= '9')
        ++q;
    const std::size_t digits = q - p - 1;
    if (digits == 0)
        return true;  // a lone colon is text
    if (digits > kMaxDigits)
        return false;
    for (std::size_t k = p + 1; k < q; ++k)
        value = value * 10 + (text[k] - '0');
    length = q - p;
    return true;
}

class cQHObjectTextRecord final : public cJBUnknownImplOf<cIQHObjectTextRecord> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (JBAnswerInterface(static_cast<cIQHObjectTextRecord*>(this), iid, out, {kQHIID_cIQHObjectTextRecord}))
            return true;
        return cJBUnknownImplOf<cIQHObjectTextRecord>::QueryInterface(iid, out);
    }
    int32_t GetValue() override { return mValue; }
    bool GetFlagA() override { return mFlagA; }
    bool GetFlagB() override { return mFlagB; }
    std::string GetName() override { return mName; }
    std::string GetDescription() override { return mDescription; }
    std::string GetFirstText(bool next) override { return next ? mA1 : mA0; }
    std::string GetSecondText(bool next) override { return next ? mB1 : mB0; }
    cJBResourceKey GetIconKey() override { return mIcon; }

    bool Init(int32_t objectId) {
        cIQHWantServices& services = QHGetWantServices();
        sQHTextObject object;
        if (!services.GetTextObject(objectId, object) || object.objectType != kTextObjectType)
            return false;
        mValue = object.value;
        mFlagA = object.kind == 0;
        mFlagB = object.kind == 1;
        mName = object.name;
        mDescription = object.description;
        mIcon = {kQHWantIconType, object.catalogGroup, 1, 0};
        const int32_t i = object.textIndex;
        services.GetObjectTextEntry(objectId, i, mA0, mB0);
        if (i != INT32_MAX)
            services.GetObjectTextEntry(objectId, i + 1, mA1, mB1);
        // Each missing text of the pair takes its partner's.
        if (mA0.empty())
            mA0 = mA1;
        if (mA1.empty())
            mA1 = mA0;
        if (mB0.empty())
            mB0 = mB1;
        if (mB1.empty())
            mB1 = mB0;
        return true;
    }

private:
    int32_t mValue = 0;
    bool mFlagA = false;
    bool mFlagB = false;
    std::string mA0, mA1, mB0, mB1;
    std::string mName;
    std::string mDescription;
    cJBResourceKey mIcon;
};

class cQHTokenTextItem final : public cJBUnknownImplOf<cIQHTokenTextItem> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (JBAnswerInterface(static_cast<cIQHTokenTextItem*>(this), iid, out, {kQHIID_cIQHTokenTextItem}))
            return true;
        return cJBUnknownImplOf<cIQHTokenTextItem>::QueryInterface(iid, out);
    }
    ~cQHTokenTextItem() override {
        if (mPerson)
            mPerson->Release();
        if (mSource)
            mSource->Release();
    }

    uint32_t GetObjectGuid() override { return mRecord.objectGuid; }
    uint32_t GetSubjectGuid() override { return mRecord.subjectGuid; }
    int32_t GetKind() override { return mKind; }
    int32_t GetNumber() override { return mRecord.number; }
    int32_t GetValueA() override { return mRecord.valueA; }
    int32_t GetValueB() override { return mRecord.valueB; }
    int32_t GetValueC() override { return mRecord.valueC; }
    bool GetFlagA() override { return mFlagA; }
    bool GetFlagB() override { return mFlagB; }
    bool GetOwnerMatch() override { return mOwnerMatch; }
    cIJBUnknown* GetPerson() override { return mPerson; }
    std::string GetTextA() override { return mTextA; }
    std::string GetTextB() override { return mTextB; }
    cIQHObjectTextRecord* GetTextSource() override { return mSource; }
    bool GetSubject(std::string& name) override {
        name = mSubjectName;
        return mHasSubject;
    }

    void Init(const sQHEventRecord& record, cIJBUnknown* person) {
        cIQHWantServices& services = QHGetWantServices();
        mRecord = record;
        switch (record.type) {
        case 1:
        case 2:
            mKind = record.type;
            mFlagA = true;
            break;
        case 4:
        case 5:
        case 6:
            mKind = record.type;
            mFlagB = true;
            break;
        default:
            mKind = 0;
            mFlagA = true;
            break;
        }
        if (person) {
            person->AddRef();
            mPerson = person;
        }
        mOwnerMatch = person && record.number != 0 && services.GetPersonData(person, kPersonDataNumber) == record.number;
        std::string unused;
        int16_t unusedId = 0;
        mHasObject = services.GetGuidEntry(record.objectGuid, unused, unusedId);
        mHasSubject = services.GetGuidEntry(record.subjectGuid, mSubjectName, mSubjectPerson);
    }

    void SetTexts(cIQHObjectTextRecord* source) {
        if (source)
            source->AddRef();
        if (mSource)
            mSource->Release();
        mSource = source;
        if (!source)
            return;
        mTextA = source->GetFirstText(false);
        mTextB = source->GetSecondText(false);
        if (mHasSubject && mSubjectPerson != 0) {
            std::string name;
            bool female = false;
            if (QHGetWantServices().GetNeighbourPerson(mSubjectPerson, name, female)) {
                mTextA = source->GetFirstText(female);
                mTextB = source->GetSecondText(female);
            }
        }
        ReplaceTokens(mTextA);
        ReplaceTokens(mTextB);
    }

    void ReplaceTokens(std::string& text) {
        if (mHasSubject) {
            std::size_t at = 0;
            while (at < text.size()) {
                if (MatchesAt(text, at, "$Subject")) {
                    text.replace(at, 8, mSubjectName);
                    at += mSubjectName.size();
                } else {
                    ++at;
                }
            }
        }
        if (!mHasObject)
            return;
        static constexpr char kToken[] = "$Constant";
        constexpr std::size_t kTokenLength = sizeof kToken - 1;
        std::size_t at = 0;
        while (at < text.size()) {
            if (!MatchesAt(text, at, kToken)) {
                ++at;
                continue;
            }
            int32_t table = 0, entry = 0;
            std::size_t tableLength = 0, entryLength = 0;
            bool ok = ReadSuffix(text, at + kTokenLength, table, tableLength);
            if (ok && tableLength)
                ok = ReadSuffix(text, at + kTokenLength + tableLength, entry, entryLength);
            int32_t value = 0;
            if (ok && QHGetWantServices().GetGuidConstant(mRecord.objectGuid, table, entry, value)) {
                char number[16];
                std::snprintf(number, sizeof number, "%d", value);
                text.replace(at, kTokenLength + tableLength + entryLength, number);
                at += std::strlen(number);
            } else {
                ++at;
            }
        }
    }

private:
    sQHEventRecord mRecord;
    int32_t mKind = 0;
    bool mFlagA = false;
    bool mFlagB = false;
    bool mOwnerMatch = false;
    bool mHasObject = false;
    bool mHasSubject = false;
    std::string mSubjectName;
    int16_t mSubjectPerson = 0;
    std::string mTextA, mTextB;
    cIJBUnknown* mPerson = nullptr;
    cIQHObjectTextRecord* mSource = nullptr;
};

class cQHEventTextCache final : public cJBUnknownImplOf<cIQHEventTextCache> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (JBAnswerInterface(static_cast<cIQHEventTextCache*>(this), iid, out, {kQHIID_cIQHEventTextCache}))
            return true;
        return cJBUnknownImplOf<cIQHEventTextCache>::QueryInterface(iid, out);
    }
    ~cQHEventTextCache() override { Clear(); }

    void Init() override {}
    void Clear() override {
        for (auto& [id, record] : mRecords)
            record->Release();
        mRecords.clear();
    }
    bool BuildTextItems(cIJBUnknown* person, cIQHTextItemList* out) override {
        if (!person || !out)
            return false;
        out->Begin();
        std::vector<sQHEventRecord> events;
        QHGetWantServices().GetMemorySummary(person, events);
        for (auto it = events.rbegin(); it != events.rend(); ++it) {
            cJBRefPtr<cIQHTokenTextItem> item(QHCreateTokenTextItem(*it, person));
            cIQHObjectTextRecord* record = GetTextRecord(static_cast<int32_t>(it->objectGuid));
            if (!record)
                continue;
            QHSetTokenTexts(*item, record);
            out->Append(item.Get());
        }
        return out->Close();
    }
    cIQHObjectTextRecord* GetTextRecord(int32_t objectId) override {
        auto it = mRecords.find(objectId);
        if (it != mRecords.end())
            return it->second;
        cIQHObjectTextRecord* record = QHCreateObjectTextRecord(objectId);
        if (!record)
            return nullptr;
        record->AddRef();
        mRecords.emplace(objectId, record);
        return record;
    }

private:
    std::map<int32_t, cIQHObjectTextRecord*> mRecords;  // counted
};

}  // namespace

cIJBUnknown* QHCreateEventTextCache() {
    return static_cast<cIQHEventTextCache*>(new cQHEventTextCache());
}

cIQHTokenTextItem* QHCreateTokenTextItem(const sQHEventRecord& record, cIJBUnknown* person) {
    auto* item = new cQHTokenTextItem();
    item->Init(record, person);
    return item;
}

void QHSetTokenTexts(cIQHTokenTextItem& item, cIQHObjectTextRecord* source) {
    static_cast<cQHTokenTextItem&>(item).SetTexts(source);
}

void QHReplaceEventTokens(cIQHTokenTextItem& item, std::string& text) {
    static_cast<cQHTokenTextItem&>(item).ReplaceTokens(text);
}

cIQHObjectTextRecord* QHCreateObjectTextRecord(int32_t objectId) {
    auto* record = new cQHObjectTextRecord();
    record->AddRef();
    if (!record->Init(objectId)) {
        record->Release();
        return nullptr;
    }
    record->RemoveRef();
    return record;
}
