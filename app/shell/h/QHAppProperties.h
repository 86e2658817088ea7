#pragma once
// The application properties: one process-wide set of named, typed values
// (tunables, options, state) kept by a system service. Any message target
// can subscribe to one property by name and is sent a message each time it
// is set.

#include <cstdint>
#include <set>
#include <string>

#include "framework/kernel/h/JBUnknown.h"

class Any;
class cIJBMessageTarget;
class cIJBSystemService;
class cXKPropertyHolderBase;

constexpr uint32_t kQHServiceID_Properties = 0x0AC1887E;
constexpr uint32_t kQHIID_cIQHPropertyListenerRegistry = 0x6BB22F38;

// Change messages: type = the subscription's message id, data word 1 = the
// property name (text owned by the service, valid during the call), data
// word 2 = the property's current value (an Any, owned by the set).
class cIQHPropertyListenerRegistry : public cIJBUnknown {
public:
    // No reference is added.
    virtual cXKPropertyHolderBase* GetPropertySet() = 0;
    // False when the receiver already listens to the name (whatever the
    // message id). A new listener of an existing property is told its value
    // at once; a missing property takes the default, when one is given, and
    // every listener of the name is told.
    virtual bool AddPropertyListener(cIJBMessageTarget* receiver, uint32_t messageId, const char* name,
                                     const Any* defaultValue) = 0;
    // False when nobody listens to the name. The message id is not compared.
    virtual bool RemovePropertyListener(cIJBMessageTarget* receiver, uint32_t messageId,
                                        const char* name) = 0;
    virtual bool RemoveListenerEverywhere(cIJBMessageTarget* receiver) = 0;

protected:
    ~cIQHPropertyListenerRegistry() = default;
};

// A new properties service with one reference for the caller. Its property
// holder (kJBIID_cXKPropertyHolderBase) notifies listeners from SetProperty;
// priority 0, tick priority 0.
cIJBSystemService* QHCreatePropertiesService();

// ---- Loading and saving the properties

class cIJBCommandLine;

// How property files are read and written: XML property-set documents
// unless a test or tool sets a codec of its own (null restores the XML one).
struct sQHPropertyDocumentCodec {
    // False, leaving into as it may be, when the file cannot be read or parsed.
    bool (*read)(const char* path, cXKPropertyHolderBase& into);
    bool (*write)(const char* path, cXKPropertyHolderBase& from);
};
void SetPropertyDocumentCodec(const sQHPropertyDocumentCodec* codec);

// Fills the properties service from the shipped defaults, the user's saved
// settings and the language's overrides, and writes the user's share back.
// Precedence, lowest first: "globalProps.xml" (or the "propertyList" files
// in order), the listed names of "userProps.xml" when its revision matches,
// the locale "Config/globalProps.xml" except "propertyRevision".
// Main thread only.
class cQHPropertyManager {
public:
    struct CaseLess {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    using NameSet = std::set<std::string, CaseLess>;

    // enabled allows both the user file's loading and the save. The
    // properties service must be registered with the framework.
    explicit cQHPropertyManager(bool enabled);
    // For tests and tools: the given holder instead of the service, and the
    // given command line (null means the framework's).
    cQHPropertyManager(bool enabled, cXKPropertyHolderBase* properties, const cIJBCommandLine* commandLine);
    ~cQHPropertyManager();
    cQHPropertyManager(const cQHPropertyManager&) = delete;
    cQHPropertyManager& operator=(const cQHPropertyManager&) = delete;

    // From the directory table: the first existing data configuration folder,
    // the user configuration folder and the first existing locale folder.
    void FindPropertyFiles();
    // The same from given folders (each empty or ending in a separator).
    void SetPropertyFolders(const std::string& configFolder, const std::string& userConfigFolder,
                            const std::string& localeFolder);
    void LoadProperties();
    void LoadLocaleGlobalProperties();
    bool LoadGlobalPropertiesInto(cXKPropertyHolderBase& target);
    void SaveProperties();

    bool LoadPropertyFile(cXKPropertyHolderBase& target, const std::string& path);
    bool LoadUserProperties(cXKPropertyHolderBase& target, const std::string& path);
    void LoadPropertyList(cXKPropertyHolderBase& target, const std::string& list);
    static void ReadNameList(const std::string& path, NameSet& names);
    void BuildSavedNameSet(NameSet& names);
    static void CopyAllProperties(cXKPropertyHolderBase& source, cXKPropertyHolderBase& target);
    static void CopySelectedProperties(cXKPropertyHolderBase& source, cXKPropertyHolderBase& target,
                                       const NameSet& names);

    bool IsSaveEnabled() const { return mSaveEnabled; }
    bool IsLoadUserEnabled() const { return mLoadUserEnabled; }
    const NameSet& GetSavedNames() const { return mSavedNames; }
    const std::string& GetUserPropsPath() const { return mUserPropsPath; }

private:
    const cIJBCommandLine* CommandLine() const;

    bool mSaveEnabled;
    bool mLoadUserEnabled;
    NameSet mSavedNames;
    cXKPropertyHolderBase* mProperties = nullptr;  // counted
    const cIJBCommandLine* mCommandLine = nullptr;
    std::string mSavedPropsPath;
    std::string mUserSavedPropsPath;
    std::string mUserPropsPath;
    std::string mGlobalPropsPath;
    std::string mLocaleGlobalPropsPath;
    std::string mConfigFolder;
};
