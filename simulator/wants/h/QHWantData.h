#pragma once
// Creation of the want objects and the free functions around them. New
// counted objects come with a count of 0: the caller takes the first
// reference.

#include <cstddef>
#include <cstdint>
#include <string>

#include "simulator/wants/h/QHWantInterfaces.h"

class cIQHExchangeManifest;
class cJBStaticPagePool;

cIQHWantDefinition* QHCreateWantDefinition();
cIQHWantTreeNode* QHCreateWantTreeNode();
cIQHWantDataManager* QHCreateWantDataManager();

// Reads one want-tree document into the manager's tree map (roots through
// AddTree, dropped roots through RemoveTree). False when the parser cannot
// be made or the text is not well-formed; what was read before an error
// stays.
bool QHReadWantTree(cIQHWantDataManager& manager, const char* text, std::size_t length);

// ---- instances, from the instance pool
cIQHWantInstance* QHNewWantInstance();
// Score and influence from the node, else from the definition of wantID.
cIQHWantInstance* QHNewWantInstance(int16_t owner, uint32_t wantID, const sQHWantSubject& subject,
                                    cIQHWantTreeNode* node, cIQHWantInstance* parent);
// Owner, want id, subject and stamp from record; score and influence from node.
cIQHWantInstance* QHNewWantInstanceFrom(cIQHWantInstance& record, cIQHWantTreeNode* node,
                                        cIQHWantInstance* parent);
// An empty instance as a component object (count 0), for the class id.
cIJBUnknown* QHCreateWantInstanceObject();
// The pool the instances live in (for its geometry and its pages).
cJBStaticPagePool& QHWantInstancePool();

// A new empty store (game time of the last update 0x3FFFFFFF, counter 0).
cIQHWantStore* QHCreateWantStore();

// ---- texts
// Replaces every occurrence of token (found without regard to case) from
// left to right; inserted text is never searched again. Whether anything
// was replaced.
bool QHReplaceAll(std::string& text, const char* token, const std::string& replacement);
// Integer and money texts of the locale service ("%d" and "$%d" without it).
std::string QHFormatWantNumber(int32_t value);
std::string QHFormatWantMoney(int32_t value);

// ---- helpers
// The strict order of instances: want id (unsigned), then subject kind, then
// the subject id's low 16 bits (signed).
bool QHCompareWantInstances(cIQHWantInstance* a, cIQHWantInstance* b);
// The live object of a neighbour id (no reference added), or null.
cIJBUnknown* QHFindPersonObject(int16_t neighbourId);
// After persons moved between neighbourhoods: the subject person (when not
// 0) and the owner (when not 0) take their new ids from the person id table
// of the move (the manifest's second table); ids it does not hold stay.
// Whether anything changed; false when either argument is null.
bool QHRemapWantInstance(cIQHWantInstance* instance, cIQHExchangeManifest* personIdMap);
