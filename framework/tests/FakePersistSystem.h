#pragma once
// The game's persistence system and a database segment for framework tests:
// every operation answers failure (false, 0, null) until a test overrides the
// few it needs.

#include <set>

#include "framework/kernel/h/JBPersistSegment.h"
#include "framework/kernel/h/JBPersistSystem.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/tests/FakeUIServices.h"

class cFakePersistSystemBase : public cFakeService<cIQHPersistSystem> {
public:
    cFakePersistSystemBase() : cFakeService(kJBSID_Persist, kJBIID_cIQHPersistSystem) {}
    bool QueryInterface(uint32_t iid, void** out) override { return cFakeService::QueryInterface(iid, out); }
    uint32_t AddRef() override { return cFakeService::AddRef(); }
    uint32_t Release() override { return cFakeService::Release(); }

    cIJBPersistResourceManager* GetResourceManager() override { return nullptr; }
    int32_t FetchTypedResource(uint32_t, cIQHResourceFile*, uint32_t, uint32_t, void**) override { return 0; }
    bool GetResource(const cJBResourceKey&, uint32_t, void**, uint32_t, uint32_t) override { return false; }
    bool RequestBackground(const cJBResourceKey&, uint32_t, uint32_t, bool, bool) override { return false; }
    bool TakeBackground(const cJBResourceKey&, uint32_t, void**, bool*) override { return false; }
    bool IsBackgroundAvailable(const cJBResourceKey&) override { return false; }
    bool IsBackgroundQueued(const cJBResourceKey&) override { return false; }
    uint32_t GetLocalGroupId(const char*) override { return 0; }
    uint32_t GetLocalGroupIdOfString(const cIJBString&) override { return 0; }
    uint32_t HashGroupName(const char*) override { return 0; }
    uint32_t HashGroupNameOfSegment(cIJBPersistDBSegment*) override { return 0; }
    void Reserved14(JBWord, JBWord) override {}
    bool SaveResourceToSegment(cIJBPersistResource*, cIJBPersistDBSegment*) override { return false; }
    bool DeleteResource(const cJBResourceKey&) override { return false; }
    bool IsFolderMounted(const char*, const char*, int32_t) override { return false; }
    void SetDefaultSegmentKind(int32_t) override {}
    bool OpenSegment(sQHOpenSegmentRequest) override { return false; }
    bool OpenSegmentWithStrings(uint32_t, void**, uint32_t, const cIJBString&, const cIJBString&, int32_t, bool) override { return false; }
    bool DeleteGroup(uint32_t, bool) override { return false; }
    bool DeleteGroupOfFile(const cIJBString&, bool) override { return false; }
    void MakeSegmentWritable(cIJBPersistDBSegment*) override {}
    void MakeFileGroupWritable(const cIJBString&) override {}
    bool IsSegmentWritable(cIJBPersistDBSegment*) override { return false; }
    void GetWritableSegments(JBSegmentList&) override {}
    bool SegmentHasGroup(cIJBPersistDBSegment*, uint32_t) override { return false; }
    bool GetSegmentPath(cIJBPersistDBSegment*, cIJBString&) override { return false; }
    int32_t GetSegmentScore(cIJBPersistDBSegment*, const cJBResourceKey&) override { return 0; }
    bool GetBestSegment(const cJBResourceKey&, uint32_t, void**) override { return false; }
    bool FindBestSegmentInGroup(const cJBResourceKey&, uint32_t, void**) override { return false; }
    int32_t GetGroupKeys(JBResourceKeyList&, uint32_t) override { return 0; }
    int32_t GetGroupKeysOfType(JBResourceKeyList&, uint32_t, uint32_t) override { return 0; }
    bool CopyRecord(const cJBResourceKey&, cIJBPersistDBSegment*, const cJBResourceKey&, cIJBPersistDBSegment*) override { return false; }
    bool CopySegmentRecords(cIJBPersistDBSegment*, cIJBPersistDBSegment*, cIQHPersistDBKeyMapper*, cIJBPersistDBKeyFilter*) override { return false; }
    void PurgeGameCaches() override {}
    void TrimCaches() override {}
    void Reserved38() override {}
    void UnmountAll() override {}
    bool MountContent(uint32_t) override { return false; }
    void AddExcludedFolder(uint32_t, const char*) override {}
    bool ReindexSegment(cIJBPersistDBSegment*) override { return false; }
    bool MountPackageFile(const cIJBString&) override { return false; }
    bool MountFolderCollectGroups(const cIJBString&, std::set<uint32_t>&) override { return false; }
    void GetGroupSegments(uint32_t, JBSegmentList&) override {}
    bool BeginEditOfSegments(const JBSegmentList&) override { return false; }
    bool CommitEditOfSegments(const JBSegmentList&, bool) override { return false; }
    bool DiscardEditOfSegments(const JBSegmentList&) override { return false; }
    bool LockSegmentList() override { return false; }
    bool UnlockSegmentList() override { return false; }
    bool SetResourceName(cIJBPersistDBSegment*, const cJBResourceKey&, const cIJBString&) override { return false; }
    bool GetResourceName(cIJBPersistDBSegment*, const cJBResourceKey&, cIJBString**) override { return false; }
    bool SaveResourceNames(cIJBPersistDBSegment*) override { return false; }
    bool NoteRecordWritten(cIJBPersistDBSegment*, const cJBResourceKey&, bool) override { return false; }
    bool GetStampTableEntry(uint32_t, const cJBResourceKey&, cIJBVariant**) override { return false; }
    bool SetStampTableEntry(uint32_t, const cJBResourceKey&, const cIJBVariant&) override { return false; }
    bool HasVersionSignature() override { return false; }
    void AddListener(cIQHPersistListener*) override {}
    void RemoveListener(cIQHPersistListener*) override {}
    void RegisterObject(uint32_t, cIJBUnknown*) override {}
    cIJBUnknown* GetRegisteredObject(uint32_t) override { return nullptr; }
    void SetAutoFlushInterval(uint32_t) override {}
    uint32_t GetAutoFlushInterval() override { return 0; }
    bool StartBackgroundOpen() override { return false; }
    void WaitForBackgroundOpen() override {}
    bool OpenTypedRecord(cIQHResourceFile*, uint32_t, uint32_t, uint32_t, void**, int32_t*) override { return false; }
    bool CreateMemoryRecord(uint32_t, void**) override { return false; }
    bool AddRecordToResourceFile(cIQHResourceFile*, cIQHMemoryRecord*, uint32_t, uint32_t, const char*) override { return false; }
    int32_t SaveTypedResource(cIJBStreamable*, cIQHResourceFile*, uint32_t) override { return 0; }
    int32_t LoadTypedResource(cIJBStreamable*, cIQHResourceFile*, uint32_t, cIJBUnknown*) override { return 0; }
    bool GetStringTable(const cJBResourceKey&, uint32_t, void**) override { return false; }
};

class cFakeSegmentBase : public cJBUnknownImplOf<cIJBPersistDBSegment> {
public:
    bool Init() override { return false; }
    bool Shutdown() override { return false; }
    bool Open(bool, bool) override { return false; }
    bool SetOpenMode(bool, bool) override { return false; }
    bool IsOpen() override { return false; }
    bool IsOpenForWrite() override { return false; }
    bool Close() override { return false; }
    bool Flush() override { return false; }
    bool GetPath(cIJBString&) override { return false; }
    bool SetPath(const cIJBString&) override { return false; }
    int32_t Lock() override { return 0; }
    int32_t Unlock() override { return 0; }
    uint32_t GetSegmentID() override { return 0; }
    bool SetSegmentID(const uint32_t&) override { return false; }
    bool SetCacheSegment(cIJBPersistDBSegment*) override { return false; }
    uint32_t GetRecordCount(cIJBPersistDBKeyFilter*) override { return 0; }
    uint32_t GetRecordKeys(JBResourceKeyList&, cIJBPersistDBKeyFilter*) override { return 0; }
    bool HasRecord(const cJBResourceKey&) override { return false; }
    int32_t GetRecordSize(const cJBResourceKey&) override { return 0; }
    bool OpenRecord(const cJBResourceKey&, cIJBPersistDBRecord**, uint32_t) override { return false; }
    bool OpenRecordCreate(const cJBResourceKey&, cIJBPersistDBRecord**) override { return false; }
    bool CloseRecord(cIJBPersistDBRecord*) override { return false; }
    bool AbortRecord(cIJBPersistDBRecord*) override { return false; }
    bool DeleteRecord(const cJBResourceKey&) override { return false; }
    int32_t ReadRecord(const cJBResourceKey&, void*, uint32_t&) override { return 0; }
    bool WriteRecord(const cJBResourceKey&, const void*, uint32_t) override { return false; }
    uint32_t GetFileStamp() override { return 0; }
    bool GetRecordStamp(const cJBResourceKey&, uint32_t&) override { return false; }
    bool SetKeyTranslator(cIJBPersistDBKeyTranslator*) override { return false; }
    bool GetKeyTranslator(cIJBPersistDBKeyTranslator**) override { return false; }
    void Delete() override { delete this; }
};
