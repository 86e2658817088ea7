#include "persist/game/h/QHSoundNameLookup.h"

#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBPersist.h"
#include "framework/kernel/h/JBPersistSystem.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHMemoryRecord.h"
#include "persist/game/h/QHPersistSystem.h"
#include "persist/game/h/QHStringTable.h"

namespace {

class cQHSoundNameLookup final : public cJBUnknownImplOf<cIQHSoundNameLookup> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHSoundNameLookup*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kQHIID_cIQHSoundNameLookup});
    }

    bool Load(cIQHResourceFile* source, uint16_t soundNumber) override {
        if (!source)
            return false;
        // The names table first: entry n + 1 names sound n.
        const cJBResourceKey key{kQHTypeSoundNames, source->GetGroup(), kQHSoundNamesInstance, 0};
        cIQHPersistSystem* system = GetPersistSystem();
        cIJBPersistResourceManager* manager = system ? system->GetResourceManager() : GetResourceManager();
        cJBRefPtr<cIQHStringTable> table;
        cXKString text;
        if (manager && manager->GetResource(key, kJBIID_cIQHStringTable, table.ReceiveInto(), 0, 0) && table &&
            table->GetString(text, static_cast<int32_t>(soundNumber) + 1, kQHCurrentLanguage)) {
            mNumber = soundNumber;
            mName.SetCStr(text.CStr());
            return true;
        }
        // Then the sound resource's own name.
        cJBRefPtr<cIQHMemoryRecord> record;
        cIQHMemoryRecord* found = nullptr;
        if (!source->OpenResourceById(kQHTypeSoundResource, soundNumber, &found) || !found)
            return false;
        record = cJBRefPtr<cIQHMemoryRecord>::Adopt(found);
        uint16_t number = soundNumber;
        record->GetName(text);
        source->GetResourceIdOf(record.Get(), number);
        mNumber = number;
        mName.SetCStr(text.CStr());
        return true;
    }
    bool Reserved4(JBWord) override { return false; }
    bool GetName(cIJBString& out) override {
        out.SetCStr(mName.CStr());
        return true;
    }
    void SetName(const cIJBString& name) override { mName.SetCStr(name.CStr()); }
    uint32_t GetSoundNumber() override { return mNumber; }
    void SetSoundNumber(uint32_t number) override { mNumber = number; }

private:
    uint32_t mNumber = 0;
    cXKString mName;
};

cIJBUnknown* NewSoundNameLookup() { return static_cast<cIQHSoundNameLookup*>(new cQHSoundNameLookup); }

}  // namespace

cIQHSoundNameLookup* QHCreateSoundNameLookup() {
    cIQHSoundNameLookup* lookup = new cQHSoundNameLookup;
    lookup->AddRef();
    return lookup;
}

void QHRegisterSoundNameLookupClass(cJBCOMDirector& director) {
    director.RegisterClassFactory(kQHCLSID_cQHSoundNameLookup, &NewSoundNameLookup);
}
