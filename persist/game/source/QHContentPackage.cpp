#include "persist/game/h/QHContentPackage.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "framework/io/h/JBPath.h"
#include "framework/io/h/XKDirectory.h"
#include "framework/io/h/XKFile.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBXMLParser.h"
#include "framework/kernel/h/JBXMLWriter.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/game/source/QHContentPackageFiles.h"

namespace {

// Copies run through a buffer of this size, whatever a manifest claims.
constexpr uint32_t kCopyPiece = 64 * 1024;
constexpr char kDefaultType[] = "assets";

// A component through the component object when one runs, else the
// framework's own creator.
template <class T>
cJBRefPtr<T> NewComponent(uint32_t classId, uint32_t iid, cIJBUnknown* (*creator)()) {
    cJBRefPtr<T> out;
    if (cIJBCOM* com = GetCOM())
        if (com->GetClassObject(classId, iid, out.ReceiveInto()) && out)
            return out;
    cIJBUnknown* object = creator ? creator() : nullptr;
    if (!object)
        return {};
    object->AddRef();
    object->QueryInterface(iid, out.ReceiveInto());
    object->Release();
    return out;
}

// A decimal number as the C library reads one (leading blanks, a sign,
// digits up to the first other character), saturated to 32 bits.
int32_t ParseDecimal(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > int64_t{1} << 32)
            value = int64_t{1} << 32;
    }
    if (negative)
        value = -value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// ================================================================ packager

class cQHPackager final : public cJBUnknownImplOf<cIQHPackager> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHPackager*>(this), iid, out, {kJBIID_cIJBUnknown, kQHIID_cIQHPackager});
    }

    bool SetPath(const char* path) override {
        std::string text = path ? path : "";
        std::size_t nameStart = 0;
        for (std::size_t i = 0; i < text.size(); ++i)
            if (IsSeparator(text[i]))
                nameStart = i + 1;
        if (!text.empty() && text.find('.', nameStart) == std::string::npos)
            text += kQHPackageExtension;
        mPath = text;
        return !mPath.empty();
    }
    const char* GetPath() override { return mPath.c_str(); }
    bool SetType(const char* type) override {
        mType = type ? type : "";
        return true;
    }
    const char* GetType() override { return mType.c_str(); }

    bool AddFile(const char* type, const char* sourcePath, const cQHContentId& id, const char* version,
                 const char* description) override {
        cQHPackFileInfo record;
        record.type = type ? type : "";
        record.name = sourcePath ? sourcePath : "";
        record.id = id;
        record.version = version ? version : "";
        record.description = description ? description : "";
        return AddFileRecord(record);
    }
    bool AddFileRecord(const cQHPackFileInfo& record) override {
        if (record.type.empty() || record.name.empty() || !PathExists(cXKString(record.name.c_str())) ||
            DirectoryExists(cXKString(record.name.c_str())))
            return false;
        mFiles.push_back({record, {}});
        return true;
    }
    bool SetLocaleText(const cQHContentId& id, const char* language, const char* text) override {
        for (Entry& entry : mFiles)
            if (entry.info.id == id) {
                entry.localeTexts[language ? language : ""] = text ? text : "";
                return true;
            }
        return false;
    }
    bool AddRequiredPack(const char* name) override {
        if (!name || !*name)
            return false;
        mRequiredPacks.emplace_back(name);
        return true;
    }
    bool SetGameVersion(const char* text) override {
        if (!text || !*text)
            return false;
        mGameVersion = text;
        return true;
    }

    bool Save(bool overwrite) override {
        if (mPath.empty())
            return false;
        std::vector<int64_t> lengths;
        std::string manifest;
        if (!MeasureFiles(lengths) || !WriteManifest(lengths, manifest))
            return false;
        const uint64_t dataOffset = uint64_t{kQHPackageMinDataOffset} + manifest.size();
        if (dataOffset > std::numeric_limits<uint32_t>::max())
            return false;
        if (!overwrite && PathExists(cXKString(mPath.c_str())))
            return false;
        qhpack::cStagedFile out;
        uint8_t offsetBytes[4];
        for (int i = 0; i < 4; ++i)
            offsetBytes[i] = static_cast<uint8_t>(dataOffset >> (8 * i));
        bool ok = out.Begin(mPath) && out.Write(kQHPackageHeader, kQHPackageHeaderSize) &&
                  out.Write(offsetBytes, 4) && out.Write(manifest.data(), static_cast<uint32_t>(manifest.size()));
        for (std::size_t i = 0; ok && i < mFiles.size(); ++i)
            ok = AppendFile(out, mFiles[i].info.name, lengths[i]);
        return ok && out.Commit(overwrite);
    }

private:
    struct Entry {
        cQHPackFileInfo info;
        std::map<std::string, std::string> localeTexts;  // by language, in key order
    };

    // Each source file's current length; every offset must fit 32 bits.
    bool MeasureFiles(std::vector<int64_t>& lengths) {
        int64_t total = 0;
        for (const Entry& entry : mFiles) {
            cJBRefPtr<cXKFile> file = cJBRefPtr<cXKFile>::Adopt(new cXKFile(entry.info.name.c_str()));
            file->AddRef();
            int64_t length = 0;
            if (!file->Open(kJBFileAccessRead, kJBFileOpenExisting, kJBFileShareRead) || !file->Length64(length))
                return false;
            file->Close();
            total += length;
            if (length > std::numeric_limits<int32_t>::max() || total > std::numeric_limits<int32_t>::max())
                return false;
            lengths.push_back(length);
        }
        return true;
    }

    // CDATA cannot hold its own end marker: such a text goes as escaped
    // text, which a reader joins the same way.
    static bool WriteCDataText(cIJBXmlWriter& w, const std::string& text) {
        if (text.find("]]>") != std::string::npos)
            return w.WriteText(text.c_str());
        return w.WriteCData(text.c_str());
    }

    static bool Element(cIJBXmlWriter& w, const char* name, const std::string& text) {
        return w.StartElement(name) && (text.empty() || w.WriteText(text.c_str())) && w.EndElement(name);
    }

    bool WriteManifest(const std::vector<int64_t>& lengths, std::string& out) {
        cJBRefPtr<cIJBXmlWriter> w =
            NewComponent<cIJBXmlWriter>(kJBCLSID_cJBXmlStringWriter, kJBIID_cIJBXmlWriter, &CreateXmlStringWriter);
        cJBRefPtr<cIJBXmlStringWriter> text;
        if (!w || !w->QueryInterface(kJBIID_cIJBXmlStringWriter, text.ReceiveInto()))
            return false;
        char number[16];
        bool ok = w->WriteHeader() && w->StartElement("Kyns2Package") && w->WriteAttribute("type", mType.c_str());
        std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(kQHPackageArchiveVersion));
        ok = ok && Element(*w, "ArchiveVersion", number);
        if (ok && !mRequiredPacks.empty()) {
            ok = w->StartElement("RequiredPacks");
            for (std::size_t i = 0; ok && i < mRequiredPacks.size(); ++i)
                ok = Element(*w, "ContentPack", mRequiredPacks[i]);
            ok = ok && w->EndElement("RequiredPacks");
        }
        if (ok && !mGameVersion.empty())
            ok = Element(*w, "GameVersion", mGameVersion);
        std::snprintf(number, sizeof number, "%d", kQHPackageCodeVersion);
        ok = ok && Element(*w, "CodeVersion", number);
        int64_t offset = 0;
        for (std::size_t i = 0; ok && i < mFiles.size(); ++i) {
            const Entry& entry = mFiles[i];
            const std::string idText = ContentIdText(entry.info.id);
            std::string nameAndExtension = entry.info.name;
            const std::size_t slash = nameAndExtension.find_last_of("/\\");
            if (slash != std::string::npos)
                nameAndExtension.erase(0, slash + 1);
            ok = w->StartElement("PackagedFile") && Element(*w, "Name", nameAndExtension);
            std::snprintf(number, sizeof number, "%d", static_cast<int>(lengths[i]));
            ok = ok && Element(*w, "Length", number) && Element(*w, "Type", entry.info.type) &&
                 w->StartElement("Identifiers") && Element(*w, "Crc", idText) && Element(*w, "Guid", idText) &&
                 Element(*w, "Version", entry.info.version) && w->EndElement("Identifiers");
            std::snprintf(number, sizeof number, "%d", static_cast<int>(offset));
            ok = ok && Element(*w, "Offset", number) && w->StartElement("DisplayName") &&
                 WriteCDataText(*w, entry.info.displayName) && w->EndElement("DisplayName") &&
                 w->StartElement("Description") && WriteCDataText(*w, entry.info.description) &&
                 w->EndElement("Description");
            for (auto it = entry.localeTexts.begin(); ok && it != entry.localeTexts.end(); ++it)
                ok = w->StartElement("LocaleText") && w->WriteAttribute("language", it->first.c_str()) &&
                     WriteCDataText(*w, it->second) && w->EndElement("LocaleText");
            ok = ok && w->EndElement("PackagedFile");
            offset += lengths[i];
        }
        ok = ok && w->EndElement("Kyns2Package");
        if (ok)
            out.assign(text->GetText(), text->GetLength());
        return ok;
    }

    static bool AppendFile(qhpack::cStagedFile& out, const std::string& path, int64_t length) {
        cJBRefPtr<cXKFile> file = cJBRefPtr<cXKFile>::Adopt(new cXKFile(path.c_str()));
        file->AddRef();
        if (!file->Open(kJBFileAccessRead, kJBFileOpenExisting, kJBFileShareRead))
            return false;
        // Exactly the length the manifest states: a file that changed since
        // cannot shift the files after it.
        std::vector<char> buffer(static_cast<std::size_t>(std::min<int64_t>(length, kCopyPiece)));
        for (int64_t done = 0; done < length;) {
            const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(length - done, kCopyPiece));
            if (!file->ReadAt64(done, buffer.data(), n) || !out.Write(buffer.data(), n))
                return false;
            done += n;
        }
        return true;
    }

    std::string mPath;
    std::string mType = kDefaultType;
    std::vector<Entry> mFiles;
    std::vector<std::string> mRequiredPacks;
    std::string mGameVersion;
};

// ================================================================ manifest handler

enum class eKind {
    Root,
    ArchiveVersion,
    RequiredPacks,
    ContentPack,
    GameVersion,
    CodeVersion,
    PackagedFile,
    Name,
    Length,
    Type,
    Identifiers,
    Crc,
    Guid,
    Version,
    Offset,
    DisplayName,
    Description,
    LocaleText,
    AssetId,
    Unknown,
};

eKind KindOf(const char* name) {
    static const std::map<std::string, eKind> kNames = {
        {"Kyns2Package", eKind::Root},   {"ArchiveVersion", eKind::ArchiveVersion},
        {"RequiredPacks", eKind::RequiredPacks}, {"ContentPack", eKind::ContentPack},
        {"GameVersion", eKind::GameVersion}, {"CodeVersion", eKind::CodeVersion},
        {"PackagedFile", eKind::PackagedFile}, {"Name", eKind::Name},
        {"Length", eKind::Length},       {"Type", eKind::Type},
        {"Identifiers", eKind::Identifiers}, {"Crc", eKind::Crc},
        {"Guid", eKind::Guid},           {"Version", eKind::Version},
        {"Offset", eKind::Offset},       {"DisplayName", eKind::DisplayName},
        {"Description", eKind::Description}, {"LocaleText", eKind::LocaleText},
        {"AssetId", eKind::AssetId},
    };
    auto it = kNames.find(name ? name : "");
    return it == kNames.end() ? eKind::Unknown : it->second;
}

// What one parse fills in.
struct sManifest {
    std::vector<cQHPackFileInfo> files;
    std::vector<std::string> requiredPacks;
    std::vector<std::string> gameVersions;
    std::string type;
    bool hasType = false;
    int32_t codeVersion = 0;
    int32_t archiveVersion = 0;
};

// Only element structure and text matter; every other event of the six
// handler interfaces is accepted and dropped.
class cQHPackManifestHandler final : public cXKXMLHandlerBase {
public:
    cQHPackManifestHandler(sManifest& into, const std::string& language) : mInto(into), mLanguage(language) {}

    bool StartElement(const char* name, const char** attributes, int, int) override {
        Open entry;
        entry.kind = KindOf(name);
        for (int i = 0; attributes && attributes[i] && attributes[i + 1]; i += 2)
            entry.attributes.emplace(attributes[i], attributes[i + 1]);
        mStack.push_back(std::move(entry));
        return true;
    }
    bool Characters(const char* text, int length) override {
        if (mStack.empty() || length <= 0)
            return true;
        Open& top = mStack.back();
        switch (top.kind) {
        case eKind::Root:
        case eKind::RequiredPacks:
        case eKind::PackagedFile:
        case eKind::Unknown:
            break;
        default:
            top.text.append(text, static_cast<std::size_t>(length));
        }
        return true;
    }
    bool EndElement(const char*) override {
        if (mStack.empty())
            return true;
        const eKind parent = mStack.size() >= 2 ? mStack[mStack.size() - 2].kind : eKind::Unknown;
        Apply(mStack.back(), parent);
        mStack.pop_back();
        return true;
    }
private:
    struct Open {
        eKind kind = eKind::Unknown;
        std::string text;
        std::map<std::string, std::string> attributes;
    };

    void Apply(const Open& e, eKind parent) {
        const bool inFile = parent == eKind::PackagedFile;
        const bool inIds = inFile || parent == eKind::Identifiers;
        cQHPackFileInfo& file = mFile;
        switch (e.kind) {
        case eKind::Root: {
            auto it = e.attributes.find("type");
            if (it != e.attributes.end()) {
                mInto.type = it->second;
                mInto.hasType = true;
            }
            break;
        }
        case eKind::ArchiveVersion:
            mInto.archiveVersion = ParseDecimal(e.text);
            break;
        case eKind::CodeVersion:
            mInto.codeVersion = ParseDecimal(e.text);
            break;
        case eKind::ContentPack:
            if (parent == eKind::RequiredPacks)
                mInto.requiredPacks.push_back(e.text);
            break;
        case eKind::GameVersion: {
            const std::string text = e.text + ",";
            std::size_t start = 0;
            for (std::size_t comma = text.find(','); comma != std::string::npos; comma = text.find(',', start)) {
                mInto.gameVersions.push_back(text.substr(start, comma - start));
                start = comma + 1;
            }
            break;
        }
        case eKind::PackagedFile:
            mInto.files.push_back(std::move(mFile));
            mFile = cQHPackFileInfo();
            break;
        case eKind::Name:
            if (inFile)
                file.name = e.text;
            break;
        case eKind::Length:
            if (inFile)
                file.length = ParseDecimal(e.text);
            break;
        case eKind::Type:
            if (inFile)
                file.type = e.text;
            break;
        case eKind::Offset:
            if (inFile)
                file.offset = ParseDecimal(e.text);
            break;
        case eKind::Crc:
            if (inIds && file.id.IsNull())
                file.id = ParseContentIdFromEnd(e.text.data(), e.text.size());
            break;
        case eKind::Guid:
            if (inIds)
                file.id = ParseContentIdFromEnd(e.text.data(), e.text.size());
            break;
        case eKind::Version:
            if (inIds)
                file.version = e.text;
            break;
        case eKind::DisplayName:
            if (inFile && file.displayName.empty())
                file.displayName = e.text;
            break;
        case eKind::Description:
            if (inFile && file.description.empty())
                file.description = e.text;
            break;
        case eKind::LocaleText:
            if (inFile && !mLanguage.empty()) {
                auto it = e.attributes.find("language");
                if (it != e.attributes.end() && it->second == mLanguage)
                    file.description = e.text;
            }
            break;
        default:
            break;
        }
    }

    sManifest& mInto;
    std::string mLanguage;
    std::vector<Open> mStack;
    cQHPackFileInfo mFile;
};

// ================================================================ reader

class cQHPackReader final : public cJBUnknownImplOf<cIQHPackReader> {
public:
    ~cQHPackReader() override { CloseFile(); }

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHPackReader*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kQHIID_cIQHPackReader});
    }

    bool SetPath(const char* path) override {
        const std::string text = path ? path : "";
        if (text != mPath) {
            mLoaded = false;
            CloseFile();
        }
        mPath = text;
        return !mPath.empty();
    }
    const char* GetPath() override { return mPath.c_str(); }
    bool SetLanguage(const char* language) override {
        mLanguage = language ? language : "";
        return !mLanguage.empty();
    }
    const char* GetType() override { return mManifest.type.c_str(); }

    bool GetFileCount(uint32_t& count) override {
        if (!Load())
            return false;
        count = static_cast<uint32_t>(mManifest.files.size());
        return true;
    }
    bool GetFileInfo(uint32_t index, cIJBString& name, int32_t& length, cIJBString& type, cIJBString& description,
                     bool& hasId, cQHContentId& id, cIJBString& version) override {
        const cQHPackFileInfo* file = File(index);
        if (!file)
            return false;
        name.SetCStr(qhpack::BareName(file->name).c_str());
        length = file->length;
        type.SetCStr(file->type.c_str());
        description.SetCStr(file->description.c_str());
        hasId = !file->id.IsNull();
        id = file->id;
        version.SetCStr(file->version.c_str());
        return true;
    }
    bool GetFileRecord(uint32_t index, cQHPackFileInfo& out) override {
        const cQHPackFileInfo* file = File(index);
        if (!file)
            return false;
        const int32_t offset = out.offset;
        out = *file;
        out.offset = offset;
        return true;
    }
    bool GetRequiredPackCount(uint32_t& count) override {
        if (!Load())
            return false;
        count = static_cast<uint32_t>(mManifest.requiredPacks.size());
        return true;
    }
    bool GetRequiredPack(uint32_t index, cIJBString& out) override {
        return Text(mManifest.requiredPacks, index, out);
    }
    bool GetGameVersionCount(uint32_t& count) override {
        if (!Load())
            return false;
        count = static_cast<uint32_t>(mManifest.gameVersions.size());
        return true;
    }
    bool GetGameVersion(uint32_t index, cIJBString& out) override { return Text(mManifest.gameVersions, index, out); }
    int32_t GetCodeVersion() override { return Load() ? mManifest.codeVersion : 0; }
    int32_t GetArchiveVersion() override { return Load() ? mManifest.archiveVersion : 0; }

    bool SetInstallFolder(const char* type, const char* folder) override {
        if (!type || !*type || !folder || !*folder || !DirectoryExists(cXKString(folder)))
            return false;
        // The folder itself, named with a trailing separator: it was found
        // to exist as a folder, so its last component is no file name.
        std::string text = folder;
        if (!IsSeparator(text.back()))
            text += '/';
        mFolders.emplace(type, text);
        return true;
    }

    bool InstallAll() override {
        if (!Load())
            return false;
        std::vector<std::string> targets;
        for (const cQHPackFileInfo& file : mManifest.files) {
            auto folder = mFolders.find(file.type);
            if (folder == mFolders.end())
                return false;
            std::string name;
            // A name that cannot be installed fails its file when its turn
            // comes, like any other failed copy.
            targets.push_back(qhpack::InstallName(file.name, name) ? folder->second + name : std::string());
        }
        bool ok = false;
        for (std::size_t i = 0; i < targets.size(); ++i) {
            ok = !targets[i].empty() && CopyOut(mManifest.files[i], targets[i]);
            if (!ok)
                break;
        }
        CloseFile();
        return ok;
    }

    bool InstallFile(uint32_t index, const char* destination) override {
        const cQHPackFileInfo* file = File(index);
        if (!file || !destination)
            return false;
        std::string target = destination;
        const bool hasName = !target.empty() && !IsSeparator(target.back());
        if (!hasName || !IsAbsoluteCleanPath(target.c_str())) {
            std::string name;
            if (!qhpack::InstallName(file->name, name))
                return false;
            const std::size_t slash = target.find_last_of("/\\");
            target = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + name;
        }
        return CopyOut(*file, target);
    }

    bool ExtractManifest(const char* destination) override {
        if (!destination || !*destination || !Load())
            return false;
        qhpack::cStagedFile out;
        if (!out.Begin(destination))
            return false;
        if (!OpenFile() || !CopyRange(0, mDataOffset, out))
            return false;
        return out.Commit(true);
    }

private:
    const cQHPackFileInfo* File(uint32_t index) {
        if (!Load() || index >= mManifest.files.size())
            return nullptr;
        return &mManifest.files[index];
    }
    bool Text(const std::vector<std::string>& list, uint32_t index, cIJBString& out) {
        if (!Load() || index >= list.size())
            return false;
        out.SetCStr(list[index].c_str());
        return true;
    }

    bool OpenFile() {
        if (mFile)
            return true;
        cJBRefPtr<cXKFile> file(new cXKFile(mPath.c_str()));
        if (!file->Open(kJBFileAccessRead, kJBFileOpenExisting, kJBFileShareRead))
            return false;
        mFile = file;
        return true;
    }

    void CloseFile() {
        if (mFile) {
            mFile->Close();
            mFile.Reset();
        }
    }

    bool Load() {
        if (mLoaded)
            return true;
        mManifest = sManifest();
        if (mPath.empty())
            return false;
        if (!OpenFile())
            return false;
        int64_t length = 0;
        char header[kQHPackageHeaderSize];
        uint8_t offsetBytes[4];
        if (!mFile->Length64(length) || length < kQHPackageMinDataOffset ||
            !mFile->ReadAt64(0, header, kQHPackageHeaderSize) ||
            std::memcmp(header, kQHPackageHeader, kQHPackageHeaderSize) != 0 ||
            !mFile->ReadAt64(kQHPackageHeaderSize, offsetBytes, 4))
            return false;
        const uint32_t dataOffset = uint32_t(offsetBytes[0]) | uint32_t(offsetBytes[1]) << 8 |
                                    uint32_t(offsetBytes[2]) << 16 | uint32_t(offsetBytes[3]) << 24;
        // The manifest must lie inside the file before a byte of it is read.
        if (dataOffset < kQHPackageMinDataOffset || dataOffset > length)
            return false;
        std::string manifest(dataOffset - kQHPackageMinDataOffset, '\0');
        if (!manifest.empty() && !mFile->ReadAt64(kQHPackageMinDataOffset, manifest.data(),
                                                  static_cast<uint32_t>(manifest.size())))
            return false;
        mFileLength = length;
        mDataOffset = dataOffset;
        sManifest parsed;
        const bool ok = Parse(manifest, parsed);
        if (parsed.hasType)
            mManifest.type = parsed.type;
        if (!ok || parsed.files.empty())
            return false;
        parsed.type = mManifest.type;
        mManifest = std::move(parsed);
        mLoaded = true;
        return true;
    }

    bool Parse(const std::string& manifest, sManifest& into) {
        if (manifest.empty())
            return false;
        cJBRefPtr<cIJBXMLParser> parser =
            NewComponent<cIJBXMLParser>(kJBCLSID_cXKXMLParser, kJBIID_cIJBXMLParser, &CreateXMLParser);
        if (!parser)
            return false;
        cQHPackManifestHandler* handler = new cQHPackManifestHandler(into, mLanguage);
        handler->AddRef();
        parser->SetDocumentHandler(handler);
        parser->SetHandler2(handler);
        parser->SetDeclHandler(handler);
        parser->SetCommentHandler(handler);
        parser->SetDefaultHandler(handler);
        parser->SetPIHandler(handler);
        const bool ok = parser->Parse(manifest.data(), static_cast<uint32_t>(manifest.size()), true);
        parser->SetDocumentHandler(nullptr);
        parser->SetHandler2(nullptr);
        parser->SetDeclHandler(nullptr);
        parser->SetCommentHandler(nullptr);
        parser->SetDefaultHandler(nullptr);
        parser->SetPIHandler(nullptr);
        handler->Release();
        return ok;
    }

    // Bytes [start, start + n) of the package into out, in bounded pieces.
    bool CopyRange(int64_t start, int64_t n, qhpack::cStagedFile& out) {
        if (!mFile || start < 0 || n < 0 || start + n > mFileLength)
            return false;
        std::vector<char> buffer(static_cast<std::size_t>(std::min<int64_t>(n, kCopyPiece)));
        for (int64_t done = 0; done < n;) {
            const uint32_t piece = static_cast<uint32_t>(std::min<int64_t>(n - done, kCopyPiece));
            if (!mFile->ReadAt64(start + done, buffer.data(), piece) || !out.Write(buffer.data(), piece))
                return false;
            done += piece;
        }
        return true;
    }

    // An existing destination counts as done. The bytes go to a file beside
    // it that takes its name only when complete, so a failed copy never
    // leaves a short file that a later install would take as done.
    bool CopyOut(const cQHPackFileInfo& file, const std::string& destination) {
        if (destination.empty())
            return false;
        if (PathExists(cXKString(destination.c_str())))
            return true;
        // InstallAll closed the package: reopen it for a later copy.
        if (file.offset < 0 || file.length < 0 || !OpenFile())
            return false;
        const int64_t start = int64_t{mDataOffset} + file.offset;
        if (start + file.length > mFileLength)
            return false;
        qhpack::cStagedFile out;
        return out.Begin(destination) && CopyRange(start, file.length, out) && out.Commit(false);
    }

    std::string mPath;
    std::string mLanguage;
    cJBRefPtr<cXKFile> mFile;
    bool mLoaded = false;
    uint32_t mDataOffset = 0;
    int64_t mFileLength = 0;
    std::map<std::string, std::string> mFolders;
    sManifest mManifest;
};

cIJBUnknown* NewPackager() { return static_cast<cIQHPackager*>(new cQHPackager); }
cIJBUnknown* NewPackReader() { return static_cast<cIQHPackReader*>(new cQHPackReader); }

}  // namespace

cIQHPackager* QHCreatePackager() {
    cIQHPackager* p = new cQHPackager;
    p->AddRef();
    return p;
}

cIQHPackReader* QHCreatePackReader() {
    cIQHPackReader* p = new cQHPackReader;
    p->AddRef();
    return p;
}

void QHRegisterContentPackageClasses(cJBCOMDirector& director) {
    director.RegisterClassFactory(kQHCLSID_cQHPackager, &NewPackager);
    director.RegisterClassFactory(kQHCLSID_cQHPackReader, &NewPackReader);
}
