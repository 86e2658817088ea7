// Catalog texts (the name, description and third text of a game object) and
// the view of a string table as a resource of its own.

#include <algorithm>
#include <cstring>

#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBLocale.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/game/h/QHMemoryRecord.h"
#include "persist/game/h/QHPersistSystem.h"
#include "persist/game/h/QHStringTable.h"

namespace {

constexpr uint32_t kCATS = 0x43415453;
constexpr uint32_t kCTSS = 0x43545353;

cJBRefPtr<cIQHStringTable> NewTable() {
    cJBRefPtr<cIQHStringTable> table;
    QHCreateStringTable()->QueryInterface(kJBIID_cIQHStringTable, table.ReceiveInto());
    return table;
}

cJBRefPtr<cIQHResourceFile> NewResourceFile() {
    cJBRefPtr<cIQHResourceFile> file;
    if (cIJBCOM* com = GetCOM())
        com->GetClassObject(kQHCLSID_cQHResourceFile, kJBIID_cIQHResourceFile, file.ReceiveInto());
    return file;
}

// ---------------------------------------------------------------- catalog texts

class cQHCatalogTexts final : public cJBUnknownImplOf<cIQHCatalogTexts> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHCatalogTexts*>(this), iid, out, {kJBIID_cIQHCatalogTexts}) ||
               cJBUnknownImplOf<cIQHCatalogTexts>::QueryInterface(iid, out);
    }

    int32_t Load(cIQHResourceFile* file, uint32_t instance) override {
        mName->SetCStr("");
        mThird->SetCStr("");
        mDescription->SetCStr("");
        if (!file)
            return -1;
        cJBRefPtr<cIQHMemoryRecord> old;
        if (file->OpenResourceById(kCATS, static_cast<uint16_t>(instance),
                                   reinterpret_cast<cIQHMemoryRecord**>(old.ReceiveInto())) &&
            old) {
            QHReadCatalogRecord(old->GetPayload(), old->GetPayloadSize(), *mDescription, *mName);
            return 0;
        }
        cJBRefPtr<cIQHStringTable> table = Fetch(file, instance);
        if (!table)
            return -1;
        table->GetString(*mName, 1, kQHCurrentLanguage);
        table->GetString(*mDescription, 2, kQHCurrentLanguage);
        table->GetString(*mThird, 3, kQHCurrentLanguage);
        return 0;
    }

    int32_t Save(cIQHResourceFile* file, uint32_t instance) override {
        if (!file)
            return -1;
        cJBRefPtr<cIQHStringTable> table = Fetch(file, instance);
        if (!table) {
            table = NewTable();
            table->SetTableKey(TableKey(file, instance));
        }
        Put(*table, kQHCurrentLanguage);
        uint32_t code = 1;
        if (cIJBLocaleService* locale = GetLocale())
            code = locale->GetLanguage();
        if (code != 1)
            Put(*table, 0);
        // The old record goes only once its texts are safe in the table.
        if (!QHSaveStringTable(*table))
            return -1;
        cJBRefPtr<cIQHMemoryRecord> old;
        if (file->OpenResourceById(kCATS, static_cast<uint16_t>(instance),
                                   reinterpret_cast<cIQHMemoryRecord**>(old.ReceiveInto())) &&
            old)
            file->DeleteResource(old.Get());
        return 0;
    }

    bool GetName(cIJBString& out) override { return Copy(*mName, out); }
    bool GetNameRef(cIJBString** out) override { return Ref(mName, out); }
    bool GetThird(cIJBString& out) override { return Copy(*mThird, out); }
    bool GetThirdRef(cIJBString** out) override { return Ref(mThird, out); }
    bool GetDescription(cIJBString& out) override { return Copy(*mDescription, out); }
    bool GetDescriptionRef(cIJBString** out) override { return Ref(mDescription, out); }
    bool SetName(const cIJBString& text) override { return Copy(text, *mName); }
    bool SetThird(const cIJBString& text) override { return Copy(text, *mThird); }
    bool SetDescription(const cIJBString& text) override { return Copy(text, *mDescription); }

private:
    static cJBResourceKey TableKey(cIQHResourceFile* file, uint32_t instance) {
        return cJBResourceKey{kCTSS, file->GetGroup(), instance & 0xFFFF, 0};
    }
    static cJBRefPtr<cIQHStringTable> Fetch(cIQHResourceFile* file, uint32_t instance) {
        cJBRefPtr<cIQHStringTable> table;
        if (cIQHPersistSystem* persist = GetPersistSystem())
            persist->GetResource(TableKey(file, instance), kJBIID_cIQHStringTable, table.ReceiveInto(), 0, 0);
        return table;
    }
    void Put(cIQHStringTable& table, uint8_t lang) {
        table.SetString(*mName, 1, lang);
        table.SetString(*mDescription, 2, lang);
        table.SetString(*mThird, 3, lang);
    }
    static bool Copy(const cIJBString& from, cIJBString& to) {
        to.AssignString(from);
        return true;
    }
    static bool Ref(const cJBRefPtr<cIJBString>& text, cIJBString** out) {
        if (!out)
            return false;
        text->AddRef();
        *out = text.Get();
        return true;
    }

    cJBRefPtr<cIJBString> mName{new cXKString};
    cJBRefPtr<cIJBString> mThird{new cXKString};
    cJBRefPtr<cIJBString> mDescription{new cXKString};
};

// ---------------------------------------------------------------- view

constexpr uint32_t kViewType = kQHCLSID_cQHStringTableView;

class cQHStringTableView final : public cJBUnknownImplOf<cIQHStringTableView>, public cIJBPersistResource {
public:
    cQHStringTableView() : mTable(NewTable()) {}

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHStringTableView*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHStringTableView}) ||
               JBAnswerInterface(static_cast<cIJBPersistResource*>(this), iid, out, {kJBIID_cIJBPersistResource});
    }
    uint32_t AddRef() override { return cJBUnknownImplOf::AddRef(); }
    uint32_t Release() override { return cJBUnknownImplOf::Release(); }

    // ---- cIQHStringTableView
    bool Clone(cIQHStringTableView** out) override {
        if (!out)
            return false;
        auto* copy = new cQHStringTableView;
        copy->mTable->CopyFrom(mTable.Get());
        copy->AddRef();
        *out = copy;
        return true;
    }
    int32_t Load(uint32_t group, uint32_t tableId) override {
        cJBRefPtr<cIQHResourceFile> file = NewResourceFile();
        if (!file)
            return -98;
        const int32_t code = file->OpenGroup(group, 4);
        return code != 0 ? code : Bind(file.Get(), tableId);
    }
    int32_t Bind(cIQHResourceFile* file, uint32_t tableId) override {
        mLowerCased = false;
        return mTable->Bind(file, static_cast<int32_t>(tableId));
    }
    uint32_t GetGroup() override { return mTable->GetResource()->GetGroup(); }
    uint32_t GetTableId() override { return static_cast<uint32_t>(static_cast<int32_t>(mTable->GetTableId())); }
    const cIJBString* GetStringRef(uint32_t index) override {
        return mTable->GetStringRef(static_cast<int32_t>(index) + 1, 0);
    }
    bool GetString(cIJBString& out, uint32_t index) override {
        return mTable->GetString(out, static_cast<int32_t>(index) + 1, 0);
    }
    bool GetComment(cIJBString& out, uint32_t index) override {
        return mTable->GetComment(out, static_cast<int32_t>(index) + 1);
    }
    uint32_t GetCount() override { return static_cast<uint32_t>(mTable->GetCount(0)); }
    void LowerCase() override {
        if (mLowerCased)
            return;
        cXKString text;
        for (int32_t i = 1, n = mTable->GetCount(0); i <= n; ++i) {
            text.SetCStr("");
            mTable->GetString(text, i, 0);
            text.MakeLower();
            mTable->SetString(text, i, 0);
        }
        mLowerCased = true;
    }
    bool IsLowerCased() override { return mLowerCased; }
    cIJBPersistResource* GetResource() override { return static_cast<cIJBPersistResource*>(this); }
    bool UsesCurrentLanguage() override { return false; }

    // ---- the resource: a key of its own type, not to be changed
    void GetKey(cJBResourceKey& out) override { out = cJBResourceKey{kViewType, GetGroup(), GetTableId(), 0}; }
    bool SetKey(const cJBResourceKey&) override { return false; }
    uint32_t GetType() override { return kViewType; }
    uint32_t GetInstance() override { return GetTableId(); }
    bool SetType(uint32_t) override { return false; }
    bool SetGroup(uint32_t) override { return false; }
    bool SetInstance(uint32_t) override { return false; }
    uint32_t GetRefCount() override { return cJBUnknownImplOf::GetRefCount(); }

private:
    ~cQHStringTableView() override = default;

    bool mLowerCased = false;
    cJBRefPtr<cIQHStringTable> mTable;
};

}  // namespace

void QHReadCatalogRecord(const uint8_t* payload, uint32_t size, cIJBString& description, cIJBString& name) {
    // Up to two zero-terminated texts; a text without its terminator ends
    // with the payload.
    const char* at = reinterpret_cast<const char*>(payload);
    const char* end = at + size;
    const char* zero = size ? static_cast<const char*>(std::memchr(at, 0, size)) : nullptr;
    description.SetChars(at, static_cast<uint32_t>((zero ? zero : end) - at));
    if (zero && zero + 1 < end) {
        at = zero + 1;
        zero = static_cast<const char*>(std::memchr(at, 0, static_cast<std::size_t>(end - at)));
        name.SetChars(at, static_cast<uint32_t>((zero ? zero : end) - at));
    }
}

cIJBUnknown* QHCreateCatalogTexts() { return static_cast<cIQHCatalogTexts*>(new cQHCatalogTexts); }
cIJBUnknown* QHCreateStringTableView() { return static_cast<cIQHStringTableView*>(new cQHStringTableView); }
