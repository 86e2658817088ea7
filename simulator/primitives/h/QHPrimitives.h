#pragma once
// The executors of the primitive nodes the object's own dispatch handles.
// Each takes the object whose stack runs (me), the current frame and the
// node's 16 operand bytes, and answers a primitive result; failures are VM
// errors.

#include <cstdint>

class cQHObjectInstance;
class cQHTreeStackFrame;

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
};
