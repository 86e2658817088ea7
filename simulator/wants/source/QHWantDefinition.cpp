#include "simulator/wants/source/QHWantDefinition.h"

#include <cstdio>
#include <cstring>

#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/kernel/h/JBPersistSystem.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBLocalizedString.h"
#include "simulator/wants/h/QHWantData.h"

namespace {

constexpr const char* kDefaultFeedbackTree = "CT - Handle Feedback";

bool ReadString(cXKPropertyHolderBase& properties, const char* name, std::string& out) {
    AnyString value;
    if (!properties.CopyPropertyTo(name, value))
        return false;
    out = value.CStr();
    return true;
}

template <class T, class V>
bool ReadValue(cXKPropertyHolderBase& properties, const char* name, V& out) {
    T value;
    if (!properties.CopyPropertyTo(name, value))
        return false;
    out = value.Get();
    return true;
}

// The first entry of the table whose text equals text exactly.
struct sNamedValue {
    const char* name;
    int32_t value;
};
template <std::size_t N>
bool FindNamed(const sNamedValue (&table)[N], const std::string& text, int32_t& out) {
    for (const auto& entry : table) {
        if (text == entry.name) {
            out = entry.value;
            return true;
        }
    }
    return false;
}

constexpr sNamedValue kObjectTypes[] = {{"Kyn", 1},    {"Category", 3}, {"Guid", 2},
                                        {"Career", 5}, {"Skill", 4},    {"Badge", 6}};
constexpr sNamedValue kOperators[] = {{"Equals", 1},
                                      {"Less_Then", 2},
                                      {"Greater_Then", 3},
                                      {"Less_Then_Or_Equals", 4},
                                      {"Greater_Then_Or_Equals", 5}};

uint32_t WantsTextGroup() {
    cIQHPersistSystem* persist = GetPersistSystem();
    return persist ? persist->GetLocalGroupId("Wants") : 0;
}

}  // namespace

cQHWantDefinition::cQHWantDefinition() {
    mPrimaryIcon = {kQHWantIconType, kQHWantIconGroup, 0, 0};
    mSecondaryIcon = mPrimaryIcon;
}

bool cQHWantDefinition::QueryInterface(uint32_t iid, void** out) {
    if (!out)
        return false;
    if (iid == kJBIID_cIJBUnknown || iid == kQHIID_cIQHWantDefinition) {
        *out = static_cast<cIQHWantDefinition*>(this);
    } else if (iid == kJBIID_cIJBPersistResource) {
        *out = static_cast<cIJBPersistResource*>(this);
    } else {
        return false;
    }
    AddRef();
    return true;
}

uint32_t cQHWantDefinition::AddRef() { return AtomicAdd(&mRefCount, 1); }

uint32_t cQHWantDefinition::Release() {
    uint32_t remaining = 0;
    if (!JBAtomicReleaseIsLast(&mRefCount, remaining))
        return remaining;
    delete this;
    return 0;
}

std::string cQHWantDefinition::GetName() {
    if (mName.empty()) {
        char text[40];
        std::snprintf(text, sizeof text, "<unnamed want 0x%08x>", mId);
        mName = text;
    }
    return mName;
}

void cQHWantDefinition::GetText(int32_t index, std::string& out) {
    if (index >= 0 && index < 5 && !mTexts[index].empty())
        out = mTexts[index];
    else
        out = "<" + GetName() + ">";
}

void cQHWantDefinition::WriteProperties(cXKPropertyHolderBase& properties) {
    properties.SetProperty("id", AnyUint32(mId));
    properties.SetProperty("score", AnySint32(mScore));
    properties.SetProperty("influence", AnySint32(mInfluence));
    properties.SetProperty("isFear", AnyBoolean(mIsFear));
    properties.SetProperty("nodeText", AnyString(mName.c_str()));
}

void cQHWantDefinition::ReadProperties(cXKPropertyHolderBase& properties) {
    ReadValue<AnyUint32>(properties, "id", mId);
    ReadValue<AnySint32>(properties, "score", mScore);
    ReadValue<AnySint32>(properties, "influence", mInfluence);
    if (!ReadValue<AnyBoolean>(properties, "isFear", mIsFear))
        mIsFear = mScore < 0;
    std::string text;
    if (ReadString(properties, "level", text))
        mLevel = text == "Power" ? 2 : text == "Memorable" ? 1 : 0;
    ReadValue<AnyUint32>(properties, "primaryIcon", mPrimaryIcon.instance);
    ReadValue<AnyUint32>(properties, "secondaryIcon", mSecondaryIcon.instance);
    ReadString(properties, "checkTree", mCheckTree);
    if (!ReadString(properties, "feedbackTree", mFeedbackTree))
        mFeedbackTree = kDefaultFeedbackTree;
    ReadString(properties, "kynArrayTree", mKynArrayTree);
    bool flag = false;
    if (ReadValue<AnyBoolean>(properties, "eventRequiresKyn", flag) && flag)
        mObjectType = kQHWantSubjectKyn;
    flag = false;
    if (ReadValue<AnyBoolean>(properties, "eventRequiresObject", flag) && flag)
        mObjectType = kQHWantSubjectObject;
    ReadValue<AnyUint32>(properties, "gameVersionFlags", mGameVersionFlags);
    if (ReadString(properties, "objectType", text))
        FindNamed(kObjectTypes, text, mObjectType);
    if (ReadString(properties, "integerOperator", text))
        FindNamed(kOperators, text, mIntegerOperator);
    ReadValue<AnySint32>(properties, "integerMultiplier", mIntegerMultiplier);
    if (!ReadString(properties, "nodeText", mName))
        ReadString(properties, "name", mName);
    if (!ReadString(properties, "category", mCategory) && !ReadString(properties, "folder", mCategory))
        mCategory = "Miscellaneous";

    uint32_t set = 0;
    if (!ReadValue<AnyUint32>(properties, "stringSet", set) || set < 1 || set > 0x7FFF)
        return;
    const uint32_t group = WantsTextGroup();
    for (uint32_t i = 1; i <= 4; ++i) {
        cXKLocalizedString loaded(cJBResourceKey{kJBResourceTypeTextList, group, set << 16 | i, 0});
        std::string value = loaded.CStr();
        if (value.empty()) {
            if (i == 1)
                value = "#### missing string for <" + GetName() + ">";
            else if (i <= 3)
                value = mTexts[1];
        }
        mTexts[i] = value;
    }
}

cIQHWantDefinition* QHCreateWantDefinition() {
    return new cQHWantDefinition();
}
