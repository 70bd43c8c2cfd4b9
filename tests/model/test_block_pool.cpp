// The pool events and occurrences come from: every object it hands out is
// its own, whatever the order of taking and giving back, across blocks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "model/OrvBlockPool.h"

namespace {

TEST(OrvBlockPool, ObjectsNeverOverlapWhateverTheOrder)
{
    // A size that is no multiple of 16: slots still keep that alignment.
    constexpr std::size_t size = 40, perBlock = 8;
    OrvBlockPool pool(size, perBlock);
    std::vector<unsigned char*> live;
    unsigned seed = 7;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
    // Each object is filled with its own byte; taking and giving back in a
    // scrambled order over several blocks must never hand out a place that
    // is still in use, nor lose what a live object holds.
    for (int step = 0; step < 4000; ++step) {
        if (live.empty() || next() % 3 != 0) {
            auto* object = static_cast<unsigned char*>(pool.Take());
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(object) % 16, 0u);
            std::memset(object, static_cast<int>(reinterpret_cast<std::uintptr_t>(object) >> 4) & 0xff, size);
            live.push_back(object);
        } else {
            const std::size_t i = next() % live.size();
            pool.Give(live[i]);
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
        }
        if (step % 500 == 0) {
            for (unsigned char* object : live) {
                const auto mark = static_cast<unsigned char>((reinterpret_cast<std::uintptr_t>(object) >> 4) & 0xff);
                ASSERT_TRUE(std::all_of(object, object + size, [mark](unsigned char b) { return b == mark; }));
            }
            std::set<unsigned char*> distinct(live.begin(), live.end());
            ASSERT_EQ(distinct.size(), live.size());
        }
    }
    // Giving back every object releases the blocks; the pool then starts
    // afresh.
    for (unsigned char* object : live) pool.Give(object);
    live.clear();
    for (std::size_t i = 0; i < 3 * perBlock; ++i) live.push_back(static_cast<unsigned char*>(pool.Take()));
    std::set<unsigned char*> distinct(live.begin(), live.end());
    EXPECT_EQ(distinct.size(), live.size());
    for (unsigned char* object : live) pool.Give(object);
}

}  // namespace
