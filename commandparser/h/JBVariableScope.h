#pragma once
// Script variables: named texts in a tree of scopes. The root holds the
// global variables; every namespace is a child scope with variables and
// children of its own. A scope stack tracks the entered namespaces: new
// variables go to the innermost one and lookups search outwards, so inner
// names shadow outer ones. Names with colons address scopes by path
// (outer:inner:name) and a leading colon addresses the root.
// Names are always case-sensitive.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/system/h/JBMemory.h"

class cXKOStream;

class cJBVariableScope : public cJBHeapObject {
public:
    using Text = std::basic_string<char, std::char_traits<char>, JBAllocator<char>>;

    cJBVariableScope() = default;
    cJBVariableScope(const cJBVariableScope&) = delete;
    cJBVariableScope& operator=(const cJBVariableScope&) = delete;
    ~cJBVariableScope();

    // The value of a variable of this scope alone, or null.
    const char* FindLocal(std::string_view name) const;
    // Stores a copy, replacing any value of that name.
    void SetLocal(std::string_view name, std::string_view value);
    // The child of that name, or null.
    cJBVariableScope* FindChild(std::string_view name) const;
    // The child of that name, created empty when absent.
    cJBVariableScope* FindOrCreateChild(std::string_view name);
    // Resolves path from this scope: each part before a ':' names a child of
    // the scope reached so far; the last part (the whole text when there is
    // no ':') names the scope found. A missing child ends the walk without
    // effect. An entered scope is emptied without force and kept; any other
    // is emptied and deleted. True when a scope was found.
    bool RemoveScope(std::string_view path);
    // Removes every variable, and every child that is not entered (every
    // child when forced); entered children are emptied without force and
    // kept.
    void Clear(bool force);

    // How many times the scope is on a scope stack.
    uint32_t GetUseCount() const { return mUseCount; }
    void AddUse() { ++mUseCount; }
    void DropUse() {
        if (mUseCount)
            --mUseCount;
    }

    uint32_t GetVariableCount() const { return static_cast<uint32_t>(mVariables.size()); }
    uint32_t GetChildCount() const { return static_cast<uint32_t>(mChildren.size()); }

    // Visits variables, then children, in table (name) order.
    template <class F>
    void ForEachVariable(F&& f) const {
        for (const auto& [name, value] : mVariables)
            f(name, value);
    }
    template <class F>
    void ForEachChild(F&& f) const {
        for (const auto& [name, child] : mChildren)
            f(name, *child);
    }

private:
    struct ScopeDeleter {
        void operator()(cJBVariableScope* scope) const { delete scope; }
    };
    using ScopePtr = std::unique_ptr<cJBVariableScope, ScopeDeleter>;
    using VariableEntry = std::pair<const Text, Text>;
    using ChildEntry = std::pair<const Text, ScopePtr>;
    // Ordered tables keep listings stable from run to run.
    std::map<Text, Text, std::less<>, JBAllocator<VariableEntry>> mVariables;
    std::map<Text, ScopePtr, std::less<>, JBAllocator<ChildEntry>> mChildren;
    uint32_t mUseCount = 0;
};

// The root scope, the stack of entered scopes and the namespace prefix of
// one parser. The trace arguments are the stream to write a trace to, or
// null when that trace is off.
class cJBScopeStack : public cJBHeapObject {
public:
    cJBScopeStack();
    cJBScopeStack(const cJBScopeStack&) = delete;
    cJBScopeStack& operator=(const cJBScopeStack&) = delete;
    ~cJBScopeStack();

    // A leading ':' searches the root alone; otherwise every entered scope
    // from the innermost to the root. Null when no scope has the variable.
    const char* FindVariable(const char* name, cXKOStream* lookupTrace) const;
    // Into the innermost scope, or into the child scopes a path names,
    // created as needed (a leading ':' names a child with an empty name).
    void SetVariable(const char* name, const char* value, cXKOStream* assignTrace);
    // The child of the innermost scope named name as a whole (a ':' in it is
    // part of the name), created as needed.
    void EnterNamespace(const char* name, cXKOStream* scopeTrace);
    // Pairs with EnterNamespace; does nothing with only the root entered.
    void LeaveNamespace(cXKOStream* scopeTrace);
    // Resolves the path from the root and empties the scope; a scope that is
    // not entered is deleted as well.
    void PurgeNamespace(const char* path, cXKOStream* scopeTrace);
    // Leaves every entered namespace; the variables stay.
    void LeaveAll();
    // Leaves every namespace and removes every variable and scope.
    void Clear();
    // Writes "'<path>:<name>' = '<value>'\n" for every variable, starting
    // with the root's, in the path form FindVariable accepts.
    void WriteVariables(cXKOStream& out) const;

    // The names of the entered namespaces, each followed by ':'.
    const char* GetNamespacePrefix() const { return mPrefix.c_str(); }
    // Number of entered namespaces (the root not counted).
    uint32_t GetDepth() const { return static_cast<uint32_t>(mStack.size() - 1); }
    cJBVariableScope& GetRoot() { return mRoot; }
    const cJBVariableScope& GetRoot() const { return mRoot; }
    cJBVariableScope& GetTop() { return *mStack.back(); }

private:
    cJBVariableScope mRoot;
    std::vector<cJBVariableScope*, JBAllocator<cJBVariableScope*>> mStack;  // root at the bottom
    cJBVariableScope::Text mPrefix;
    std::vector<uint32_t, JBAllocator<uint32_t>> mPrefixLengths;
};
