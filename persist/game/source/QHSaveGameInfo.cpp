#include "persist/game/h/QHSaveGameInfo.h"

#include <cstdio>
#include <string>

#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBPersist.h"
#include "framework/kernel/h/JBPersistSystem.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/system/h/XKSysInfo.h"
#include "framework/text/h/JBLocale.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/game/h/QHPropertySetResource.h"

namespace {

std::string KeyName(uint32_t key) {
    char text[16];
    std::snprintf(text, sizeof text, "%u", key);
    return text;
}

// The number the name's leading digits give; 0 without any.
uint32_t KeyOfName(const std::string& name) {
    uint32_t key = 0;
    for (char c : name) {
        if (c < '0' || c > '9')
            break;
        key = key * 10 + static_cast<uint32_t>(c - '0');
    }
    return key;
}

class cQHSaveGameInfo final : public cJBUnknownImplOf<cIQHSaveGameInfo> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHSaveGameInfo*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kQHIID_cIQHSaveGameInfo});
    }

    void Fill() override {
        cIJBFrameWork* framework = GetFrameWork();
        cIJBApplication* app = framework ? framework->GetApplication() : nullptr;
        if (!EnsurePropertySet() || !app)
            return;
        const char* name = app->GetName();
        SetString(kQHSaveGameAppName, name ? name : "");
        cXKString version;
        cXKVersionInfo info;
        info.GetFileVersion(version);
        SetString(kQHSaveGameAppVersion, version.CStr());
        if (cIJBLocaleService* locale = GetLocale())
            SetUint(kQHSaveGameLanguage, locale->GetLanguage());
    }

    void SetUint(uint32_t key, uint32_t value) override { Store(key, AnyUint32(value)); }
    void SetString(uint32_t key, const char* text) override { Store(key, AnyString(text ? text : "")); }
    bool GetUint(uint32_t key, uint32_t& out) override {
        Any* value = mSet ? mSet->GetProperty(KeyName(key).c_str()) : nullptr;
        if (!value || value->GetTypeId() != AnyUint32::kTypeId)
            return false;
        out = static_cast<AnyUint32*>(value)->Get();
        return true;
    }
    bool GetString(uint32_t key, cIJBString& out) override {
        Any* value = mSet ? mSet->GetProperty(KeyName(key).c_str()) : nullptr;
        if (!value || value->GetTypeId() != AnyString::kTypeId)
            return false;
        out.SetCStr(static_cast<AnyString*>(value)->CStr());
        return true;
    }
    void ListKeys(std::vector<uint32_t>& out) override {
        if (!mSet)
            return;
        std::string name;
        Any* value = nullptr;
        for (bool more = mSet->First(&name, &value); more; more = mSet->Next(&name, &value))
            out.push_back(KeyOfName(name));
    }

    void Report(cIJBString& out) override {
        if (!mSet)
            return;
        std::string text = "===== Save Game Info =====\n";
        std::string name;
        Any* value = nullptr;
        for (bool more = mSet->First(&name, &value); more; more = mSet->Next(&name, &value)) {
            switch (KeyOfName(name)) {
            case kQHSaveGameAppName:
                text += "Application Name";
                break;
            case kQHSaveGameAppVersion:
                text += "Application Version";
                break;
            case kQHSaveGameLanguage:
                text += "Language";
                break;
            default:
                text += name;
            }
            text += " = ";
            if (value && value->GetTypeId() == AnyString::kTypeId)
                text += static_cast<AnyString*>(value)->CStr();
            else if (value && value->GetTypeId() == AnyUint32::kTypeId)
                text += std::to_string(static_cast<AnyUint32*>(value)->Get());
            else
                text += "<unsupported value>";
            text += "\n";
        }
        out.SetCStr(text.c_str());
    }

    bool Save(uint32_t group, uint32_t instance) override {
        cIQHPersistSystem* system = GetPersistSystem();
        cIJBPersistResourceManager* manager = system ? system->GetResourceManager() : nullptr;
        if (!manager || !EnsurePropertySet())
            return false;
        const cJBResourceKey key{kQHTypeNamedPropertySetBinary, group, instance, 0};
        cJBRefPtr<cIJBPersistResource> resource;
        if (!manager->CreateResourceWithKey(key, kJBIID_cIJBPersistResource, resource.ReceiveInto(), 0, 0) ||
            !resource)
            return false;
        cJBRefPtr<cXKPropertyHolderBase> set;
        if (!resource->QueryInterface(kJBIID_cXKPropertyHolderBase, set.ReceiveInto()) || !set)
            return false;
        if (set.Get() != mSet.Get())
            set->CopyFrom(*mSet);
        return system->SaveResourceToSegment(resource.Get(), nullptr);
    }

    bool Load(uint32_t group, uint32_t instance) override {
        cIQHPersistSystem* system = GetPersistSystem();
        if (!system)
            return false;
        const cJBResourceKey key{kQHTypeNamedPropertySetBinary, group, instance, 0};
        cJBRefPtr<cXKPropertyHolderBase> set;
        if (!system->GetResource(key, kJBIID_cXKPropertyHolderBase, set.ReceiveInto(), 0, 0) || !set)
            return false;
        mSet = set;
        return true;
    }

private:
    void Store(uint32_t key, const Any& value) {
        if (!EnsurePropertySet())
            return;
        // A stored value of the other type would refuse the new one.
        const std::string name = KeyName(key);
        Any* old = mSet->GetProperty(name.c_str());
        if (old && old->GetTypeId() != value.GetTypeId())
            mSet->RemoveProperty(name.c_str());
        mSet->SetProperty(name.c_str(), value);
    }

    bool EnsurePropertySet() {
        if (!mSet)
            mSet = cJBRefPtr<cXKPropertyHolderBase>(new cJBPropertySetString);
        return mSet.Get() != nullptr;
    }

    cJBRefPtr<cXKPropertyHolderBase> mSet;
};

cIJBUnknown* NewSaveGameInfo() { return static_cast<cIQHSaveGameInfo*>(new cQHSaveGameInfo); }

}  // namespace

cIQHSaveGameInfo* QHCreateSaveGameInfo() {
    cIQHSaveGameInfo* info = new cQHSaveGameInfo;
    info->AddRef();
    return info;
}

void QHRegisterSaveGameInfoClass(cJBCOMDirector& director) {
    director.RegisterClassFactory(kQHCLSID_cQHSaveGameInfo, &NewSaveGameInfo);
}
