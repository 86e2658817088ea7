#include "framework/text/h/QHStringPool.h"

#include <cstring>
#include <vector>

#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/system/h/JBMemory.h"
#include "framework/system/h/JBRefCount.h"

namespace {

// The bucket counts the table grows through.
constexpr uint32_t kPrimes[] = {
    53u,        97u,        193u,       389u,       769u,        1543u,       3079u,       6151u,
    12289u,     24593u,     49157u,     98317u,     196613u,     393241u,     786433u,     1572869u,
    3145739u,   6291469u,   12582917u,  25165843u,  50331653u,  100663319u, 201326611u, 402653189u,
    805306457u, 1610612741u, 3221225473u, 4294967291u,
};

uint32_t PrimeAtLeast(uint64_t n) {
    for (uint32_t prime : kPrimes)
        if (prime >= n)
            return prime;
    return kPrimes[sizeof kPrimes / sizeof kPrimes[0] - 1];
}

// Each byte counts as a signed value, as the texts were hashed when the pool
// was designed; the bucket of a text must not depend on the platform's char.
uint32_t Hash(const char* text) {
    uint32_t h = 0;
    for (const char* p = text; *p; ++p)
        h = h * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
    return h;
}

struct sPooledString : cJBHeapObject {
    sPooledString* next;
    const char* key;
    char* text;
    int32_t count;
};

class cQHStringPool final : public cJBUnknownImplOf<cIQHStringPool> {
public:
    cQHStringPool() : mBuckets(PrimeAtLeast(100), nullptr) {}

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHStringPool*>(this), iid, out, {kJBIID_cIQHStringPool}) ||
               cJBUnknownImplOf<cIQHStringPool>::QueryInterface(iid, out);
    }

    bool HasFlags(uint32_t mask) override { return (mFlags & mask) != 0; }
    uint32_t SetFlags(uint32_t mask) override {
        mFlags |= mask;
        return mask;
    }

    int32_t PurgeUnused() override {
        int32_t removed = 0;
        for (sPooledString*& head : mBuckets) {
            sPooledString** link = &head;
            while (sPooledString* node = *link) {
                if (node->count == 0) {
                    *link = node->next;
                    Free(node);
                    --mCount;
                    ++removed;
                } else {
                    link = &node->next;
                }
            }
        }
        return removed;
    }

    const char* Intern(const char* text) override {
        sPooledString* node = InternNode(text);
        return node ? node->text : nullptr;
    }

    void Unintern(const char* text) override {
        if (!text)
            text = "";
        sPooledString** link = &mBuckets[Hash(text) % mBuckets.size()];
        for (; *link; link = &(*link)->next) {
            sPooledString* node = *link;
            if (std::strcmp(node->key, text) != 0)
                continue;
            if (node->count > 0)
                --node->count;
            if (node->count == 0 && !(mFlags & kQHStringPoolKeepUnused)) {
                *link = node->next;
                --mCount;
                Free(node);
            }
            return;
        }
    }

    sQHStringPoolHandle* InternHandle(sQHStringPoolHandle* out, const char* text) override {
        if (!out)
            return out;
        sPooledString* node = InternNode(text);
        out->text = node ? node->text : nullptr;
        out->pool = node ? this : nullptr;
        out->count = node ? &node->count : nullptr;
        return out;
    }

    ~cQHStringPool() override {
        PurgeUnused();
        for (sPooledString* head : mBuckets)
            while (head) {
                sPooledString* next = head->next;
                Free(head);
                head = next;
            }
    }

private:
    static void Free(sPooledString* node) {
        JBMemFree(node->text);
        delete node;
    }

    sPooledString* InternNode(const char* text) {
        if (!text)
            text = "";
        const uint32_t hash = Hash(text);
        for (sPooledString* node = mBuckets[hash % mBuckets.size()]; node; node = node->next)
            if (std::strcmp(node->key, text) == 0) {
                ++node->count;
                return node;
            }
        const std::size_t length = std::strlen(text);
        char* copy = static_cast<char*>(JBMemAlloc(length + 1));
        if (!copy)
            return nullptr;
        std::memcpy(copy, text, length + 1);
        if (static_cast<uint64_t>(mCount) + 1 > mBuckets.size())
            Grow(PrimeAtLeast(static_cast<uint64_t>(mCount) + 1));
        auto* node = new sPooledString;
        node->key = copy;
        node->text = copy;
        node->count = 1;
        sPooledString*& head = mBuckets[hash % mBuckets.size()];
        node->next = head;
        head = node;
        ++mCount;
        return node;
    }

    void Grow(uint32_t buckets) {
        if (buckets <= mBuckets.size())
            return;
        Buckets grown(buckets, nullptr);
        for (sPooledString* head : mBuckets)
            while (head) {
                sPooledString* next = head->next;
                sPooledString*& to = grown[Hash(head->key) % buckets];
                head->next = to;
                to = head;
                head = next;
            }
        mBuckets.swap(grown);
    }

    using Buckets = std::vector<sPooledString*, JBAllocator<sPooledString*>>;
    Buckets mBuckets;
    uint32_t mCount = 0;
    uint32_t mFlags = 0;
};

}  // namespace

cIJBUnknown* JBCreateStringPool() { return static_cast<cIQHStringPool*>(new cQHStringPool); }

void JBRegisterStringPoolClass(cJBCOMDirector& director) {
    director.RegisterClassFactory(kJBCLSID_cQHStringPool, &JBCreateStringPool);
}
