#include "framework/system/h/JBRefCount.h"

// ---- cXKRefCount

uint32_t cXKRefCount::Release() {
    if (mRefCount <= 1) {
        delete this;
        return 0;
    }
    return --mRefCount;
}

uint32_t cXKRefCount::AddRef() { return ++mRefCount; }

uint32_t cXKRefCount::RemoveRef() {
    if (mRefCount != 0)
        --mRefCount;
    return mRefCount;
}

uint32_t cXKRefCount::GetRefCount() const { return mRefCount; }

// ---- cXKAtomicRefCount

uint32_t cXKAtomicRefCount::AddRef() { return AtomicAdd(&mRefCount, 1); }

uint32_t cXKAtomicRefCount::Release() {
    const uint32_t left = AtomicAdd(&mRefCount, -1);
    if (left == 0) {
        delete this;
        return 0;
    }
    return left;
}

// ---- cJBObjectList

namespace {

// Takes over the reference that a successful QueryInterface added.
cJBRefPtr<cIJBUnknown> AskForBase(cIJBUnknown* item) {
    void* base = nullptr;
    if (!item || !item->QueryInterface(kJBIID_cIJBUnknown, &base) || !base)
        return {};
    return cJBRefPtr<cIJBUnknown>::Adopt(static_cast<cIJBUnknown*>(base));
}

}  // namespace

cJBObjectList::~cJBObjectList() = default;

bool cJBObjectList::QueryInterface(uint32_t iid, void** out) {
    if (!out)
        return false;
    if (iid == kJBIID_cIJBObjectList) {
        *out = static_cast<cIJBObjectList*>(this);
    } else if (iid == kJBIID_cIJBUnknown) {
        *out = static_cast<cIJBUnknown*>(this);
    } else {
        return false;
    }
    AddRef();
    return true;
}

uint32_t cJBObjectList::AddRef() { return ++mRefCount; }

uint32_t cJBObjectList::Release() {
    if (mRefCount <= 1) {
        delete this;
        return 0;
    }
    return --mRefCount;
}

uint32_t cJBObjectList::GetCount() { return static_cast<uint32_t>(mItems.size()); }

bool cJBObjectList::GetAt(uint32_t index, uint32_t iid, void** out) {
    if (index >= mItems.size())
        return false;
    // Walk from the nearer end.
    if (index < mItems.size() / 2) {
        auto it = mItems.begin();
        std::advance(it, index);
        return (*it)->QueryInterface(iid, out);
    }
    auto it = mItems.end();
    std::advance(it, -static_cast<std::ptrdiff_t>(mItems.size() - index));
    return (*it)->QueryInterface(iid, out);
}

bool cJBObjectList::ForEach(cIJBObjectVisitor* visitor, JBWord a, JBWord b) {
    return static_cast<const cJBObjectList*>(this)->ForEach(visitor, a, b);
}

bool cJBObjectList::ForEach(cIJBObjectVisitor* visitor, JBWord a, JBWord b) const {
    if (!visitor)
        return true;
    // The visitor may change the list; walk a snapshot that keeps every item
    // alive until the walk is over.
    const Items snapshot = mItems;
    for (const Item& item : snapshot)
        visitor->Visit(item.Get(), a, b);
    return true;
}

cJBObjectList::Items cJBObjectList::Gather(cIJBObjectList* list) {
    Items gathered;
    if (auto* own = dynamic_cast<cJBObjectList*>(list)) {
        // Our own list: walk it directly instead of by index.
        for (const Item& item : own->mItems) {
            if (Item base = AskForBase(item.Get()))
                gathered.push_back(std::move(base));
        }
        return gathered;
    }
    const uint32_t count = list->GetCount();
    for (uint32_t i = 0; i < count; ++i) {
        void* base = nullptr;
        if (list->GetAt(i, kJBIID_cIJBUnknown, &base) && base)
            gathered.push_back(Item::Adopt(static_cast<cIJBUnknown*>(base)));
    }
    return gathered;
}

bool cJBObjectList::InsertList(cIJBObjectList* list) {
    if (!list)
        return false;
    Items gathered = Gather(list);
    mItems.splice(mItems.begin(), gathered);
    return true;
}

bool cJBObjectList::AddFront(cIJBUnknown* item) {
    if (!item)
        return false;
    mItems.emplace_front(item);
    return true;
}

bool cJBObjectList::AppendList(cIJBObjectList* list) {
    if (!list)
        return false;
    Items gathered = Gather(list);
    mItems.splice(mItems.end(), gathered);
    return true;
}

bool cJBObjectList::Add(cIJBUnknown* item) {
    if (!item)
        return false;
    mItems.emplace_back(item);
    return true;
}

bool cJBObjectList::GetFirst(uint32_t iid, void** out) {
    return !mItems.empty() && mItems.front()->QueryInterface(iid, out);
}

bool cJBObjectList::GetLast(uint32_t iid, void** out) {
    return !mItems.empty() && mItems.back()->QueryInterface(iid, out);
}

bool cJBObjectList::PopFirst(uint32_t iid, void** out) {
    if (mItems.empty() || !mItems.front()->QueryInterface(iid, out))
        return false;
    mItems.pop_front();
    return true;
}

bool cJBObjectList::PopLast(uint32_t iid, void** out) {
    if (mItems.empty() || !mItems.back()->QueryInterface(iid, out))
        return false;
    mItems.pop_back();
    return true;
}

bool cJBObjectList::Clear() {
    // Items released by the clear may call back into this list; detach them
    // first so the list is already empty when they do.
    Items old;
    old.swap(mItems);
    old.clear();
    return true;
}

bool cJBObjectList::Assign(cIJBObjectList* list) {
    if (list == static_cast<cIJBObjectList*>(this))
        return true;  // clearing first would lose the items to copy
    if (!list)
        return false;
    // An item of this list may hold the other list's only reference.
    cJBRefPtr<cIJBObjectList> keep(list);
    Clear();
    return InsertList(list);
}

bool cJBObjectList::Clone(cIJBObjectList** out) {
    if (!out)
        return false;
    auto* copy = new cJBObjectList;
    copy->AddRef();
    *out = copy;
    return copy->InsertList(this);
}

// ---- cJBObjectRef

cJBObjectRef::cJBObjectRef(cJBUnknownList* container, std::size_t position)
    : mContainer(container), mPosition(position) {}

cJBObjectRef::~cJBObjectRef() = default;

bool cJBObjectRef::QueryInterface(uint32_t iid, void** out) {
    if (!out || iid != kJBIID_cIJBUnknown)
        return false;
    *out = static_cast<cIJBUnknown*>(this);
    AddRef();
    return true;
}

uint32_t cJBObjectRef::AddRef() { return ++mRefCount; }

uint32_t cJBObjectRef::Release() {
    if (mRefCount == 0)
        return 0;  // an unbalanced Release must not wrap the count
    if (--mRefCount == 0) {
        delete this;
        return 0;
    }
    return mRefCount;
}

cJBObjectRef* cJBObjectRef::Clone() {
    auto* copy = new cJBObjectRef(mContainer.Get(), mPosition);
    copy->AddRef();
    return copy;
}

bool cJBObjectRef::Equals(const cJBObjectRef* other) const {
    return other && other->mContainer.Get() == mContainer.Get() && other->mPosition == mPosition;
}

JBWord cJBObjectRef::Current() const {
    if (!mContainer || mPosition >= mContainer->GetWords().size())
        return 0;
    return mContainer->GetWords()[mPosition];
}

void cJBObjectRef::Next() { ++mPosition; }
