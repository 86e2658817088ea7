#pragma once
// What the effect primitive asks of the visual effects and of the user
// interface's pictures: one playing effect, the UI painting service's icon
// names and composed pictures, and the thumbnail cache. The effects, UI and
// scene libraries implement these in place; tests install fakes. A missing
// service skips the step that needs it.

#include <cstdint>
#include <vector>

#include "framework/kernel/h/JBUnknown.h"

class cIJBString;
class cIQHObjectType;

// One effect an object's model plays.
class cIQHEffect : public cIJBUnknown {
public:
    // Attachment 0 is the icon picture by name.
    virtual void SetAttachment(int32_t kind, const cIJBString& name) = 0;
    // Attachment 3 is the object the effect follows.
    virtual void SetAttachmentObject(int32_t kind, cIJBUnknown* object) = 0;
    virtual void SetFloatParameter(int32_t parameter, float value, int32_t flags) = 0;

protected:
    ~cIQHEffect() = default;
};

// One layer of a composed picture.
struct sQHPictureLayer {
    cIJBUnknown* picture = nullptr;
    int32_t flag = 0;
    float scale = 1.0f;
    int32_t a = 0;
    int32_t b = 0;
};

// The UI painting service (the framework's painting-service accessor).
constexpr uint32_t kJBIID_cIQHUIPaintingService = 0x6834BA24;

class cIQHUIPaintingService : public cIJBUnknown {
public:
    // The icon name of an index; false when there is none.
    virtual bool GetIconName(int32_t index, cIJBString& out) = 0;
    // Makes the model icon of a definition; false when it cannot.
    virtual bool MakeModelIcon(cIQHObjectType* definition, bool flag, int32_t modelIndex, cIJBString& out) = 0;
    // Composes the layers into a picture kept under the name.
    virtual bool ComposePicture(const cIJBString& name, const std::vector<sQHPictureLayer>& layers) = 0;

protected:
    ~cIQHUIPaintingService() = default;
};

// Thumbnails of persons and objects and pictures by key. No reference
// added; null when there is none.
class cIQHThumbnailCache {
public:
    virtual cIJBUnknown* GetPersonThumbnail(uint32_t guid) = 0;
    virtual cIJBUnknown* GetObjectThumbnail(uint32_t guid) = 0;
    virtual cIJBUnknown* GetPicture(uint32_t keyHigh, uint32_t keyLow) = 0;

protected:
    ~cIQHThumbnailCache() = default;
};

// One entry of a person's wants or fears as its balloon shows it.
struct sQHWantFearEntry {
    bool empty = true;
    // The object definition the entry refers to; 0 for none.
    uint32_t definitionGuid = 0;
    uint32_t firstKey[2] = {};
    uint32_t secondKey[2] = {};
};
