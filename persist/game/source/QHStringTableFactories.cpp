// The factories that connect string tables to the resource manager: tables
// by resource type, and single strings or comments of a table by string key.

#include <cstdint>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/framework/h/XKStringResource.h"
#include "persist/game/h/QHPersistSystem.h"
#include "persist/game/h/QHStringTable.h"

namespace {

constexpr uint32_t kSTR = 0x53545223;  // 'STR#'

// The resource-factory slots with a plain count; the Do slots are not used
// (every public slot is answered here).
class cFactoryBase : public cJBUnknownImplOf<cIJBResourceFactory> {
public:
    using cIJBResourceFactory::CreateFromRecord;
    bool CreateFromRecord(cIJBPersistDBRecord* record, uint32_t iid, void** out) override {
        return CreateFromRecord(record, iid, out, 0, 0);
    }

protected:
    ~cFactoryBase() override = default;
    bool DoCreateResource(uint32_t, uint32_t, void**) override { return false; }
    bool DoReadResource(cIJBPersistResource*, cIJBPersistDBSerialRecord*) override { return false; }
    bool DoWriteResource(cIJBPersistResource*, cIJBPersistDBSerialRecord*) override { return false; }
};

// A new table answered under iid.
bool NewTable(const cJBResourceKey& key, bool viaResource, uint32_t iid, void** out) {
    cJBRefPtr<cIQHStringTable> table;
    cIJBUnknown* made = QHCreateStringTable();
    made->QueryInterface(kJBIID_cIQHStringTable, table.ReceiveInto());
    if (viaResource)
        table->GetResource()->SetKey(key);
    else
        table->SetTableKey(key);
    return table->QueryInterface(iid, out);
}

class cQHStringTableFactory final : public cFactoryBase {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBResourceFactory*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIJBResourceFactory});
    }
    // The record is not read: the table reads its languages by key later.
    bool CreateFromRecord(cIJBPersistDBRecord* record, uint32_t iid, void** out, uint32_t, uint32_t) override {
        const cJBResourceKey* key = record ? record->GetKey() : nullptr;
        return key && NewTable(*key, false, iid, out);
    }
    bool CreateResource(uint32_t type, uint32_t iid, void** out, uint32_t, uint32_t) override {
        return NewTable(cJBResourceKey{type, 0, 0, 0}, true, iid, out);
    }
    bool ReadResource(cIJBPersistResource*, cIJBPersistDBRecord*) override { return false; }
    bool WriteResource(cIJBPersistResource* resource, cIJBPersistDBRecord* record) override {
        cJBRefPtr<cIQHStringTable> table;
        cJBRefPtr<cXKOStream> stream;
        if (!resource || !record || !resource->QueryInterface(kQHIID_cQHStringTableSelf, table.ReceiveInto()) ||
            !record->QueryInterface(kJBIID_cXKOStream, stream.ReceiveInto()) || !table || !stream)
            return false;
        return QHWriteStringTable(*table, *stream, true);
    }
};

// The string (or, for comments, the comment) of a string key: the table is
// {STR#, group, instance >> 16, instance-high}, the number instance & 0xFFFF.
class cQHTableStringFactory final : public cIQHStringFactory, public cFactoryBase {
public:
    explicit cQHTableStringFactory(bool comments) : mComments(comments) {}

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHStringFactory*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHStringFactory}) ||
               JBAnswerInterface(static_cast<cIJBResourceFactory*>(this), iid, out, {kJBIID_cIJBResourceFactory});
    }
    uint32_t AddRef() override { return cFactoryBase::AddRef(); }
    uint32_t Release() override { return cFactoryBase::Release(); }

    // cIQHStringFactory
    bool Reserved3(JBWord, JBWord, JBWord, JBWord, JBWord, JBWord) override { return false; }
    bool Reserved4(JBWord, JBWord, JBWord, JBWord, JBWord, JBWord) override { return false; }
    bool Reserved5(JBWord, JBWord) override { return false; }
    bool Reserved6(JBWord, JBWord) override { return false; }
    bool CreateString(const cJBResourceKey& key, uint32_t iid, void** out, uint32_t languageCode,
                      uint32_t spare) override {
        return DoCreateString(key, iid, out, languageCode, spare);
    }
    bool DoCreateString(const cJBResourceKey& key, uint32_t iid, void** out, uint32_t languageCode,
                        uint32_t) override {
        cIJBPersistResourceManager* manager = GetResourceManager();
        if (!manager || !out)
            return false;
        const cJBResourceKey tableKey{kSTR, key.group, key.instance >> 16, key.instanceHigh};
        cJBRefPtr<cIQHStringTable> table;
        if (!manager->GetResource(tableKey, kJBIID_cIQHStringTable, table.ReceiveInto(), 0, 0) || !table)
            return false;
        cJBRefPtr<cIJBString> text;
        cIJBUnknown* made = JBCreateStringResource();
        made->QueryInterface(kJBIID_cIJBString, text.ReceiveInto());
        const int32_t number = static_cast<int32_t>(key.instance & 0xFFFF);
        // Language code 0 is the current language (the byte 0xFF).
        const bool found = mComments ? table->GetComment(*text, number)
                                     : table->GetString(*text, number, static_cast<uint8_t>(languageCode - 1));
        return found && text->QueryInterface(iid, out);
    }

    // The strings of a table are not records of their own.
    bool CreateFromRecord(cIJBPersistDBRecord*, uint32_t, void**, uint32_t, uint32_t) override { return false; }
    bool CreateResource(uint32_t, uint32_t, void**, uint32_t, uint32_t) override { return false; }
    bool ReadResource(cIJBPersistResource*, cIJBPersistDBRecord*) override { return false; }
    bool WriteResource(cIJBPersistResource*, cIJBPersistDBRecord*) override { return false; }

private:
    ~cQHTableStringFactory() override = default;
    bool mComments;
};

}  // namespace

cIJBUnknown* QHCreateStringTableFactory() { return static_cast<cIJBResourceFactory*>(new cQHStringTableFactory); }
cIJBUnknown* QHCreateTableStringFactory() {
    return static_cast<cIQHStringFactory*>(new cQHTableStringFactory(false));
}
cIJBUnknown* QHCreateTableCommentFactory() {
    return static_cast<cIQHStringFactory*>(new cQHTableStringFactory(true));
}
