#pragma once
// A reference to one 16-bit VM variable with its allowed range, filled by
// the evaluation of an operand; a caller that writes stores through it.

#include <cstdint>
#include <vector>

struct cQHShortVarRef {
    // The number of elements of the array that holds the variable (0: no
    // cell) and the variable's index in it.
    int16_t count = 0;
    int16_t index = 0;
    // The variable's storage, or null: it then reads 0 and writes go nowhere.
    int16_t* cell = nullptr;
    int16_t minimum = -32768;
    int16_t maximum = 32767;

    void Clear() { *this = cQHShortVarRef{}; }
    void Init(int16_t* value) {
        Clear();
        cell = value;
        count = value ? 1 : 0;
    }
    // The index is kept only inside the array; otherwise the first element.
    void InitRange(int16_t* start, int32_t at, int32_t size) {
        Clear();
        count = start && size > 0 ? static_cast<int16_t>(size) : static_cast<int16_t>(0);
        index = at > 0 && at < count ? static_cast<int16_t>(at) : static_cast<int16_t>(0);
        cell = count ? start + index : nullptr;
    }
    void InitElement(int16_t* element, int32_t at, int32_t size) {
        Clear();
        count = element && size > 0 ? static_cast<int16_t>(size) : static_cast<int16_t>(0);
        index = at > 0 && at < count ? static_cast<int16_t>(at) : static_cast<int16_t>(0);
        cell = count ? element : nullptr;
    }
    void InitFromVector(std::vector<int16_t>& values, int32_t at) {
        Clear();
        count = static_cast<int16_t>(values.size());
        index = static_cast<int16_t>(at);
        cell = at >= 0 && static_cast<std::size_t>(at) < values.size() ? &values[static_cast<std::size_t>(at)] : nullptr;
    }
    int16_t GetValue() const {
        if (!cell)
            return 0;
        const int16_t v = *cell;
        return v < minimum ? minimum : (v > maximum ? maximum : v);
    }
    bool SetIfInRange(int32_t value) {
        if (!cell || value < minimum || value > maximum)
            return false;
        *cell = static_cast<int16_t>(value);
        return true;
    }
    // Pulls the stored value into the range; true when it was inside.
    bool ClampStored() {
        if (!cell)
            return false;
        if (*cell < minimum) {
            *cell = minimum;
            return false;
        }
        if (*cell > maximum) {
            *cell = maximum;
            return false;
        }
        return true;
    }
    bool HasNext() const { return cell && index + 1 < count; }
    void Advance() {
        if (!HasNext())
            return;
        ++index;
        ++cell;
        minimum = -32768;
        maximum = 32767;
    }
};
