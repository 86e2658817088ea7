// The sample neighbourhood our own writer produces loads like one the
// player made: the directory finds it under its folder name with its id,
// kind and content level, and its lot registry opens it with its one lot
// and that lot's package beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHLotDescription.h"
#include "persist/game/h/QHNeighborhood.h"
#include "persist/game/h/QHNeighbourhoodObjects.h"
#include "persist/tests/PersistSystemTestSupport.h"
#include "simulator/behaviour/h/QHGlobalCallServices.h"
#include "simulator/neighborhood/h/QHLotRegistry.h"
#include "simulator/neighborhood/h/QHNeighborhoodDirectory.h"
#include "simulator/neighborhood/h/QHNeighborhoodLot.h"
#include "simulator/neighborhood/h/QHNeighborhoodObject.h"
#include "simulator/sim/h/QHTuning.h"
#include "tools/samplegen/h/QHSampleNeighborhood.h"

namespace sampleneighborhoodtests {

namespace fs = std::filesystem;

cJBCOMDirector* Director() {
    struct cDirector final : cJBPlainDirector {
        cDirector() : cJBPlainDirector(0x7E57AB05) {
            RegisterClassFactory(kQHCLSID_cQHNeighborhood, &QHCreateNeighborhood);
            RegisterClassFactory(kQHCLSID_cQHDescribedRecord, &QHCreateDescribedRecord);
            RegisterClassFactory(kQHCLSID_cQHLot, &QHCreateNeighborhoodLot);
        }
    };
    static cDirector director;
    return &director;
}

template <class I>
cJBRefPtr<I> Make(cIJBUnknown* (*create)(), uint32_t iid) {
    cJBRefPtr<cIJBUnknown> made(create());
    cJBRefPtr<I> out;
    EXPECT_TRUE(made->QueryInterface(iid, out.ReceiveInto()));
    return out;
}

TEST(SampleNeighborhood, LoadsLikeAPlayersNeighborhood) {
    k2gsystem::cSystemHost host;
    host.extraDirector = Director();
    host.Start();
    sQHSampleNeighborhood sample;
    ASSERT_TRUE(QHWriteSampleNeighborhood(host.P("user/Neighborhoods"), &sample));
    EXPECT_TRUE(fs::is_directory(host.P("user/Neighborhoods/N001/Characters")));
    ASSERT_TRUE(fs::exists(sample.lotPackage));
    ASSERT_TRUE(host.system->MountPackageFile(cXKString(sample.neighborhoodPackage.c_str())));
    {
        auto directory = Make<cIQHNeighborhoodDirectory>(&QHCreateNeighborhoodDirectory, kJBIID_cIQHNeighborhoodDirectory);
        directory->Refresh();
        cIQHDescribedRecord* found = directory->FindByName("N001");
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->GetValueA(), 1);
        EXPECT_EQ(found->GetKind(), 1u);
        EXPECT_EQ(found->GetValueB(), 4u);
        cJBResourceKey key;
        found->GetRecordKey(key);
        EXPECT_EQ(key.group, sample.group);

        QHSetLotRegistryDirectory(directory.Get());
        auto registry = Make<cIQHLotRegistry>(&QHCreateLotRegistry, kJBIID_cIQHLotRegistry);
        ASSERT_TRUE(registry->OpenGroup(found));
        cIQHNeighborhood* current = registry->GetCurrent();
        ASSERT_NE(current, nullptr);
        ASSERT_TRUE(current->LoadLots());
        cIQHLot* lot = current->GetLot(1);
        ASSERT_NE(lot, nullptr);
        EXPECT_STREQ(lot->GetName(), "N001_Lot1");
        int32_t width = 0, height = 0;
        lot->GetDescription()->GetSize(width, height);
        EXPECT_EQ(width, 1);
        EXPECT_EQ(height, 1);
        registry->Close();
        QHSetLotRegistryDirectory(nullptr);
        directory->Clear();
    }
    host.Stop();
}

}  // namespace sampleneighborhoodtests
