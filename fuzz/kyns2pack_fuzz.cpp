// Content packages come from downloads. Any bytes, opened as a package:
// every query answers without reading past the file, and installing all of
// it writes only plain files directly inside the install folder.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "fuzz/FuzzSupport.h"
#include "persist/game/h/QHContentPackage.h"

namespace {

using k2gfuzz::Check;

void QueryAll(cIQHPackReader& reader) {
    uint32_t count = 0;
    cXKString name, type, description, version, text;
    int32_t length = 0;
    bool hasId = false;
    cQHContentId id;
    cQHPackFileInfo record;
    if (reader.GetFileCount(count))
        for (uint32_t i = 0; i <= count; ++i) {
            Check(reader.GetFileInfo(i, name, length, type, description, hasId, id, version) == (i < count));
            Check(reader.GetFileRecord(i, record) == (i < count));
        }
    if (reader.GetRequiredPackCount(count))
        for (uint32_t i = 0; i < count; ++i)
            Check(reader.GetRequiredPack(i, text));
    if (reader.GetGameVersionCount(count))
        for (uint32_t i = 0; i < count; ++i)
            Check(reader.GetGameVersion(i, text));
    reader.GetCodeVersion();
    reader.GetArchiveVersion();
    reader.GetType();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = std::filesystem;
    const std::string& root = k2gfuzz::RunFolder("kyns2pack");
    const std::string package = root + "/input.Kyns2Pack";
    const std::string folder = root + "/install";
    k2gfuzz::WriteInput(package, data, size);
    fs::create_directories(folder);

    cJBRefPtr<cIQHPackReader> reader = cJBRefPtr<cIQHPackReader>::Adopt(QHCreatePackReader());
    reader->SetPath(package.c_str());
    reader->SetLanguage("en");
    QueryAll(*reader);
    uint32_t count = 0;
    if (reader->GetFileCount(count)) {
        cQHPackFileInfo record;
        for (uint32_t i = 0; i < count; ++i)
            if (reader->GetFileRecord(i, record))
                reader->SetInstallFolder(record.type.c_str(), folder.c_str());
        reader->InstallAll();
        reader->InstallFile(0, (folder + "/").c_str());
        reader->ExtractManifest((root + "/manifest").c_str());
    }

    // Nothing but plain files inside the folder, and nothing beside it but
    // the input, the folder and the extracted manifest.
    for (const auto& entry : fs::directory_iterator(folder))
        Check(entry.is_regular_file());
    for (const auto& entry : fs::directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        Check(name == "input.Kyns2Pack" || name == "install" || name == "manifest");
    }
    fs::remove_all(folder);
    fs::remove(root + "/manifest");
    fs::remove(package);
    return 0;
}
