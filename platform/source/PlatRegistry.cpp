#include "platform/h/PlatRegistry.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <tuple>
#include <cstdlib>
#include <vector>

namespace plat {
namespace {

struct Value {
    bool isDword = false;
    std::string text;
    uint32_t dword = 0;
    bool persistent = false;  // written by the program, not injected
};

std::string Fold(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c == '/')
            c = '\\';
    }
    while (!out.empty() && out.back() == '\\')
        out.pop_back();
    return out;
}

using Key = std::tuple<int, std::string, std::string>;  // root, folded key, folded name

struct Store {
    std::mutex lock;
    std::map<Key, Value> values;
    std::map<std::pair<int, std::string>, int> keys;  // every key holding a value, and its parents
    std::string folder;
    // Original spelling of written keys and names, for the store file.
    std::map<Key, std::pair<std::string, std::string>> spelling;
};

Store& TheStore() {
    static Store store;
    return store;
}

void AddKeyChain(Store& s, int root, const std::string& key) {
    std::string k = key;
    for (;;) {
        s.keys[{root, k}] = 1;
        size_t cut = k.rfind('\\');
        if (cut == std::string::npos)
            break;
        k.resize(cut);
    }
}

std::string Escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

std::string Unescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            char n = text[++i];
            out += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
        } else {
            out += c;
        }
    }
    return out;
}

// Caller holds the lock. Replaces the file through a temporary beside it so
// that a failed save never leaves half a store.
bool Save(Store& s) {
    if (s.folder.empty())
        return true;
    std::string path = s.folder + "/" + kRegistryStoreFileName;
    std::string temp = path + ".tmp";
    {
        std::ofstream file(temp, std::ios::binary | std::ios::trunc);
        if (!file)
            return false;
        for (const auto& [key, value] : s.values) {
            if (!value.persistent)
                continue;
            const auto& names = s.spelling[key];
            file << std::get<0>(key) << '\t' << Escape(names.first) << '\t' << Escape(names.second) << '\t'
                 << (value.isDword ? 'D' : 'S') << '\t'
                 << (value.isDword ? std::to_string(value.dword) : Escape(value.text)) << '\n';
        }
        file.flush();
        if (!file)
            return false;
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

void Put(Store& s, RegistryRoot root, std::string_view key, std::string_view name, Value value) {
    Key k{static_cast<int>(root), Fold(key), Fold(name)};
    AddKeyChain(s, std::get<0>(k), std::get<1>(k));
    s.spelling[k] = {std::string(key), std::string(name)};
    s.values[k] = std::move(value);
}

const Value* Find(Store& s, RegistryRoot root, std::string_view key, std::string_view name) {
    auto it = s.values.find(Key{static_cast<int>(root), Fold(key), Fold(name)});
    return it == s.values.end() ? nullptr : &it->second;
}

bool Load(Store& s) {
    std::ifstream file(s.folder + "/" + kRegistryStoreFileName, std::ios::binary);
    if (!file)
        return true;  // nothing written yet
    std::string line;
    while (std::getline(file, line)) {
        std::vector<std::string> parts;
        std::string part;
        std::istringstream fields(line);
        while (std::getline(fields, part, '\t'))
            parts.push_back(part);
        if (line.size() && line.back() == '\t')
            parts.push_back("");
        if (parts.size() != 5 || parts[0].size() != 1 || parts[0][0] < '0' || parts[0][0] > '2')
            continue;  // a damaged line is skipped, the rest still counts
        Value value;
        value.persistent = true;
        if (parts[3] == "D") {
            value.isDword = true;
            value.dword = static_cast<uint32_t>(std::strtoul(parts[4].c_str(), nullptr, 10));
        } else if (parts[3] == "S") {
            value.text = Unescape(parts[4]);
        } else {
            continue;
        }
        Put(s, static_cast<RegistryRoot>(parts[0][0] - '0'), Unescape(parts[1]), Unescape(parts[2]),
            std::move(value));
    }
    return !file.bad();
}

}  // namespace

bool RegistryKeyExists(RegistryRoot root, std::string_view key) {
    Store& s = TheStore();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.keys.count({static_cast<int>(root), Fold(key)}) != 0;
}

bool RegistryReadString(RegistryRoot root, std::string_view key, std::string_view name, std::string& out) {
    Store& s = TheStore();
    std::lock_guard<std::mutex> guard(s.lock);
    const Value* value = Find(s, root, key, name);
    if (!value || value->isDword)
        return false;
    out = value->text;
    return true;
}

bool RegistryReadDword(RegistryRoot root, std::string_view key, std::string_view name, uint32_t& out) {
    Store& s = TheStore();
    std::lock_guard<std::mutex> guard(s.lock);
    const Value* value = Find(s, root, key, name);
    if (!value || !value->isDword)
        return false;
    out = value->dword;
    return true;
}

bool RegistryWriteString(RegistryRoot root, std::string_view key, std::string_view name, std::string_view value) {
    Store& s = TheStore();
    std::lock_guard<std::mutex> guard(s.lock);
    Put(s, root, key, name, Value{false, std::string(value), 0, true});
    return Save(s);
}

bool RegistryWriteDword(RegistryRoot root, std::string_view key, std::string_view name, uint32_t value) {
    Store& s = TheStore();
    std::lock_guard<std::mutex> guard(s.lock);
    Put(s, root, key, name, Value{true, {}, value, true});
    return Save(s);
}

void RegistryInjectString(RegistryRoot root, std::string_view key, std::string_view name, std::string_view value) {
    Store& s = TheStore();
    std::lock_guard<std::mutex> guard(s.lock);
    Put(s, root, key, name, Value{false, std::string(value), 0, false});
}

void RegistryInjectDword(RegistryRoot root, std::string_view key, std::string_view name, uint32_t value) {
    Store& s = TheStore();
    std::lock_guard<std::mutex> guard(s.lock);
    Put(s, root, key, name, Value{true, {}, value, false});
}

void RegistryReset() {
    Store& s = TheStore();
    std::lock_guard<std::mutex> guard(s.lock);
    s.values.clear();
    s.keys.clear();
    s.spelling.clear();
    s.folder.clear();
}

bool RegistrySetStoreFolder(std::string_view folder) {
    Store& s = TheStore();
    std::lock_guard<std::mutex> guard(s.lock);
    s.folder = std::string(folder);
    while (s.folder.size() > 1 && s.folder.back() == '/')
        s.folder.pop_back();
    return s.folder.empty() || Load(s);
}

}  // namespace plat
