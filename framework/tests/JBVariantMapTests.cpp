#include "framework/text/h/JBVariantMap.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/text/h/JBVariant.h"

namespace variantmap_tests {

TEST(VariantMap, KeepsCopiesAndWalksKeysInOrder) {
    cIJBVariantMap* map = nullptr;
    ASSERT_TRUE(JBVariantMapCreate(&map));
    EXPECT_EQ(map->FirstKey(), kJBVariantMapEnd);
    EXPECT_EQ(map->Get(0), nullptr);

    cJBVariant value(int32_t{7});
    for (uint32_t key : {40u, 3u, 0xFFFFFFFEu, 0u})
        EXPECT_TRUE(map->Set(key, value));
    // The end marker is never a key.
    EXPECT_FALSE(map->Set(kJBVariantMapEnd, value));
    // The container keeps its own copy; setting a key again replaces it.
    value.SetValBool(true);
    ASSERT_NE(map->Get(3), nullptr);
    EXPECT_EQ(map->Get(3)->GetType(), kJBVarSint32);
    EXPECT_TRUE(map->Set(3, value));
    EXPECT_EQ(map->Get(3)->GetType(), kJBVarBool);

    std::vector<uint32_t> keys;
    for (uint32_t key = map->FirstKey(); key != kJBVariantMapEnd; key = map->NextKey(key))
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<uint32_t>{0, 3, 40, 0xFFFFFFFEu}));
    EXPECT_EQ(map->NextKey(5), 40u);

    void* asMap = nullptr;
    ASSERT_TRUE(map->QueryInterface(kJBIID_cIJBVariantMap, &asMap));
    EXPECT_EQ(asMap, map);
    map->Release();
    map->Clear();
    EXPECT_EQ(map->FirstKey(), kJBVariantMapEnd);
    EXPECT_EQ(map->Get(40), nullptr);
    EXPECT_EQ(map->Release(), 0u);
}

}  // namespace variantmap_tests
