// The library's public surface, used by programs other than xq as well.
//
// The program's global allocation. Every form of the global operator new and
// operator delete (single, array, sized, nothrow, aligned) is replaced by
// lib/memblock.cpp, which is linked as an object file into every program of
// the project, never picked from an archive.
//
// Each allocation is backed by two heap blocks from malloc: a MemoryBlock
// record that describes it, and a raw block whose RAWMEMORY header holds a
// back pointer to the record directly before the caller's bytes. Releasing
// the caller's pointer reads that back pointer and frees both blocks. The
// class counts the heap blocks and bytes in use.
//
// Contracts:
// - The caller's bytes are aligned for any type (alignof(std::max_align_t),
//   16 on x86-64); the aligned forms honour their alignment.
// - Every pointer handed out is distinct, also for 0 bytes, and is released by
//   any of the delete forms (the size and alignment arguments of the sized and
//   aligned forms are not needed: the record knows).
// - An exhausted heap calls the new-handler as the standard says, then throws
//   std::bad_alloc; the nothrow forms return null instead.
// - Memory that C code reallocates or frees (a regex compile buffer, anything
//   handed to free or realloc) must come from malloc, never from operator new:
//   a block from here is not the start of a heap block.
// - The counters are plain integers: the process allocates from one thread.
#ifndef XQ_LIB_MEMBLOCK_H
#define XQ_LIB_MEMBLOCK_H

#include <cstddef>

class MemoryBlock;

// Empty base of the allocation records.
class StorageBlock {};

// The header of a raw block. The back pointer stands directly before the
// caller's bytes, which begin on the strictest fundamental alignment; the
// padding in front keeps it there.
struct RAWMEMORY {
  unsigned char achPadding[alignof(std::max_align_t) - sizeof(MemoryBlock*)];
  MemoryBlock* pParent;
  alignas(std::max_align_t) char DataBlock[1];
};
typedef RAWMEMORY* PRAWMEMORY;

static_assert(offsetof(RAWMEMORY, DataBlock) == offsetof(RAWMEMORY, pParent) + sizeof(MemoryBlock*),
              "the back pointer must stand directly before the caller's bytes");

// One allocation: its record comes from the class's own operator new (malloc,
// counted), its raw block from malloc (counted) in the constructor.
class MemoryBlock : public StorageBlock {
 public:
  // A raw block for size bytes, aligned to ulAlignment when that exceeds the
  // fundamental alignment (a power of two). When the heap cannot supply it,
  // pLocation stays null, nothing is counted, and userBlock() is null.
  explicit MemoryBlock(size_t size, size_t ulAlignment = alignof(std::max_align_t));
  ~MemoryBlock();
  MemoryBlock(const MemoryBlock&) = delete;
  MemoryBlock& operator=(const MemoryBlock&) = delete;

  // The address of the caller's bytes (the raw block's DataBlock), or null
  // when the raw block could not be obtained.
  void* userBlock() const;

  // Records come from malloc, not from the global operator new that they
  // serve. Null (no exception) when the heap is exhausted.
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* object) noexcept;

  // Heap blocks obtained through the class and not yet freed (records and
  // raw blocks alike, two per allocation), and their bytes as requested from
  // the heap. Both return to their old values when an allocation is released.
  static long BlocksCount;
  static long BlocksTotal;

  // Link to another record; the allocator keeps no list and never uses it.
  MemoryBlock* pNextBlock = nullptr;
  // The header of this allocation's raw block.
  PRAWMEMORY pLocation = nullptr;
  // The size the caller asked for, in bytes.
  long BlockSize = 0;

 private:
  void* pvHeap_ = nullptr;  // the raw block as malloc gave it
  size_t cbRaw_ = 0;        // its size as requested from malloc
};

#endif
