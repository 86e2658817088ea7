#include "framework/text/h/JBLocalizedString.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "framework/glue/h/JBTaggedValue.h"
#include "framework/kernel/h/JBPersist.h"
#include "framework/kernel/h/JBPersistSegment.h"
#include "framework/kernel/h/JBPersistSystem.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/maths/h/JBVector.h"
#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBLocale.h"
#include "framework/text/h/JBTextUtils.h"
#include "framework/text/h/JBVariant.h"

cXKLocalizedString::cXKLocalizedString() = default;

cXKLocalizedString::cXKLocalizedString(const cJBResourceKey& key)
    : mType(key.type), mGroup(key.group), mInstance(key.instance), mInstanceHigh(key.instanceHigh) {
    Load();
}

cXKLocalizedString::cXKLocalizedString(uint32_t table, uint32_t index, uint32_t group,
                                       uint32_t type)
    : cXKLocalizedString(table, index, group, 0, type) {}

cXKLocalizedString::cXKLocalizedString(uint32_t table, uint32_t index, uint32_t group,
                                       uint8_t option, uint32_t type)
    : mType(type), mGroup(group), mInstance((table << 16) | (index & 0xFFFF)), mOption(option) {
    Load();
}

cXKLocalizedString cXKLocalizedString::FromInstance(uint32_t group, uint32_t instance,
                                                    uint32_t type) {
    cJBResourceKey key;
    key.type = type;
    key.group = group;
    key.instance = instance;
    return cXKLocalizedString(key);
}

cXKLocalizedString::cXKLocalizedString(const cXKLocalizedString& other) = default;

cXKLocalizedString& cXKLocalizedString::operator=(const cXKLocalizedString& other) {
    cXKString::operator=(other);
    mType = other.mType;
    mGroup = other.mGroup;
    mInstance = other.mInstance;
    mInstanceHigh = other.mInstanceHigh;
    mLoaded = other.mLoaded;
    mOption = other.mOption;
    return *this;
}

cXKLocalizedString::~cXKLocalizedString() = default;

void cXKLocalizedString::GetKey(cJBResourceKey& out) const {
    out.type = mType;
    out.group = mGroup;
    out.instance = mInstance;
    out.instanceHigh = mInstanceHigh;
}

bool cXKLocalizedString::Load() {
    SetCStr("");
    mLoaded = false;
    cIJBPersistResourceManager* resources = GetResourceManager();
    if (!resources)
        return false;
    cJBResourceKey key;
    GetKey(key);
    cIJBString* text = nullptr;
    if (!resources->GetResource(key, kJBIID_cIJBString, reinterpret_cast<void**>(&text), mOption,
                                0) ||
        !text)
        return false;
    std::string chars(text->Data(), text->Length());
    text->Release();
    for (std::size_t pos = 0; (pos = chars.find("\xE2\x80\xA2", pos)) != std::string::npos;
         pos += 3)
        chars.replace(pos, 3, "\xE2\x80\x8B");
    SetChars(chars.data(), static_cast<uint32_t>(chars.size()));
    mLoaded = true;
    return true;
}

bool GetAlreadyRunningMessage(cIJBString& out) {
    uint32_t language = kJBLanguageEnglish;
    if (cIJBLocaleService* locale = GetLocale())
        language = locale->GetLanguage();
    const char* text;
    switch (language) {
    case 3:
        text = "Veuillez vous assurer que The Kyns 2 et ses outils ne sont pas en cours "
               "d'exécution avant de lancer cette application.";
        break;
    case 4:
        text = "Bitte stellen Sie sicher, dass The Kyns 2 und keines seiner Tools läuft, bevor "
               "Sie diese Anwendung starten.";
        break;
    case 5:
        text = "Assicurati che The Kyns 2 e i suoi strumenti non siano in esecuzione prima di "
               "avviare questa applicazione.";
        break;
    case 6:
        text = "Asegúrate de que The Kyns 2 y sus herramientas no se estén ejecutando antes de "
               "iniciar esta aplicación.";
        break;
    case 7:
        text = "Zorg ervoor dat The Kyns 2 en de bijbehorende hulpprogramma's niet actief zijn "
               "voordat je deze toepassing start.";
        break;
    case 8:
        text = "Sørg for, at The Kyns 2 og dets værktøjer ikke kører, før du starter dette "
               "program.";
        break;
    case 9:
        text = "Kontrollera att The Kyns 2 och dess verktyg inte körs innan du startar det här "
               "programmet.";
        break;
    case 10:
        text = "Sørg for at The Kyns 2 og verktøyene ikke kjører før du starter dette "
               "programmet.";
        break;
    case 11:
        text = "Varmista, että The Kyns 2 ja sen työkalut eivät ole käynnissä, ennen kuin "
               "käynnistät tämän sovelluksen.";
        break;
    case 14:
        text = "Certifique-se de que The Kyns 2 e as suas ferramentas não estão em execução "
               "antes de iniciar esta aplicação.";
        break;
    case 15:
        text = "このアプリケーションを起動する前に、The Kyns 2 とそのツールが実行されていないことを"
               "確認してください。";
        break;
    case 16:
        text = "Przed uruchomieniem tej aplikacji upewnij się, że The Kyns 2 ani żadne z jej "
               "narzędzi nie są uruchomione.";
        break;
    case 17:
        text = "启动此应用程序之前，请确保 The Kyns 2 及其任何工具均未运行。";
        break;
    case 18:
        text = "啟動此應用程式之前，請確認 The Kyns 2 及其任何工具皆未執行。";
        break;
    case 19:
        text = "โปรดตรวจสอบว่า The Kyns 2 และเครื่องมือใด ๆ ของเกมไม่ได้ทำงานอยู่ก่อนเริ่มแอปพลิเคชันนี้";
        break;
    case 20:
        text = "이 응용 프로그램을 시작하기 전에 The Kyns 2 및 해당 도구가 실행 중이 아닌지 "
               "확인하십시오.";
        break;
    case 26:
        text = "Před spuštěním této aplikace se ujistěte, že hra The Kyns 2 ani žádný z jejích "
               "nástrojů není spuštěn.";
        break;
    case 28:
        text = "Az alkalmazás indítása előtt győződjön meg arról, hogy a The Kyns 2 és egyik "
               "eszköze sem fut.";
        break;
    case 35:
        text = "Certifique-se de que The Kyns 2 e suas ferramentas não estejam em execução antes "
               "de iniciar este aplicativo.";
        break;
    default:
        text = "Please make sure that The Kyns 2 and any of its tools are not running before "
               "starting this application.";
        break;
    }
    out.SetCStr(text);
    return true;
}

namespace {
std::atomic<JBContentLocationTestFn> gContentTest{nullptr};
std::atomic<uint32_t> gInstalledMask{0};
std::atomic<JBEvaluateExpressionFn> gEvaluator{nullptr};
std::atomic<const sJBValueReaders*> gValueReaders{nullptr};
}  // namespace

uint32_t BitMask(uint32_t n) { return 1u << (n % 32); }

uint32_t GetInstalledContentMask() {
    uint32_t mask = gInstalledMask.load(std::memory_order_relaxed);
    if (mask != 0)
        return mask;
    if (JBContentLocationTestFn test = gContentTest.load(std::memory_order_relaxed))
        for (uint32_t bit = 0; bit < 5; ++bit)
            if (test(bit))
                mask |= BitMask(bit);
    if (mask != 0)
        gInstalledMask.store(mask, std::memory_order_relaxed);
    return mask;
}

bool IsContentInstalled(uint32_t mask) { return (mask & GetInstalledContentMask()) == mask; }

void SetContentLocationTest(JBContentLocationTestFn test) {
    gContentTest.store(test, std::memory_order_relaxed);
    gInstalledMask.store(0, std::memory_order_relaxed);
}

void SetExpressionEvaluator(JBEvaluateExpressionFn evaluator) {
    gEvaluator.store(evaluator, std::memory_order_relaxed);
}

bool EvaluateVector3(const char* text, cJBVector3& out) {
    JBEvaluateExpressionFn evaluate = gEvaluator.load(std::memory_order_relaxed);
    if (!evaluate || !text)
        return false;
    float components[4] = {};
    uint32_t count = 0;
    try {
        if (!evaluate(text, components, count) || count != 3)
            return false;
    } catch (...) {
        // The evaluator reports syntax errors by throwing as well.
        return false;
    }
    out.x = components[0];
    out.y = components[1];
    out.z = components[2];
    return true;
}

// ---------------------------------------------------------------- value text

namespace {

// The text without surrounding spaces, as [begin, end).
void TrimSpaces(const char*& begin, const char*& end) {
    end = begin + std::strlen(begin);
    while (begin < end && std::isspace(static_cast<unsigned char>(*begin)))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(end[-1])))
        --end;
}

// Sign and magnitude of a decimal or "0x" hexadecimal integer that fills the
// whole trimmed text; the magnitude stops growing past 64 bits' worth of
// interest (anything above 2^33 is out of every caller's range).
bool ReadInteger(const char* text, bool& negative, uint64_t& magnitude) {
    if (!text)
        return false;
    const char* end = nullptr;
    TrimSpaces(text, end);
    negative = false;
    if (text < end && (*text == '+' || *text == '-'))
        negative = *text++ == '-';
    int base = 10;
    if (end - text > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text += 2;
    }
    if (text == end)
        return false;
    magnitude = 0;
    for (; text < end; ++text) {
        const unsigned char c = static_cast<unsigned char>(*text);
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        if (magnitude < (uint64_t{1} << 40))
            magnitude = magnitude * base + digit;
    }
    return true;
}

}  // namespace

bool JBReadBoolValue(const char* text, bool& out) {
    if (!text)
        return false;
    const char* end = nullptr;
    TrimSpaces(text, end);
    const cXKString word(text, static_cast<uint32_t>(end - text));
    for (const char* yes : {"true", "yes", "on"})
        if (word.EqualsCStr(yes, false)) {
            out = true;
            return true;
        }
    for (const char* no : {"false", "no", "off"})
        if (word.EqualsCStr(no, false)) {
            out = false;
            return true;
        }
    bool negative = false;
    uint64_t magnitude = 0;
    if (!ReadInteger(word.CStr(), negative, magnitude))
        return false;
    out = magnitude != 0;
    return true;
}

bool JBReadFloatValue(const char* text, float& out) {
    if (!text)
        return false;
    const char* end = nullptr;
    TrimSpaces(text, end);
    if (text == end)
        return false;
    const std::string word(text, end);
    const char* used = nullptr;
    const double value = ParseDouble(word.c_str(), &used);
    if (!used || used != word.c_str() + word.size() || std::isnan(value))
        return false;
    const double limit = std::numeric_limits<float>::max();
    out = static_cast<float>(value > limit ? limit : value < -limit ? -limit : value);
    return true;
}

void SetValueReaders(const sJBValueReaders* readers) {
    gValueReaders.store(readers, std::memory_order_relaxed);
}

bool JBReadSint32Value(const char* text, int32_t& out) {
    bool negative = false;
    uint64_t magnitude = 0;
    if (!ReadInteger(text, negative, magnitude))
        return false;
    if (magnitude > (negative ? 0x80000000u : 0x7FFFFFFFu))
        return false;
    out = static_cast<int32_t>(negative ? -static_cast<int64_t>(magnitude)
                                        : static_cast<int64_t>(magnitude));
    return true;
}

bool JBReadUint32Value(const char* text, uint32_t& out) {
    bool negative = false;
    uint64_t magnitude = 0;
    if (!ReadInteger(text, negative, magnitude) || magnitude > 0xFFFFFFFFu ||
        (negative && magnitude != 0))
        return false;
    out = static_cast<uint32_t>(magnitude);
    return true;
}

// ---------------------------------------------------------------- resource keys

namespace {

std::string PropertyName(const char* prefix, const char* name) {
    return std::string(prefix ? prefix : "") + name;
}

void ReadKeyWord(cXKPropertyHolderBase& properties, const std::string& name, uint32_t& word) {
    Any* value = properties.GetProperty(name.c_str());
    if (value && value->GetTypeId() == AnyUint32::kTypeId)
        word = static_cast<AnyUint32*>(value)->Get();
}

// Whether the segment is a package that keeps no group of its own: then its
// local ids stay as they are.
bool KeepsNoGroup(cIJBUnknown* segment) {
    cJBRefPtr<cIQHPersistDBSegmentPackedFile> package;
    return segment &&
           segment->QueryInterface(kJBIID_cIQHPersistDBSegmentPackedFile, package.ReceiveInto()) && package &&
           package->GetGroupAssignment() == kQHNoGroupAssignment;
}

}  // namespace

bool ReadResourceKeyProperties(cJBResourceKey& key, const char* prefix,
                               cXKPropertyHolderBase& properties, cIJBUnknown* context) {
    ReadKeyWord(properties, PropertyName(prefix, "restypeid"), key.type);
    ReadKeyWord(properties, PropertyName(prefix, "groupid"), key.group);
    ReadKeyWord(properties, PropertyName(prefix, "id"), key.instance);

    const bool unset = key.group == 0xFFFFFFFFu;
    cJBRefPtr<cIQHPersistDBSegment> owner;
    if (!context || !(unset || (key.group >> 24) == 0x7F) ||
        !context->QueryInterface(kJBIID_cIQHPersistDBSegment, owner.ReceiveInto()) || !owner)
        return true;
    if (KeepsNoGroup(owner.Get()))
        return true;
    bool local = unset;
    if (cIJBPersistDBSegment* segment = owner->GetSegment(); !local && segment)
        if (cIQHPersistSystem* persist = GetPersistSystem())
            local = key.group == persist->HashGroupNameOfSegment(segment);
    if (local)
        key.group = owner->GetDefaultGroup();
    return true;
}

bool WriteResourceKeyProperties(const cJBResourceKey& key, const char* prefix,
                                cXKPropertyHolderBase& properties) {
    uint32_t group = key.group;
    if ((group >> 24) == 0x6F)
        if (cIQHPersistSystem* persist = GetPersistSystem())
            if (cIJBPersistResourceManager* manager = persist->GetResourceManager()) {
                cIJBPersistDBSegment* segment = nullptr;
                if (manager->FindSegmentWithRecord(key, &segment) && segment)
                    group = persist->HashGroupNameOfSegment(segment);
                if (segment)
                    segment->Release();
            }
    properties.SetProperty(PropertyName(prefix, "restypeid").c_str(), AnyUint32(key.type));
    properties.SetProperty(PropertyName(prefix, "groupid").c_str(), AnyUint32(group));
    properties.SetProperty(PropertyName(prefix, "id").c_str(), AnyUint32(key.instance));
    return true;
}

// ---------------------------------------------------------------- user data

namespace {
std::atomic<JBUserDirectoryFn> gUserDirectoryLookup{nullptr};
}  // namespace

void SetUserDirectoryLookup(JBUserDirectoryFn lookup) {
    gUserDirectoryLookup.store(lookup, std::memory_order_relaxed);
}

void SetUserDataVariable(cIJBVariableTarget* target) {
    JBUserDirectoryFn lookup = gUserDirectoryLookup.load(std::memory_order_relaxed);
    cXKString directory;
    if (target && lookup && lookup(kJBUserDataDirectory, directory))
        target->SetVariable("USER_DATA", directory.CStr());
}

// ---------------------------------------------------------------- windows

namespace {

cIQHAppProperties* GetAppProperties() {
    static cJBCachedService cache(kJBSID_AppProperties, kJBIID_cIQHAppProperties);
    return cache.As<cIQHAppProperties>();
}

cIJBWinScriptService* GetWinScriptService() {
    static cJBCachedService cache(kJBSID_WinScriptService, kJBIID_cIJBWinScriptService);
    return cache.As<cIJBWinScriptService>();
}

// A new counted framework string (one reference).
cXKString* NewText(const char* text) {
    auto* string = new cXKString(text);
    string->AddRef();
    return string;
}

enum class eTest { kFalse, kTrue, kFail };

// A value text read by the cheat manager's parser while it runs, else by
// the plain reader.
template <class T>
bool ReadValue(bool (*sJBValueReaders::*slot)(const char*, T&), bool (*plain)(const char*, T&), const char* text,
               T& out) {
    const sJBValueReaders* readers = gValueReaders.load(std::memory_order_relaxed);
    if (readers && readers->*slot)
        return (readers->*slot)(text, out);
    return plain(text, out);
}

// name=value against the application property of that name.
eTest CompareProperty(Any& property, const char* value) {
    switch (property.GetTypeId()) {
    case AnyString::kTypeId:
        return static_cast<AnyString&>(property).Get().EqualsCStr(value, false) ? eTest::kTrue
                                                                                 : eTest::kFalse;
    case AnySint32::kTypeId: {
        int32_t v;
        return ReadValue(&sJBValueReaders::readSint32, JBReadSint32Value, value, v) && v == static_cast<AnySint32&>(property).Get()
                   ? eTest::kTrue
                   : eTest::kFalse;
    }
    case AnyUint32::kTypeId: {
        uint32_t v;
        return ReadValue(&sJBValueReaders::readUint32, JBReadUint32Value, value, v) && v == static_cast<AnyUint32&>(property).Get()
                   ? eTest::kTrue
                   : eTest::kFalse;
    }
    case AnyFloat32::kTypeId: {
        float v;
        return ReadValue(&sJBValueReaders::readFloat, JBReadFloatValue, value, v) && v == static_cast<AnyFloat32&>(property).Get()
                   ? eTest::kTrue
                   : eTest::kFalse;
    }
    case AnyBoolean::kTypeId: {
        bool v;
        return ReadValue(&sJBValueReaders::readBool, JBReadBoolValue, value, v) && v == static_cast<AnyBoolean&>(property).Get()
                   ? eTest::kTrue
                   : eTest::kFalse;
    }
    default:
        return eTest::kFail;
    }
}

// A name the application does not hold is a question for the game: a
// receiver answers by setting data1.
eTest AskGame(const std::string& name, const std::string& value) {
    cIJBMessageServer* server = GetMessageServer();
    if (!server)
        return eTest::kFail;
    cIJBMessage* message = JBNewMessage(kJBMsgConditionQuery);
    if (!message)
        return eTest::kFail;
    message->SetData1(0);
    cXKString* nameText = NewText(name.c_str());
    cXKString* valueText = NewText(value.c_str());
    message->SetString(nameText);
    message->SetInterface(static_cast<cIJBString*>(valueText));
    nameText->Release();
    valueText->Release();
    const bool sent = server->Send(message);
    const bool answer = message->GetData1() != 0;
    message->Release();
    if (!sent)
        return eTest::kFail;
    return answer ? eTest::kTrue : eTest::kFalse;
}

eTest RunTest(const std::string& token) {
    std::size_t at = token.find("!=");
    const bool negate = at != std::string::npos;
    if (!negate)
        at = token.find('=');
    cXKString name(token.substr(0, at));
    cXKString value(token.substr(at + (negate ? 2 : 1)));
    name.MakeLower();
    value.MakeLower();
    eTest test;
    cIQHAppProperties* app = GetAppProperties();
    cXKPropertyHolderBase* properties = app ? app->GetProperties() : nullptr;
    Any* property = properties && properties->HasProperty(name.CStr())
                        ? properties->GetProperty(name.CStr())
                        : nullptr;
    if (property)
        test = CompareProperty(*property, value.CStr());
    else
        test = AskGame(name.CStr(), value.CStr());
    if (test == eTest::kFail || !negate)
        return test;
    return test == eTest::kTrue ? eTest::kFalse : eTest::kTrue;
}

// The window's property as text; false when it has none.
bool GetPropertyText(cIJBWin* window, uint32_t id, cXKString& text) {
    cIJBVariant* raw = nullptr;
    const bool found = window && window->GetProperty(id, &raw);
    auto value = cJBRefPtr<cIJBVariant>::Adopt(raw);
    if (!found || !value)
        return false;
    value->GetValString(text, 0, ',');
    return true;
}

bool SendWithWindow(uint32_t type, cIJBWin* window, const char* text, bool post) {
    cIJBMessageServer* server = GetMessageServer();
    if (!server)
        return false;
    cIJBMessage* message = JBNewMessage(type);
    if (!message)
        return false;
    if (text) {
        cXKString* string = NewText(text);
        message->SetString(string);
        string->Release();
    }
    message->SetInterface(window);
    const bool done = post ? server->Post(message, false) : server->Send(message);
    message->Release();
    return done;
}

}  // namespace

bool EvaluateWindowCondition(uint32_t propertyId, cIJBWin* window, bool& result) {
    cXKString text;
    if (!GetPropertyText(window, propertyId, text))
        return false;
    bool value = result;
    bool joined = false;
    std::string connective;
    const std::string all(text.Data(), text.Length());
    std::size_t pos = 0;
    while (pos < all.size()) {
        const std::size_t end = std::min(all.find(' ', pos), all.size());
        const std::string token = all.substr(pos, end - pos);
        pos = end + 1;
        if (token.empty())
            continue;
        if (token.find('=') == std::string::npos) {
            cXKString word(token);
            word.MakeLower();
            connective = word.CStr();
            joined = true;
            continue;
        }
        const eTest test = RunTest(token);
        if (test == eTest::kFail)
            return false;
        const bool truth = test == eTest::kTrue;
        if (!joined)
            value = truth;
        else if (connective == "and")
            value = value && truth;
        else if (connective == "or")
            value = value || truth;
        else
            return false;
    }
    result = value;
    return true;
}

bool ApplyWindowConditions(cIJBWin* window) {
    if (!window)
        return false;
    bool applied = false;
    bool flag = false;
    if (EvaluateWindowCondition(kJBWinPropFlag1Condition, window, flag)) {
        window->SetFlag(1, flag);
        applied = true;
    }
    flag = false;
    if (EvaluateWindowCondition(kJBWinPropFlag2Condition, window, flag)) {
        window->SetFlag(2, flag);
        applied = true;
    }
    cXKString text;
    if (GetPropertyText(window, kJBWinPropNotifyText, text)) {
        SendWithWindow(kJBMsgWindowNotify, window, text.CStr(), false);
        applied = true;
    }
    return applied;
}

namespace {

// The group of the window scripts made for the screen size: "0x" and the
// width and height as four decimal digits each, read as hexadecimal
// (1024 by 768 gives 0x10240768).
uint32_t ScreenSizeGroup() {
    uint32_t width = 0;
    uint32_t height = 0;
    if (cIJBWinManager* manager = GetWindowManager())
        if (cIJBWin* root = manager->GetMainWindow()) {
            width = root->GetWidth();
            height = root->GetHeight();
        }
    if (width < 1024 || height < 768) {
        width = 800;
        height = 600;
    }
    char text[32];
    std::snprintf(text, sizeof text, "0x%.4u%.4u", width % 10000, height % 10000);
    return ParseHexUInt32(text);
}

void ConfigureTextEdit(cIJBTextEdit* edit) {
    cIJBWin* window = edit->GetWindow();
    if (!window)
        return;
    for (uint32_t id : {0u, 1u}) {
        cJBRefPtr<cIJBWinValue> control;
        uint32_t value = 0;
        if (!window->GetChildAs(id, kJBIID_cIJBWinValue, control.ReceiveInto()) || !control ||
            !control->GetValue(value))
            continue;
        if (value == 1)
            edit->AttachPrimaryControl(control.Get());
        else
            edit->AttachSecondaryControl(control.Get());
    }
}

void PrepareTopWindow(cIJBWin* window) {
    cJBRefPtr<cIJBWinGen> generic;
    cJBRefPtr<cIJBButton> button;
    cJBRefPtr<cIJBTextEdit> edit;
    if (window->QueryInterface(kJBIID_cIJBWinGen, generic.ReceiveInto()) && generic) {
        generic->SetOption(4, false);
    } else if (window->QueryInterface(kJBIID_cIJBButton, button.ReceiveInto()) && button) {
        if (cIJBWin* buttonWindow = button->GetWindow())
            buttonWindow->SetFlag(0x8000, false);
    } else if (window->QueryInterface(kJBIID_cIJBTextEdit, edit.ReceiveInto()) && edit) {
        ConfigureTextEdit(edit.Get());
    }
}

}  // namespace

bool CreateWindowFromScript(uint32_t instance, JBWord readerArgument, cIJBWinProc* owner,
                            cIJBWinTree** out, bool screenSizeVariant) {
    if (out)
        *out = nullptr;
    cIJBWinScriptService* scripts = GetWinScriptService();
    if (!scripts)
        return false;
    {
        cJBRefPtr<cIJBWinScriptReader> reader;
        if (!scripts->QueryInterface(kJBIID_cIJBWinScriptReader, reader.ReceiveInto()) || !reader)
            return false;
        reader->SetArgument(readerArgument);
        reader->SetOption(0);
    }

    cJBResourceKey key;
    key.type = 0;
    key.group = kJBWindowScriptGroup;
    key.instance = instance;
    key.instanceHigh = 0;
    if (screenSizeVariant)
        if (cIJBPersistResourceManager* resources = GetResourceManager()) {
            cJBResourceKey sized = key;
            sized.group = ScreenSizeGroup();
            if (resources->HasRecord(sized))
                key = sized;
        }

    auto tree = cJBRefPtr<cIJBWinTree>::Adopt(scripts->ReadWindowTree(key));
    if (!tree)
        return false;

    std::vector<cIJBWin*> removed;
    const uint32_t count = tree->GetTopWindowCount();
    for (uint32_t i = 0; i < count; ++i) {
        cIJBWin* window = tree->GetTopWindow(i);
        if (!window)
            continue;
        PrepareTopWindow(window);
        bool keep = false;
        if (EvaluateWindowCondition(kJBWinPropKeepCondition, window, keep) && !keep)
            removed.push_back(window);
        else
            ApplyWindowConditions(window);
        if (GetMessageServer()) {
            cIJBVariant* raw = nullptr;
            const bool found = window->GetProperty(kJBWinPropAnnounce, &raw);
            auto announce = cJBRefPtr<cIJBVariant>::Adopt(raw);
            if (found && announce && announce->GetValBool())
                SendWithWindow(kJBMsgWindowCreated, window, nullptr, true);
        }
    }
    for (cIJBWin* window : removed)
        if (cIJBWin* parent = window->GetParent())
            parent->DestroyChild(window);

    if (owner && count > 0)
        if (cIJBWin* first = tree->GetTopWindow(0)) {
            cJBRefPtr<cIJBWinGen> generic;
            if (first->QueryInterface(kJBIID_cIJBWinGen, generic.ReceiveInto()) && generic)
                generic->SetOwnerProc(owner);
        }

    if (out) {
        *out = tree.Detach();
    } else {
        tree->Shut(0);
    }
    return true;
}
