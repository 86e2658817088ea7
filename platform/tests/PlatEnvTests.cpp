#include "platform/h/PlatEnv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(PlatEnv, SetGetAndRemove) {
    std::string value = "stale";
    ASSERT_TRUE(plat::SetEnv("K2G_ENV_TEST", "one two=three"));
    ASSERT_TRUE(plat::GetEnv("K2G_ENV_TEST", value));
    EXPECT_EQ(value, "one two=three");
    ASSERT_TRUE(plat::SetEnv("K2G_ENV_TEST", ""));
    ASSERT_TRUE(plat::GetEnv("K2G_ENV_TEST", value));
    EXPECT_EQ(value, "");
    ASSERT_TRUE(plat::SetEnv("K2G_ENV_TEST", nullptr));
    value = "stale";
    EXPECT_FALSE(plat::GetEnv("K2G_ENV_TEST", value));
    EXPECT_EQ(value, "");
}

TEST(PlatEnv, RefusesBadNames) {
    std::string value;
    for (const char* name : {"", "A=B", static_cast<const char*>(nullptr)}) {
        EXPECT_FALSE(plat::SetEnv(name, "x")) << (name ? name : "(null)");
        EXPECT_FALSE(plat::GetEnv(name, value)) << (name ? name : "(null)");
    }
}

// Writers grow and shrink the environment table while readers copy values:
// a reader must only ever see one of the values written, never a torn or
// freed one.
TEST(PlatEnv, ReadersAndWritersTogether) {
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < 2; ++w) {
        threads.emplace_back([w, &stop] {
            for (int i = 0; !stop.load(); ++i) {
                const std::string name = "K2G_ENV_CHURN_" + std::to_string(w) + "_" + std::to_string(i % 50);
                plat::SetEnv(name.c_str(), (i / 50) % 2 ? nullptr : "churn");
                plat::SetEnv("K2G_ENV_SHARED", i % 2 ? "aaaaaaaaaaaaaaaa" : "b");
            }
        });
    }
    for (int r = 0; r < 2; ++r) {
        threads.emplace_back([&stop, &bad] {
            std::string value;
            while (!stop.load()) {
                if (plat::GetEnv("K2G_ENV_SHARED", value) && value != "aaaaaaaaaaaaaaaa" && value != "b")
                    bad.fetch_add(1);
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop = true;
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(bad.load(), 0);
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < 50; ++i)
            plat::SetEnv(("K2G_ENV_CHURN_" + std::to_string(w) + "_" + std::to_string(i)).c_str(), nullptr);
    plat::SetEnv("K2G_ENV_SHARED", nullptr);
}

}  // namespace
