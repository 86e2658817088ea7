#include "simulator/behaviour/h/QHObjectComponent.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/system/h/JBRefCount.h"

namespace {

constexpr uint32_t kIID_Probe = 0x11112222;

// A component that records what it is told into a shared log and answers
// its byte notifications with a fixed value.
class cRecordingComponent final : public cIQHObjectComponent {
public:
    cRecordingComponent(std::string name, std::vector<std::string>* log, uint8_t answer = 0, bool probe = false)
        : name(std::move(name)), log(log), answer(answer), probe(probe) {}

    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != 1 && !(probe && iid == kIID_Probe))
            return false;
        AddRef();
        *out = this;
        return true;
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    void Unused1() override {}
    void Unused2() override {}
    void NotifyReady() override { Note("ready"); }
    void NotifyDeleting() override { Note("deleting"); }
    uint8_t OfferReset(JBWord flag) override { return Answer("reset", flag); }
    uint8_t Notification4(JBWord argument) override { return Answer("n4", argument); }
    void NotifyReset() override { Note("reset"); }
    void NotifyResetDone() override { Note("resetdone"); }
    void NotifyPrimitiveNotice() override { Note("notice"); }
    void Notification8(JBWord argument) override { Note("n8:" + std::to_string(argument)); }
    void TickWhileAsleep() override { Note("tick"); }
    void Notification10(JBWord argument) override { Note("n10:" + std::to_string(argument)); }
    uint8_t OfferPrimitive(cQHTreeStackFrame*, cIQHTreeNode*, int32_t* result) override {
        if (answer && result)
            *result = answer;
        return Answer("primitive", 0);
    }
    void AfterPrimitive(cQHTreeStackFrame*, cIQHTreeNode*) override { Note("after"); }
    void Notification13() override { Note("n13"); }
    void NotifyStoreLoaded(JBWord context) override { Note("loaded:" + std::to_string(context)); }
    void NotifyStoreSaved(JBWord context) override { Note("saved:" + std::to_string(context)); }

    std::string name;
    std::vector<std::string>* log;
    uint8_t answer;
    bool probe;
    uint32_t refs = 1;

private:
    void Note(const std::string& what) { log->push_back(name + " " + what); }
    uint8_t Answer(const std::string& what, JBWord argument) {
        Note(what + ":" + std::to_string(argument));
        return answer;
    }
};

class cCollectingVisitor final : public cIQHComponentVisitor {
public:
    void Visit(cIQHObjectComponent* component, JBWord a, JBWord b) override {
        seen.push_back(static_cast<cRecordingComponent*>(component)->name + std::to_string(a + b));
    }
    std::vector<std::string> seen;
};

std::vector<std::string> Names(cQHComponentList& list) {
    std::vector<cIQHObjectComponent*> parts;
    list.CopyAggregates(parts);
    std::vector<std::string> names;
    for (cIQHObjectComponent* part : parts) {
        names.push_back(static_cast<cRecordingComponent*>(part)->name);
        part->Release();
    }
    return names;
}

}  // namespace

TEST(ComponentList, KeysAreUniqueAndRemovalKeepsTheOrder) {
    std::vector<std::string> log;
    cRecordingComponent a("a", &log), b("b", &log), c("c", &log), other("x", &log);
    {
        cQHComponentList list(nullptr);
        EXPECT_TRUE(list.AddAggregate(10, &a));
        EXPECT_TRUE(list.AddAggregate(20, &b));
        EXPECT_TRUE(list.AddAggregate(30, &c));
        // A second part under a taken key is refused and the first stays.
        EXPECT_FALSE(list.AddAggregate(20, &other));
        EXPECT_EQ(other.refs, 1u);
        EXPECT_EQ(b.refs, 2u);
        EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "b", "c"}));

        void* got = nullptr;
        ASSERT_TRUE(list.GetAggregate(20, 1, &got));
        EXPECT_EQ(got, &b);
        b.Release();
        EXPECT_FALSE(list.GetAggregate(40, 1, &got));
        EXPECT_FALSE(list.GetAggregate(20, kIID_Probe, &got));

        EXPECT_TRUE(list.RemoveAggregateByKey(10));
        EXPECT_FALSE(list.RemoveAggregateByKey(10));
        EXPECT_EQ(a.refs, 1u);
        EXPECT_EQ(Names(list), (std::vector<std::string>{"b", "c"}));
        EXPECT_TRUE(list.AddAggregate(10, &a));
        EXPECT_TRUE(list.RemoveAggregate(&c));
        EXPECT_FALSE(list.RemoveAggregate(&c));
        EXPECT_FALSE(list.RemoveAggregate(&other));
        EXPECT_EQ(Names(list), (std::vector<std::string>{"b", "a"}));

        cCollectingVisitor visitor;
        EXPECT_TRUE(list.VisitAggregates(&visitor, 1, 2));
        EXPECT_EQ(visitor.seen, (std::vector<std::string>{"b3", "a3"}));

        // Reset lets every part go.
        list.ResetAggregates();
        EXPECT_EQ(list.Count(), 0u);
        EXPECT_EQ(a.refs, 1u);
        EXPECT_EQ(b.refs, 1u);
        EXPECT_TRUE(list.AddAggregate(10, &a));
    }
    // The list's own end releases what it still holds.
    EXPECT_EQ(a.refs, 1u);
    EXPECT_EQ(c.refs, 1u);
}

TEST(ComponentList, QueriesGoToTheFirstPartThatAnswers) {
    std::vector<std::string> log;
    cRecordingComponent plain("plain", &log), first("first", &log, 0, true), second("second", &log, 0, true);
    cQHComponentList list(nullptr);
    void* got = nullptr;
    EXPECT_FALSE(list.QueryAggregates(kIID_Probe, &got));
    list.AddAggregate(1, &plain);
    EXPECT_FALSE(list.QueryAggregates(kIID_Probe, &got));
    list.AddAggregate(2, &first);
    list.AddAggregate(3, &second);
    ASSERT_TRUE(list.QueryAggregates(kIID_Probe, &got));
    EXPECT_EQ(got, &first);
    first.Release();
    EXPECT_EQ(second.refs, 2u);
}

TEST(ComponentList, NotificationsReachEveryPartAndOfferResultsAreOred) {
    std::vector<std::string> log;
    cQHComponentList empty(nullptr);
    EXPECT_EQ(empty.OfferReset(1), 0);
    EXPECT_EQ(empty.Notification4(1), 0);
    EXPECT_EQ(empty.OfferPrimitive(nullptr, nullptr, nullptr), 0);

    cRecordingComponent a("a", &log, 1), b("b", &log, 0), c("c", &log, 4);
    cQHComponentList list(nullptr);
    list.AddAggregate(1, &a);
    list.AddAggregate(2, &b);
    list.AddAggregate(3, &c);
    // Every part is asked, even after one has answered.
    EXPECT_EQ(list.OfferReset(7), 5);
    EXPECT_EQ(log, (std::vector<std::string>{"a reset:7", "b reset:7", "c reset:7"}));
    log.clear();
    int32_t result = 0;
    EXPECT_EQ(list.OfferPrimitive(nullptr, nullptr, &result), 5);
    EXPECT_EQ(result, 4);
    EXPECT_EQ(list.Notification4(2), 5);
    log.clear();

    list.NotifyReady();
    list.NotifyDeleting();
    list.NotifyReset();
    list.NotifyResetDone();
    list.NotifyPrimitiveNotice();
    list.Notification8(8);
    list.TickWhileAsleep();
    list.Notification10(10);
    list.AfterPrimitive(nullptr, nullptr);
    list.Notification13();
    list.NotifyStoreLoaded(14);
    list.NotifyStoreSaved(15);
    const std::vector<std::string> each = {"ready", "deleting", "reset", "resetdone", "notice", "n8:8",
                                           "tick", "n10:10", "after", "n13", "loaded:14", "saved:15"};
    std::vector<std::string> expected;
    for (const std::string& what : each)
        for (const char* name : {"a", "b", "c"})
            expected.push_back(std::string(name) + " " + what);
    EXPECT_EQ(log, expected);
    EXPECT_EQ(a.refs, 2u);
}
