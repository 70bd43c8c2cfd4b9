#include "model/OrvBlockPool.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <sys/mman.h>

// Slots keep the alignment the heap gives (16 bytes).
OrvBlockPool::OrvBlockPool(std::size_t size, std::size_t perBlock) : objectSize_(size), size_((size + 15) & ~std::size_t{15}), perBlock_(perBlock)
{
}

void* OrvBlockPool::New(std::size_t size)
{
    return Enabled() && size == objectSize_ ? Take() : ::operator new(size);
}

void OrvBlockPool::Delete(void* pointer, std::size_t size)
{
    if (!pointer) return;
    if (Enabled() && size == objectSize_)
        Give(pointer);
    else
        ::operator delete(pointer);
}

namespace {
// The batches open on this thread, the latest first.
thread_local OrvBlockPool::Batch* tlBatches = nullptr;
}  // namespace

OrvBlockPool::Batch::Batch(OrvBlockPool& pool) : pool_(pool), outer_(tlBatches) { tlBatches = this; }

OrvBlockPool::Batch::~Batch()
{
    pool_.GiveMany(slots_ + used_, have_ - used_);
    tlBatches = outer_;
}

void* OrvBlockPool::Take()
{
    for (Batch* batch = tlBatches; batch; batch = batch->outer_) {
        if (&batch->pool_ != this) continue;
        if (batch->used_ == batch->have_) {
            batch->have_ = TakeMany(batch->slots_, Batch::kSlots);
            batch->used_ = 0;
        }
        return batch->slots_[batch->used_++];
    }
    void* slot = nullptr;
    TakeMany(&slot, 1);
    return slot;
}

std::size_t OrvBlockPool::TakeMany(void** into, std::size_t n)
{
    std::unique_lock<std::mutex> lock(mutex_);
    std::size_t taken = 0;
    for (; taken < n && free_; ++taken) {
        into[taken] = free_;
        free_ = *static_cast<void**>(free_);
    }
    for (;;) {
        // Slots never handed out since the pool was last empty go in
        // address order, without reading them first.
        while (taken < n && block_ < blocks_.size()) {
            const Block& block = blocks_[block_];
            for (; taken < n && next_ < block.capacity; ++taken) into[taken] = block.start + next_++ * size_;
            if (next_ == block.capacity) {
                ++block_;
                next_ = 0;
            }
        }
        if (taken > 0) break;
        // A new block is mapped and filled without the lock: that takes a
        // while, and a second reader thread may want a slot meanwhile.
        const std::size_t bytes = blocks_.empty() ? perBlock_ * size_ : std::min(blocks_.back().bytes * 2, kMaxBlockBytes);
        lock.unlock();
        const Block block = Map(bytes);
        lock.lock();
        blocks_.push_back(block);
        keptBytes_ += block.bytes;
    }
    live_ += taken;
    return taken;
}

void OrvBlockPool::Give(void* pointer) { GiveMany(&pointer, 1); }

void OrvBlockPool::GiveMany(void* const* slots, std::size_t n)
{
    if (n == 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = 0; i < n; ++i) {
        *static_cast<void**>(slots[i]) = free_;
        free_ = slots[i];
    }
    live_ -= n;
    if (live_ > 0) return;
    // Empty: a calendar read again (each download) takes the same blocks
    // from their start without filling pages again. Past the bound the
    // memory goes back to the system.
    free_ = nullptr;
    block_ = 0;
    next_ = 0;
    if (keptBytes_ > kKeptBytes) Unmap();
}

void OrvBlockPool::Unmap()
{
    for (const Block& block : blocks_) ::munmap(block.start, block.bytes);
    blocks_.clear();
    keptBytes_ = 0;
}

OrvBlockPool::Block OrvBlockPool::Map(std::size_t bytes) const
{
    // The block's pages are filled in one call: a page fault each costs
    // more than the page itself. They are ordinary pages: asked for as huge
    // pages, a large calendar read right after another program had freed
    // much memory took up to twice as long, and no less otherwise.
    void* start = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (start == MAP_FAILED) throw std::bad_alloc();
    return Block{static_cast<char*>(start), bytes / size_, bytes};
}
