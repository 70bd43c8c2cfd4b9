#include "model/OrvBlockPool.h"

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

void* OrvBlockPool::Take()
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++live_;
    if (free_) {
        void* taken = free_;
        free_ = *static_cast<void**>(taken);
        return taken;
    }
    // Slots never handed out since the pool was last empty go in address
    // order, without reading them first.
    if (next_ == perBlock_) {
        ++block_;
        next_ = 0;
    }
    if (block_ == blocks_.size()) Grow();
    return static_cast<char*>(blocks_[block_]) + next_++ * size_;
}

void OrvBlockPool::Give(void* pointer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    *static_cast<void**>(pointer) = free_;
    free_ = pointer;
    if (--live_ > 0) return;
    // Empty: a calendar read again (each download) takes the same blocks
    // from their start without filling pages again. Past the bound the
    // memory goes back to the system.
    free_ = nullptr;
    block_ = 0;
    next_ = 0;
    if (blocks_.size() * size_ * perBlock_ > kKeptBytes) {
        for (void* block : blocks_) ::munmap(block, size_ * perBlock_);
        blocks_.clear();
    }
}

void OrvBlockPool::Grow()
{
    // The block's pages are filled in one call: a page fault each costs
    // more than the page itself.
    blocks_.reserve(blocks_.size() + 1);
    void* block = ::mmap(nullptr, size_ * perBlock_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE,
                         -1, 0);
    if (block == MAP_FAILED) {
        --live_;
        throw std::bad_alloc();
    }
    blocks_.push_back(block);
}
