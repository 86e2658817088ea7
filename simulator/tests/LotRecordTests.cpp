// The lot description: its size rules, flags and corner heights, and its
// record in every stored version.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHLotDescription.h"
#include "simulator/sim/h/QHLotDescriptions.h"

namespace lotrecordtests {

cJBRefPtr<cIQHLotDescription> NewLot() {
    cJBRefPtr<cIJBUnknown> made(QHCreateLotDescription());
    cJBRefPtr<cIQHLotDescription> lot;
    made->QueryInterface(kJBIID_cIQHLotDescription, lot.ReceiveInto());
    return lot;
}

TEST(LotDescription, SizeRoadsAndCornerHeights) {
    auto lot = NewLot();
    lot->SetSize(3, 2);
    lot->SetRoadSide(1, true);
    lot->SetRoadSide(2, true);
    int32_t w = 0, h = 0;
    lot->GetUsableSize(w, h);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);
    std::vector<float> heights;
    EXPECT_FALSE(lot->GetCornerHeights(heights));  // none yet
    EXPECT_FALSE(lot->SetCornerHeights(std::vector<float>(11, 1.0f)));
    ASSERT_TRUE(lot->SetCornerHeights(std::vector<float>(12, 2.0f)));  // (3 + 1) x (2 + 1)
    EXPECT_FALSE(lot->SetCornerHeights(std::vector<float>(13, 1.0f)));
    ASSERT_TRUE(lot->GetCornerHeights(heights));
    EXPECT_EQ(heights, std::vector<float>(12, 2.0f));
    lot->SetSize(4, 2);  // the stored heights no longer fit
    EXPECT_FALSE(lot->GetCornerHeights(heights));
    lot->SetSize(-1, 2);
    EXPECT_FALSE(lot->SetCornerHeights({}));
}

TEST(LotDescription, ChangedFlagFollowsEverySetter) {
    auto lot = NewLot();
    EXPECT_EQ(lot->GetFlags(), 0u);
    lot->SetFlags(1);
    EXPECT_EQ(lot->GetFlags(), 0x21u);
    lot->ClearFlags(0x20);  // clears only the changed bit
    EXPECT_EQ(lot->GetFlags(), 1u);
    lot->ClearFlags(1);
    EXPECT_EQ(lot->GetFlags(), 0x20u);
    lot->ClearFlags(0x20);
    lot->SetKind(3);
    EXPECT_TRUE(lot->HasFlags(0x20));
    EXPECT_FALSE(lot->HasFlags(0x21));
}

TEST(LotDescription, RecordRoundTripsAndOldVersionsKeepWhatTheyLack) {
    auto lot = NewLot();
    lot->SetSize(1, 1);
    lot->SetKind(2);
    lot->SetBaseFacing(3);
    lot->SetRoadSide(0, true);
    lot->SetName("Elm Street");
    cXKString text("A quiet lot");
    lot->SetDescription(text);
    ASSERT_TRUE(lot->SetCornerHeights({1, 2, 3, 4}));
    cJBRefPtr<cXKMemoryStream> s(new cXKMemoryStream);
    ASSERT_TRUE(lot->GetStreamableInterface()->Write(*s));
    auto clone = cJBRefPtr<cIQHLotDescription>::Adopt(lot->Clone());
    auto back = NewLot();
    ASSERT_TRUE(back->GetStreamableInterface()->Read(*s));
    for (cIQHLotDescription* each : {back.Get(), clone.Get()}) {
        EXPECT_STREQ(each->GetName(), "Elm Street");
        EXPECT_STREQ(each->GetDescription(), "A quiet lot");
        EXPECT_EQ(each->GetKind(), 2u);
        EXPECT_EQ(each->GetBaseFacing(), 3);
        EXPECT_TRUE(each->HasRoadSide(0));
        EXPECT_EQ(each->GetFlags(), lot->GetFlags());
        std::vector<float> heights;
        ASSERT_TRUE(each->GetCornerHeights(heights));
        EXPECT_EQ(heights, (std::vector<float>{1, 2, 3, 4}));
    }

    // Version 3: no flags (read as 0), no texts, no heights.
    cJBRefPtr<cXKMemoryStream> old(new cXKMemoryStream);
    old->WriteUInt16(3);
    old->WriteUInt32(5);
    old->WriteUInt32(6);
    old->WriteUInt8(1);
    old->WriteUInt8(0);
    old->WriteUInt8(2);
    ASSERT_TRUE(back->GetStreamableInterface()->Read(*old));
    int32_t w = 0, h = 0;
    back->GetSize(w, h);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(back->GetFlags(), 0u);
    EXPECT_STREQ(back->GetName(), "Elm Street");
    std::vector<float> heights;
    EXPECT_FALSE(back->GetCornerHeights(heights));  // the old ones no longer fit

    // A corner count beyond the bytes left fails before anything grows.
    cJBRefPtr<cXKMemoryStream> lying(new cXKMemoryStream);
    lying->WriteUInt16(4);
    for (uint32_t v : {1u, 1u})
        lying->WriteUInt32(v);
    for (int i = 0; i < 3; ++i)
        lying->WriteUInt8(0);
    lying->WriteUInt32(0x7FFFFFFF);
    EXPECT_FALSE(NewLot()->GetStreamableInterface()->Read(*lying));
}

}  // namespace lotrecordtests
