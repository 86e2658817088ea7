#include "framework/text/h/JBLocalizedString.h"

#include <atomic>
#include <string>

#include "framework/glue/h/JBTaggedValue.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/maths/h/JBVector.h"
#include "framework/text/h/JBLocale.h"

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
    cIJBResourceManager* resources = GetResourceManager();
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
