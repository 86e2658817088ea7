#pragma once
// The want definition class: the definition interface first, the loaded
// resource's interface second, both under one count.

#include <string>

#include "persist/framework/h/JBPersistResource.h"
#include "simulator/wants/h/QHWantInterfaces.h"

class cQHWantDefinition final : public cIQHWantDefinition, public cJBPersistResource {
public:
    cQHWantDefinition();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    uint32_t GetID() override { return mId; }
    std::string GetName() override;
    std::string GetCategory() override { return mCategory; }
    int32_t GetScore() override { return mScore; }
    int32_t GetInfluence() override { return mInfluence; }
    bool IsFear() override { return mIsFear; }
    int32_t GetLevel() override { return mLevel; }
    cJBResourceKey GetPrimaryIconKey() override { return mPrimaryIcon; }
    cJBResourceKey GetSecondaryIconKey() override { return mSecondaryIcon; }
    void GetText(int32_t index, std::string& out) override;
    std::string GetCheckTreeName() override { return mCheckTree; }
    std::string GetFeedbackTreeName() override { return mFeedbackTree; }
    std::string GetKynArrayTreeName() override { return mKynArrayTree; }
    int32_t GetObjectType() override { return mObjectType; }
    int32_t GetIntegerOperator() override { return mIntegerOperator; }
    int32_t GetIntegerMultiplier() override { return mIntegerMultiplier; }
    uint32_t GetGameVersionFlags() override { return mGameVersionFlags; }
    void WriteProperties(cXKPropertyHolderBase& properties) override;
    void ReadProperties(cXKPropertyHolderBase& properties) override;

private:
    ~cQHWantDefinition() override = default;

    uint32_t mId = 0;
    bool mIsFear = false;
    int32_t mLevel = 0;
    int32_t mScore = 0;
    int32_t mInfluence = 0;
    cJBResourceKey mPrimaryIcon;
    cJBResourceKey mSecondaryIcon;
    std::string mTexts[5];
    std::string mCheckTree;
    std::string mFeedbackTree;
    std::string mKynArrayTree;
    uint32_t mGameVersionFlags = 1;
    int32_t mObjectType = 0;
    int32_t mIntegerOperator = 0;
    int32_t mIntegerMultiplier = 1;
    std::string mName;
    std::string mCategory;
};
