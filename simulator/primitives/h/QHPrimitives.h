#pragma once
// The executors of the primitive nodes the object's own dispatch handles.
// Each takes the object whose stack runs (me), the current frame and the
// node's 16 operand bytes, and answers a primitive result; failures are VM
// errors.

#include <cstdint>

class cIQHObjectInstance;
class cIQHPersonData;
class cQHObjectInstance;
class cQHTreeStackFrame;

// The person data a person object answers; null for other objects.
cIQHPersonData* QHPersonDataOf(cIQHObjectInstance* object);

// Operand words are little-endian signed 16-bit values at bytes 2n, 2n+1.
inline int16_t QHOperandWord(const uint8_t* bytes, int32_t n) {
    return static_cast<int16_t>(bytes[2 * n] | (bytes[2 * n + 1] << 8));
}

class cQHPrimitives {
public:
    static int32_t WaitTicks(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand);
    static int32_t Expression(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand);
    static int32_t CheckObjectOperand(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand);
    static int32_t RandomNumber(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand);
    static int32_t NoOp(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand);
    static int32_t DebugBreak(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand);
    static int32_t CallTreeWithParams(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand);
    static int32_t WakeStackObject(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand);
    static int32_t Timer(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand);
    static int32_t DebugWindow(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand);
    static int32_t UIControl(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand);
    static int32_t ShowDialog(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand);
    static int32_t InteractionString(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand);
    // Objects as wholes, space, iteration, snapping, removal, arrays and the
    // best object for a need.
    static int32_t TestObjectType(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand);
    static int32_t RunObjectTree(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand);
    static int32_t CreateObject(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand);
    static int32_t Distance(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand);
    static int32_t DirectionToStackObject(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand);
    static int32_t FindLocationFor(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand);
    static int32_t SetToNext(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand);
    static int32_t SnapToSlot(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand);
    static int32_t SnapInto(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand);
    static int32_t RemoveObject(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand);
    static int32_t ObjectArray(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand);
    static int32_t FindBestObject(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand);
    // People, money, messages, inventory and sound.
    static int32_t PushInteraction(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand);
    static int32_t AccessVariableBetween(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand);
    static int32_t FindFiveLowest(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand);
    static int32_t SatisfyWant(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand);
    static int32_t ChangeFunds(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand);
    // Keeps its phase in the frame's primitive state (0, 1, 2).
    static int32_t CameraShowObject(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand);
    static int32_t SetAudioFocus(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand);
    static int32_t SendMessage(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand);
    static int32_t RunLuaScript(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand);
    static int32_t ManageInventory(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand);
    static int32_t PlaySound(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand);
    static int32_t Cinematic(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand);
    // The numbered engine services (operand word 0 selects one).
    static int32_t GlobalCall(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand);
    // Starts, stops and steers the effects of an object's model.
    static int32_t ObjectEffect(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand);
    // Shows another material on an object's model.
    static int32_t ChangeMaterial(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand);
};
