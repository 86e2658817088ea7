#pragma once
// Counting bases of framework objects, the counted reference holder, and the
// general list of interface references.
//
// Every count starts at 0: whoever creates an object takes its first
// reference. Deletion goes through the object's own class (its virtual
// destructor, or the concrete class a counting base is told of), on the
// framework heap.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <list>
#include <type_traits>
#include <utility>
#include <vector>

#include "framework/kernel/h/JBUnknown.h"
#include "framework/system/h/JBMemory.h"
#include "framework/system/h/XKLock.h"

// Plain counted base without QueryInterface; one thread at a time.
class cXKRefCount : public cJBHeapObject {
public:
    cXKRefCount() = default;
    // A copy is a new object: it starts without references.
    cXKRefCount(const cXKRefCount&) {}
    cXKRefCount& operator=(const cXKRefCount&) { return *this; }

    virtual ~cXKRefCount() = default;
    // Deletes the object when the count is 0 or 1 and returns 0; else
    // decrements and returns the new count.
    virtual uint32_t Release();
    virtual uint32_t AddRef();
    // Drops one count without ever deleting (a count of 0 stays 0).
    virtual uint32_t RemoveRef();
    virtual uint32_t GetRefCount() const;

protected:
    uint32_t mRefCount = 0;
};

// Counted base that may be shared between threads: the count changes only by
// locked additions, and the object deletes itself when a Release brings the
// count to exactly 0.
class cXKAtomicRefCount : public cJBHeapObject {
public:
    cXKAtomicRefCount() = default;
    cXKAtomicRefCount(const cXKAtomicRefCount&) {}
    cXKAtomicRefCount& operator=(const cXKAtomicRefCount&) { return *this; }

    virtual ~cXKAtomicRefCount() = default;
    virtual uint32_t AddRef();
    virtual uint32_t Release();

    uint32_t GetRefCount() const { return __atomic_load_n(&mRefCount, __ATOMIC_RELAXED); }

protected:
    volatile uint32_t mRefCount = 0;
};

// The interlocked Release rule: a count of 0 or 1 means the last reference
// goes (true; the caller destroys the object), else one is dropped and
// remaining receives the new count. The test and the decrement are one
// compare-and-swap so two racing Releases can neither both skip the deletion
// nor both perform it.
inline bool JBAtomicReleaseIsLast(volatile uint32_t* count, uint32_t& remaining) {
    uint32_t seen = __atomic_load_n(count, __ATOMIC_ACQUIRE);
    for (;;) {
        if (seen <= 1)
            return true;
        if (__atomic_compare_exchange_n(count, &seen, seen - 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
            remaining = seen - 1;
            return false;
        }
    }
}

// Implementation of the base interface for objects whose main interface is
// I (cIJBUnknown itself by default). QueryInterface answers id 1 only;
// derived classes answer their own ids and pass the rest on.
template <class I = cIJBUnknown>
class cJBUnknownImplOf : public I, public cJBHeapObject {
public:
    cJBUnknownImplOf() = default;
    cJBUnknownImplOf(const cJBUnknownImplOf&) : I() {}
    cJBUnknownImplOf& operator=(const cJBUnknownImplOf&) { return *this; }

    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out || iid != kJBIID_cIJBUnknown)
            return false;
        *out = static_cast<cIJBUnknown*>(this);
        AddRef();
        return true;
    }
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override {
        if (mRefCount <= 1) {
            delete this;
            return 0;
        }
        return --mRefCount;
    }
    virtual ~cJBUnknownImplOf() = default;
    virtual uint32_t RemoveRef() {
        if (mRefCount != 0)
            --mRefCount;
        return mRefCount;
    }
    virtual uint32_t GetRefCount() const { return mRefCount; }

protected:
    uint32_t mRefCount = 0;
};
using cJBUnknownImpl = cJBUnknownImplOf<>;

// The same six operations with a count that may be shared between threads.
// Release deletes when the count it finds is 0 or 1 (JBAtomicReleaseIsLast).
template <class I = cIJBUnknown>
class cJBAtomicUnknownImplOf : public I, public cJBHeapObject {
public:
    cJBAtomicUnknownImplOf() = default;
    cJBAtomicUnknownImplOf(const cJBAtomicUnknownImplOf&) : I() {}
    cJBAtomicUnknownImplOf& operator=(const cJBAtomicUnknownImplOf&) { return *this; }

    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out || iid != kJBIID_cIJBUnknown)
            return false;
        *out = static_cast<cIJBUnknown*>(this);
        AddRef();
        return true;
    }
    uint32_t AddRef() override { return AtomicAdd(&mRefCount, 1); }
    uint32_t Release() override {
        uint32_t remaining = 0;
        if (!JBAtomicReleaseIsLast(&mRefCount, remaining))
            return remaining;
        delete this;
        return 0;
    }
    virtual ~cJBAtomicUnknownImplOf() = default;
    virtual uint32_t RemoveRef() {
        uint32_t seen = __atomic_load_n(&mRefCount, __ATOMIC_ACQUIRE);
        while (seen != 0) {
            if (__atomic_compare_exchange_n(&mRefCount, &seen, seen - 1, false, __ATOMIC_ACQ_REL,
                                            __ATOMIC_ACQUIRE))
                return seen - 1;
        }
        return 0;
    }
    virtual uint32_t GetRefCount() const { return __atomic_load_n(&mRefCount, __ATOMIC_ACQUIRE); }

protected:
    volatile uint32_t mRefCount = 0;
};
using cJBAtomicUnknownImpl = cJBAtomicUnknownImplOf<>;

// Answers a QueryInterface for the ids a class adds: when iid is one of ids,
// stores self (the interface those ids name) in *out, adds a reference and
// returns true; otherwise returns false and leaves *out alone, so the caller
// can pass the rest on to its base.
template <class T>
bool JBAnswerInterface(T* self, uint32_t iid, void** out, std::initializer_list<uint32_t> ids) {
    if (!out)
        return false;
    for (uint32_t id : ids) {
        if (id == iid) {
            *out = self;
            self->AddRef();
            return true;
        }
    }
    return false;
}

// The three base slots of I with the counting rules of the bases above
// (kAtomic false: cJBUnknownImplOf's, true: cJBAtomicUnknownImplOf's) but no
// virtual slot of its own, for classes whose own slots must follow straight
// after Release. The count dies with Derived, which Release deletes (its
// destructor must be public). QueryInterface answers id 1 only.
template <class Derived, class I, bool kAtomic = false>
class cJBCountedSlotsOf : public I, public cJBHeapObject {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<I*>(this), iid, out, {kJBIID_cIJBUnknown});
    }
    uint32_t AddRef() override {
        if constexpr (kAtomic)
            return AtomicAdd(&mRefCount, 1);
        else
            return ++mRefCount;
    }
    // A count of 0 or 1 deletes and returns 0.
    uint32_t Release() override {
        uint32_t seen = LoadRefCount();
        for (;;) {
            if (seen <= 1) {
                delete static_cast<Derived*>(this);
                return 0;
            }
            if constexpr (!kAtomic)
                return mRefCount = seen - 1;
            else if (__atomic_compare_exchange_n(&mRefCount, &seen, seen - 1, false, __ATOMIC_ACQ_REL,
                                                 __ATOMIC_ACQUIRE))
                return seen - 1;
        }
    }

protected:
    cJBCountedSlotsOf() = default;
    // A copy is a new object: it starts without references.
    cJBCountedSlotsOf(const cJBCountedSlotsOf&) : I() {}
    cJBCountedSlotsOf& operator=(const cJBCountedSlotsOf&) { return *this; }
    ~cJBCountedSlotsOf() = default;

    uint32_t LoadRefCount() const {
        if constexpr (kAtomic)
            return __atomic_load_n(&mRefCount, __ATOMIC_ACQUIRE);
        else
            return mRefCount;
    }
    // Drops one count without ever deleting (a count of 0 stays 0); for
    // objects whose owner, not their count, ends their life.
    uint32_t DropRef() {
        uint32_t seen = LoadRefCount();
        while (seen != 0) {
            if constexpr (!kAtomic)
                return mRefCount = seen - 1;
            else if (__atomic_compare_exchange_n(&mRefCount, &seen, seen - 1, false, __ATOMIC_ACQ_REL,
                                                 __ATOMIC_ACQUIRE))
                return seen - 1;
        }
        return 0;
    }

    std::conditional_t<kAtomic, volatile uint32_t, uint32_t> mRefCount = 0;
};

// A counted reference: copying adds a reference, dropping releases it.
template <class T>
class cJBRefPtr {
public:
    cJBRefPtr() noexcept = default;
    cJBRefPtr(std::nullptr_t) noexcept {}
    cJBRefPtr(T* p) : mPtr(p) {
        if (mPtr)
            mPtr->AddRef();
    }
    cJBRefPtr(const cJBRefPtr& other) : cJBRefPtr(other.mPtr) {}
    cJBRefPtr(cJBRefPtr&& other) noexcept : mPtr(std::exchange(other.mPtr, nullptr)) {}
    ~cJBRefPtr() { Reset(); }

    cJBRefPtr& operator=(const cJBRefPtr& other) {
        cJBRefPtr(other).Swap(*this);
        return *this;
    }
    cJBRefPtr& operator=(cJBRefPtr&& other) noexcept {
        cJBRefPtr(std::move(other)).Swap(*this);
        return *this;
    }

    // Takes over a reference the caller already owns.
    static cJBRefPtr Adopt(T* p) noexcept {
        cJBRefPtr r;
        r.mPtr = p;
        return r;
    }
    // Gives up the reference without releasing it.
    T* Detach() noexcept { return std::exchange(mPtr, nullptr); }
    void Reset() {
        if (T* p = std::exchange(mPtr, nullptr))
            p->Release();
    }
    // Releases what is held and returns the slot for an out parameter such as
    // QueryInterface's.
    void** ReceiveInto() {
        Reset();
        return reinterpret_cast<void**>(&mPtr);
    }

    T* Get() const noexcept { return mPtr; }
    T* operator->() const noexcept { return mPtr; }
    T& operator*() const noexcept { return *mPtr; }
    explicit operator bool() const noexcept { return mPtr != nullptr; }
    void Swap(cJBRefPtr& other) noexcept { std::swap(mPtr, other.mPtr); }

private:
    T* mPtr = nullptr;
};

// Fills an optional out parameter: copies source's reference into *holder
// when holder is not null, does nothing otherwise.
template <class T>
void AssignRefPtrIfSet(cJBRefPtr<T>* holder, const cJBRefPtr<T>& source) {
    if (holder)
        *holder = source;
}
// The raw form adds a reference for the caller; *holder is taken to be empty
// (an out parameter), so nothing it held is released.
template <class T, class U>
void AssignRefPtrIfSet(T** holder, U* source) {
    if (!holder)
        return;
    if (source)
        source->AddRef();
    *holder = source;
}

// The object's interface iid in a counted reference; empty when the object is
// null or does not answer iid.
template <class T>
cJBRefPtr<T> JBQueryRef(cIJBUnknown* object, uint32_t iid) {
    cJBRefPtr<T> out;
    if (object)
        object->QueryInterface(iid, out.ReceiveInto());
    return out;
}

// Called by a list's ForEach for every item, in its slot 3.
class cIJBObjectVisitor : public cIJBUnknown {
public:
    virtual bool Visit(cIJBUnknown* item, JBWord a, JBWord b) = 0;

protected:
    ~cIJBObjectVisitor() = default;
};

constexpr uint32_t kJBIID_cIJBObjectList = 302;

// A list of interface references; each item holds one reference.
class cIJBObjectList : public cIJBUnknown {
public:
    virtual uint32_t GetCount() = 0;
    virtual bool GetAt(uint32_t index, uint32_t iid, void** out) = 0;
    virtual bool ForEach(cIJBObjectVisitor* visitor, JBWord a, JBWord b) = 0;
    virtual bool InsertList(cIJBObjectList* list) = 0;
    virtual bool AddFront(cIJBUnknown* item) = 0;
    virtual bool AppendList(cIJBObjectList* list) = 0;
    virtual bool Add(cIJBUnknown* item) = 0;
    virtual bool GetFirst(uint32_t iid, void** out) = 0;
    virtual bool GetLast(uint32_t iid, void** out) = 0;
    virtual bool PopFirst(uint32_t iid, void** out) = 0;
    virtual bool PopLast(uint32_t iid, void** out) = 0;
    virtual bool Clear() = 0;
    virtual bool Assign(cIJBObjectList* list) = 0;
    virtual bool Clone(cIJBObjectList** out) = 0;
    virtual bool ForEach(cIJBObjectVisitor* visitor, JBWord a, JBWord b) const = 0;

protected:
    virtual ~cIJBObjectList() = default;
};

// The framework's list. For one thread at a time.
class cJBObjectList final : public cIJBObjectList, public cJBHeapObject {
public:
    cJBObjectList() = default;
    cJBObjectList(const cJBObjectList&) = delete;
    cJBObjectList& operator=(const cJBObjectList&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    uint32_t GetCount() override;
    bool GetAt(uint32_t index, uint32_t iid, void** out) override;
    bool ForEach(cIJBObjectVisitor* visitor, JBWord a, JBWord b) override;
    bool InsertList(cIJBObjectList* list) override;
    bool AddFront(cIJBUnknown* item) override;
    bool AppendList(cIJBObjectList* list) override;
    bool Add(cIJBUnknown* item) override;
    bool GetFirst(uint32_t iid, void** out) override;
    bool GetLast(uint32_t iid, void** out) override;
    bool PopFirst(uint32_t iid, void** out) override;
    bool PopLast(uint32_t iid, void** out) override;
    bool Clear() override;
    bool Assign(cIJBObjectList* list) override;
    bool Clone(cIJBObjectList** out) override;
    bool ForEach(cIJBObjectVisitor* visitor, JBWord a, JBWord b) const override;

private:
    using Item = cJBRefPtr<cIJBUnknown>;
    using Items = std::list<Item, JBAllocator<Item>>;

    ~cJBObjectList() override;
    // The items of list that answer id 1, in order.
    static Items Gather(cIJBObjectList* list);

    Items mItems;
    uint32_t mRefCount = 0;
};

// A counted, growable array of words (interface pointers or plain ids). The
// words are not references: the array does not add or release any.
class cJBUnknownList final : public cJBUnknownImpl {
public:
    using Words = std::vector<JBWord, JBAllocator<JBWord>>;

    Words& GetWords() { return mWords; }
    const Words& GetWords() const { return mWords; }

private:
    ~cJBUnknownList() override = default;
    Words mWords;
};

// A cursor over a cJBUnknownList; it keeps the list alive. The position is an
// index, so growing the list does not invalidate it.
class cJBObjectRef final : public cIJBUnknown, public cJBHeapObject {
public:
    cJBObjectRef(cJBUnknownList* container, std::size_t position);
    cJBObjectRef(const cJBObjectRef&) = delete;
    cJBObjectRef& operator=(const cJBObjectRef&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    // A new cursor on the same list and position, returned with one reference
    // that the caller owns.
    virtual cJBObjectRef* Clone();
    virtual bool Equals(const cJBObjectRef* other) const;
    // The word at the position; 0 at or past the end.
    virtual JBWord Current() const;
    virtual void Next();

private:
    virtual ~cJBObjectRef();

    uint32_t mRefCount = 0;
    cJBRefPtr<cJBUnknownList> mContainer;
    std::size_t mPosition;
};
