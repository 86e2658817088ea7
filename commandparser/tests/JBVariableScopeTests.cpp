#include "commandparser/h/JBVariableScope.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/io/h/XKStream.h"

namespace {

class CaptureStream : public cXKTextOStream {
public:
    bool Flush() override { return true; }
    bool WriteCString(const char* text) override {
        captured += text;
        return true;
    }
    std::string captured;
};

std::string Find(const cJBScopeStack& scopes, const char* name) {
    const char* value = scopes.FindVariable(name, nullptr);
    return value ? value : "(none)";
}

}  // namespace

TEST(JBVariableScope, InnerScopesShadowAndPathsReachOuterOnes) {
    cJBScopeStack scopes;
    scopes.SetVariable("x", "1", nullptr);
    scopes.EnterNamespace("n", nullptr);
    scopes.SetVariable("x", "2", nullptr);
    scopes.SetVariable("y", "3", nullptr);
    EXPECT_STREQ(scopes.GetNamespacePrefix(), "n:");

    struct Case {
        const char* name;
        const char* inside;
        const char* outside;
    } cases[] = {
        {"x", "2", "1"},
        {"n:x", "2", "2"},
        {":x", "1", "1"},
        {"y", "3", "(none)"},  // a namespace's variable is not visible outside by its short name
        {"n:y", "3", "3"},
        {":n:y", "3", "3"},
        {"X", "(none)", "(none)"},    // names are case-sensitive
        {"m:x", "(none)", "(none)"},  // a missing scope is not skipped over
    };
    for (const Case& c : cases)
        EXPECT_EQ(Find(scopes, c.name), c.inside) << c.name;
    scopes.LeaveNamespace(nullptr);
    EXPECT_STREQ(scopes.GetNamespacePrefix(), "");
    for (const Case& c : cases)
        EXPECT_EQ(Find(scopes, c.name), c.outside) << c.name;
}

TEST(JBVariableScope, ColonPathsAndNestedPrefixes) {
    cJBScopeStack scopes;
    // A leading colon on assignment is an empty first scope name, not the root.
    scopes.SetVariable(":x", "5", nullptr);
    EXPECT_EQ(Find(scopes, ":x"), "(none)");
    EXPECT_EQ(Find(scopes, "::x"), "5");
    EXPECT_EQ(scopes.GetRoot().GetVariableCount(), 0u);

    // A path assignment creates the scopes it names.
    scopes.SetVariable("a:b:z", "7", nullptr);
    EXPECT_EQ(Find(scopes, "a:b:z"), "7");

    // Entering takes the name whole: "p:q" is one child named "p:q".
    scopes.EnterNamespace("a", nullptr);
    scopes.EnterNamespace("b", nullptr);
    EXPECT_STREQ(scopes.GetNamespacePrefix(), "a:b:");
    EXPECT_EQ(Find(scopes, "z"), "7");
    EXPECT_EQ(scopes.GetDepth(), 2u);
    scopes.LeaveNamespace(nullptr);
    EXPECT_STREQ(scopes.GetNamespacePrefix(), "a:");
    scopes.EnterNamespace("p:q", nullptr);
    scopes.SetVariable("v", "1", nullptr);
    scopes.LeaveAll();
    EXPECT_EQ(scopes.GetDepth(), 0u);
    EXPECT_STREQ(scopes.GetNamespacePrefix(), "");
    EXPECT_EQ(Find(scopes, "a:p:q:v"), "(none)");
    ASSERT_NE(scopes.GetRoot().FindChild("a"), nullptr);
    const cJBVariableScope* pq = scopes.GetRoot().FindChild("a")->FindChild("p:q");
    ASSERT_NE(pq, nullptr);
    EXPECT_STREQ(pq->FindLocal("v"), "1");
    EXPECT_EQ(pq->GetUseCount(), 0u);

    // Leaving with only the root entered does nothing.
    scopes.LeaveNamespace(nullptr);
    EXPECT_EQ(scopes.GetDepth(), 0u);
}

TEST(JBVariableScope, PurgeEmptiesEnteredScopesAndDeletesOthers) {
    cJBScopeStack scopes;
    scopes.EnterNamespace("n", nullptr);
    scopes.SetVariable("x", "1", nullptr);
    scopes.SetVariable("inner:y", "2", nullptr);
    scopes.PurgeNamespace("n:", nullptr);
    // Still entered: emptied, kept, and still the target of new variables.
    EXPECT_EQ(Find(scopes, "x"), "(none)");
    EXPECT_EQ(Find(scopes, "inner:y"), "(none)");
    EXPECT_STREQ(scopes.GetNamespacePrefix(), "n:");
    scopes.SetVariable("x", "3", nullptr);
    scopes.LeaveNamespace(nullptr);
    EXPECT_EQ(Find(scopes, "n:x"), "3");

    scopes.PurgeNamespace("n:", nullptr);
    EXPECT_EQ(Find(scopes, "n:x"), "(none)");
    EXPECT_EQ(scopes.GetRoot().FindChild("n"), nullptr);

    // Unknown paths do nothing; nested paths reach inner scopes.
    scopes.SetVariable("a:b:c", "1", nullptr);
    scopes.SetVariable("a:d", "2", nullptr);
    scopes.PurgeNamespace("zz:", nullptr);
    scopes.PurgeNamespace("a:q:", nullptr);
    scopes.PurgeNamespace("a:b:", nullptr);
    EXPECT_EQ(Find(scopes, "a:b:c"), "(none)");
    EXPECT_EQ(Find(scopes, "a:d"), "2");
}

TEST(JBVariableScope, ClearKeepsEnteredScopesUnlessForced) {
    cJBScopeStack scopes;
    scopes.SetVariable("top", "1", nullptr);
    scopes.SetVariable("other:v", "1", nullptr);
    scopes.EnterNamespace("n", nullptr);
    scopes.SetVariable("v", "1", nullptr);

    scopes.GetRoot().Clear(false);
    EXPECT_EQ(scopes.GetRoot().GetVariableCount(), 0u);
    EXPECT_EQ(scopes.GetRoot().FindChild("other"), nullptr);
    ASSERT_NE(scopes.GetRoot().FindChild("n"), nullptr);
    EXPECT_EQ(Find(scopes, "v"), "(none)");

    scopes.Clear();
    EXPECT_EQ(scopes.GetDepth(), 0u);
    EXPECT_EQ(scopes.GetRoot().GetChildCount(), 0u);
    scopes.SetVariable("after", "ok", nullptr);
    EXPECT_EQ(Find(scopes, "after"), "ok");
}

TEST(JBVariableScope, TracesWriteWhatTheyAreGiven) {
    cJBScopeStack scopes;
    CaptureStream out;
    scopes.SetVariable("x", "1", &out);
    EXPECT_EQ(Find(scopes, "x"), "1");
    scopes.FindVariable("x", &out);
    scopes.FindVariable("nope", &out);
    scopes.EnterNamespace("a", &out);
    scopes.SetVariable("y", "2", &out);
    scopes.LeaveNamespace(&out);
    scopes.PurgeNamespace("a:", &out);
    EXPECT_EQ(out.captured,
              "'x' = '1'\n"
              "checking for var 'x' -- found, value = '1'\n"
              "checking for var 'nope' -- not found!\n"
              "entering namespace 'a'\n"
              "'a:y' = '2'\n"
              "leaving namespace 'a:'\n"
              "purging namespace 'a:'\n");
}

TEST(JBVariableScope, ListingUsesThePathFormLookupsAccept) {
    cJBScopeStack scopes;
    scopes.SetVariable("x", "1", nullptr);
    scopes.SetVariable("a:y", "2", nullptr);
    scopes.SetVariable("a:b:z", "3", nullptr);
    scopes.SetVariable("c:w", "4", nullptr);
    CaptureStream out;
    scopes.WriteVariables(out);
    // Taken from the end of the work list: the last queued child comes first.
    EXPECT_EQ(out.captured,
              "':x' = '1'\n"
              "':c:w' = '4'\n"
              "':a:y' = '2'\n"
              "':a:b:z' = '3'\n");
    EXPECT_EQ(Find(scopes, ":a:b:z"), "3");
}

TEST(JBVariableScope, VeryDeepPathsAreBuiltAndFreedWithoutRecursion) {
    std::string path;
    for (int i = 0; i < 100000; ++i)
        path += "s:";
    path += "v";
    {
        cJBScopeStack scopes;
        scopes.SetVariable(path.c_str(), "deep", nullptr);
        EXPECT_EQ(Find(scopes, path.c_str()), "deep");
        scopes.PurgeNamespace("s:", nullptr);
        scopes.SetVariable(path.c_str(), "again", nullptr);
    }  // destroyed while holding the chain
    {
        // A purge inside as many open namespace blocks empties the entered
        // chain without recursing once per level.
        cJBScopeStack scopes;
        for (int i = 0; i < 100000; ++i) {
            scopes.EnterNamespace("s", nullptr);
            scopes.SetVariable("v", "x", nullptr);
        }
        scopes.PurgeNamespace("s", nullptr);
        EXPECT_EQ(scopes.GetDepth(), 100000u);
        EXPECT_EQ(scopes.FindVariable("v", nullptr), nullptr);
        scopes.SetVariable("v", "kept", nullptr);
        EXPECT_EQ(Find(scopes, "v"), "kept");
    }
}
