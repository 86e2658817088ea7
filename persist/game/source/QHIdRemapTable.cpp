#include "persist/game/h/QHIdRemapTable.h"

#include <algorithm>

#include "persist/game/h/QHVersionContext.h"

namespace {

// Pairs are allocated ahead only as far as the input can hold them; from a
// stream whose length is unknown, in steps of this many.
constexpr uint32_t kPairSize = 8;
constexpr uint32_t kUnknownLengthStep = 4096;

}  // namespace

bool cQHIdRemapTable::QueryInterface(uint32_t iid, void** out) {
    return JBAnswerInterface(static_cast<cIJBStreamable*>(this), iid, out,
                             {kJBIID_cIJBUnknown, kJBIID_cIJBStreamable});
}

void cQHIdRemapTable::AddPair(uint32_t from, uint32_t to) {
    sChain& chain = mChains[from];
    chain.positions.push_back(static_cast<uint32_t>(mPairs.size()));
    mPairs.push_back({from, to});
}

void cQHIdRemapTable::Clear() {
    mPairs.clear();
    mChains.clear();
}

uint32_t cQHIdRemapTable::Resolve(uint32_t id) {
    if (mChains.empty())
        return id;
    // A new lookup number marks every pair unused again without a walk
    // over the table.
    if (++mLookup == 0) {
        for (auto& entry : mChains)
            entry.second.lookup = 0;
        mLookup = 1;
    }
    for (;;) {
        auto it = mChains.find(id);
        if (it == mChains.end())
            return id;
        sChain& chain = it->second;
        if (chain.lookup != mLookup) {
            chain.lookup = mLookup;
            chain.used = 0;
        }
        if (chain.used >= chain.positions.size())
            return id;
        id = mPairs[chain.positions[chain.used++]].to;
    }
}

bool cQHIdRemapTable::Write(cXKOStream& stream) {
    cQHVersionScope version(stream, static_cast<int32_t>(kQHIdRemapTableVersion));
    bool ok = stream.WriteUInt32(kQHIdRemapTableType) && stream.WriteUInt32(kQHIdRemapTableVersion) &&
              stream.WriteUInt32(0) && stream.WriteUInt32(static_cast<uint32_t>(mPairs.size()));
    for (std::size_t i = 0; ok && i < mPairs.size(); ++i)
        ok = stream.WriteInt32(static_cast<int32_t>(mPairs[i].from)) &&
             stream.WriteInt32(static_cast<int32_t>(mPairs[i].to));
    return ok && !stream.IsEnd();
}

bool cQHIdRemapTable::Read(cXKIStream& stream) {
    Clear();
    uint32_t type = 0, version = 0, reserved = 0, count = 0;
    if (!stream.ReadUInt32(&type) || !stream.ReadUInt32(&version) || !stream.ReadUInt32(&reserved))
        return false;
    cQHVersionScope scope(stream, static_cast<int32_t>(version));
    if (!stream.ReadUInt32(&count))
        return false;
    // A stored count never sizes anything by itself: a memory stream knows
    // how many bytes are left, other streams grow the table as pairs arrive.
    if (auto* memory = dynamic_cast<cXKMemoryStream*>(&stream)) {
        if (uint64_t{count} * kPairSize > memory->GetRemaining())
            return false;
        mPairs.reserve(count);
    } else {
        mPairs.reserve(std::min(count, kUnknownLengthStep));
    }
    for (uint32_t i = 0; i < count; ++i) {
        int32_t from = 0, to = 0;
        if (!stream.ReadInt32(&from) || !stream.ReadInt32(&to)) {
            Clear();
            return false;
        }
        AddPair(static_cast<uint32_t>(from), static_cast<uint32_t>(to));
    }
    return true;
}
