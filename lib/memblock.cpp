// The global allocation: two counted heap blocks per allocation, the record
// and the raw block, joined by the back pointer in front of the caller's bytes.
#include "lib/memblock.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

long MemoryBlock::BlocksCount = 0;
long MemoryBlock::BlocksTotal = 0;

namespace {

constexpr size_t kFundamental = alignof(std::max_align_t);
constexpr size_t kHeader = offsetof(RAWMEMORY, DataBlock);

// The raw block is laid out so that DataBlock lands ulAlignment bytes into
// it: the header sits ulAlignment - kHeader bytes in, and the heap block is
// itself aligned to ulAlignment. For the fundamental alignment the header is
// at the very start, and the request is the caller's size plus the size of
// RAWMEMORY, so even 0 bytes give a block of their own. Returns 0 when the
// request cannot be expressed (it would overflow, or exceeds what any heap
// can give).
size_t RawSize(size_t size, size_t ulAlignment) {
  constexpr size_t kLimit = PTRDIFF_MAX;
  if (ulAlignment > kLimit / 2) return 0;
  size_t cbExtra = sizeof(RAWMEMORY) + (ulAlignment - kFundamental);
  if (size > kLimit - cbExtra) return 0;
  return size + cbExtra;
}

void* HeapBlock(size_t cbRaw, size_t ulAlignment) {
  if (ulAlignment <= kFundamental) return std::malloc(cbRaw);
  void* pv = nullptr;
  if (posix_memalign(&pv, ulAlignment, cbRaw) != 0) return nullptr;
  return pv;
}

// Both heap blocks of one allocation, or null when the heap cannot give them.
void* AllocateBlocks(size_t size, size_t ulAlignment) noexcept {
  MemoryBlock* pBlock = new MemoryBlock(size, ulAlignment);
  if (pBlock == nullptr) return nullptr;
  void* pv = pBlock->userBlock();
  if (pv == nullptr) delete pBlock;
  return pv;
}

// What the standard asks of a replaced operator new: on failure call the
// new-handler and try again, throw std::bad_alloc when there is none.
void* AllocateOrThrow(size_t size, size_t ulAlignment) {
  for (;;) {
    if (void* pv = AllocateBlocks(size, ulAlignment)) return pv;
    std::new_handler pfnHandler = std::get_new_handler();
    if (pfnHandler == nullptr) throw std::bad_alloc();
    pfnHandler();
  }
}

void* AllocateOrNull(size_t size, size_t ulAlignment) noexcept {
  try {
    return AllocateOrThrow(size, ulAlignment);
  } catch (...) {
    return nullptr;
  }
}

void Release(void* object) noexcept {
  if (object == nullptr) return;
  auto* pRaw = reinterpret_cast<PRAWMEMORY>(static_cast<char*>(object) - kHeader);
  if (MemoryBlock* pParent = pRaw->pParent) delete pParent;
}

size_t AlignmentOf(std::align_val_t al) {
  size_t ul = static_cast<size_t>(al);
  return ul < kFundamental ? kFundamental : ul;
}

}  // namespace

MemoryBlock::MemoryBlock(size_t size, size_t ulAlignment) : BlockSize(static_cast<long>(size)) {
  if (ulAlignment < kFundamental) ulAlignment = kFundamental;
  size_t cbRaw = RawSize(size, ulAlignment);
  if (cbRaw == 0) return;
  void* pvHeap = HeapBlock(cbRaw, ulAlignment);
  if (pvHeap == nullptr) return;
  pvHeap_ = pvHeap;
  cbRaw_ = cbRaw;
  pLocation = reinterpret_cast<PRAWMEMORY>(static_cast<char*>(pvHeap) + (ulAlignment - kHeader));
  pLocation->pParent = this;
#if defined(__SANITIZE_ADDRESS__)
  // The heap block is larger than the caller's bytes; fence off the rest so
  // that the sanitizer still sees a write past the end or before the start.
  ASAN_POISON_MEMORY_REGION(pvHeap, reinterpret_cast<char*>(&pLocation->pParent) -
                                        static_cast<char*>(pvHeap));
  ASAN_POISON_MEMORY_REGION(pLocation->DataBlock + size,
                            static_cast<char*>(pvHeap) + cbRaw - (pLocation->DataBlock + size));
#endif
  BlocksCount += 1;
  BlocksTotal += static_cast<long>(cbRaw);
}

MemoryBlock::~MemoryBlock() {
  if (pvHeap_ == nullptr) return;
  BlocksCount -= 1;
  BlocksTotal -= static_cast<long>(cbRaw_);
  std::free(pvHeap_);
}

void* MemoryBlock::userBlock() const {
  return pLocation == nullptr ? nullptr : pLocation->DataBlock;
}

void* MemoryBlock::operator new(size_t size) noexcept {
  void* pv = std::malloc(size);
  if (pv != nullptr) {
    BlocksCount += 1;
    BlocksTotal += static_cast<long>(size);
  }
  return pv;
}

void MemoryBlock::operator delete(void* object) noexcept {
  if (object == nullptr) return;
  BlocksCount -= 1;
  BlocksTotal -= static_cast<long>(sizeof(MemoryBlock));
  std::free(object);
}

// ---------------------------------------------------------------- the global forms

void* operator new(size_t size) { return AllocateOrThrow(size, kFundamental); }
void* operator new[](size_t size) { return AllocateOrThrow(size, kFundamental); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size, kFundamental);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size, kFundamental);
}
void* operator new(size_t size, std::align_val_t al) {
  return AllocateOrThrow(size, AlignmentOf(al));
}
void* operator new[](size_t size, std::align_val_t al) {
  return AllocateOrThrow(size, AlignmentOf(al));
}
void* operator new(size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size, AlignmentOf(al));
}
void* operator new[](size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size, AlignmentOf(al));
}

// The record knows the size and the alignment, so every form releases the
// same way, and a block from any form can go to any of them.
void operator delete(void* object) noexcept { Release(object); }
void operator delete[](void* object) noexcept { Release(object); }
void operator delete(void* object, const std::nothrow_t&) noexcept { Release(object); }
void operator delete[](void* object, const std::nothrow_t&) noexcept { Release(object); }
void operator delete(void* object, size_t) noexcept { Release(object); }
void operator delete[](void* object, size_t) noexcept { Release(object); }
void operator delete(void* object, std::align_val_t) noexcept { Release(object); }
void operator delete[](void* object, std::align_val_t) noexcept { Release(object); }
void operator delete(void* object, size_t, std::align_val_t) noexcept { Release(object); }
void operator delete[](void* object, size_t, std::align_val_t) noexcept { Release(object); }
void operator delete(void* object, std::align_val_t, const std::nothrow_t&) noexcept {
  Release(object);
}
void operator delete[](void* object, std::align_val_t, const std::nothrow_t&) noexcept {
  Release(object);
}
