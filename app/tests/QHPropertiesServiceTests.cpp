#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/shell/h/QHAppProperties.h"
#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBSystemService.h"

namespace {

struct Heard {
    uint32_t type;
    std::string name;
    uint32_t value;
    bool operator==(const Heard&) const = default;
};

// Records what it is told; lives on the stack, so its count only guards
// against leaks of references.
class Recorder final : public cIJBMessageTarget {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return ++mRefs; }
    uint32_t Release() override { return --mRefs; }
    bool DoMessage(cIJBMessage* message) override {
        const Any* value = static_cast<const Any*>(message->GetData2Ptr());
        uint32_t n = 0;
        if (value && value->GetTypeId() == AnyUint32::kTypeId)
            n = static_cast<const AnyUint32*>(value)->Get();
        heard.push_back({message->GetType(), static_cast<const char*>(message->GetData1Ptr()), n});
        if (onMessage)
            onMessage();
        return true;
    }

    std::vector<Heard> heard;
    uint32_t mRefs = 0;
    std::function<void()> onMessage;
};

class QHPropertiesService : public ::testing::Test {
protected:
    void SetUp() override {
        mService = QHCreatePropertiesService();
        ASSERT_TRUE(mService->QueryInterface(kQHIID_cIQHPropertyListenerRegistry, reinterpret_cast<void**>(&mRegistry)));
        mService->Release();
        mProps = mRegistry->GetPropertySet();
    }
    void TearDown() override {
        mService->AddRef();
        mRegistry->Release();
        EXPECT_TRUE(mService->Shutdown());
        EXPECT_EQ(mProps->Count(), 0u);
        EXPECT_EQ(a.mRefs, 0u);
        EXPECT_EQ(b.mRefs, 0u);
        mService->Release();
    }

    uint32_t Get(const char* name) {
        AnyUint32 v(0xDEAD);
        mProps->CopyPropertyTo(name, v);
        return v.Get();
    }

    cIJBSystemService* mService = nullptr;
    cIQHPropertyListenerRegistry* mRegistry = nullptr;
    cXKPropertyHolderBase* mProps = nullptr;
    Recorder a, b;
};

TEST_F(QHPropertiesService, IsTheServiceItsInterfacesNameAndShareOneCount) {
    EXPECT_EQ(mService->GetServiceID(), kQHServiceID_Properties);
    EXPECT_EQ(mService->GetServicePriority(), 0);
    EXPECT_EQ(mService->GetServiceTickPriority(), 0);
    EXPECT_TRUE(mService->Init());
    cXKPropertyHolderBase* holder = nullptr;
    ASSERT_TRUE(mService->QueryInterface(kJBIID_cXKPropertyHolderBase, reinterpret_cast<void**>(&holder)));
    EXPECT_EQ(holder, mProps);
    cIQHPropertyListenerRegistry* registry = nullptr;
    ASSERT_TRUE(holder->QueryInterface(kQHIID_cIQHPropertyListenerRegistry, reinterpret_cast<void**>(&registry)));
    EXPECT_EQ(registry, mRegistry);
    cIJBSystemService* service = nullptr;
    ASSERT_TRUE(holder->QueryInterface(kJBIID_cIJBSystemService, reinterpret_cast<void**>(&service)));
    EXPECT_EQ(service, mService);
    service->Release();
    registry->Release();
    holder->Release();
}

TEST_F(QHPropertiesService, SettingNotifiesTheNamesListenersWhateverTheCase) {
    EXPECT_TRUE(mRegistry->AddPropertyListener(&a, 0x100, "onTickSleepTime", nullptr));
    EXPECT_TRUE(mRegistry->AddPropertyListener(&b, 0x200, "ONTICKSLEEPTIME", nullptr));
    EXPECT_TRUE(a.heard.empty());  // no property, no default: nothing to tell
    // A second subscription of the same receiver is refused, even with another id.
    EXPECT_FALSE(mRegistry->AddPropertyListener(&a, 0x300, "onticksleeptime", nullptr));

    EXPECT_TRUE(mProps->SetProperty("OnTickSleepTime", AnyUint32(5)));
    ASSERT_EQ(a.heard.size(), 1u);
    ASSERT_EQ(b.heard.size(), 1u);
    EXPECT_EQ(a.heard[0].type, 0x100u);
    EXPECT_EQ(b.heard[0].type, 0x200u);
    EXPECT_EQ(a.heard[0].value, 5u);
    EXPECT_TRUE(mProps->SetProperty("other", AnyUint32(1)));
    EXPECT_EQ(a.heard.size(), 1u);

    // Removal does not compare the message id.
    EXPECT_TRUE(mRegistry->RemovePropertyListener(&a, 0x999, "onTickSleepTime"));
    EXPECT_FALSE(mRegistry->RemovePropertyListener(&a, 0x100, "unknown"));
    EXPECT_TRUE(mProps->SetProperty("onTickSleepTime", AnyUint32(6)));
    EXPECT_EQ(a.heard.size(), 1u);
    EXPECT_EQ(b.heard.size(), 2u);
    EXPECT_TRUE(mRegistry->RemoveListenerEverywhere(&b));
    EXPECT_FALSE(mRegistry->RemoveListenerEverywhere(&b));
}

TEST_F(QHPropertiesService, DefaultsCreateMissingPropertiesOnly) {
    EXPECT_TRUE(mRegistry->AddPropertyListener(&a, 1, "lastLoadedNeighborhood", nullptr));
    // Missing: the default is stored and every listener of the name hears it.
    AnyUint32 seven(7);
    EXPECT_TRUE(mRegistry->AddPropertyListener(&b, 2, "lastLoadedNeighborhood", &seven));
    EXPECT_EQ(Get("lastLoadedNeighborhood"), 7u);
    EXPECT_EQ(a.heard, (std::vector<Heard>{{1, "lastLoadedNeighborhood", 7}}));
    EXPECT_EQ(b.heard, (std::vector<Heard>{{2, "lastLoadedNeighborhood", 7}}));

    // Existing: the value stays and only the newcomer is told.
    Recorder c;
    AnyUint32 nine(9);
    EXPECT_TRUE(mRegistry->AddPropertyListener(&c, 3, "LASTLOADEDNEIGHBORHOOD", &nine));
    EXPECT_EQ(Get("lastLoadedNeighborhood"), 7u);
    EXPECT_EQ(c.heard, (std::vector<Heard>{{3, "lastLoadedNeighborhood", 7}}));
    EXPECT_EQ(a.heard.size(), 1u);
    EXPECT_TRUE(mRegistry->RemoveListenerEverywhere(&c));
    EXPECT_EQ(c.mRefs, 0u);
}

TEST_F(QHPropertiesService, HandlersMaySetPropertiesAndUnsubscribe) {
    // a counts down by setting the property again from its handler; b drops
    // a while a's first notification is being delivered.
    a.onMessage = [this] {
        uint32_t n = Get("countdown");
        if (n > 0)
            mProps->SetProperty("countdown", AnyUint32(n - 1));
    };
    EXPECT_TRUE(mRegistry->AddPropertyListener(&a, 1, "countdown", nullptr));
    EXPECT_TRUE(mProps->SetProperty("countdown", AnyUint32(3)));
    EXPECT_EQ(Get("countdown"), 0u);
    ASSERT_EQ(a.heard.size(), 4u);
    EXPECT_EQ(a.heard.back().value, 0u);

    b.onMessage = [this] { mRegistry->RemoveListenerEverywhere(&a); };
    a.onMessage = nullptr;
    a.heard.clear();
    EXPECT_TRUE(mRegistry->AddPropertyListener(&b, 2, "countdown", nullptr));
    EXPECT_TRUE(mProps->SetProperty("countdown", AnyUint32(1)));
    EXPECT_LE(a.heard.size(), 1u);
    EXPECT_TRUE(mProps->SetProperty("countdown", AnyUint32(2)));
    EXPECT_LE(a.heard.size(), 1u);
}

}  // namespace
