#include "commandparser/h/JBVariableScope.h"

#include <utility>

#include "framework/io/h/XKStream.h"

namespace {

using Text = cJBVariableScope::Text;

void Write(cXKOStream* out, std::string_view text) {
    if (out && !text.empty()) {
        Text copy(text);
        out->WriteCString(copy.c_str());
    }
}

}  // namespace

// ---------------------------------------------------------------- one scope

cJBVariableScope::~cJBVariableScope() {
    // A path of many colons builds a deep chain of scopes; tear it down from
    // a flat list so deleting it never recurses once per level.
    std::vector<ScopePtr, JBAllocator<ScopePtr>> pending;
    for (auto& entry : mChildren)
        pending.push_back(std::move(entry.second));
    mChildren.clear();
    while (!pending.empty()) {
        ScopePtr scope = std::move(pending.back());
        pending.pop_back();
        for (auto& entry : scope->mChildren)
            pending.push_back(std::move(entry.second));
        scope->mChildren.clear();
    }
}

const char* cJBVariableScope::FindLocal(std::string_view name) const {
    auto it = mVariables.find(name);
    return it == mVariables.end() ? nullptr : it->second.c_str();
}

void cJBVariableScope::SetLocal(std::string_view name, std::string_view value) {
    auto it = mVariables.find(name);
    if (it != mVariables.end())
        it->second.assign(value);
    else
        mVariables.emplace(Text(name), Text(value));
}

cJBVariableScope* cJBVariableScope::FindChild(std::string_view name) const {
    auto it = mChildren.find(name);
    return it == mChildren.end() ? nullptr : it->second.get();
}

cJBVariableScope* cJBVariableScope::FindOrCreateChild(std::string_view name) {
    auto it = mChildren.find(name);
    if (it != mChildren.end())
        return it->second.get();
    ScopePtr child(new cJBVariableScope);
    cJBVariableScope* raw = child.get();
    mChildren.emplace(Text(name), std::move(child));
    return raw;
}

bool cJBVariableScope::RemoveScope(std::string_view path) {
    cJBVariableScope* parent = this;
    for (;;) {
        size_t colon = path.find(':');
        std::string_view part = path.substr(0, colon);
        auto it = parent->mChildren.find(part);
        if (it == parent->mChildren.end())
            return false;
        if (colon != std::string_view::npos && colon + 1 < path.size()) {
            parent = it->second.get();
            path.remove_prefix(colon + 1);
            continue;
        }
        cJBVariableScope* found = it->second.get();
        if (found->mUseCount != 0) {
            found->Clear(false);
        } else {
            // Take the scope out of the table before it dies, so nothing can
            // reach a half-destroyed child through its parent.
            ScopePtr doomed = std::move(it->second);
            parent->mChildren.erase(it);
        }
        return true;
    }
}

void cJBVariableScope::Clear(bool force) {
    // Entered children form a chain as long as the open namespace blocks, so
    // they are emptied from a work list rather than by recursion.
    std::vector<std::pair<cJBVariableScope*, bool>, JBAllocator<std::pair<cJBVariableScope*, bool>>> work;
    work.emplace_back(this, force);
    while (!work.empty()) {
        auto [scope, forced] = work.back();
        work.pop_back();
        for (auto it = scope->mChildren.begin(); it != scope->mChildren.end();) {
            cJBVariableScope* child = it->second.get();
            if (forced || child->mUseCount == 0) {
                ScopePtr doomed = std::move(it->second);
                it = scope->mChildren.erase(it);
            } else {
                work.emplace_back(child, false);
                ++it;
            }
        }
        scope->mVariables.clear();
    }
}

// ---------------------------------------------------------------- the stack

cJBScopeStack::cJBScopeStack() { mStack.push_back(&mRoot); }

cJBScopeStack::~cJBScopeStack() = default;

const char* cJBScopeStack::FindVariable(const char* name, cXKOStream* lookupTrace) const {
    std::string_view wanted = name ? name : "";
    Write(lookupTrace, "checking for var '");
    Write(lookupTrace, wanted);
    Write(lookupTrace, "'");

    const char* value = nullptr;
    auto search = [&](const cJBVariableScope* scope, std::string_view rest) -> const char* {
        size_t colon;
        while ((colon = rest.find(':')) != std::string_view::npos) {
            scope = scope->FindChild(rest.substr(0, colon));
            if (!scope)
                return nullptr;
            rest.remove_prefix(colon + 1);
        }
        return scope->FindLocal(rest);
    };
    if (!wanted.empty() && wanted.front() == ':') {
        value = search(&mRoot, wanted.substr(1));
    } else {
        for (auto it = mStack.rbegin(); it != mStack.rend() && !value; ++it)
            value = search(*it, wanted);
    }

    if (value) {
        Write(lookupTrace, " -- found, value = '");
        Write(lookupTrace, value);
        Write(lookupTrace, "'\n");
    } else {
        Write(lookupTrace, " -- not found!\n");
    }
    return value;
}

void cJBScopeStack::SetVariable(const char* name, const char* value, cXKOStream* assignTrace) {
    std::string_view rest = name ? name : "";
    std::string_view text = value ? value : "";
    Write(assignTrace, "'");
    Write(assignTrace, mPrefix);
    Write(assignTrace, rest);
    Write(assignTrace, "' = '");
    Write(assignTrace, text);
    Write(assignTrace, "'\n");

    cJBVariableScope* scope = mStack.back();
    size_t colon;
    while ((colon = rest.find(':')) != std::string_view::npos) {
        scope = scope->FindOrCreateChild(rest.substr(0, colon));
        rest.remove_prefix(colon + 1);
    }
    scope->SetLocal(rest, text);
}

void cJBScopeStack::EnterNamespace(const char* name, cXKOStream* scopeTrace) {
    std::string_view whole = name ? name : "";
    Write(scopeTrace, "entering namespace '");
    Write(scopeTrace, whole);
    Write(scopeTrace, "'\n");

    cJBVariableScope* child = mStack.back()->FindOrCreateChild(whole);
    mStack.push_back(child);
    child->AddUse();
    mPrefixLengths.push_back(static_cast<uint32_t>(mPrefix.size()));
    mPrefix.append(whole);
    mPrefix.push_back(':');
}

void cJBScopeStack::LeaveNamespace(cXKOStream* scopeTrace) {
    // The root is never left: an unpaired leave must not empty the stack.
    if (mStack.size() <= 1)
        return;
    Write(scopeTrace, "leaving namespace '");
    Write(scopeTrace, mPrefix);
    Write(scopeTrace, "'\n");

    mPrefix.resize(mPrefixLengths.back());
    mPrefixLengths.pop_back();
    mStack.back()->DropUse();
    mStack.pop_back();
}

void cJBScopeStack::PurgeNamespace(const char* path, cXKOStream* scopeTrace) {
    std::string_view text = path ? path : "";
    Write(scopeTrace, "purging namespace '");
    Write(scopeTrace, text);
    Write(scopeTrace, "'\n");
    mRoot.RemoveScope(text);
}

void cJBScopeStack::LeaveAll() {
    while (mStack.size() > 1) {
        mStack.back()->DropUse();
        mStack.pop_back();
    }
    mPrefix.clear();
    mPrefixLengths.clear();
}

void cJBScopeStack::Clear() {
    LeaveAll();
    mRoot.Clear(true);
}

void cJBScopeStack::WriteVariables(cXKOStream& out) const {
    // A work list taken from its end: a scope's variables, then its children
    // queued, so the deepest last-queued child is written next.
    std::vector<std::pair<Text, const cJBVariableScope*>, JBAllocator<std::pair<Text, const cJBVariableScope*>>> work;
    work.emplace_back(Text(), &mRoot);
    while (!work.empty()) {
        Text path = std::move(work.back().first);
        const cJBVariableScope* scope = work.back().second;
        work.pop_back();
        scope->ForEachVariable([&](const Text& name, const Text& value) {
            Text line;
            line.reserve(path.size() + name.size() + value.size() + 10);
            line.append("'").append(path).append(":").append(name).append("' = '").append(value).append("'\n");
            out.WriteCString(line.c_str());
        });
        scope->ForEachChild([&](const Text& name, const cJBVariableScope& child) {
            Text childPath(path);
            childPath.append(":").append(name);
            work.emplace_back(std::move(childPath), &child);
        });
    }
}
