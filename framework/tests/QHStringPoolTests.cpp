#include "framework/text/h/QHStringPool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/system/h/JBRefCount.h"

namespace string_pool_tests {

cJBRefPtr<cIQHStringPool> NewPool() {
    cJBRefPtr<cIQHStringPool> pool;
    cIJBUnknown* made = JBCreateStringPool();
    made->AddRef();
    EXPECT_TRUE(made->QueryInterface(kJBIID_cIQHStringPool, pool.ReceiveInto()));
    made->Release();
    return pool;
}

int32_t CountOf(cIQHStringPool& pool, const char* text) {
    sQHStringPoolHandle handle;
    pool.InternHandle(&handle, text);
    const int32_t count = *handle.count - 1;
    pool.Unintern(text);
    return count;
}

TEST(StringPool, SharesOneCopyPerTextAndCountsItsUses) {
    auto pool = NewPool();
    std::string a = "Chair";
    const char* first = pool->Intern(a.c_str());
    EXPECT_NE(first, a.c_str());  // a copy of its own
    const char* second = pool->Intern("Chair");
    EXPECT_EQ(first, second);
    EXPECT_EQ(CountOf(*pool, "Chair"), 2);
    EXPECT_NE(pool->Intern("chair"), first);  // case matters
    pool->Unintern("Chair");
    EXPECT_EQ(CountOf(*pool, "Chair"), 1);
    EXPECT_EQ(pool->Intern("Chair"), first);  // still the same copy

    sQHStringPoolHandle handle;
    EXPECT_EQ(pool->InternHandle(&handle, "Chair"), &handle);
    EXPECT_EQ(handle.text, first);
    EXPECT_EQ(handle.pool, pool.Get());
    EXPECT_EQ(*handle.count, 3);
    EXPECT_STREQ(pool->Intern(nullptr), "");
    pool->Unintern("never interned");  // ignored
}

TEST(StringPool, UnusedTextsGoAtOnceOrWaitForThePurge) {
    for (bool keep : {false, true}) {
        auto pool = NewPool();
        if (keep) {
            EXPECT_EQ(pool->SetFlags(kQHStringPoolKeepUnused), kQHStringPoolKeepUnused);
        }
        EXPECT_EQ(pool->HasFlags(kQHStringPoolKeepUnused), keep);
        pool->Intern("lamp");
        pool->Intern("sofa");
        pool->Unintern("lamp");
        pool->Unintern("lamp");  // a second release of a text at 0 changes nothing
        EXPECT_EQ(pool->PurgeUnused(), keep ? 1 : 0) << keep;
        EXPECT_EQ(pool->PurgeUnused(), 0);
        EXPECT_EQ(CountOf(*pool, "sofa"), 1);
        EXPECT_EQ(CountOf(*pool, "lamp"), 0);
    }
}

TEST(StringPool, ManyTextsStayDistinctAsTheTableGrows) {
    auto pool = NewPool();
    std::vector<const char*> pooled;
    for (int i = 0; i < 2000; ++i)
        pooled.push_back(pool->Intern(("text " + std::to_string(i)).c_str()));
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(pool->Intern(("text " + std::to_string(i)).c_str()), pooled[i]) << i;
        ASSERT_STREQ(pooled[i], ("text " + std::to_string(i)).c_str());
    }
    for (int i = 0; i < 2000; i += 2) {
        pool->Unintern(pooled[i]);
        pool->Unintern(pooled[i]);
    }
    EXPECT_EQ(pool->PurgeUnused(), 0);  // already freed: the keep flag is off
    EXPECT_EQ(CountOf(*pool, "text 1"), 2);
}

TEST(StringPool, IsOfferedByClassId) {
    cJBPlainDirector director(0x7E570F00);
    JBRegisterStringPoolClass(director);
    cIQHStringPool* pool = nullptr;
    ASSERT_TRUE(director.GetClassObject(kJBCLSID_cQHStringPool, kJBIID_cIQHStringPool,
                                        reinterpret_cast<void**>(&pool)));
    EXPECT_STREQ(pool->Intern("x"), "x");
    pool->Release();
}

}  // namespace string_pool_tests
