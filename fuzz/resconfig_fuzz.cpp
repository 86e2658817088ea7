// The resource configuration file comes with the installed data and may be
// edited by hand: any bytes must load into the name map without a crash, every
// entry must come back out under its section's scheme, and the handlers must
// ask for no more factories and segments than there are entries for.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/shell/h/QHResourceConfig.h"
#include "framework/kernel/h/JBFrameworkServices.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "fuzz/FuzzSupport.h"

using k2gfuzz::Check;

namespace {

uint32_t gFactories = 0;
uint32_t gSegments = 0;

const sQHResourceConfigCalls kCountingCalls = {
    [](uint32_t, uint32_t) {
        ++gFactories;
        return true;
    },
    [](uint32_t, uint32_t, const char* path) {
        Check(path != nullptr);
        ++gSegments;
        return true;
    },
};

uint32_t CountScheme(cIJBStringMap& map, const char* scheme) {
    uint32_t count = 0;
    map.EnumerateScheme(
        scheme, [](const cIJBString&, const cIJBString&, JBWord user) { ++*reinterpret_cast<uint32_t*>(user); },
        reinterpret_cast<JBWord>(&count));
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string folder = k2gfuzz::RunFolder("resconfigfuzz") + "/";
    const std::string path = folder + "Default.ini";
    k2gfuzz::WriteInput(path, data, size);

    cJBRefPtr<cIJBSystemService> service = cJBRefPtr<cIJBSystemService>::Adopt(JBCreateStringMapService());
    cJBRefPtr<cIJBStringMap> map;
    Check(service->QueryInterface(kJBIID_cIJBStringMap, map.ReceiveInto()));

    const int32_t added = LoadResourceConfigFile(path.c_str(), *map);
    const uint32_t factories = CountScheme(*map, kSchemeResourceFactories);
    const uint32_t segments = CountScheme(*map, kSchemeDBSegments);
    const uint32_t loose = CountScheme(*map, kSchemeDBSegmentDirectoryFiles);
    Check(added >= 0 && static_cast<uint32_t>(added) == factories + segments + loose);

    // Two content folders: the folder itself exists, the other does not.
    const std::vector<std::string> dataFolders{folder, folder + "missing/"};
    gFactories = gSegments = 0;
    SetResourceConfigCalls(&kCountingCalls);
    Check(RegisterResourceConfigHandlers(*map, "English", dataFolders));
    SetResourceConfigCalls(nullptr);
    Check(gFactories == factories);
    Check(gSegments <= segments * dataFolders.size());

    unlink(path.c_str());
    return 0;
}
