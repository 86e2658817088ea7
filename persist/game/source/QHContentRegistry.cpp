#include "persist/game/h/QHContentRegistry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>

#include "framework/glue/h/JBWinProc.h"
#include "framework/io/h/JBPath.h"
#include "framework/io/h/XKDirectory.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBPersist.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "framework/text/h/JBTextUtils.h"
#include "persist/framework/h/JBDBSegmentPackedFile.h"
#include "persist/game/source/QHContentIdIndex.h"
#include "platform/h/PlatFile.h"

// ---------------------------------------------------------------- CRC-128

namespace {

struct sRow {
    uint64_t hi;
    uint64_t lo;
};

constexpr uint64_t kPolyHi = 0xA000002800000000ull;
constexpr uint64_t kPolyLo = 0x0000000000000001ull;

struct sCrcTable {
    sRow rows[256];
    sCrcTable() {
        for (int i = 0; i < 256; ++i) {
            uint64_t hi = static_cast<uint64_t>(i) << 56;
            uint64_t lo = 0;
            for (int bit = 0; bit < 8; ++bit) {
                const bool top = (hi >> 63) != 0;
                hi = (hi << 1) | (lo >> 63);
                lo <<= 1;
                if (top) {
                    hi ^= kPolyHi;
                    lo ^= kPolyLo;
                }
            }
            rows[i] = {hi, lo};
        }
    }
};

// Built once, before the first computation; the function-local static is
// thread-safe, so no caller sees a half-built table.
const sCrcTable& CrcTable() {
    static const sCrcTable table;
    return table;
}

uint64_t LoadBig(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | p[i];
    return v;
}

void StoreBig(uint8_t* p, uint64_t v) {
    for (int i = 7; i >= 0; --i) {
        p[i] = static_cast<uint8_t>(v);
        v >>= 8;
    }
}

}  // namespace

void QHUpdateContentCrc(uint8_t state[16], const void* bytes, std::size_t length, bool continuing) {
    if (!continuing)
        std::memset(state, 0xFF, 16);
    const sCrcTable& table = CrcTable();
    uint64_t hi = LoadBig(state);
    uint64_t lo = LoadBig(state + 8);
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    for (std::size_t i = 0; i < length; ++i) {
        const sRow& row = table.rows[static_cast<uint8_t>(hi >> 56) ^ p[i]];
        hi = ((hi << 8) | (lo >> 56)) ^ row.hi;
        lo = (lo << 8) ^ row.lo;
    }
    StoreBig(state, hi);
    StoreBig(state + 8, lo);
}

void QHUpdateContentCrcBitwise(uint8_t state[16], const void* bytes, std::size_t length, bool continuing) {
    if (!continuing)
        std::memset(state, 0xFF, 16);
    static const uint8_t kPoly[16] = {0xA0, 0, 0, 0x28, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01};
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    for (std::size_t i = 0; i < length; ++i) {
        state[0] ^= p[i];
        for (int bit = 0; bit < 8; ++bit) {
            const bool top = (state[0] & 0x80) != 0;
            for (int k = 0; k < 15; ++k)
                state[k] = static_cast<uint8_t>((state[k] << 1) | (state[k + 1] >> 7));
            state[15] = static_cast<uint8_t>(state[15] << 1);
            if (top)
                for (int k = 0; k < 16; ++k)
                    state[k] ^= kPoly[k];
        }
    }
}

cQHContentId QHContentIdOfCrc(const uint8_t state[16]) {
    cQHContentId id;
    for (int w = 0; w < 4; ++w)
        id.words[w] = uint32_t(state[4 * w]) << 24 | uint32_t(state[4 * w + 1]) << 16 |
                      uint32_t(state[4 * w + 2]) << 8 | state[4 * w + 3];
    return id;
}

// ---------------------------------------------------------------- paths

namespace {

constexpr char kUserPlaceholder[] = "%UserDataDir%";
constexpr uint32_t kQHDirUserData = 0x2BCFCE83;
constexpr uint32_t kQHDirData = 0x4BCFCE5E;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    if (prefix.size() > text.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (Lower(text[i]) != Lower(prefix[i]))
            return false;
    return true;
}

struct sNoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](char x, char y) { return Lower(x) < Lower(y); });
    }
};

std::string Directory(uint32_t id, JBWord mask) {
    cXKString out;
    if (!GetUserDirectory(id, &out, 1, 0, mask))
        return {};
    return out.CStr();
}

// The data folder of data set i, when that data set is installed.
std::string DataSetFolder(int i) {
    const std::string folder = Directory(kQHDirData, static_cast<JBWord>(1u << i));
    if (folder.empty() || !DirectoryExists(cXKString(folder.c_str())))
        return {};
    return folder;
}

std::string DataSetPlaceholder(int i) {
    char text[32];
    std::snprintf(text, sizeof text, "%%GameDataDir%03d%%", i);
    return text;
}

// Drive and directory with '/' separators and a trailing '/'.
std::string FolderWithSlash(const std::string& path) {
    std::string out = path;
    std::replace(out.begin(), out.end(), '\\', '/');
    const std::size_t slash = out.rfind('/');
    out = slash == std::string::npos ? std::string() : out.substr(0, slash + 1);
    return out;
}

std::string SegmentPath(cIJBPersistDBSegment* segment) {
    cXKString path;
    if (!segment || !segment->GetPath(path))
        return {};
    return path.CStr();
}

}  // namespace

std::string QHNormaliseContentPath(const char* path) {
    std::string out = path ? path : "";
    for (char& c : out)
        c = c == '\\' ? '/' : Lower(c);
    if (!out.empty() && out.back() == '/')
        out.pop_back();
    return out;
}

std::string QHToPortablePath(const char* path) {
    std::string out = QHNormaliseContentPath(path);
    // A placeholder stands only for whole path components: "/data2/x" does
    // not lie in "/data".
    auto replace = [&out](const std::string& folder, const std::string& placeholder) {
        const std::string prefix = QHNormaliseContentPath(folder.c_str());
        if (prefix.empty() || !PathStartsWith(prefix.c_str(), out.c_str()))
            return false;
        out = placeholder + out.substr(prefix.size());
        return true;
    };
    if (replace(Directory(kQHDirUserData, static_cast<JBWord>(-1)), kUserPlaceholder))
        return out;
    for (int i = 0; i < 5; ++i) {
        const std::string folder = DataSetFolder(i);
        if (!folder.empty() && replace(folder, DataSetPlaceholder(i)))
            break;
    }
    return out;
}

std::string QHFromPortablePath(const char* path) {
    std::string out = path ? path : "";
    const std::string user = kUserPlaceholder;
    if (out.compare(0, user.size(), user) == 0) {
        const std::string folder = Directory(kQHDirUserData, static_cast<JBWord>(-1));
        return QHNormaliseContentPath(folder.c_str()) + out.substr(user.size());
    }
    for (int i = 0; i < 5; ++i) {
        const std::string placeholder = DataSetPlaceholder(i);
        if (out.compare(0, placeholder.size(), placeholder) != 0)
            continue;
        const std::string folder = DataSetFolder(i);
        if (!folder.empty())
            out = QHNormaliseContentPath(folder.c_str()) + out.substr(placeholder.size());
        break;
    }
    return out;
}

// ---------------------------------------------------------------- the service

namespace {

constexpr cJBResourceKey RecordKey(uint32_t group) { return {kQHContentRecordType, group, 1, 0}; }

struct sRegistryFile {
    bool dirty = false;
    cQHContentVersion version;
    std::string path;
    using IdSet = std::unordered_map<cQHContentId, std::string, sQHContentIdHash>;
    IdSet ids = IdSet(100);
};

// One open record of a segment with its typed view; closed on destruction.
class cOpenRecord {
public:
    cOpenRecord(cIJBPersistDBSegment* segment, const cJBResourceKey& key, uint32_t access) : mSegment(segment) {
        if (segment && segment->OpenRecord(key, &mRecord, access) && mRecord)
            mRecord->QueryInterface(kJBIID_cIJBPersistDBSerialRecord, mSerial.ReceiveInto());
    }
    ~cOpenRecord() { Close(true); }
    cOpenRecord(const cOpenRecord&) = delete;
    cOpenRecord& operator=(const cOpenRecord&) = delete;

    cIJBPersistDBSerialRecord* operator->() const { return mSerial.Get(); }
    explicit operator bool() const { return mSerial.Get() != nullptr; }
    // Bytes left to read.
    uint64_t Left() const {
        return mSerial ? mSerial->GetSize() - std::min(mSerial->GetSize(), mSerial->GetPosition()) : 0;
    }
    bool Close(bool keep) {
        mSerial.Reset();
        if (!mRecord)
            return false;
        const bool ok = keep ? mSegment->CloseRecord(mRecord) : mSegment->AbortRecord(mRecord);
        mRecord->Release();
        mRecord = nullptr;
        return ok;
    }

private:
    cIJBPersistDBSegment* mSegment;
    cIJBPersistDBRecord* mRecord = nullptr;
    cJBRefPtr<cIJBPersistDBSerialRecord> mSerial;
};

// A packed-file segment through the component object, else made here.
cJBRefPtr<cIJBPersistDBSegment> NewPackage(const std::string& path) {
    cJBRefPtr<cIJBPersistDBSegment> segment;
    cIJBCOM* com = GetCOM();
    if (!com || !com->GetClassObject(kJBCLSID_cJBDBSegmentPackedFile, kJBIID_cIJBPersistDBSegment,
                                     segment.ReceiveInto()) || !segment)
        segment = cJBRefPtr<cIJBPersistDBSegment>(static_cast<cIJBPersistDBSegment*>(new cJBDBSegmentPackedFile));
    if (!segment->SetPath(cXKString(path.c_str())) || !segment->Init())
        return {};
    return segment;
}

}  // namespace

bool QHReadContentRegistryFile(const char* path, cQHContentVersion& version,
                               std::vector<std::pair<cQHContentId, std::string>>& ids) {
    cJBRefPtr<cIJBPersistDBSegment> segment = NewPackage(path ? path : "");
    if (!segment || !segment->Open(true, false))
        return false;
    {
        cOpenRecord header(segment.Get(), RecordKey(kQHContentHeaderGroup), kJBRecordAccessRead);
        uint32_t format = 0;
        cQHContentVersion read;
        if (header && header->ReadUint32(format) && header->ReadUint32(read.major) && header->ReadUint16(read.minor) &&
            header->ReadUint16(read.build))
            version = read;
    }
    {
        cOpenRecord record(segment.Get(), RecordKey(kQHContentIdsGroup), kJBRecordAccessRead);
        uint32_t format = 0;
        uint32_t count = 0;
        // Each id takes at least its four words and its text's count.
        if (record && record->ReadUint32(format) && record->ReadUint32(count) &&
            uint64_t{count} * 20 <= record.Left()) {
            cXKString text;
            for (uint32_t i = 0; i < count; ++i) {
                cQHContentId id;
                if (!record->ReadUint32Array(id.words, 4) || !record->ReadString(text))
                    break;
                ids.emplace_back(id, text.CStr());
            }
        }
    }
    segment->Close();
    segment->Shutdown();
    return true;
}

namespace {

class cQHContentRegistry final : public cJBSystemService, public cIQHContentRegistry {
public:
    cQHContentRegistry() : cJBSystemService(kQHSID_ContentRegistry, kQHContentRegistryPriority) {}

    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == kQHIID_cIQHContentRegistry)
            return JBAnswerInterface(static_cast<cIQHContentRegistry*>(this), iid, out, {kQHIID_cIQHContentRegistry});
        return cJBSystemService::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBSystemService::AddRef(); }
    uint32_t Release() override { return cJBSystemService::Release(); }

    bool Init() override {
        if (mInitialised)
            return true;
        CrcTable();
        mResources.Reset();
        if (cIJBFrameWork* framework = GetFrameWork())
            framework->FindService(kJBSID_Persist, kJBIID_cIJBPersistResourceManager, mResources.ReceiveInto());
        mUserPrefix = Directory(kQHDirUserData, static_cast<JBWord>(-1));
        std::replace(mUserPrefix.begin(), mUserPrefix.end(), '\\', '/');
        if (!mUserPrefix.empty() && mUserPrefix.back() != '/')
            mUserPrefix += '/';
        Load();
        mInitialised = true;
        return true;
    }
    bool Shutdown() override {
        if (mInitialised) {
            SaveUserRegistry();
            mResources.Reset();
            mInitialised = false;
        }
        return true;
    }

    bool SaveUserRegistry() override { return mRegistries.empty() || SaveRegistry(0); }

    bool SaveRegistry(uint16_t index) override {
        if (index >= mRegistries.size())
            return false;
        const sRegistryFile& registry = mRegistries[index];
        if (!registry.dirty)
            return true;
        if (registry.path.empty())
            return false;
        // The new file is written beside the old one and renamed over it:
        // a save that fails keeps the user's registry as it was.
        const cXKString folder(FolderWithSlash(registry.path).c_str());
        cXKString temp("ContentRegistry~");
        const cXKString extension(".tmp");
        if (!folder.Length() || !MakeTempFilePathIn(folder, temp, &extension))
            return false;
        bool ok = WriteRegistryFile(registry, temp.CStr());
        if (ok)
            FileAttributeOp(cXKString(registry.path.c_str()), kJBPathWritable, true);
        ok = ok && plat::MoveFile(temp.CStr(), registry.path, plat::kMoveFileReplaceExisting);
        if (!ok)
            plat::DeleteFile(temp.CStr());
        return ok;
    }

    bool ComputeContentId(cIJBPersistDBSegment* package, cQHContentId& out) override {
        if (!package)
            return false;
        cXKString crc;
        if (GetPackageProperty(package, "crc", crc)) {
            const std::string text = crc.CStr();
            for (int w = 0; w < 4; ++w)
                out.words[w] = text.size() > std::size_t(8 * w) ? ParseHexUInt32(text.substr(8 * w, 8).c_str()) : 0;
            return true;
        }
        JBResourceKeyList keys;
        package->GetRecordKeys(keys, nullptr);
        std::stable_sort(keys.begin(), keys.end(), [](const cJBResourceKey& a, const cJBResourceKey& b) {
            if (a.type != b.type)
                return a.type < b.type;
            if (a.group != b.group)
                return a.group < b.group;
            return a.instance < b.instance;
        });
        std::vector<uint8_t> buffer(2048);
        uint8_t state[16];
        bool started = false;
        for (const cJBResourceKey& key : keys) {
            const int32_t size = package->GetRecordSize(key);
            if (size < 0)
                continue;
            if (static_cast<uint32_t>(size) > buffer.size())
                buffer.assign(static_cast<uint32_t>(size), 0);
            uint32_t n = static_cast<uint32_t>(size);
            const int32_t read = size ? package->ReadRecord(key, buffer.data(), n) : 0;
            if (read < 0)
                continue;
            UpdateContentCrc(state, buffer.data(), std::min<uint32_t>(static_cast<uint32_t>(read), size), started);
            started = true;
        }
        if (!started)
            return false;
        out = QHContentIdOfCrc(state);
        return true;
    }

    bool GetPackageVersion(cIJBPersistDBSegment* package, cIJBString& out) override {
        if (!package)
            return false;
        if (!GetPackageProperty(package, "version", out))
            out.SetCStr("0");
        return true;
    }

    bool GetPackageProperty(cIJBPersistDBSegment* package, const char* name, cIJBString& out) override {
        if (!package)
            return false;
        out.SetCStr("");
        cOpenRecord record(package, RecordKey(kQHContentPropertiesGroup), kJBRecordAccessRead);
        uint32_t count = 0;
        // Every pair takes at least its two counts.
        if (!record || !record->ReadUint32(count) || uint64_t{count} * 8 > record.Left())
            return false;
        cXKString key, value;
        for (uint32_t i = 0; i < count; ++i) {
            if (!record->ReadString(key) || !record->ReadString(value))
                return false;
            if (key.EqualsCStr(name ? name : "", false)) {
                out.SetCStr(value.CStr());
                return true;
            }
        }
        return false;
    }

    uint16_t GetRegistryCount() override { return static_cast<uint16_t>(mRegistries.size()); }

    bool GetRegistryVersion(uint16_t index, cQHContentVersion& out) override {
        if (index >= mRegistries.size() || mRegistries[index].version.major == 0)
            return false;
        out = mRegistries[index].version;
        return true;
    }

    bool IsIdRegistered(const cQHContentId& id) override {
        uint16_t index = 0;
        return FindRegistryOfId(id, index);
    }

    bool FindRegistryOfResource(const cJBResourceKey& key, uint16_t& index) override {
        cIJBPersistDBSegment* found = nullptr;
        if (!mResources || !mResources->FindSegmentWithRecord(key, &found) || !found)
            return false;
        cJBRefPtr<cIJBPersistDBSegment> segment = cJBRefPtr<cIJBPersistDBSegment>::Adopt(found);
        return FindRegistryOfPath(SegmentPath(segment.Get()).c_str(), index);
    }

    bool FindRegistryOfPath(const char* path, uint16_t& index) override {
        auto it = mPaths.find(QHToPortablePath(path));
        if (it == mPaths.end()) {
            std::string bare = path ? path : "";
            const std::size_t slash = bare.find_last_of("/\\");
            if (slash != std::string::npos)
                bare.erase(0, slash + 1);
            const std::size_t dot = bare.rfind('.');
            if (dot != std::string::npos)
                bare.resize(dot);
            it = mPaths.find(bare);
        }
        return it != mPaths.end() && FindRegistryOfId(it->second, index);
    }

    bool FindRegistryOfId(const cQHContentId& id, uint16_t& index) override { return mIdIndex.Find(id, index); }

    bool IsUserContentPath(const char* path) override {
        uint16_t index = 0;
        if (FindRegistryOfPath(path, index))
            return index == 0;
        return !mUserPrefix.empty() && StartsWithNoCase(FolderWithSlash(path ? path : ""), mUserPrefix);
    }

    bool BuildProductRegistry(const cQHContentVersion& version) override {
        mRegistries.clear();
        mPaths.clear();
        mIdIndex.Clear();
        AddRegistry(cQHContentVersion(), Directory(kQHDirUserContentRegistry, static_cast<JBWord>(-1)));
        const uint16_t product =
            AddRegistry(version, Directory(kQHDirProductContentRegistry, static_cast<JBWord>(-1)));
        ForEachCandidate(
            [&](cIJBPersistDBSegment* segment, const cQHContentId& id) { AddPackage(product, segment, id); });
        SaveRegistry(product);
        return true;
    }

    bool RebuildRegistry(uint16_t index, const cQHContentVersion& version) override {
        if (index >= mRegistries.size())
            return false;
        sRegistryFile& registry = mRegistries[index];
        registry.dirty = true;
        registry.version = version;
        // The path map keeps its old paths.
        ClearIds(index);
        ForEachCandidate([&](cIJBPersistDBSegment* segment, const cQHContentId& id) {
            if (!IsIdRegistered(id))
                AddPackage(index, segment, id);
        });
        SaveRegistry(index);
        return true;
    }

    bool RegisterUserPath(const char* path, const cQHContentId& id) override {
        if (mRegistries.empty())
            return false;
        const std::string portable = QHToPortablePath(path);
        InsertId(0, id, portable);
        mRegistries[0].dirty = true;
        mPaths.emplace(portable, id);
        return true;
    }

    bool RegisterUserPackage(cIJBPersistDBSegment* package) override {
        cQHContentId id;
        if (!ComputeContentId(package, id))
            return false;
        RegisterUserPath(SegmentPath(package).c_str(), id);
        return true;
    }

    bool UnregisterPackage(cIJBPersistDBSegment* package) override {
        if (!package)
            return false;
        cQHContentId id;
        uint16_t index = 0;
        if (ComputeContentId(package, id) && FindRegistryOfId(id, index))
            RemoveId(index, id);
        return true;
    }

    bool DeletePackage(cIJBPersistDBSegment* package) override {
        if (!package)
            return false;
        cJBRefPtr<cIJBPersistDBSegment> hold(package);
        const std::string path = SegmentPath(package);
        UnregisterPackage(package);
        package->Close();
        if (mResources)
            mResources->RemoveSegment(package);
        if (!path.empty()) {
            FileAttributeOp(cXKString(path.c_str()), kJBPathWritable, true);
            DeleteFilePath(cXKString(path.c_str()));
        }
        return true;
    }

    bool UnregisterUserId(const cQHContentId& id) override {
        uint16_t index = 0;
        if (!FindRegistryOfId(id, index))
            return false;
        if (index == 0)
            RemoveId(0, id);
        return true;
    }

    bool GetPathOfId(const cQHContentId& id, cIJBString& path, bool& plain) override {
        plain = false;
        uint16_t index = 0;
        if (!FindRegistryOfId(id, index))
            return false;
        const std::string& stored = mRegistries[index].ids.at(id);
        if (stored.find('%') == std::string::npos) {
            plain = true;
            path.SetCStr(stored.c_str());
        } else {
            path.SetCStr(QHFromPortablePath(stored.c_str()).c_str());
        }
        return true;
    }

    bool WritePackageProperties(cIJBPersistDBSegment* package, const QHContentProperties& pairs) override {
        if (!package)
            return false;
        cOpenRecord record(package, RecordKey(kQHContentPropertiesGroup), kJBRecordAccessReadWrite);
        if (!record)
            return false;
        uint32_t count = 0;
        for (const auto& [name, value] : pairs)
            count += !name.empty() && !value.empty();
        bool ok = record->SetLength(0) && record->SetPosition(0) && record->WriteUint32(count);
        for (auto it = pairs.begin(); ok && it != pairs.end(); ++it)
            if (!it->first.empty() && !it->second.empty())
                ok = record->WriteString(cXKString(it->first.c_str())) &&
                     record->WriteString(cXKString(it->second.c_str()));
        return record.Close(ok) && ok;
    }

    bool ReadPackageProperties(cIJBPersistDBSegment* package, QHContentProperties& out) override {
        if (!package)
            return false;
        cOpenRecord record(package, RecordKey(kQHContentPropertiesGroup), kJBRecordAccessRead);
        uint32_t count = 0;
        if (!record || !record->ReadUint32(count) || uint64_t{count} * 8 > record.Left())
            return false;
        out.assign(count, {});
        cXKString name, value;
        for (uint32_t i = 0; i < count; ++i) {
            if (!record->ReadString(name) || !record->ReadString(value)) {
                out.resize(i);
                return false;
            }
            out[i] = {name.CStr(), value.CStr()};
        }
        return true;
    }

    // The service's own operation after the system-service slots.
    virtual void UpdateContentCrc(uint8_t state[16], const void* bytes, uint32_t length, bool continuing) {
        QHUpdateContentCrc(state, bytes, length, continuing);
    }

    ~cQHContentRegistry() override = default;

private:
    void InsertId(uint16_t index, const cQHContentId& id, const std::string& path) {
        mRegistries[index].ids[id] = path;
        mIdIndex.Insert(index, id);
    }
    void RemoveId(uint16_t index, const cQHContentId& id) {
        sRegistryFile& registry = mRegistries[index];
        auto it = registry.ids.find(id);
        if (it == registry.ids.end())
            return;
        mPaths.erase(it->second);
        registry.ids.erase(it);
        registry.dirty = true;
        mIdIndex.Erase(index, id);
    }
    void ClearIds(uint16_t index) {
        for (const auto& entry : mRegistries[index].ids)
            mIdIndex.Erase(index, entry.first);
        mRegistries[index].ids.clear();
    }

    // A new, dirty registry. The old file stays until the registry is
    // saved, which replaces it.
    uint16_t AddRegistry(const cQHContentVersion& version, const std::string& path) {
        sRegistryFile registry;
        registry.dirty = true;
        registry.version = version;
        registry.path = path;
        mRegistries.push_back(std::move(registry));
        return static_cast<uint16_t>(mRegistries.size() - 1);
    }

    void AddPackage(uint16_t index, cIJBPersistDBSegment* segment, const cQHContentId& id) {
        const std::string portable = QHToPortablePath(SegmentPath(segment).c_str());
        InsertId(index, id, portable);
        mRegistries[index].dirty = true;
        mPaths.emplace(portable, id);
    }

    // Every mounted package outside the user data folder whose id can be
    // computed.
    template <class Fn>
    void ForEachCandidate(Fn fn) {
        if (!mResources)
            return;
        uint32_t none = 0;
        const uint32_t count = mResources->GetSegments(nullptr, none);
        std::vector<cIJBPersistDBSegment*> segments(count, nullptr);
        uint32_t filled = count;
        mResources->GetSegments(segments.data(), filled);
        for (uint32_t i = 0; i < filled && i < count; ++i) {
            cIJBPersistDBSegment* segment = segments[i];
            if (!segment)
                continue;
            const std::string folder = FolderWithSlash(SegmentPath(segment));
            cQHContentId id;
            if ((mUserPrefix.empty() || !StartsWithNoCase(folder, mUserPrefix)) && ComputeContentId(segment, id))
                fn(segment, id);
            segment->Release();
        }
    }

    void Load() {
        mRegistries.clear();
        mPaths.clear();
        mIdIndex.Clear();
        mRegistries.resize(kQHContentRegistryCount);
        mRegistries[0].path = Directory(kQHDirUserContentRegistry, static_cast<JBWord>(-1));
        for (int i = 1; i < kQHContentRegistryCount; ++i)
            mRegistries[i].path = Directory(kQHDirProductContentRegistry, static_cast<JBWord>(1u << (i - 1)));
        for (uint16_t i = 0; i < kQHContentRegistryCount; ++i)
            if (!mRegistries[i].path.empty() && PathExists(cXKString(mRegistries[i].path.c_str())))
                ReadRegistryFile(i);
    }

    void ReadRegistryFile(uint16_t index) {
        sRegistryFile& registry = mRegistries[index];
        std::vector<std::pair<cQHContentId, std::string>> ids;
        QHReadContentRegistryFile(registry.path.c_str(), registry.version, ids);
        for (const auto& [id, path] : ids) {
            InsertId(index, id, path);
            mPaths.emplace(path, id);
        }
    }

    static bool WriteRegistryFile(const sRegistryFile& registry, const std::string& path) {
        cJBRefPtr<cIJBPersistDBSegment> segment = NewPackage(path);
        if (!segment || !segment->Open(true, true))
            return false;
        bool ok = false;
        {
            cOpenRecord header(segment.Get(), RecordKey(kQHContentHeaderGroup), kJBRecordAccessReadWrite);
            ok = header && header->WriteUint32(1) && header->WriteUint32(registry.version.major) &&
                 header->WriteUint16(registry.version.minor) && header->WriteUint16(registry.version.build);
            ok = header.Close(ok) && ok;
        }
        if (ok) {
            cOpenRecord ids(segment.Get(), RecordKey(kQHContentIdsGroup), kJBRecordAccessReadWrite);
            ok = ids && ids->WriteUint32(1) && ids->WriteUint32(static_cast<uint32_t>(registry.ids.size()));
            for (auto it = registry.ids.begin(); ok && it != registry.ids.end(); ++it)
                ok = ids->WriteUint32Array(it->first.words, 4) && ids->WriteString(cXKString(it->second.c_str()));
            ok = ids.Close(ok) && ok;
        }
        ok = ok && segment->Flush();
        ok = segment->Close() && ok;
        segment->Shutdown();
        return ok;
    }

    bool mInitialised = false;
    std::vector<sRegistryFile> mRegistries;
    std::map<std::string, cQHContentId, sNoCaseLess> mPaths;
    // Which registries hold an id (bit i: registry i), so a lookup by id is
    // one hash probe however many registries there are.
    cQHContentIdIndex mIdIndex;
    std::string mUserPrefix;
    cJBRefPtr<cIJBPersistResourceManager> mResources;
};

cIJBUnknown* NewContentRegistry() { return static_cast<cIJBSystemService*>(new cQHContentRegistry); }

}  // namespace

void QHRegisterContentRegistryClass(cJBCOMDirector& director) {
    director.RegisterClassFactory(kQHCLSID_cQHContentRegistry, &NewContentRegistry);
}

cIQHContentRegistry* QHCreateContentRegistry() {
    cIQHContentRegistry* registry = new cQHContentRegistry;
    registry->AddRef();
    return registry;
}
