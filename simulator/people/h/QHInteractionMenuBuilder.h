#pragma once
// The interaction menu builder: the interactions an actor may do with a
// target, made from the target's interaction table and checked one by one
// by their check trees; in autonomous mode the candidates that autonomy
// scores. Its availability check is the one every road uses (menu, queue,
// immediate run, autonomy and the push-interaction primitive).
//
// The builder keeps module-wide state while a check tree runs (the menu
// being filled, the interaction under check, the dynamic-added mark):
// main thread only, and one collection at a time.

#include <cstdint>
#include <span>
#include <vector>

#include "framework/kernel/h/JBUnknown.h"
#include "framework/system/h/JBRefCount.h"
#include "simulator/people/h/QHInteraction.h"

class cIQHObjectInstance;
class cIQHPersonData;
class cIQHTreeTableEntry;

constexpr uint32_t kQHCLSID_cQHInteractionMenuBuilder = 0xDC130261;
constexpr uint32_t kJBIID_cIQHInteractionMenuBuilder = 0xDC130260;

// The run contexts a check tree is run with.
constexpr int16_t kQHCheckContextMenu = 2;
constexpr int16_t kQHCheckContextAutonomy = 7;

// The debug entry groups of AddDebugEntries.
constexpr uint32_t kQHDebugAges = 0x1;
constexpr uint32_t kQHDebugTools = 0x2;
constexpr uint32_t kQHDebugOwnership = 0x4;
constexpr uint32_t kQHDebugFlags = 0x8;
constexpr uint32_t kQHDebugAddToFamily = 0x10;

using QHInteractionArray = std::vector<cJBRefPtr<cIQHInteraction>>;

class cIQHInteractionMenuBuilder : public cIJBUnknown {
public:
    // Target := the object's interaction owner.
    virtual bool Init(cIQHPersonData* actor, cIQHObjectInstance* object, bool autonomous, bool showAll) = 0;
    virtual bool InitDirect(cIQHPersonData* actor, bool autonomous, bool showAll) = 0;
    virtual void SetTarget(cIQHObjectInstance* object) = 0;
    // Autonomous: unchecked candidates of the candidate indices; otherwise
    // the checked menu entries.
    virtual void Collect(QHInteractionArray& out, uint32_t motiveMask, bool stopAtFirst) = 0;
    // The caller keeps the indices alive while the builder collects.
    virtual void SetCandidateIndices(std::span<const int32_t> indices) = 0;
    virtual void AddDebugEntries(uint32_t groups, QHInteractionArray& out) = 0;
    virtual void CheckAvailability(cIQHInteraction* interaction, int16_t runContext, cIQHTreeTableEntry* scratch,
                                   bool runCheckTree, int32_t parameter, bool ignoreTestingView) = 0;

protected:
    // Restores the actor's temporaries the first check tree found.
    virtual ~cIQHInteractionMenuBuilder() = default;
};

// A new builder with one reference for the caller; the class factory's
// (count 0).
cIQHInteractionMenuBuilder* QHCreateInteractionMenuBuilder();
cIJBUnknown* QHCreateInteractionMenuBuilderObject();

// ---- The module-wide operations.
// The behaviour primitives' view of the builder (one instance).
cIQHInteractionMenu* QHGetInteractionMenu();
// Autonomy sets the interaction under check around its own checks.
void QHSetCheckedInteraction(cIQHInteraction* interaction);
bool QHGetDynamicAdded();
void QHSetDynamicAdded(bool added);
// The simulator forgets the builder at lot changes.
void QHClearCurrentBuilder();
// The scratch definition the availability check copies the checked
// definition into (one per process, made on first use). No reference added.
cIQHTreeTableEntry* QHGetScratchDefinition();
// Forgets the scratch definition and the module-wide state (tests, and the
// framework's shutdown).
void QHResetInteractionMenuState();

// What the menu controller does on a click: a builder for the actor and the
// clicked object, the menu entries, the debug entries of the cheats that are
// on, and every entry whose target exists in a new list (one reference for
// the caller); null without an actor or a simulator system.
cIQHInteractionList* QHBuildInteractionMenu(cIQHPersonData* actor, cIQHObjectInstance* clicked,
                                            uint32_t debugGroups);
