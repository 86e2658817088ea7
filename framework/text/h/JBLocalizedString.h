#pragma once
// Text that comes from the text-list resources of the installed language,
// and small helpers of the user interface around it: the already-running
// message in the current language, the mask of installed content locations
// and the evaluation of vector expressions.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"
#include "framework/text/h/JBString.h"

struct cJBResourceKey;
struct cJBVector3;

// Text lists: the resource type, and the instance of entry index of table
// table: (table << 16) | (index & 0xFFFF).
constexpr uint32_t kJBResourceTypeTextList = 0x2026960B;
constexpr uint32_t kJBIID_cIJBResourceManager = 0x656B8EFC;

// The resource manager of the persistence system, with the operations this
// code calls on it in their slot order; the persistence library implements
// it.
class cIJBResourceManager : public cIJBUnknown {
public:
    // Loads the resource under key and asks it for iid into out (one
    // reference); false when there is no such resource.
    virtual bool GetResource(const cJBResourceKey& key, uint32_t iid, void** out, uint8_t option,
                             uint32_t reserved) = 0;
    virtual bool HasResource(const cJBResourceKey& key) = 0;

protected:
    ~cIJBResourceManager() = default;
};

// A framework string whose text is loaded from a text-list resource. Every
// constructor that takes a key loads at once; a missing resource leaves the
// text empty and the string not loaded.
class cXKLocalizedString : public cXKString {
public:
    cXKLocalizedString();
    explicit cXKLocalizedString(const cJBResourceKey& key);
    cXKLocalizedString(uint32_t table, uint32_t index, uint32_t group,
                       uint32_t type = kJBResourceTypeTextList);
    cXKLocalizedString(uint32_t table, uint32_t index, uint32_t group, uint8_t option,
                       uint32_t type);
    // From an instance id that already combines table and index.
    static cXKLocalizedString FromInstance(uint32_t group, uint32_t instance,
                                           uint32_t type = kJBResourceTypeTextList);
    cXKLocalizedString(const cXKLocalizedString& other);
    cXKLocalizedString& operator=(const cXKLocalizedString& other);
    ~cXKLocalizedString() override;

    // Asks the resource manager for the text again. Bullets (U+2022) in the
    // resource become zero-width spaces (U+200B): the text lists mark
    // optional line breaks with them.
    bool Load();
    bool IsLoaded() const { return mLoaded; }
    void GetKey(cJBResourceKey& out) const;
    uint8_t GetOption() const { return mOption; }

private:
    uint32_t mType = 0;
    uint32_t mGroup = 0;
    uint32_t mInstance = 0;
    uint32_t mInstanceHigh = 0;
    bool mLoaded = false;
    uint8_t mOption = 0;
};

// The request to close the program and its tools before starting it again,
// in the locale service's current language (English without the service).
bool GetAlreadyRunningMessage(cIJBString& out);

// 1 << (n mod 32).
uint32_t BitMask(uint32_t n);
// Bits 0-4: the content locations whose folders exist. Asked through the
// directory test handed to SetContentLocationTest (none: nothing is
// installed); a non-zero mask is remembered.
uint32_t GetInstalledContentMask();
bool IsContentInstalled(uint32_t mask);
// The application's answer to "does content location n exist". Setting it
// forgets the remembered mask.
using JBContentLocationTestFn = bool (*)(uint32_t location);
void SetContentLocationTest(JBContentLocationTestFn test);

// The command language's expression evaluator, handed down when it starts.
// It returns false on a syntax error; otherwise components receives up to
// four values and count how many the result has.
using JBEvaluateExpressionFn = bool (*)(const char* text, float* components, uint32_t& count);
void SetExpressionEvaluator(JBEvaluateExpressionFn evaluator);
// Evaluates text as a three-component vector. False (out unchanged) without
// an evaluator, on a syntax error or for a result of another size.
bool EvaluateVector3(const char* text, cJBVector3& out);
