// Text tokens bound to an object: its frame's locals, the lot's objects
// through the object's module, the neighbours through the neighbour
// registry and the rest through the token names seam of the component table.
#include <cstdio>

#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/text/h/JBLocale.h"
#include "framework/text/h/JBLocalizedString.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHObjectType.h"
#include "persist/game/h/QHPersonDescription.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHPersonServices.h"
#include "simulator/behaviour/h/QHTextTokens.h"
#include "simulator/behaviour/h/QHTreeStack.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/people/h/QHPersonData.h"
#include "simulator/sim/h/QHObjectManager.h"

namespace {

constexpr uint32_t kPropertiesService = 0x0AC1887E;
constexpr int32_t kPersonWordFamily = 61;
constexpr int32_t kPersonWordNeighbourId = 31;

cIJBLocale* CurrentLocale() {
    cIJBLocaleService* service = GetLocale();
    return service ? service->GetLocaleObject(0) : nullptr;
}

std::string Number(int64_t value) {
    if (cIJBLocale* locale = CurrentLocale()) {
        cXKString out;
        if (locale->FormatInteger(value, out))
            return out.CStr();
    }
    char text[24];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    return text;
}

bool Take(bool found, const cXKString& text, std::string& out) {
    if (found)
        out.assign(text.Data(), text.Length());
    return found;
}

class cObjectTokenSource final : public cQHTextTokenSource {
public:
    cObjectTokenSource(cIQHObjectInstance& me, int16_t subject, cQHTreeStackFrame* frame, int16_t* pair,
                       cIJBUnknown** person)
        : mMe(me), mFrame(frame), mPair(pair), mPerson(person), mNames(nullptr) {
        mSubject = subject == 0 && frame ? frame->GetStackObjectId() : subject;
        if (const auto getter = QHGetVMComponents().textTokenNames)
            mNames = getter();
    }

    bool HasFrame() override { return mFrame != nullptr; }
    int32_t GetLocalCount() override { return mFrame ? mFrame->GetLocalCount() : 0; }
    int16_t GetLocal(int32_t index) override { return mFrame ? mFrame->GetLocal(index) : 0; }
    int16_t GetSubject() override { return mSubject; }

    bool HasNeighbour(int16_t id) override { return Description(id) != nullptr; }
    bool GetNeighbourText(int16_t id, int32_t which, std::string& out) override {
        cIQHPersonDescription* description = Description(id);
        cIQHPersonRecord* record = description ? description->GetPersonRecord() : nullptr;
        if (!record)
            return false;
        cXKString text;
        if (which == 0)
            text.SetCStr(record->GetTextName());
        else if (which == 1)
            record->GetGivenName(text);
        else
            record->GetFamilyName(text);
        return Take(true, text, out);
    }
    bool GetNeighbourFamily(int16_t id, int32_t& family) override {
        cIQHPersonDescription* description = Description(id);
        if (!description)
            return false;
        family = description->GetData(kPersonWordFamily);
        return true;
    }
    void SetNeighbourOutputs(int16_t id) override {
        if (mPair)
            mPair[0] = id;
        if (mPerson)
            *mPerson = Description(id);
    }
    bool GetFamilyName(int32_t family, std::string& out) override {
        cXKString text;
        return mNames && Take(mNames->GetFamilyName(family, text), text, out);
    }
    bool GetFamilyAssets(int32_t family, int32_t& out) override {
        return mNames && mNames->GetFamilyAssets(family, out);
    }
    bool GetFamilySecondValue(int32_t family, int16_t& out) override {
        return mNames && mNames->GetFamilySecondValue(family, out);
    }
    bool GetFamilyLot(int32_t family, int32_t& lot) override { return mNames && mNames->GetFamilyLot(family, lot); }
    void SetFamilyOutput(int16_t value) override {
        if (mPair)
            mPair[1] = value;
    }
    bool GetNeighbourhoodName(int32_t index, std::string& out) override {
        cXKString text;
        return mNames && Take(mNames->GetNeighbourhoodName(index, text), text, out);
    }
    bool GetPrimaryNeighbourhoodName(std::string& out) override {
        cXKString text;
        return mNames && Take(mNames->GetPrimaryNeighbourhoodName(text), text, out);
    }
    bool GetLotName(int32_t lot, std::string& out) override {
        cXKString text;
        return mNames && Take(mNames->GetLotName(lot, text), text, out);
    }
    bool GetGroupName(int32_t group, std::string& out) override {
        cXKString text;
        return mNames && Take(mNames->GetGroupName(group, text), text, out);
    }
    bool GetInventoryTokenGuid(bool family, int32_t owner, bool counted, int32_t position, uint32_t& guid) override {
        return mNames && position >= 0 && mNames->GetInventoryTokenGuid(family, owner, counted, position, guid);
    }
    bool GetCatalogText(uint32_t guid, bool description, std::string& out) override {
        cXKString text;
        return mNames && Take(mNames->GetCatalogText(guid, description, text), text, out);
    }

    bool GetMyName(std::string& out) override {
        cIQHObjectType* type = mMe.GetObjectDefinition();
        cXKString text;
        return type && Take(type->GetName(text), text, out);
    }
    bool IsMePerson() override { return PersonData(&mMe) != nullptr; }
    int16_t GetMyNeighbourId() override {
        cIQHPersonData* data = PersonData(&mMe);
        return data ? data->GetPersonData(kPersonWordNeighbourId) : 0;
    }
    bool GetObjectDisplayName(int16_t id, std::string& out) override {
        cIQHObjectInstance* object = Object(id);
        cXKString text;
        return object && Take(object->GetDisplayName(text, 0), text, out);
    }
    bool GetObjectCatalogName(int16_t id, std::string& out) override {
        cIQHObjectInstance* object = Object(id);
        cIQHObjectType* type = object ? object->GetObjectDefinition() : nullptr;
        cXKString text;
        return type && Take(type->CatalogTextQuery1(text), text, out);
    }
    bool GetObjectGroup(int16_t id, int32_t which, uint32_t& group, bool& exists) override {
        cIQHObjectInstance* object = Object(id);
        exists = object != nullptr;
        cIQHObjectType* type = object ? object->GetObjectDefinition() : nullptr;
        if (!type)
            return false;
        group = which == 2 ? type->GetSecondGroup() : type->GetGroup();
        return which != 2 || type->GetSecondOwner() != nullptr;
    }
    bool IsPersonObject(int16_t id) override { return PersonData(Object(id)) != nullptr; }
    void SetObjectOutput(int16_t id) override {
        cIQHObjectInstance* object = Object(id);
        if (mPerson && object)
            *mPerson = object->GetObjectDefinition();
    }
    bool GetStackObjectAttribute(int32_t index, int16_t& value) override {
        cIQHObjectInstance* object = mFrame ? Object(mFrame->GetStackObjectId()) : nullptr;
        if (!object || index < 0 || index >= object->GetAttributeCount())
            return false;
        value = object->GetAttribute(index);
        return true;
    }
    bool GetWantText(int16_t person, bool fear, bool help, int32_t entry, std::string& out) override {
        cXKString text;
        return mNames && Take(mNames->GetWantText(Object(person), fear, help, entry, text), text, out);
    }
    bool FormatPropertyValue(const std::string& name, std::string& out) override {
        cXKString text;
        return Take(QHFormatPropertyValue(name.c_str(), text), text, out);
    }
    bool GetLocalizedText(uint32_t table, uint32_t index, uint32_t group, std::string& out) override {
        if (table > 0xFFFF || index > 0xFFFF)
            return false;
        cXKLocalizedString text(table, index, group);
        return Take(text.Length() != 0, text, out);
    }
    std::string FormatNumber(int32_t value) override { return Number(value); }
    std::string FormatHour(int32_t hour) override {
        cXKString text;
        if (cIJBLocale* locale = CurrentLocale())
            if (locale->FormatTime(hour, 0, -1, text))
                return text.CStr();
        return Number(hour);
    }
    std::string ComposeFullName(const std::string& first, const std::string& last) override {
        if (cIJBLocale* locale = CurrentLocale()) {
            cXKString out;
            locale->JoinNames(cXKString(first.c_str()), cXKString(last.c_str()), out);
            return out.CStr();
        }
        if (last.empty())
            return first;
        if (first.empty())
            return last;
        return first + " " + last;
    }

private:
    static cIQHPersonDescription* Description(int16_t id) {
        cIQHNeighbourRegistry* registry = QHGetNeighbourRegistry();
        return registry ? registry->GetNeighbor(id, 1) : nullptr;
    }
    static cIQHPersonData* PersonData(cIQHObjectInstance* object) {
        cIQHPersonData* data = nullptr;
        if (!object || !object->QueryInterface(kJBIID_cIQHPersonData, reinterpret_cast<void**>(&data)) || !data)
            return nullptr;
        data->Release();  // the object holds it
        return data;
    }
    cIQHObjectInstance* Object(int16_t id) {
        cIQHObjectManager* module = mMe.GetObjectModule();
        if (!module)
            module = QHGetObjectManager();
        return module && id > 0 ? module->GetObjectById(id) : nullptr;
    }

    cIQHObjectInstance& mMe;
    cQHTreeStackFrame* mFrame;
    int16_t* mPair;
    cIJBUnknown** mPerson;
    cIQHTextTokenNames* mNames;
    int16_t mSubject = 0;
};

}  // namespace

void QHExpandObjectTextTokens(cIQHObjectInstance& me, cIJBString& text, int16_t subject, cQHTreeStackFrame* frame,
                              int16_t* idPair, cIJBUnknown** personOut) {
    cObjectTokenSource source(me, subject, frame, idPair, personOut);
    std::string work(text.Data(), text.Length());
    QHExpandTextTokens(work, source);
    text.SetChars(work.data(), static_cast<uint32_t>(work.size()));
}

bool QHFormatPropertyValue(const char* name, cIJBString& out) {
    static cJBCachedService cache(kPropertiesService, kJBIID_cXKPropertyHolderBase);
    auto* properties = cache.As<cXKPropertyHolderBase>();
    Any* value = properties && name ? properties->GetProperty(name) : nullptr;
    if (!value)
        return false;
    switch (value->GetTypeId()) {
    case AnyString::kTypeId: out.AssignString(static_cast<AnyString*>(value)->Get()); return true;
    case AnySint32::kTypeId: out.SetCStr(Number(static_cast<AnySint32*>(value)->Get()).c_str()); return true;
    case AnyUint32::kTypeId: out.SetCStr(Number(static_cast<AnyUint32*>(value)->Get()).c_str()); return true;
    case AnyFloat32::kTypeId: {
        cIJBLocale* locale = CurrentLocale();
        const double number = static_cast<AnyFloat32*>(value)->Get();
        if (locale && locale->FormatNumber(number, out, "%f"))
            return true;
        out.Format("%f", number);
        return true;
    }
    default: return false;
    }
}

void cQHObjectInstance::ExpandTextTokens(cIJBString& text, int16_t subject, cQHTreeStackFrame* frame,
                                         int16_t* idPair, cIJBUnknown** personOut) {
    QHExpandObjectTextTokens(*this, text, subject, frame, idPair, personOut);
}
