#include "persist/game/h/QHResourceHelpers.h"

#include <cstring>
#include <string>
#include <vector>

#include "commandparser/h/JBPathSource.h"
#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBPersist.h"
#include "framework/kernel/h/JBPersistSegment.h"
#include "framework/kernel/h/JBPersistSystem.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/framework/h/JBResourceName.h"

cJBResourceKey MakeResourceKey(const char* name, uint32_t type, const char* groupText) {
    cJBResourceKey key;
    ParseResourceName(key, name ? name : "", type, groupText);
    return key;
}

namespace {

cIJBPersistResourceManager* Manager() {
    cIQHPersistSystem* system = GetPersistSystem();
    return system ? system->GetResourceManager() : GetResourceManager();
}

// A record opened by key, closed (committed) on destruction.
class cKeyedRecord {
public:
    cKeyedRecord(cIJBPersistResourceManager* manager, const cJBResourceKey& key) : mManager(manager), mKey(key) {
        if (manager)
            manager->OpenRecord(key, &mRecord, false);
    }
    ~cKeyedRecord() {
        if (mRecord)
            mManager->CloseRecord(mKey, mRecord);
    }
    cKeyedRecord(const cKeyedRecord&) = delete;
    cKeyedRecord& operator=(const cKeyedRecord&) = delete;
    cIJBPersistDBRecord* Get() const { return mRecord; }

private:
    cIJBPersistResourceManager* mManager;
    cJBResourceKey mKey;
    cIJBPersistDBRecord* mRecord = nullptr;
};

}  // namespace

bool LoadFromResource(cIJBStreamable& object, const cJBResourceKey& key) {
    cKeyedRecord record(Manager(), key);
    cJBRefPtr<cXKIStream> stream;
    if (!record.Get() || !record.Get()->QueryInterface(kJBIID_cXKIStream, stream.ReceiveInto()) || !stream)
        return false;
    return object.Read(*stream);
}

bool SaveToResource(cIJBStreamable& object, const cJBResourceKey& key) {
    cIQHPersistSystem* system = GetPersistSystem();
    cJBRefPtr<cIJBPersistDBSegment> segment;
    if (!system || !system->GetBestSegment(key, kJBIID_cIJBPersistDBSegment, segment.ReceiveInto()) || !segment)
        return false;
    cIJBPersistDBRecord* record = nullptr;
    if (!segment->OpenRecord(key, &record, kJBRecordAccessReadWrite) || !record)
        return false;
    cJBRefPtr<cXKOStream> stream;
    bool ok = record->SetPosition(0) && record->QueryInterface(kJBIID_cXKOStream, stream.ReceiveInto()) && stream &&
              object.Write(*stream);
    stream.Reset();
    ok = ok && record->SetLength(record->GetPosition());
    ok = ok ? segment->CloseRecord(record) : (segment->AbortRecord(record), false);
    record->Release();
    if (ok)
        system->NoteRecordWritten(segment.Get(), key, true);
    return ok;
}

namespace {

class cQHPackedPathSource final : public cJBUnknownImplOf<cIJBPathSource> {
public:
    explicit cQHPackedPathSource(uint32_t type) : mType(type) {}

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBPathSource*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIJBPathSource});
    }
    bool IsSupportedPath(const char* path) override {
        return path && std::strncmp(path, kQHPackedPathPrefix, std::strlen(kQHPackedPathPrefix)) == 0;
    }
    bool Exists(const char* path) override {
        cIJBPersistResourceManager* manager = Manager();
        return IsSupportedPath(path) && manager && manager->HasRecord(KeyOf(path));
    }
    bool ReadFile(const char* path, std::vector<char>& out) override {
        if (!IsSupportedPath(path))
            return false;
        const cJBResourceKey key = KeyOf(path);
        cKeyedRecord record(Manager(), key);
        if (!record.Get())
            return false;
        const uint32_t size = record.Get()->GetSize();
        out.assign(static_cast<std::size_t>(size) + 1, '\0');
        return size == 0 || record.Get()->Read(out.data(), size);
    }
    void ResolvePath(const char* path, const char* relativeTo, cIJBString& out) override {
        const std::string base = relativeTo ? relativeTo : "";
        const std::size_t slash = base.rfind('/');
        out.SetCStr(((slash == std::string::npos ? std::string() : base.substr(0, slash + 1)) + (path ? path : ""))
                        .c_str());
    }
    bool NormalizePath(const char*, cIJBString&) override { return false; }

private:
    // The name after the prefix, its extension dropped.
    cJBResourceKey KeyOf(const char* path) const {
        std::string name = path + std::strlen(kQHPackedPathPrefix);
        const std::size_t dot = name.rfind('.');
        if (dot != std::string::npos)
            name.resize(dot);
        return MakeResourceKey(name.c_str(), mType, nullptr);
    }

    uint32_t mType;
};

}  // namespace

cIJBPathSource* QHCreatePackedPathSource(uint32_t type) { return new cQHPackedPathSource(type); }

bool GetJpegCodec(cIJBUnknown** out) {
    if (!out)
        return false;
    if (cIJBPersistResourceManager* manager = Manager()) {
        cIJBResourceFactory* factory = nullptr;
        if (manager->GetFactoryForType(kQHTypeJpegFactory, &factory) && factory) {
            const bool ok = factory->QueryInterface(kQHIID_cIQHJpegCodec, reinterpret_cast<void**>(out));
            factory->Release();
            if (ok)
                return true;
        }
    }
    cIJBCOM* com = GetCOM();
    return com && com->GetClassObject(kQHCLSID_cQHJpegCodec, kQHIID_cIQHJpegCodec, reinterpret_cast<void**>(out)) &&
           *out;
}
