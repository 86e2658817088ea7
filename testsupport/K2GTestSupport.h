#pragma once

// Helpers shared by the test binaries: a private temporary folder with small
// file helpers, environment variables set for one test, and a poller for
// conditions that another thread or process makes true.

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/h/PlatEnv.h"

namespace k2gtest {

// A private folder below K2G_TEST_TMP (else /tmp), created on construction and
// removed with everything in it on destruction, even when a test took away
// the permissions of a folder inside. Test fixtures derive from it (beside
// ::testing::Test) so that their cases use Path, P, Put and Get directly; a
// failure to create it throws, which the test reports as a failure.
class TempFolder {
public:
    // prefix names the folder, so that one left behind shows which tests made
    // it. canonical resolves symbolic links in the path, for tests that compare
    // it with what a child process reports.
    explicit TempFolder(const std::string& prefix, bool canonical = false) {
        const char* base = getenv("K2G_TEST_TMP");
        const std::string root = base && *base ? base : "/tmp";
        std::error_code ec;
        std::filesystem::create_directories(root, ec);
        std::string pattern = root + "/" + prefix + "-XXXXXX";
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a temporary folder below " + root);
        mPath = canonical ? std::filesystem::canonical(pattern).string() : pattern;
    }
    ~TempFolder() {
        RestoreAccess(mPath);
        std::error_code ec;
        std::filesystem::remove_all(mPath, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return mPath; }
    // The path of rel inside the folder.
    std::string P(const std::string& rel) const { return mPath + "/" + rel; }
    // Writes bytes to rel, creating the folders on its way.
    void Put(const std::string& rel, const std::string& bytes = "") const {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(P(rel)).parent_path(), ec);
        std::ofstream(P(rel), std::ios::binary) << bytes;
    }
    // The bytes of rel; empty when it cannot be read.
    std::string Get(const std::string& rel) const {
        std::ifstream in(P(rel), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The names of the entries directly in the folder, in listing order.
    std::vector<std::string> FolderNames() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(mPath))
            names.push_back(e.path().filename().string());
        return names;
    }

private:
    // Gives the owner back full access to every folder below dir, so that
    // remove_all can empty them. Symbolic links are not followed: their
    // targets may lie outside the folder.
    static void RestoreAccess(const std::filesystem::path& dir) {
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code statusError;
            if (it->symlink_status(statusError).type() == fs::file_type::directory)
                RestoreAccess(it->path());
        }
    }

    std::string mPath;
};

// Sets environment variables for one test and restores them afterwards, in
// reverse order, so that a variable set twice gets its first value back.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() {
        for (auto it = mSaved.rbegin(); it != mSaved.rend(); ++it)
            plat::SetEnv(it->name.c_str(), it->had ? it->value.c_str() : nullptr);
    }

    // value nullptr removes the variable. Answers what plat::SetEnv answers.
    bool Set(const char* name, const char* value) {
        Keep(name);
        return plat::SetEnv(name, value);
    }
    // Restores name afterwards, whatever the test sets it to in between.
    void Keep(const char* name) {
        std::string old;
        const bool had = plat::GetEnv(name, old);
        mSaved.push_back({name, old, had});
    }

private:
    struct Saved {
        std::string name, value;
        bool had;
    };
    std::vector<Saved> mSaved;
};

// Polls until cond holds or limit passes; true when cond came true. The
// limit is generous: on a loaded two-core machine a worker thread can wait
// seconds for its turn, and a passing run never waits for the limit.
template <class Cond>
bool Eventually(Cond cond, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace k2gtest
