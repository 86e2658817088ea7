// The neighbourhood object and its small records: the NGBH record and its
// version gates, lots and their names, owner records of a dependent
// neighbourhood, lot values, the messages it answers, the lot placement
// record, the lot package id table and the new-neighbourhood request.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHInventory.h"
#include "persist/game/h/QHLotDescription.h"
#include "persist/game/h/QHLotIdTable.h"
#include "persist/game/h/QHNeighborhood.h"
#include "persist/game/h/QHNeighbourhoodObjects.h"
#include "simulator/neighborhood/h/QHNeighborhoodLot.h"
#include "simulator/neighborhood/h/QHNeighborhoodNames.h"
#include "simulator/neighborhood/h/QHNeighborhoodObject.h"
#include "simulator/neighborhood/h/QHNeighborhoodRecords.h"
#include "simulator/sim/h/QHTuning.h"
#include "simulator/tests/BehaviourTestSupport.h"
#include "simulator/tests/MessageRecorder.h"

namespace neighborhoodtests {

template <class I>
cJBRefPtr<I> Make(cIJBUnknown* (*create)(), uint32_t iid) {
    cJBRefPtr<cIJBUnknown> made(create());
    cJBRefPtr<I> out;
    EXPECT_TRUE(made->QueryInterface(iid, out.ReceiveInto()));
    return out;
}

cJBRefPtr<cIQHNeighborhood> NewNeighborhood() {
    return Make<cIQHNeighborhood>(&QHCreateNeighborhood, kJBIID_cIQHNeighborhood);
}

std::vector<uint8_t> Bytes(cXKMemoryStream& stream) {
    const uint8_t* data = static_cast<const uint8_t*>(stream.GetBuffer());
    return std::vector<uint8_t>(data, data + stream.GetSize());
}

cJBRefPtr<cXKMemoryStream> Input(const std::vector<uint8_t>& bytes) {
    cJBRefPtr<cXKMemoryStream> in(new cXKMemoryStream);
    if (!bytes.empty())
        static_cast<cXKOStream&>(*in).Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return in;
}

// Little-endian builder for hand-made records.
struct sBytes {
    sBytes& u8(uint8_t v) { return data.push_back(v), *this; }
    sBytes& u16(uint16_t v) { return u8(static_cast<uint8_t>(v)).u8(static_cast<uint8_t>(v >> 8)); }
    sBytes& u32(uint32_t v) { return u16(static_cast<uint16_t>(v)).u16(static_cast<uint16_t>(v >> 16)); }
    sBytes& text(const char* s) {
        u8(static_cast<uint8_t>(std::strlen(s)));
        for (const char* p = s; *p; ++p)
            u8(static_cast<uint8_t>(*p));
        return *this;
    }
    std::vector<uint8_t> data;
};

cJBRefPtr<cIQHLot> NewLot(int32_t id, const char* name, int32_t x, int32_t y, int32_t w, int32_t h) {
    auto lot = Make<cIQHLot>(&QHCreateNeighborhoodLot, kJBIID_cIQHLot);
    lot->SetId(id);
    lot->SetPosition(x, y);
    lot->GetDescription()->SetSize(w, h);
    lot->GetDescription()->SetName(name);
    return lot;
}

cJBRefPtr<cIQHDescribedRecord> Descriptor(const char* folder, uint32_t kind, uint32_t group) {
    auto d = Make<cIQHDescribedRecord>(&QHCreateDescribedRecord, kJBIID_cIQHDescribedRecord);
    d->SetFurtherA(folder);
    d->SetKind(kind);
    d->SetRecordKey(cJBResourceKey{0xAC8A7A2E, group, 1, 0});
    return d;
}

// ---------------------------------------------------------------- record

TEST(NeighborhoodRecord, NewRecordIsTheNinetyOneByteLayout) {
    auto n = NewNeighborhood();
    cJBRefPtr<cXKMemoryStream> out(new cXKMemoryStream);
    ASSERT_TRUE(n->Write(*out));
    sBytes expected;
    expected.u32(0x4E474248).u32(194).u32(0).u32(128).u32(128).text("Temperate");
    for (int i = 0; i < 16; ++i)
        expected.u16(0);
    expected.u32(190).u32(0).u32(0);  // the neighbourhood's own record, empty
    expected.u32(0).u32(0).u32(0).u8(0).u32(0);
    EXPECT_EQ(expected.data.size(), 91u);
    EXPECT_EQ(Bytes(*out), expected.data);

    auto back = NewNeighborhood();
    EXPECT_TRUE(back->Read(*Input(expected.data)));
    EXPECT_EQ(back->GetTerrainWidth(), 128u);
    EXPECT_STREQ(back->GetTerrainType(), "Temperate");
}

TEST(NeighborhoodRecord, WrittenFieldsReadBackTheSame) {
    auto n = NewNeighborhood();
    n->SetTerrainSize(64, 96);
    n->SetTerrainType("Desert");
    for (int32_t i = 0; i < 16; ++i)
        n->SetValue(i, static_cast<uint16_t>(100 + i));
    n->SetSavedFlag(true);
    n->SetFlag();
    ASSERT_NE(n->GetLotRecord(5), nullptr);
    ASSERT_NE(n->GetLotRecord(-3), nullptr);
    ASSERT_NE(n->GetKind2Record(7), nullptr);
    ASSERT_NE(n->GetKind3Record(300), nullptr);
    cJBRefPtr<cXKMemoryStream> out(new cXKMemoryStream);
    ASSERT_TRUE(n->Write(*out));

    auto back = NewNeighborhood();
    ASSERT_TRUE(back->Read(*Input(Bytes(*out))));
    EXPECT_EQ(back->GetTerrainWidth(), 64u);
    EXPECT_EQ(back->GetTerrainHeight(), 96u);
    EXPECT_STREQ(back->GetTerrainType(), "Desert");
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_EQ(back->GetValue(i), 100 + i);
    EXPECT_TRUE(back->GetSavedFlag());
    EXPECT_TRUE(back->IsFlagSet());
    std::vector<int16_t> lotKeys;
    QHOwnerRecordPos it, end;
    back->LotRecordsBegin(it);
    back->LotRecordsEnd(end);
    for (; it != end; ++it) {
        lotKeys.push_back(it->first);
        EXPECT_EQ(it->second->GetScopeKind(), kQHOwnerLot);
        EXPECT_EQ(it->second->GetScopeId(), it->first);
    }
    EXPECT_EQ(lotKeys, (std::vector<int16_t>{-3, 5}));
    back->Kind3RecordsBegin(it);
    EXPECT_EQ(it->first, 300);
    EXPECT_EQ(it->second->GetScopeKind(), kQHOwnerNeighbour);
    cJBRefPtr<cXKMemoryStream> again(new cXKMemoryStream);
    ASSERT_TRUE(back->Write(*again));
    EXPECT_EQ(Bytes(*again), Bytes(*out));
}

// Older records carry fewer fields; what a version lacks keeps its value
// (the flags word reads 0 below 112).
TEST(NeighborhoodRecord, VersionGates) {
    struct sCase {
        int32_t version;
        uint32_t width;
        const char* terrain;
        uint16_t value0, value1;
        bool saved;
    };
    const sCase cases[] = {
        {101, 50, "Dirt", 9, 99, false},
        {19, 50, "Dirt", 9, 77, false},
        {111, 20, "Concrete", 9, 8, true},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.version);
        sBytes b;
        b.u32(0x4E474248).u32(static_cast<uint32_t>(c.version)).u32(0);
        if (c.version >= 107)
            b.u32(20).u32(30);
        if (c.version >= 110)
            b.text("Concrete");
        b.u16(9);
        if (c.version >= 20)
            for (int i = 1; i < 16; ++i)
                b.u16(i == 1 ? (c.version >= 102 ? 8 : 99) : 0);
        if (c.version >= 102)
            b.u32(0).u32(0).u32(0).u32(0).u32(0);  // own record below 190 (two counts), three maps
        if (c.version >= 111)
            b.u8(1);
        auto n = NewNeighborhood();
        n->SetTerrainSize(50, 60);
        n->SetTerrainType("Dirt");
        n->SetValue(1, 77);
        n->SetFlag();
        ASSERT_TRUE(n->Read(*Input(b.data)));
        EXPECT_EQ(n->GetTerrainWidth(), c.width);
        EXPECT_STREQ(n->GetTerrainType(), c.terrain);
        EXPECT_EQ(n->GetValue(0), c.value0);
        EXPECT_EQ(n->GetValue(1), c.value1);
        EXPECT_EQ(n->GetSavedFlag(), c.saved);
        EXPECT_FALSE(n->IsFlagSet());
    }
}

TEST(NeighborhoodRecord, CountsBeyondTheBytesFailAtOnce) {
    for (uint32_t count : {0x7FFFFFFFu, 0xFFFFFFFFu, 2u}) {
        SCOPED_TRACE(count);
        sBytes b;
        b.u32(0x4E474248).u32(194).u32(0).u32(1).u32(1).text("x");
        for (int i = 0; i < 16; ++i)
            b.u16(0);
        b.u32(190).u32(0).u32(0).u32(count).u32(1).u32(190);  // one entry's worth of bytes at most
        EXPECT_FALSE(NewNeighborhood()->Read(*Input(b.data)));
    }
}

// ---------------------------------------------------------------- lots

TEST(NeighborhoodLots, NamesIdsAndPlaces) {
    auto n = NewNeighborhood();
    auto a = NewLot(12, "Oak House", 0, 0, 3, 2);
    auto b = NewLot(-1, "Elm", 5, 5, 2, 2);
    auto hidden = NewLot(20, "Hidden", 0, 0, 10, 10);
    hidden->GetDescription()->SetFlags(kQHLotFlagNotPlaceable);
    ASSERT_TRUE(n->AddLot(a.Get()));
    ASSERT_TRUE(n->AddLot(b.Get()));
    ASSERT_TRUE(n->AddLot(hidden.Get()));
    EXPECT_EQ(b->GetId(), 1);  // a new lot takes the next free number
    EXPECT_EQ(n->FindLotByName("*12"), a.Get());
    EXPECT_EQ(n->FindLotByName("*x"), nullptr);
    EXPECT_EQ(n->FindLotByName("oak house"), a.Get());
    EXPECT_EQ(n->FindLotAt(sQHLotBounds{1, 1, 2, 2}), a.Get());
    EXPECT_EQ(n->FindLotAt(sQHLotBounds{3, 0, 4, 1}), nullptr);  // touching edges only
    std::vector<int32_t> ids{99};
    n->FindLotsIn(sQHLotBounds{0, 0, 6, 6}, ids);
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 12}));
    std::vector<cIQHLot*> walk;
    for (cIQHLot* lot = n->GetFirstLot(); lot; lot = n->GetNextLot())
        walk.push_back(lot);
    EXPECT_EQ(walk, (std::vector<cIQHLot*>{b.Get(), a.Get(), hidden.Get()}));

    EXPECT_FALSE(n->RenameLot(b.Get(), "OAK HOUSE"));
    EXPECT_STREQ(b->GetLotName(), "Elm");
    EXPECT_TRUE(n->RenameLot(b.Get(), "Birch"));
    EXPECT_EQ(n->FindLotByName("Birch"), b.Get());
    EXPECT_EQ(n->FindLotByName("Elm"), nullptr);

    EXPECT_FALSE(n->RemoveLot(77));
    EXPECT_TRUE(n->RemoveLot(12));
    EXPECT_EQ(n->GetLot(12), nullptr);
    EXPECT_EQ(n->FindLotByName("Oak House"), nullptr);
}

TEST(NeighborhoodLots, LotNamesUseTheFolderName) {
    auto n = NewNeighborhood();
    auto d = Descriptor("N001", 1, 0x6F000010);
    n->Init(d.Get());
    cXKString name;
    EXPECT_TRUE(n->FormatLotName(name, 3, nullptr));
    EXPECT_STREQ(name.CStr(), "N001_Lot3");
    EXPECT_FALSE(n->FormatLotName(name, 0, nullptr));
    auto unsafe = Descriptor("../x", 1, 1);
    n->FormatLotName(name, 3, unsafe.Get());
    EXPECT_STREQ(name.CStr(), "_Lot3");  // a folder name that is no file name is not used
    n->Shutdown();
}

TEST(NeighborhoodLots, ValueBySize) {
    struct sCase {
        int32_t w, h;
        uint32_t neighbourhoodKind, lotType;
        bool applyFactor;
        int32_t value;
    };
    const sCase cases[] = {
        {3, 2, 1, 0, true, 2900},     {10, 10, 1, 0, false, 64000}, {1, 1, 1, 0, false, -400},
        {3, 2, 2, 2, true, 0},        {3, 2, 2, 2, false, 2900},    {3, 2, 2, 0, true, 2900},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.w * 100 + c.h);
        auto n = NewNeighborhood();
        auto d = Descriptor("N001", c.neighbourhoodKind, 0x6F000010);
        n->Init(d.Get());
        auto lot = NewLot(4, "Lot", 0, 0, c.w, c.h);
        lot->GetDescription()->SetKind(c.lotType);
        n->AddLot(lot.Get());
        sQHLotValueRequest request;
        request.lotId = 4;
        request.applyFactor = c.applyFactor;
        ASSERT_TRUE(n->GetLotValue(request));
        EXPECT_EQ(request.value, c.value);
        EXPECT_FALSE(request.flagA);
        EXPECT_TRUE(request.flagB);
        request.lotId = 5;
        n->GetLotValue(request);
        EXPECT_EQ(request.value, 0);
        EXPECT_FALSE(request.flagB);
        n->Shutdown();
    }
}

TEST(NeighborhoodRecords, DependentAnswersFromItsMain) {
    auto main = NewNeighborhood();
    auto dependent = NewNeighborhood();
    dependent->SetMainNeighborhood(main.Get());
    EXPECT_EQ(dependent->GetLotRecord(0), main->GetLotRecord(0));
    EXPECT_EQ(dependent->GetKind2Record(4), main->GetKind2Record(4));
    EXPECT_EQ(dependent->GetKind3Record(9), main->GetKind3Record(9));
    EXPECT_EQ(dependent->GetNeighborhoodRecord(), main->GetNeighborhoodRecord());
    EXPECT_NE(dependent->GetLotRecord(3), main->GetLotRecord(3));
    QHOwnerRecordPos a, b;
    dependent->Kind2RecordsBegin(a);
    main->Kind2RecordsBegin(b);
    EXPECT_TRUE(a == b);
    dependent->SetMainNeighborhood(nullptr);
}

// ---------------------------------------------------------------- messages

class NeighborhoodMessages : public ::testing::Test {
protected:
    void Start() {
        host.Start();
        ASSERT_TRUE(com.Init());
        messages.Start(host.frameWork, {kQHMsgLotRemoved});
    }
    void Stop() {
        messages.Stop();
        com.Shutdown();
        host.Stop();
    }
    void Send(uint32_t type, int32_t data) {
        auto m = cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(type));
        m->SetData1(static_cast<JBWord>(data));
        GetMessageServer()->Send(m.Get());
    }
    behaviourtests::cSimHost host;
    cJBCOM com;
    behaviourtests::cMessageHost messages;
};

// Three starts in one process: a neighbourhood that outlives the framework
// must leave the message server as it found it.
TEST_F(NeighborhoodMessages, OwnerFamilyAndLotMessages) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Start();
        auto n = NewNeighborhood();
        auto d = Descriptor("N001", 1, 0x6F000010);
        ASSERT_TRUE(n->Init(d.Get()));
        auto lot = NewLot(4, "Lot", 0, 0, 2, 2);
        lot->SetValueB(33);
        lot->GetDescription()->SetFlags(kQHLotFlagOwned);
        n->AddLot(lot.Get());
        ASSERT_NE(n->GetKind2Record(33), nullptr);

        Send(kQHMsgOwnerLeftLots, 33);
        EXPECT_EQ(lot->GetValueB(), 0);
        EXPECT_FALSE(lot->GetDescription()->HasFlags(kQHLotFlagOwned));

        Send(kQHMsgFamilyRemoved, 33);
        QHOwnerRecordPos it, end;
        n->Kind2RecordsBegin(it);
        n->Kind2RecordsEnd(end);
        EXPECT_TRUE(it == end);

        EXPECT_TRUE(n->RemoveLot(4));
        GetMessageServer()->DeliverPosted();
        EXPECT_EQ(messages.recorder->seen.size(), 1u);
        n->Shutdown();
        // After shutdown the neighbourhood hears nothing.
        n->GetKind2Record(33);
        Send(kQHMsgFamilyRemoved, 33);
        n->Kind2RecordsBegin(it);
        n->Kind2RecordsEnd(end);
        EXPECT_FALSE(it == end);
        Stop();
    }
}

// ---------------------------------------------------------------- lot placement

TEST(NeighborhoodLotRecord, RoundTripAndOldVersions) {
    auto lot = NewLot(7, "Corner", 4, 9, 3, 2);
    lot->SetFacing(1);
    lot->SetValueB(42);
    lot->SetElevation(2.5f);
    cXKString text("Near the park");
    lot->SetDescriptionText(text);
    int32_t w = 0, h = 0;
    lot->GetFootprintSize(w, h);
    EXPECT_EQ(w, 2);  // one step from the base facing: exchanged
    EXPECT_EQ(h, 3);
    cJBRefPtr<cXKMemoryStream> out(new cXKMemoryStream);
    ASSERT_TRUE(lot->GetStreamableInterface()->Write(*out));
    auto back = Make<cIQHLot>(&QHCreateNeighborhoodLot, kJBIID_cIQHLot);
    ASSERT_TRUE(back->GetStreamableInterface()->Read(*Input(Bytes(*out))));
    EXPECT_EQ(back->GetId(), 7);
    EXPECT_EQ(back->GetValueB(), 42);
    EXPECT_EQ(back->GetFacing(), 1);
    EXPECT_STREQ(back->GetLotName(), "Corner");
    EXPECT_STREQ(back->GetDescriptionText(), "Near the park");
    sQHLotBounds b;
    back->GetBounds(b);
    EXPECT_EQ(b.x0, 4);
    EXPECT_EQ(b.y1, 12);

    auto old = Make<cIQHLot>(&QHCreateNeighborhoodLot, kJBIID_cIQHLot);
    EXPECT_TRUE(old->GetStreamableInterface()->Read(*Input(sBytes{}.u16(6).data)));
    EXPECT_EQ(old->GetId(), -1);
    EXPECT_EQ(old->GetValueB(), 0);
}

TEST(NeighborhoodNames, OnePathComponent) {
    for (const char* good : {"N001", "Tutorial", "N001_Lot3", "a b"})
        EXPECT_TRUE(QHIsSafePathName(good)) << good;
    const std::string longName(129, 'a');
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "c:x", "tab\there", longName.c_str()})
        EXPECT_FALSE(QHIsSafePathName(bad)) << bad;
    EXPECT_FALSE(QHIsSafePathName(nullptr));
}

// ---------------------------------------------------------------- id table

TEST(LotIdTable, ThreeInterfacesOnOneObject) {
    auto table = Make<cIQHLotIdTable>(&QHCreateLotIdTable, kJBIID_cIQHLotIdTable);
    cJBRefPtr<cIQHExchangeIdMap> families;
    cJBRefPtr<cIQHExchangeManifest> persons;
    cJBRefPtr<cIJBStreamable> streamable;
    ASSERT_TRUE(table->QueryInterface(kJBIID_cIQHExchangeIdMap, families.ReceiveInto()));
    ASSERT_TRUE(table->QueryInterface(kJBIID_cIQHExchangeManifest, persons.ReceiveInto()));
    ASSERT_TRUE(persons->QueryInterface(kJBIID_cIJBStreamable, streamable.ReceiveInto()));
    EXPECT_EQ(families->Self(), persons->Self());
    EXPECT_EQ(table->GetFamilyIdMap(), families.Get());
    EXPECT_EQ(streamable->GetClassId(), kQHCLSID_cQHLotIdTable);
    families->SetGroupValue(0x77);
    EXPECT_EQ(table->GetGroupValue(), 0x77u);

    // Lots: only added ids map; an unmapped lot answers false with -1.
    int32_t mapped = 5;
    EXPECT_FALSE(table->MapLot(3, 30));
    table->AddLotEntry(3);
    EXPECT_FALSE(table->FindMappedLot(3, mapped));
    EXPECT_EQ(mapped, -1);
    EXPECT_TRUE(table->MapLot(3, 30));
    EXPECT_TRUE(table->FindMappedLot(3, mapped));
    EXPECT_EQ(mapped, 30);
    table->SetSingle(8, 80);
    EXPECT_TRUE(table->FindSingle(8, mapped));
    EXPECT_EQ(mapped, 80);
    EXPECT_FALSE(table->FindSingle(9, mapped));

    // Persons: confirming moves, adding a confirmed one changes nothing.
    persons->AddRelated(10);
    persons->Select(11);
    persons->AddRelated(11);
    persons->Select(10);
    std::vector<uint32_t> all;
    persons->GetAll(all);
    EXPECT_EQ(all, (std::vector<uint32_t>{10, 11}));
    EXPECT_TRUE(persons->IsSelected(10));
    EXPECT_FALSE(persons->SetSecond(12, 1));
    EXPECT_TRUE(persons->SetFirst(10, 500));
    EXPECT_FALSE(persons->SetFirst(10, 600));
    EXPECT_EQ(persons->LookupFirst(10), 500u);
    EXPECT_FALSE(persons->SetThird(600, 1));
    EXPECT_TRUE(persons->SetThird(500, 2));

    // Family map.
    uint32_t family = 0;
    EXPECT_FALSE(families->SetMapping(4, 40));
    families->AddUnmapped(4);
    EXPECT_FALSE(families->Lookup(4, family));
    EXPECT_TRUE(families->SetMapping(4, 40));
    EXPECT_TRUE(families->Lookup(4, family));
    EXPECT_EQ(family, 40u);
}

TEST(LotIdTable, RecordVersions) {
    auto empty = Make<cIQHLotIdTable>(&QHCreateLotIdTable, kJBIID_cIQHLotIdTable);
    cJBRefPtr<cIJBStreamable> s;
    ASSERT_TRUE(empty->QueryInterface(kJBIID_cIJBStreamable, s.ReceiveInto()));
    cJBRefPtr<cXKMemoryStream> out(new cXKMemoryStream);
    ASSERT_TRUE(s->Write(*out));
    EXPECT_EQ(Bytes(*out), sBytes{}.u32(2).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).data);

    // Version 1 holds the lots only; version 0 nothing.
    for (uint32_t version : {0u, 1u}) {
        auto table = Make<cIQHLotIdTable>(&QHCreateLotIdTable, kJBIID_cIQHLotIdTable);
        table->AddLotEntry(99);
        cJBRefPtr<cIJBStreamable> in;
        ASSERT_TRUE(table->QueryInterface(kJBIID_cIJBStreamable, in.ReceiveInto()));
        ASSERT_TRUE(in->Read(*Input(sBytes{}.u32(version).u32(1).u32(3).u32(30).data)));
        std::vector<int32_t> lots;
        table->GetLotEntries(lots);
        EXPECT_EQ(lots, version == 1 ? std::vector<int32_t>{3} : std::vector<int32_t>{});
    }

    auto table = Make<cIQHLotIdTable>(&QHCreateLotIdTable, kJBIID_cIQHLotIdTable);
    table->AddLotEntry(3);
    table->MapLot(3, 30);
    table->GetPersonIdMap()->Select(10);
    table->GetPersonIdMap()->AddRelated(12);
    table->GetPersonIdMap()->SetSecond(12, 120);
    table->GetFamilyIdMap()->AddUnmapped(4);
    cJBRefPtr<cIJBStreamable> w;
    ASSERT_TRUE(table->QueryInterface(kJBIID_cIJBStreamable, w.ReceiveInto()));
    cJBRefPtr<cXKMemoryStream> full(new cXKMemoryStream);
    ASSERT_TRUE(w->Write(*full));
    auto back = Make<cIQHLotIdTable>(&QHCreateLotIdTable, kJBIID_cIQHLotIdTable);
    cJBRefPtr<cIJBStreamable> r;
    ASSERT_TRUE(back->QueryInterface(kJBIID_cIJBStreamable, r.ReceiveInto()));
    ASSERT_TRUE(r->Read(*Input(Bytes(*full))));
    uint32_t person = 0;
    EXPECT_TRUE(back->GetPersonIdMap()->LookupSecond(12, person));
    EXPECT_EQ(person, 120u);
    EXPECT_TRUE(back->GetPersonIdMap()->IsSelected(10));
    int32_t lot = 0;
    EXPECT_TRUE(back->FindMappedLot(3, lot));
    // A count beyond the bytes left fails before anything grows.
    EXPECT_FALSE(r->Read(*Input(sBytes{}.u32(2).u32(0x7FFFFFFF).data)));
}

// ---------------------------------------------------------------- request

TEST(NewNeighborhoodRequest, FieldsAndReferences) {
    auto request = Make<cIQHNewNeighborhoodRequest>(&QHCreateNewNeighborhoodRequest,
                                                    kJBIID_cIQHNewNeighborhoodRequest);
    EXPECT_EQ(request->GetKind(), 0);
    EXPECT_STREQ(request->GetName().CStr(), "");
    request->SetName(cXKString("Sample"));
    request->SetTerrainType(cXKString("Temperate"));
    request->SetKind(kQHNeighborhoodSuburb);
    request->SetContentLevel(4);
    EXPECT_STREQ(request->GetName().CStr(), "Sample");
    EXPECT_STREQ(request->GetTerrainType().CStr(), "Temperate");
    EXPECT_EQ(request->GetKind(), 4);
    EXPECT_EQ(request->GetContentLevel(), 4);

    cJBRefPtr<cIJBUnknown> preview(new cJBUnknownImpl);
    request->SetPreview(preview.Get());
    const uint32_t held = preview->AddRef() - 1;
    preview->Release();
    request->SetPreview(preview.Get());  // the same object: no change
    EXPECT_EQ(preview->AddRef() - 1, held);
    preview->Release();
    request->SetPreview(nullptr);
    EXPECT_EQ(request->GetPreview(), nullptr);
    EXPECT_EQ(preview->AddRef() - 1, held - 1);
    preview->Release();
}

}  // namespace neighborhoodtests
