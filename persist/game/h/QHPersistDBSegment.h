#pragma once
// The game's database segments: every package file and every folder of
// loose files the persistence system mounts is one of two classes that
// extend the framework's segments with
// - an edit mode: changes made between BeginEdit and CommitEdits stay apart
//   from what is on disk and can be thrown away (a package by not flushing,
//   a folder by writing into an overlay folder ".0" inside it);
// - a rank per resource type, by which the persistence system picks the
//   winner among segments holding one key;
// - for packages, two ordered lists of key mappers (switched off by a marker
//   record in the package) and a group assignment.
// Folder segments write their messages to the log group "Production".

#include <cstdint>

#include "framework/kernel/h/JBPersistKey.h"
#include "framework/kernel/h/JBPersistSystem.h"
#include "framework/kernel/h/JBUnknown.h"

class cIJBPersistDBSegment;

constexpr uint32_t kJBIID_cIQHPersistDBKeyMapper = 0xCDBF327C;

constexpr uint32_t kQHCLSID_cQHPersistDBSegmentPackedFile = 0x9AF5E892;
constexpr uint32_t kQHCLSID_cQHPersistDBSegmentDirectoryFiles = 0x9AF5E881;
constexpr uint32_t kJBIID_cIQHPersistDBSegmentEdit = 0x8CEEC300;

// A package holding this record keeps its keys as they are: its key mappers
// pass every key through.
constexpr cJBResourceKey kQHMarkerRecordKey{0x50544250, 0, 0, 0};
// The compressed-records directory of a package: never part of an overlay.
constexpr uint32_t kQHCompressedDirectoryType = 0xE86B1EEF;
// The placeholder groups a package's own group stands for.
constexpr uint32_t kQHPlaceholderGroup = 0xFFFFFFFF;
constexpr uint32_t kQHPlaceholderGroupB = 0xFFFFFFFE;
// The rank a type without one has.
constexpr int32_t kQHNoTypeRank = -1;

class cIQHPersistDBSegmentEdit : public cIJBUnknown {
public:
    virtual cIJBPersistDBSegment* GetSegment() = 0;  // no reference added
    virtual bool BeginEdit() = 0;
    virtual bool IsEditing() = 0;
    // Nothing changed since BeginEdit.
    virtual bool IsClean() = 0;
    virtual bool CommitEdits() = 0;
    // afterCommit: the call that ends a commit (packages have nothing left
    // to drop then).
    virtual bool DiscardEdits(bool afterCommit) = 0;
    // A package discarded while it holds no records is removed and deleted.
    virtual void SetRemoveIfEmpty(bool on) = 0;

protected:
    ~cIQHPersistDBSegmentEdit() = default;
};

// Turns one key into another; true when it produced a key.
class cIQHPersistDBKeyMapper : public cIJBUnknown {
public:
    virtual bool MapKey(const cJBResourceKey& in, cJBResourceKey& out) = 0;

protected:
    ~cIQHPersistDBKeyMapper() = default;
};

// Replaces the group from by to; a counted object (count 0 when made).
cIQHPersistDBKeyMapper* QHNewGroupKeyMapper(uint32_t from, uint32_t to);
// The mappers every package the persistence system makes gets: to A,
// 0xFFFFFFFF -> the default group, then 0xFFFFFFFE -> the default group; to
// B, the default group -> 0xFFFFFFFF.
void AddLocalGroupMappers(cIQHPersistDBSegment* segment);

// The creation callbacks of the two classes: construct, answer iid (an id the
// class does not answer destroys the new object and gives false).
bool QHCreatePersistDBSegmentDirectoryFiles(uint32_t iid, void** out);
bool QHCreatePersistDBSegmentPackedFile(uint32_t iid, void** out);
