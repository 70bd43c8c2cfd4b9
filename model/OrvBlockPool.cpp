#include "model/OrvBlockPool.h"

#include <new>
#include <sys/mman.h>

// Slots keep the alignment the heap gives (16 bytes).
OrvBlockPool::OrvBlockPool(std::size_t size, std::size_t perBlock) : size_((size + 15) & ~std::size_t{15}), perBlock_(perBlock)
{
}

void* OrvBlockPool::Take()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!free_) Grow();
    void* taken = free_;
    free_ = *static_cast<void**>(taken);
    ++live_;
    return taken;
}

void OrvBlockPool::Give(void* pointer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    *static_cast<void**>(pointer) = free_;
    free_ = pointer;
    if (--live_ > 0) return;
    for (void* block : blocks_) ::munmap(block, size_ * perBlock_);
    blocks_.clear();
    free_ = nullptr;
}

void OrvBlockPool::Grow()
{
    // The block's pages are filled in one call: a page fault each costs
    // more than the page itself.
    blocks_.reserve(blocks_.size() + 1);
    void* block = ::mmap(nullptr, size_ * perBlock_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE,
                         -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    blocks_.push_back(block);
    // Handed out in address order.
    char* bytes = static_cast<char*>(block);
    for (std::size_t i = perBlock_; i-- > 0;) {
        void* slot = bytes + i * size_;
        *static_cast<void**>(slot) = free_;
        free_ = slot;
    }
}
