#include "persist/game/h/QHIdRemapTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBVariant.h"
#include "persist/game/h/QHVersionContext.h"

namespace persist_id_remap_table_tests {

using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;

cJBRefPtr<cQHIdRemapTable> TableOf(const Pairs& pairs) {
    cJBRefPtr<cQHIdRemapTable> table(new cQHIdRemapTable);
    for (auto [from, to] : pairs)
        table->AddPair(from, to);
    return table;
}

cJBRefPtr<cXKMemoryStream> NewStream() { return cJBRefPtr<cXKMemoryStream>(new cXKMemoryStream); }

TEST(PersistIdRemapTable, ResolveFollowsChainsAndUsesEachPairOncePerLookup) {
    struct Case {
        Pairs pairs;
        uint32_t id;
        uint32_t expected;
    } cases[] = {
        {{}, 5, 5},
        {{{5, 7}}, 5, 7},
        {{{5, 7}}, 6, 6},
        {{{5, 7}, {7, 5}}, 5, 5},            // the cycle ends after each pair ran once
        {{{5, 7}, {7, 9}}, 5, 9},            // chains run to their end
        {{{5, 7}, {5, 8}}, 5, 7},            // the first pair in table order wins
        {{{5, 7}, {7, 5}, {5, 8}}, 5, 8},    // back at 5, its second pair applies
        {{{5, 5}}, 5, 5},                    // a pair onto itself ends too
        {{{1, 2}, {2, 3}, {3, 1}, {1, 4}}, 1, 4},
    };
    for (const Case& c : cases) {
        cJBRefPtr<cQHIdRemapTable> table = TableOf(c.pairs);
        EXPECT_EQ(table->Resolve(c.id), c.expected) << "id " << c.id << " over " << c.pairs.size() << " pairs";
        // Every lookup starts with every pair unused.
        EXPECT_EQ(table->Resolve(c.id), c.expected);
    }
}

TEST(PersistIdRemapTable, WritesTheStoredFormAndReadsItBack) {
    cJBRefPtr<cQHIdRemapTable> table = TableOf({{0x10, 0x20}, {0xFFFFFFFF, 3}});
    cJBRefPtr<cXKMemoryStream> stream = NewStream();
    ASSERT_TRUE(table->Write(*stream));
    const std::vector<uint8_t> expected = {
        0x62, 0x61, 0x74, 0x47, 81, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0,
        0x10, 0, 0, 0, 0x20, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0,
    };
    ASSERT_EQ(stream->GetSize(), expected.size());
    EXPECT_EQ(std::vector<uint8_t>(stream->GetBuffer(), stream->GetBuffer() + stream->GetSize()), expected);
    EXPECT_EQ(stream->GetContext(), nullptr);  // the writer's version is gone again

    cJBRefPtr<cQHIdRemapTable> back(new cQHIdRemapTable);
    back->AddPair(1, 2);  // replaced by what is read
    ASSERT_TRUE(back->Read(*stream));
    ASSERT_EQ(back->GetPairs().size(), 2u);
    EXPECT_EQ(back->Resolve(0x10), 0x20u);
    EXPECT_EQ(back->Resolve(0xFFFFFFFF), 3u);
    EXPECT_EQ(back->Resolve(1), 1u);
}

TEST(PersistIdRemapTable, ReadRefusesCountsBeyondTheBytesAndShortInput) {
    struct Case {
        const char* what;
        std::vector<uint32_t> words;
    } cases[] = {
        {"no header", {}},
        {"no count", {kQHIdRemapTableType, 81, 0}},
        {"count beyond the bytes", {kQHIdRemapTableType, 81, 0, 0x7FFFFFFF, 1, 2}},
        {"half a pair", {kQHIdRemapTableType, 81, 0, 2, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        cJBRefPtr<cXKMemoryStream> stream = NewStream();
        for (uint32_t w : c.words)
            stream->WriteUInt32(w);
        cJBRefPtr<cQHIdRemapTable> table(new cQHIdRemapTable);
        EXPECT_FALSE(table->Read(*stream)) << c.what;
        EXPECT_TRUE(table->GetPairs().empty()) << c.what;
    }
}

TEST(PersistVersionContext, ScopesInstallAVersionAndPutThePreviousContextBack) {
    cJBRefPtr<cXKMemoryStream> stream = NewStream();
    cXKIStream& in = *stream->GetIStream();
    EXPECT_EQ(QHGetStreamVersion(in, -5), -5);  // no context
    {
        cQHVersionScope outer(in, 70);
        EXPECT_EQ(QHGetStreamVersion(in, 0), 70);
        {
            cQHVersionScope inner(*stream->GetOStream(), 81);
            EXPECT_EQ(QHGetStreamVersion(in, 0), 81);
        }
        EXPECT_EQ(QHGetStreamVersion(in, 0), 70);  // the outer reader keeps its version
    }
    EXPECT_EQ(in.GetContext(), nullptr);

    // A context of another kind reads as missing.
    cJBRefPtr<cJBVariant> text(new cJBVariant("81"));
    in.SetContext(static_cast<cIJBVariant*>(text.Get()));
    EXPECT_EQ(QHGetStreamVersion(in, 3), 3);
    in.SetContext(nullptr);
}

}  // namespace persist_id_remap_table_tests
