#pragma once
// Persons, targets with interaction tables and check trees for the
// interaction tests: real persons and objects over the test host, a table
// built entry by entry, and check trees whose nodes are scripted opcodes of
// a component attached to the actor.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHBehaviourResources.h"
#include "simulator/behaviour/h/QHBehaviorTree.h"
#include "simulator/behaviour/h/QHTreeTable.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/people/h/QHInteraction.h"
#include "simulator/people/h/QHInteractionMenuBuilder.h"
#include "simulator/people/h/QHPerson.h"
#include "simulator/tests/ObjectTestSupport.h"

namespace interactiontests {

// Opcodes the actor's script component answers.
constexpr uint16_t kOpPass = 300;
constexpr uint16_t kOpFail = 301;

// Answers the opcodes of its map, with the frame; passes the rest on.
class cScript final : public vmbench::cQuietComponent {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out || iid != kJBIID_cIJBUnknown)
            return false;
        *out = static_cast<cIJBUnknown*>(this);
        AddRef();
        return true;
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override {
        if (--refs == 0) {
            delete this;
            return 0;
        }
        return refs;
    }
    uint8_t OfferPrimitive(cQHTreeStackFrame* frame, cIQHTreeNode* node, int32_t* result) override {
        auto it = ops.find(node->GetOpcode());
        if (it == ops.end())
            return 0;
        *result = it->second(frame);
        return 1;
    }
    uint32_t refs = 0;
    std::map<uint16_t, std::function<int32_t(cQHTreeStackFrame*)>> ops;
};

struct sEntry {
    int32_t index;
    const char* name;
    uint32_t flags = 0;
    int16_t check = 0;
    int16_t action = 0;
    int32_t join = -1;
    int32_t iconIndex = 0;
    int32_t iconGuid = 0;
};

class cWorld {
public:
    void Start() {
        vm.Start();
        QHResetInteractionMenuState();
        personType = vmbench::NewObjectType(vm, {{kQHFieldObjectType, 2}}, nullptr);
        personType.type->SetTreeProvider(vm.finder.Get());
        vm.Put(kOpPass, {{kOpPass, kQHExitReturnTrue, kQHExitReturnFalse}});
        vm.Put(kOpFail, {{kOpFail, kQHExitReturnTrue, kQHExitReturnFalse}});
    }
    void Stop() {
        vm.objects.persons.clear();
        persons.clear();
        objects.clear();
        tables.clear();
        QHResetInteractionMenuState();
        cQHPerson::ReleaseSharedCurveSets();
        vm.Stop();
    }

    // An adult person with the script component.
    cQHPerson* Person(int16_t id) {
        persons.emplace_back(QHCreatePerson(personType.type.Get(), &vm.objects));
        cQHPerson* p = persons.back().Get();
        p->SetObjectId(id);
        vm.objects.Put(id, static_cast<cQHObjectInstance*>(p));
        p->Initialize(0);
        p->SetPersonData(58, 30);
        cJBRefPtr<cScript> script(new cScript);
        script->ops[kOpPass] = [](cQHTreeStackFrame*) { return kPrimitiveTrue; };
        script->ops[kOpFail] = [](cQHTreeStackFrame*) { return kPrimitiveFalse; };
        p->AttachComponent(0x5C817, script.Get());
        scripts[id] = script.Get();
        vm.objects.persons.push_back(static_cast<cIQHPersonData*>(p));
        return p;
    }

    // A plain object whose interaction table holds the entries.
    vmbench::cTestObject* Object(int16_t id, const std::vector<sEntry>& entries) {
        auto type = vmbench::NewObjectType(vm, {}, nullptr);
        type.type->SetInteractionTable(Table(entries).Get());
        types.push_back(type);
        objects.emplace_back(new vmbench::cTestObject(type.type.Get(), &vm.objects));
        vmbench::cTestObject* o = objects.back().Get();
        o->SetObjectId(id);
        vm.objects.Put(id, o);
        return o;
    }

    // Gives a person its own interaction table.
    void GiveTable(cQHPerson* person, const std::vector<sEntry>& entries) {
        person->GetObjectDefinition()->SetInteractionTable(Table(entries).Get());
    }

    cJBRefPtr<cIQHTreeTable> Table(const std::vector<sEntry>& entries) {
        cJBRefPtr<cIQHTreeTable> table;
        QHCreateTreeTable()->QueryInterface(kJBIID_cIQHTreeTable, table.ReceiveInto());
        table->Init(16);
        for (const sEntry& e : entries) {
            table->AddEntry(e.check, e.action);
            cIQHTreeTableEntry* d = table->GetEntry(static_cast<int32_t>(table->GetEntryCount()) - 1);
            d->SetIndex(e.index);
            d->SetFlags(e.flags);
            d->SetName(cXKString(e.name));
            d->SetJoinIndex(e.join);
            d->SetIconTableIndex(e.iconIndex);
            d->SetIconGuid(e.iconGuid);
            d->SetCheckTree(e.check);
            d->SetActionTree(e.action);
        }
        tables.push_back(table);
        return table;
    }

    // A one-node check tree running the opcode.
    void Tree(int16_t id, uint16_t opcode) { vm.Put(id, {{opcode, kQHExitReturnTrue, kQHExitReturnFalse}}); }

    cJBRefPtr<cIQHInteraction> Made(cQHPerson* actor, cIQHObjectInstance* target, int32_t index,
                                    int32_t priority = 50) {
        cJBRefPtr<cIQHInteraction> x = cJBRefPtr<cIQHInteraction>::Adopt(QHCreateInteraction());
        x->Init(actor, target, index, priority, nullptr);
        return x;
    }

    vmbench::cVMHost vm;
    vmbench::sObjectType personType;
    std::vector<vmbench::sObjectType> types;
    std::vector<cJBRefPtr<cQHPerson>> persons;
    std::vector<cJBRefPtr<vmbench::cTestObject>> objects;
    std::vector<cJBRefPtr<cIQHTreeTable>> tables;
    std::map<int16_t, cScript*> scripts;
};

}  // namespace interactiontests
