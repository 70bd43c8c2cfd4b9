// The pool events and occurrences come from: every object it hands out is
// its own, whatever the order of taking and giving back, across blocks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "model/OrvBlockPool.h"

namespace {

struct PoolCase {
    std::size_t size;
    std::size_t perBlock;
    int steps;
};

class BlockPool : public ::testing::TestWithParam<PoolCase> {};

TEST_P(BlockPool, ObjectsNeverOverlapWhateverTheOrder)
{
    const auto [size, perBlock, steps] = GetParam();
    OrvBlockPool pool(size, perBlock);
    std::vector<unsigned char*> live;
    unsigned seed = 7;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
    // Each object is filled with its own byte; taking and giving back in a
    // scrambled order over several blocks must never hand out a place that
    // is still in use, nor lose what a live object holds.
    for (int step = 0; step < steps; ++step) {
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
    // Once every object is back, the next calendar takes the same places
    // again, each once.
    for (unsigned char* object : live) pool.Give(object);
    live.clear();
    std::set<unsigned char*> first, second;
    for (std::size_t i = 0; i < 3 * perBlock; ++i) first.insert(static_cast<unsigned char*>(pool.Take()));
    EXPECT_EQ(first.size(), 3 * perBlock);
    for (unsigned char* object : first) pool.Give(object);
    for (std::size_t i = 0; i < 3 * perBlock; ++i) second.insert(static_cast<unsigned char*>(pool.Take()));
    EXPECT_EQ(second, first);
    for (unsigned char* object : second) pool.Give(object);
}

INSTANTIATE_TEST_SUITE_P(OrvBlockPool, BlockPool,
                         ::testing::Values(
                             // A size that is no multiple of 16: slots still
                             // keep that alignment; many small blocks.
                             PoolCase{40, 8, 4000},
                             // Events by the thousand: the blocks grow to
                             // 2 MB each, and there are several.
                             PoolCase{1600, 64, 20000}));

// Taken one at a time, or in batches as the reader and the rebuild do.
class TwoThreads : public ::testing::TestWithParam<bool> {};

TEST_P(TwoThreads, NeverShareAnObject)
{
    // A calendar read in two parts takes events from both threads at once,
    // while new blocks are mapped without the lock.
    const bool batched = GetParam();
    OrvBlockPool pool(1600, 64);
    void* start = pool.Take();
    pool.Give(start);
    constexpr int perThread = 6000;
    std::vector<unsigned char*> taken[2];
    auto work = [&pool, &taken, batched](int who) {
        std::optional<OrvBlockPool::Batch> batch;
        if (batched) batch.emplace(pool);
        for (int i = 0; i < perThread; ++i) {
            auto* object = static_cast<unsigned char*>(pool.Take());
            std::memset(object, who + 1, 1600);
            taken[who].push_back(object);
            // Some go back at once and are taken again by either thread.
            if (i % 5 == 4) {
                pool.Give(taken[who].back());
                taken[who].pop_back();
            }
        }
    };
    std::thread other(work, 1);
    work(0);
    other.join();
    std::set<unsigned char*> all;
    for (int who = 0; who < 2; ++who)
        for (unsigned char* object : taken[who]) {
            ASSERT_TRUE(std::all_of(object, object + 1600, [who](unsigned char b) { return b == who + 1; }));
            all.insert(object);
        }
    EXPECT_EQ(all.size(), taken[0].size() + taken[1].size());
    std::thread giver([&pool, &taken] {
        for (unsigned char* object : taken[1]) pool.Give(object);
    });
    for (unsigned char* object : taken[0]) pool.Give(object);
    giver.join();
    // Every slot is back, the batches' unused ones too: the pool starts
    // again at its first slot.
    void* first = pool.Take();
    EXPECT_EQ(first, start);
    pool.Give(first);
}

INSTANTIATE_TEST_SUITE_P(OrvBlockPool, TwoThreads, ::testing::Bool());

TEST(OrvBlockPool, BatchesGiveBackWhatTheyDidNotHandOut)
{
    OrvBlockPool events(1600, 8), elements(80, 8);
    void* firstEvent = events.Take();
    void* firstElement = elements.Take();
    events.Give(firstEvent);
    elements.Give(firstElement);
    std::vector<void*> madeEvents, madeElements;
    {
        // Batches of two pools open at once on one thread, as in reading.
        OrvBlockPool::Batch eventBatch(events);
        {
            OrvBlockPool::Batch elementBatch(elements);
            for (int i = 0; i < 3; ++i) {
                madeEvents.push_back(events.Take());
                madeElements.push_back(elements.Take());
            }
        }
        // Its inner batch ended: elements come one at a time again, and
        // still none twice.
        madeElements.push_back(elements.Take());
    }
    EXPECT_EQ(std::set<void*>(madeEvents.begin(), madeEvents.end()).size(), madeEvents.size());
    EXPECT_EQ(std::set<void*>(madeElements.begin(), madeElements.end()).size(), madeElements.size());
    // Given back in the order taken, the last one would come first from the
    // list of free slots; an empty pool starts again at its first slot.
    for (void* object : madeEvents) events.Give(object);
    for (void* object : madeElements) elements.Give(object);
    EXPECT_EQ(events.Take(), firstEvent);
    EXPECT_EQ(elements.Take(), firstElement);
    events.Give(firstEvent);
    elements.Give(firstElement);
}

}  // namespace
