// Folders of loose files read names and configuration texts, and cached
// listings that live in a user-writable package. None of them may crash,
// allocate beyond what the input could hold, or make a folder segment name a
// path outside its folder.
//
// The first byte selects what the rest is:
//   0  a folder configuration value, a line of options, then file names
//      (one per line): keys from names, and names from keys that read back
//   1  a key-list record in the cache segment of a folder segment
//   2  a snapshot record in the cache segment of a folder snapshot
//   3  a stamp-table record
//   4  a key-list resource stream
//   5  a scene-graph resource name

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/io/h/JBHash.h"
#include "framework/io/h/JBPath.h"
#include "framework/io/h/XKDirectory.h"
#include "framework/io/h/XKStream.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "fuzz/FuzzSupport.h"
#include "persist/framework/h/JBDBRecord.h"
#include "persist/framework/h/JBDBSegmentDirectoryFiles.h"
#include "persist/framework/h/JBPersistService.h"
#include "persist/framework/h/JBResourceName.h"
#include "persist/game/h/QHStampTable.h"
#include "persist/game/h/QHTypedResource.h"
#include "persist/tests/PersistTestSupport.h"
#include "platform/h/PlatClock.h"

namespace {

using k2gfuzz::Check;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

bool IsPlain(const cIJBString& name) { return JBIsPlainFileName(name.Data(), name.Length()); }

void Names(const std::string& text) {
    const std::vector<std::string> lines = Lines(text);
    if (lines.size() < 2 || lines[1].empty())
        return;
    const uint8_t options = static_cast<uint8_t>(lines[1][0]);
    cJBRefPtr<cJBDBSegmentDirectoryFiles> segment(new cJBDBSegmentDirectoryFiles);
    segment->Init();
    segment->SetDefaultGroup(options & 0x10 ? 0xA000 : 0);
    segment->ApplyTypeConfiguration(lines[0].c_str());
    segment->SetHexNames(options & 1, options & 2);
    segment->SetHashedNames(options & 4);
    cJBResourceTypeMap& types = *static_cast<cJBResourceTypeMap*>(segment->GetTypeMap());
    for (std::size_t i = 2; i < lines.size(); ++i) {
        const std::string& file = lines[i];
        const std::size_t dot = file.rfind('.');
        const cXKString name(file.substr(0, dot).c_str());
        const cXKString extension(dot == std::string::npos ? "" : file.substr(dot + 1).c_str());
        cJBResourceKey key;
        segment->IsResourceFileName(cXKString(file.c_str()));
        if (!segment->KeyFromFileName(name, extension, key))
            continue;
        // A key of a mapped type whose first extension maps back to it, named
        // by hexadecimal digits, reads back from the name it is given.
        cXKString typeExtension;
        uint32_t back = 0;
        if (!(options & 3) || !types.GetExtension(key.type, typeExtension) || !types.FindType(typeExtension, back) ||
            back != key.type)
            continue;
        cXKString newName, newExtension;
        Check(segment->GetFileNameFromKey(key, newName, newExtension));
        cJBResourceKey again;
        Check(segment->KeyFromFileName(newName, newExtension, again));
        Check(again == key);
    }
    segment->Shutdown();
}

// A folder with two files, settled long ago, beside a cache segment.
const std::string& Folder() {
    static const std::string folder = [] {
        const std::string path = k2gfuzz::RunFolder("folders") + "/f";
        cXKString p(path.c_str());
        EnsureDirectory(p);
        k2gfuzz::WriteInput(path + "/00000001.0000abcd", reinterpret_cast<const uint8_t*>("1"), 1);
        k2gfuzz::WriteInput(path + "/00000002.0000abcd", reinterpret_cast<const uint8_t*>("2"), 1);
        SetFileTimeByPath(p, kJBFileTimeModification, plat::WallSeconds() - 100);
        // Kept in plain storage: the handler runs after the string is gone.
        static char created[4096];
        std::snprintf(created, sizeof created, "%s", path.c_str());
        std::atexit([] { RemoveDirectoryTree(cXKString(created), true); });
        return path;
    }();
    return folder;
}

// The input as a record, with the folder's stamp in its first four bytes so
// that the rest is parsed.
k2gpersist::Bytes Stamped(const uint8_t* data, size_t size, const std::string& folder) {
    k2gpersist::Bytes bytes(data, data + size);
    const uint32_t stamp = JBGetFolderStamp(cXKString(folder.c_str()));
    if (bytes.size() >= 4)
        std::memcpy(bytes.data(), &stamp, 4);
    return bytes;
}

void KeyListRecord(const uint8_t* data, size_t size) {
    const std::string& folder = Folder();
    cJBRefPtr<k2gpersist::cTestSegment> cache(new k2gpersist::cTestSegment);
    cache->Open(true, true);
    std::string lower = folder + "\\";
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const cJBResourceKey recordKey{kJBKeyListRecordType, 0, HashCRC32(lower.c_str(), false), 0};
    cache->stored[recordKey] = Stamped(data, size, folder);

    cJBRefPtr<cJBDBSegmentDirectoryFiles> segment(new cJBDBSegmentDirectoryFiles);
    segment->Init();
    segment->SetCacheSegment(cache.Get());
    segment->SetPath(cXKString(folder.c_str()));
    Check(segment->Open(true, false));
    const uint32_t count = segment->GetFileNames(nullptr, 0);
    std::vector<cXKString> names(count);
    std::vector<cIJBString*> slots;
    for (cXKString& name : names)
        slots.push_back(&name);
    Check(segment->GetFileNames(slots.data(), count) == count);
    for (const cXKString& name : names)
        Check(IsPlain(name));
    segment->Shutdown();
}

void SnapshotRecord(const uint8_t* data, size_t size) {
    const std::string& folder = Folder();
    cJBRefPtr<k2gpersist::cTestSegment> cache(new k2gpersist::cTestSegment);
    cache->Open(true, true);
    const std::string path = folder + "\\";
    cache->stored[{kQHSnapshotRecordType, 0, HashCRC32(path.c_str(), true), 0}] = Stamped(data, size, folder);
    cJBRefPtr<cJBPersistService> manager(new cJBPersistService);
    manager->SetCacheSegment(cache.Get());
    cQHFolderSnapshot snapshot(cXKString(folder.c_str()), manager.Get());
    for (snapshot.Rewind(); !snapshot.AtEnd(); snapshot.Next())
        Check(JBIsPlainFileName(snapshot.GetName(), static_cast<uint32_t>(std::strlen(snapshot.GetName()))));
    manager->Shutdown();
}

void StampTable(const uint8_t* data, size_t size) {
    cJBRefPtr<cJBDBRecordWriteBuffer> record(new cJBDBRecordWriteBuffer({}, kJBRecordAccessReadWrite));
    record->LoadFrom(data, static_cast<uint32_t>(size));
    cQHStampTable table;
    if (!table.Read(*record))
        return;
    cJBRefPtr<cJBDBRecordWriteBuffer> out(new cJBDBRecordWriteBuffer({}, kJBRecordAccessReadWrite));
    if (!table.Write(*out))
        return;  // variants without a stored form
    out->SetPosition(0);
    cQHStampTable again;
    Check(again.Read(*out));
    Check(again.GetCount() == table.GetCount());
}

void KeyListStream(const uint8_t* data, size_t size) {
    cJBRefPtr<cJBDBRecordWriteBuffer> record(new cJBDBRecordWriteBuffer({}, kJBRecordAccessReadWrite));
    record->LoadFrom(data, static_cast<uint32_t>(size));
    cJBRefPtr<cIJBUnknown> object(QHCreateResourceKeyList());
    cJBRefPtr<cIJBStreamable> typed;
    cJBRefPtr<cIQHResourceKeyList> list;
    object->QueryInterface(kJBIID_cIJBStreamable, typed.ReceiveInto());
    object->QueryInterface(kJBIID_cIQHResourceKeyList, list.ReceiveInto());
    cJBRefPtr<cXKIStream> in;
    record->QueryInterface(kJBIID_cXKIStream, in.ReceiveInto());
    if (!typed->Read(*in))
        return;
    const JBResourceKeyList keys = list->GetKeys();
    cJBRefPtr<cJBDBRecordWriteBuffer> out(new cJBDBRecordWriteBuffer({}, kJBRecordAccessReadWrite));
    Check(typed->Write(*out->GetOutputStream()));
    out->SetPosition(0);
    cJBRefPtr<cXKIStream> back;
    out->QueryInterface(kJBIID_cXKIStream, back.ReceiveInto());
    Check(typed->Read(*back));
    Check(list->GetKeys() == keys);
}

// A name written with its group reads back to that group, as long as the
// name itself holds no '!' of its own (only the first one ends a prefix).
void ResourceName(const std::string& text) {
    cJBResourceKey key;
    Check(ParseResourceName(key, text.c_str(), 0, nullptr));
    if (key.group == 0 || std::count(text.begin(), text.end(), '!') > 1)
        return;
    cXKString formatted;
    Check(FormatResourceName(formatted, text.c_str(), key.group, nullptr));
    cJBResourceKey again;
    Check(ParseResourceName(again, formatted.CStr(), 0, nullptr));
    Check(again.group == key.group);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const uint8_t selector = data[0];
    ++data;
    --size;
    const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    switch (selector % 6) {
    case 0:
        Names(text);
        break;
    case 1:
        KeyListRecord(data, size);
        break;
    case 2:
        SnapshotRecord(data, size);
        break;
    case 3:
        StampTable(data, size);
        break;
    case 4:
        KeyListStream(data, size);
        break;
    case 5:
        ResourceName(text);
        break;
    }
    return 0;
}
