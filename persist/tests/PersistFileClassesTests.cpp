#include "persist/game/h/QHFileClassesDirector.h"

#include <gtest/gtest.h>

#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/system/h/JBRefCount.h"
#include "persist/game/h/QHPersistSystem.h"
#include "persist/tests/PersistSystemTestSupport.h"

namespace persist_file_classes_tests {

TEST(PersistFileClasses, TheGameDirectorReachesTheImageLibrarysClassesThroughItsChild) {
    cJBCOMDirector* director = GetFileClassesDirector();
    EXPECT_EQ(GetFileClassesDirector(), director);
    EXPECT_EQ(director->GetDirectorID(), kQHDirectorID_FileClasses);

    k2gsystem::cSystemHost host;
    host.Start();
    for (uint32_t classId : {kQHCLSID_cQHJpegReader, kQHCLSID_cQHFileClassA, kQHCLSID_cQHFileClassB}) {
        // Each creation makes a new object; only the base interface is there.
        cJBRefPtr<cIJBUnknown> first, second;
        ASSERT_TRUE(GetCOM()->GetClassObject(classId, kJBIID_cIJBUnknown, first.ReceiveInto())) << std::hex << classId;
        ASSERT_TRUE(GetPersistenceDirector()->GetClassObject(classId, kJBIID_cIJBUnknown, second.ReceiveInto()));
        EXPECT_NE(first.Get(), second.Get());
        void* none = nullptr;
        EXPECT_FALSE(GetCOM()->GetClassObject(classId, 0x7E57FFFF, &none));
        EXPECT_EQ(none, nullptr);
    }
    host.Stop();
}

}  // namespace persist_file_classes_tests
