// Objects of one size carved from blocks of their own, with a list of the
// free ones. A calendar makes its events and their occurrences by the ten
// thousand at once: taking them from whole blocks spares the general heap's
// search and header, and a block is given its memory in one step instead of
// a page fault at a time.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

class OrvBlockPool {
public:
    // Objects of size bytes, perBlock to the first block; each further
    // block holds twice as many as the one before, up to kMaxBlockBytes.
    OrvBlockPool(std::size_t size, std::size_t perBlock);
    OrvBlockPool(const OrvBlockPool&) = delete;
    OrvBlockPool& operator=(const OrvBlockPool&) = delete;

    // For a class's operator new and delete: an object of the pool's size
    // from the pool (while it is enabled), one of another size (a subclass)
    // from the heap.
    void* New(std::size_t size);
    void Delete(void* pointer, std::size_t size);

    void* Take();
    // When the last object goes, the blocks are kept for the next calendar
    // up to kKeptBytes; a larger pool gives them back to the system, so one
    // huge calendar does not keep its memory for the rest of the run.
    void Give(void* pointer);
    static constexpr std::size_t kKeptBytes = std::size_t{256} << 20;
    // A large calendar's blocks reach this size. Each block is filled when
    // made, so the last one's unused part costs memory: at 2 MB that was a
    // tenth of a calendar of 10 000 events, with no faster reading.
    static constexpr std::size_t kMaxBlockBytes = std::size_t{512} << 10;

    // While a batch lives, the objects its thread takes from the pool come
    // from slots taken many at a time, under one lock; the ones not used go
    // back when it ends. For a thread that makes objects by the thousand
    // while another does the same: taking them one at a time, the two
    // would pass the lock's memory between their cores for each. A batch
    // ends on the thread that opened it; batches of different pools nest.
    class Batch {
    public:
        explicit Batch(OrvBlockPool& pool);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        friend class OrvBlockPool;
        static constexpr std::size_t kSlots = 64;
        OrvBlockPool& pool_;
        Batch* outer_;          // the thread's batch opened before this one
        void* slots_[kSlots];
        std::size_t have_ = 0;
        std::size_t used_ = 0;
    };

    // False under the address sanitizer: there every object comes from the
    // heap, so that a pointer kept past its object's end is caught.
    static constexpr bool Enabled()
    {
#if defined(__SANITIZE_ADDRESS__)
        return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
        return false;
#else
        return true;
#endif
#else
        return true;
#endif
    }

private:
    struct Block {
        char* start;
        std::size_t capacity;   // slots
        std::size_t bytes;   // mapped
    };
    // Up to n slots under the lock, at least one (a new block is mapped
    // when all are used); their number.
    std::size_t TakeMany(void** into, std::size_t n);
    void GiveMany(void* const* slots, std::size_t n);
    // A new block of that many bytes, its pages filled.
    Block Map(std::size_t bytes) const;
    void Unmap();

    const std::size_t objectSize_;
    const std::size_t size_;      // of a slot
    const std::size_t perBlock_;
    std::mutex mutex_;
    void* free_ = nullptr;        // slots given back, last first
    std::size_t live_ = 0;
    std::vector<Block> blocks_;
    std::size_t keptBytes_ = 0;   // mapped by all blocks
    std::size_t block_ = 0;       // the block untouched slots come from
    std::size_t next_ = 0;        // its first untouched slot
};
