// The sound and cinematic primitives: a named sound started or stopped at
// an object, sent to the sound system as one audio command; and a named
// cinematic scene staged by the render service with the objects of an
// object array as its actors.
#include "simulator/primitives/h/QHPrimitives.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/maths/h/JBTransform.h"
#include "framework/maths/h/JBVector.h"
#include "framework/text/h/JBLocalizedString.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHBehaviourResources.h"
#include "persist/game/h/QHObjectFolder.h"
#include "persist/game/h/QHObjectType.h"
#include "persist/game/h/QHSoundNameLookup.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHPrimitiveServices.h"
#include "simulator/behaviour/h/QHSGSystem.h"
#include "simulator/behaviour/h/QHSceneObject.h"
#include "simulator/behaviour/h/QHVMError.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/people/h/QHPersonData.h"
#include "simulator/primitives/source/QHPrimitiveSupport.h"
#include "simulator/primitives/source/QHSoundIds.h"
#include "simulator/sim/h/QHObjectManager.h"

namespace {

enum eErrors : int16_t {
    kNoObjectReference = 23,
    kNoObjectArrays = 108,
};

constexpr uint32_t kGlobalGroup = 0x7FD46CD0;
constexpr uint32_t kSceneNames = 151;
constexpr uint32_t kPlayCommand = 0xCBC78960;
constexpr uint32_t kStopCommand = 0x2BC78968;
constexpr uint32_t kKeyName = 0x2BCB73FC;
constexpr uint32_t kKeySource = 0xABD5D0A2;
constexpr uint32_t kKeyRoom = 0x0C683D79;
constexpr uint32_t kKeyLevel = 0x0C683D7D;
constexpr uint32_t kKeyPerson58 = 0xABD5CE41;
constexpr uint32_t kKeyPerson65 = 0x8BD5CE44;
constexpr uint32_t kKeyPerson88 = 0x2BD5CE4D;
constexpr uint32_t kKeyPosition = 0xABCB73F3;
constexpr uint32_t kKeyForward = 0xCBCB73F8;
constexpr int32_t kDataSoundFlags = 34;
constexpr int32_t kPersonHeightClamp = 64;
constexpr float kQuarterPi = 0.785398163f;


bool LookUpSound(cIQHResourceFile* source, int32_t id, cIJBString& out) {
    if (!source || id < 0 || id > 0xFFFF)
        return false;
    cIQHSoundNameLookup* lookup = JBNewThroughCOM<cIQHSoundNameLookup>(kQHCLSID_cQHSoundNameLookup,
                                                                     kQHIID_cIQHSoundNameLookup);
    if (!lookup)
        return false;
    const bool found = lookup->Load(source, static_cast<uint16_t>(id)) && lookup->GetName(out);
    lookup->Release();
    return found;
}

cIQHObjectType* DefinitionOfTrees(cIQHTreeFinder* finder) {
    cIJBUnknown* found = QHGetDefinitionRegistry();
    cIQHObjectFolder* registry = nullptr;
    if (!finder || !found ||
        !found->QueryInterface(kJBIID_cIQHObjectFolder, reinterpret_cast<void**>(&registry)) || !registry)
        return nullptr;
    cIQHObjectType* type = registry->FindByScopeTable(finder);
    registry->Release();  // the application service keeps it
    return type;
}

// A person sounds from its model: the "root_rot" node, which its
// animations turn and carry, else the model's root. False for a person
// without a model; it then sounds from its location.
bool PlaceOnModel(cIQHObjectInstance* object, cIQHPersonData* person, cJBVector3& position, cJBVector3& forward) {
    cIQHSceneObject* scene = qhprim::SceneOf(object);
    cISGTransformNode* root = scene ? scene->FindNamedPart(nullptr) : nullptr;
    if (!root)
        return false;
    cISGTransformNode* turned = FindNamedNode("root_rot", root, kSGSceneObjectNodeKind);
    cJBRigidTransform world;
    (turned ? turned : root)->GetWorldTransform(world);
    position = world.translation;
    forward = turned ? cJBVector3{0.0f, 0.0f, 1.0f} : cJBVector3{0.0f, 1.0f, 0.0f};
    world.RotateVector(forward);
    // A person that must not sound from below the ground.
    if (person->GetPersonData(kPersonHeightClamp) != 0 && position.z < 0.0f)
        position.z = 0.0f;
    return true;
}

}  // namespace

cIQHResourceFile* QHSoundSource(cIQHTreeFinder* finder, int32_t id, int32_t& idInSource) {
    idInSource = id;
    if (!finder)
        return nullptr;
    if (id >= 20000) {
        idInSource = id - 20000;
        return finder->GetSemiGlobalSource();
    }
    if (id >= 10000) {
        idInSource = id - 10000;
        return finder->GetGlobalSource();
    }
    return finder->GetPrivateSource();
}

bool QHFindSoundName(cIQHTreeFinder* finder, int16_t id, cIJBString& out) {
    if (id < 0)
        return false;
    int32_t inSource = 0;
    cIQHResourceFile* source = QHSoundSource(finder, id, inSource);
    return LookUpSound(source, inSource, out);
}

bool QHFindSceneName(cIQHTreeFinder* finder, uint8_t flags, int32_t index, cIJBString& out) {
    uint32_t group = kGlobalGroup;
    if (!(flags & 0x20)) {
        cIQHObjectType* definition = DefinitionOfTrees(finder);
        if (!definition)
            return false;
        if (flags & 0x40) {
            if (!definition->GetSecondOwner())
                return false;
            group = definition->GetSecondGroup();
        } else {
            group = definition->GetGroup();
        }
    }
    if (index < 0 || index >= 0xFFFF)
        return false;
    cXKLocalizedString name(kSceneNames, static_cast<uint32_t>(index + 1), group);
    if (name.Length() == 0)
        return false;
    out.AssignString(name);
    return true;
}

int32_t cQHPrimitives::PlaySound(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand) {
    const uint8_t flags = operand[4];
    const bool stop = (flags & 0x40) != 0;
    int16_t sourceId = ((flags & 2) && flags != 0xFF) ? frame->GetStackObjectId() : me.GetObjectId();
    int32_t id = QHOperandWord(operand, 0);
    const bool indirect = id < 0;
    if (indirect)
        id = -id;
    int32_t inSource = 0;
    cIQHResourceFile* source = QHSoundSource(frame->GetTreeSource(), id, inSource);
    if (indirect)
        inSource = me.EvaluateOperand(operand[6], static_cast<int16_t>(operand[7] | (operand[8] << 8)), nullptr,
                                      nullptr, false, false);
    cXKString name;
    if (!LookUpSound(source, inSource, name))
        return kPrimitiveTrue;
    std::string lower(name.CStr(), name.Length());
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!GetService23CECBA0())
        return kPrimitiveTrue;
    cIQHAudioCommand* command = JBNewThroughCOM<cIQHAudioCommand>(kQHCLSID_cQHAudioCommand, kJBIID_cIQHAudioCommand);
    if (!command)
        return kPrimitiveTrue;
    bool send = true;
    cIQHObjectManager* objects = me.GetObjectModule();
    cIQHObjectInstance* object = nullptr;
    if (objects) {
        if (sourceId == 0)
            sourceId = me.GetObjectId();
        object = sourceId != 0 ? objects->GetObjectById(sourceId) : nullptr;
    }
    if (object) {
        command->SetSourceObject(object);
        const int16_t soundFlags = object->GetObjectData(kDataSoundFlags);
        // The "vox" test is exact and case-sensitive on the name as stored.
        if ((soundFlags & 2) || ((soundFlags & 0x10) && std::strncmp(name.CStr(), "vox", 3) == 0))
            send = false;
        command->SetIntArgument(kKeyRoom, object->GetRoom());
        command->SetIntArgument(kKeyLevel, object->GetLevel() - 1);
        cIQHPersonData* person = send ? QHPersonDataOf(object) : nullptr;
        if (person) {
            if (!object->IsInWorld())
                send = false;
            command->SetIntArgument(kKeyPerson58, person->GetPersonData(58));
            command->SetIntArgument(kKeyPerson65, person->GetPersonData(65));
            command->SetIntArgument(kKeyPerson88, person->GetPersonData(88));
        }
        cJBVector3 position;
        cJBVector3 forward;
        if (!person || !PlaceOnModel(object, person, position, forward)) {
            // The position of the source's location and the forward
            // direction of its rotation index.
            int32_t level = 0;
            object->GetLocationVector(&position.x, &position.y, &level);
            position.z = static_cast<float>(level);
            const float turn = static_cast<float>(object->GetRotationIndex() & 7) * kQuarterPi;
            forward = cJBVector3{-std::sin(turn), std::cos(turn), 0.0f};
        }
        command->SetVectorArgument(kKeyPosition, position);
        command->SetVectorArgument(kKeyForward, forward);
    }
    if (send) {
        command->SetTextArgument(kKeyName, lower.c_str());
        command->SetIntArgument(kKeySource, sourceId);
        command->SetCommandId(stop ? kStopCommand : kPlayCommand);
        cIJBMessage* message = nullptr;
        if (command->QueryInterface(kJBIID_cJBMessage, reinterpret_cast<void**>(&message)) && message) {
            message->SetType(kQHAudioCommandMessage);
            if (cIJBMessageServer* server = GetMessageServer())
                server->Send(message);
            message->Release();
        }
    }
    command->Release();
    return kPrimitiveTrue;
}

int32_t cQHPrimitives::Cinematic(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand) {
    const uint8_t flags = operand[5];
    const int16_t arrayObjectId =
        me.EvaluateOperand(operand[9], static_cast<int16_t>(operand[10] | (operand[11] << 8)), nullptr, nullptr,
                           false, false);
    cIQHObjectManager* objects = me.GetObjectModule();
    cIQHObjectInstance* holder = objects ? objects->GetObjectById(arrayObjectId) : nullptr;
    if (!holder)
        QHRaiseVMError(kNoObjectReference);
    if (holder->GetObjectArrayCount() < 1)
        QHRaiseVMError(kNoObjectArrays);
    int32_t index = static_cast<uint16_t>(QHOperandWord(operand, 0));
    if (flags & 0x10)
        index = me.EvaluateOperand(operand[6], static_cast<int16_t>(operand[7] | (operand[8] << 8)), nullptr,
                                   nullptr, false, false);
    cXKString scene;
    QHFindSceneName(frame->GetTreeSource(), flags, index, scene);
    const bool flip = (flags & 2) ? me.GetTemp(0) != 0 : (flags & 1) != 0;
    const int16_t* array = holder->GetObjectArray(0);
    if (!array)
        return kPrimitiveFalse;
    const int32_t length = holder->GetObjectArrayLength(0);
    std::vector<int16_t> actors(array, array + (length > 0 ? length : 0));
    cIQHSGSystem* render = GetRenderServiceShared();
    if (!render)
        return kPrimitiveFalse;
    int32_t code = -1;
    const bool started = render->StartCinematic(scene.CStr(), actors, flip, (flags & 4) != 0, (flags & 8) != 0,
                                                (flags & 0x80) != 0, code);
    if (code >= 0)
        QHRaiseVMError(static_cast<int16_t>(code));
    return started ? kPrimitiveTrue : kPrimitiveFalse;
}
