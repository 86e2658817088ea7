#include "persist/game/h/QHPropertySetResource.h"

#include <vector>

#include "framework/diagnostics/h/JBPropertyDocument.h"
#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBPersist.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "framework/text/h/JBTextUtils.h"
#include "persist/framework/h/JBPersistResource.h"
#include <cstdlib>

namespace {

bool IsKeyedType(uint32_t type) { return type == kQHTypeKeyedPropertySetXml || type == kQHTypeKeyedPropertySetBinary; }
bool IsOurType(uint32_t type) {
    return type == kQHTypeNamedPropertySetXml || type == kQHTypeNamedPropertySetBinary || IsKeyedType(type);
}
bool IsBinaryType(uint32_t type) {
    return type == kQHTypeNamedPropertySetBinary || type == kQHTypeKeyedPropertySetBinary;
}

// The resource: the loaded-resource base first, the set (a counted object
// of its own, reached through QueryInterface) and the document interface.
class cQHPropertySetResource final : public cJBPersistResource, public cIQHPropertySetDocument {
public:
    explicit cQHPropertySetResource(bool keyed) {
        if (keyed)
            mKeyed = cJBRefPtr<cJBPropertySetUint32>(new cJBPropertySetUint32);
        else
            mNamed = cJBRefPtr<cJBPropertySetString>(new cJBPropertySetString);
    }

    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out)
            return false;
        if (iid == kQHIID_cIQHPropertySetDocument) {
            *out = static_cast<cIQHPropertySetDocument*>(this);
            AddRef();
            return true;
        }
        if (iid == kJBIID_cXKPropertyHolderBase && mNamed)
            return mNamed->QueryInterface(iid, out);
        if (iid == kJBIID_cJBPropertySetUint32 && mKeyed)
            return mKeyed->QueryInterface(iid, out);
        return cJBPersistResource::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBPersistResource::AddRef(); }
    uint32_t Release() override { return cJBPersistResource::Release(); }

    bool Read(cXKIStream& stream, cXKPropertyHolderBase& into, bool) override {
        cJBRefPtr<cIJBPersistDBRecord> record = JBQueryRef<cIJBPersistDBRecord>(&stream, kJBIID_cIJBPersistDBRecord);
        if (!record)
            return Xml() && mXml->Read(stream, into, false);
        // The first word picks the document; the reader starts again where
        // the document starts.
        const uint32_t start = record->GetPosition();
        uint8_t word[4];
        if (!record->Read(word, 4) || !record->SetPosition(start))
            return false;
        const uint32_t first = uint32_t(word[0]) | uint32_t(word[1]) << 8 | uint32_t(word[2]) << 16 |
                               uint32_t(word[3]) << 24;
        if (first == kQHPropertySetBinaryMagic || first == kQHPropertySetOldBinaryMagic)
            return Binary() && mBinary->Read(stream, into, true);
        // XML text: the rest of the record in one read.
        const uint32_t size = record->GetSize();
        if (size < start)
            return false;
        std::vector<char> text(size - start);
        if (!text.empty() && !record->Read(text.data(), static_cast<uint32_t>(text.size())))
            return false;
        cJBRefPtr<cXKMemoryStream> memory(new cXKMemoryStream);
        return memory->Write(text.data(), static_cast<uint32_t>(text.size())) && Xml() &&
               mXml->Read(*static_cast<cXKIStream*>(memory.Get()), into, false);
    }

    bool Write(cXKOStream& stream, cXKPropertyHolderBase& from, bool binary) override {
        const bool made = binary ? Binary() : Xml();
        cIQHPropertySetDocument* document = binary ? mBinary.Get() : mXml.Get();
        if (!made || !document->Write(stream, from, binary))
            return false;
        // A record keeps no bytes of a longer document written before.
        if (cJBRefPtr<cIJBPersistDBRecord> record = JBQueryRef<cIJBPersistDBRecord>(&stream, kJBIID_cIJBPersistDBRecord))
            return record->SetLength(record->GetPosition());
        return true;
    }

    cJBPropertySetString* Named() const { return mNamed.Get(); }
    cJBPropertySetUint32* Keyed() const { return mKeyed.Get(); }

private:
    ~cQHPropertySetResource() override = default;

    bool Xml() {
        if (!mXml)
            mXml = cJBRefPtr<cIQHPropertySetDocument>::Adopt(QHCreatePropertySetXMLDocument());
        return mXml.Get() != nullptr;
    }
    bool Binary() {
        if (!mBinary)
            mBinary = cJBRefPtr<cIQHPropertySetDocument>::Adopt(QHCreatePropertySetBinaryDocument());
        return mBinary.Get() != nullptr;
    }

    cJBRefPtr<cJBPropertySetString> mNamed;
    cJBRefPtr<cJBPropertySetUint32> mKeyed;
    cJBRefPtr<cIQHPropertySetDocument> mXml;
    cJBRefPtr<cIQHPropertySetDocument> mBinary;
};

// A number-keyed set travels in the documents under the key's name
// ("0x%08x"); a name that is no number fails the read, the rest stay.
bool CopyNamedToKeyed(cXKPropertyHolderBase& from, cJBPropertySetUint32& into) {
    bool ok = true;
    std::string name;
    Any* value = nullptr;
    for (bool more = from.First(&name, &value); more; more = from.Next(&name, &value)) {
        const char* text = name.c_str();
        char* end = nullptr;
        const bool hex = name.size() > 2 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X');
        const unsigned long key = std::strtoul(hex ? text + 2 : text, &end, hex ? 16 : 10);
        if (name.empty() || !end || *end != '\0' || key > 0xFFFFFFFFul || !value) {
            ok = false;
            continue;
        }
        ok = into.SetProperty(static_cast<uint32_t>(key), *value) && ok;
    }
    return ok;
}

void CopyKeyedToNamed(cJBPropertySetUint32& from, cJBPropertySetString& into) {
    uint32_t key = 0;
    Any* value = nullptr;
    cXKString name;
    for (bool more = from.First(&key, &value); more; more = from.Next(&key, &value))
        if (value)
            into.SetProperty(from.GetKeyName(key, name), *value);
}

class cQHPropertySetResourceFactory final : public cJBResourceFactory {
protected:
    bool DoCreateResource(uint32_t type, uint32_t iid, void** out) override {
        if (!IsOurType(type))
            return false;
        cJBRefPtr<cQHPropertySetResource> resource(new cQHPropertySetResource(IsKeyedType(type)));
        resource->SetType(type);
        return resource->QueryInterface(iid, out);
    }

    bool DoReadResource(cIJBPersistResource* resource, cIJBPersistDBSerialRecord* serial) override {
        cIJBPersistDBRecord* record = serial ? serial->GetRecord() : nullptr;
        if (!record || !record->GetKey() || !IsOurType(record->GetKey()->type))
            return false;
        cJBRefPtr<cXKIStream> stream = JBQueryRef<cXKIStream>(record, kJBIID_cXKIStream);
        cJBRefPtr<cIQHPropertySetDocument> document =
            JBQueryRef<cIQHPropertySetDocument>(resource, kQHIID_cIQHPropertySetDocument);
        if (!stream || !document)
            return false;
        if (!IsKeyedType(record->GetKey()->type)) {
            cJBRefPtr<cXKPropertyHolderBase> set = JBQueryRef<cXKPropertyHolderBase>(resource, kJBIID_cXKPropertyHolderBase);
            return set && document->Read(*stream, *set, false);
        }
        cJBRefPtr<cJBPropertySetUint32> set = JBQueryRef<cJBPropertySetUint32>(resource, kJBIID_cJBPropertySetUint32);
        if (!set)
            return false;
        cJBRefPtr<cJBPropertySetString> named(new cJBPropertySetString);
        const bool read = document->Read(*stream, *named, false);
        return CopyNamedToKeyed(*named, *set) && read;
    }

    bool DoWriteResource(cIJBPersistResource* resource, cIJBPersistDBSerialRecord* serial) override {
        cIJBPersistDBRecord* record = serial ? serial->GetRecord() : nullptr;
        if (!record || !record->GetKey() || !IsOurType(record->GetKey()->type))
            return false;
        const uint32_t type = record->GetKey()->type;
        cJBRefPtr<cXKOStream> stream = JBQueryRef<cXKOStream>(record, kJBIID_cXKOStream);
        cJBRefPtr<cIQHPropertySetDocument> document =
            JBQueryRef<cIQHPropertySetDocument>(resource, kQHIID_cIQHPropertySetDocument);
        if (!stream || !document)
            return false;
        if (!IsKeyedType(type)) {
            cJBRefPtr<cXKPropertyHolderBase> set = JBQueryRef<cXKPropertyHolderBase>(resource, kJBIID_cXKPropertyHolderBase);
            return set && document->Write(*stream, *set, IsBinaryType(type));
        }
        cJBRefPtr<cJBPropertySetUint32> set = JBQueryRef<cJBPropertySetUint32>(resource, kJBIID_cJBPropertySetUint32);
        if (!set)
            return false;
        cJBRefPtr<cJBPropertySetString> named(new cJBPropertySetString);
        CopyKeyedToNamed(*set, *named);
        return document->Write(*stream, *named, IsBinaryType(type));
    }
};

cIJBUnknown* NewPropertySetFactory() { return static_cast<cIJBResourceFactory*>(new cQHPropertySetResourceFactory); }

}  // namespace

void QHRegisterPropertySetFactoryClass(cJBCOMDirector& director) {
    director.RegisterClassFactory(kQHCLSID_cQHPropertySetResourceFactory, &NewPropertySetFactory);
}

cIJBResourceFactory* QHCreatePropertySetFactory() {
    cIJBResourceFactory* factory = new cQHPropertySetResourceFactory;
    factory->AddRef();
    return factory;
}
