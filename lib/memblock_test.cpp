#include "lib/memblock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// An impossible request must come back as a null from malloc, not abort the
// sanitized test run, for the exhausted-heap cases below.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace {

// Keeps the optimiser from pairing away an allocation and its release.
void Escape(void* pv) { asm volatile("" : : "g"(pv) : "memory"); }

struct Counters {
  long lCount;
  long lTotal;
  static Counters Now() { return {MemoryBlock::BlocksCount, MemoryBlock::BlocksTotal}; }
  bool operator==(const Counters&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Counters& c) {
  return os << "{count " << c.lCount << ", total " << c.lTotal << "}";
}

MemoryBlock* ParentOf(void* pv) {
  MemoryBlock* pParent;
  std::memcpy(&pParent, static_cast<char*>(pv) - sizeof(pParent), sizeof(pParent));
  return pParent;
}

TEST(MemoryBlock, AllocationCountsTwoBlocksAndReleaseRestoresBoth) {
  Counters before = Counters::Now();
  void* pv = ::operator new(10);
  Escape(pv);
  Counters during = Counters::Now();
  // The back pointer directly before the caller's bytes names the record.
  MemoryBlock* pParent = ParentOf(pv);
  ASSERT_NE(pParent, nullptr);
  long lBlockSize = pParent->BlockSize;
  void* pvUser = pParent->userBlock();
  void* pvData = pParent->pLocation->DataBlock;
  ::operator delete(pv);
  Counters after = Counters::Now();

  EXPECT_EQ(during.lCount, before.lCount + 2);
  EXPECT_EQ(during.lTotal,
            before.lTotal + long(sizeof(MemoryBlock)) + 10 + long(sizeof(RAWMEMORY)));
  EXPECT_EQ(after, before);
  EXPECT_EQ(lBlockSize, 10);
  EXPECT_EQ(pvUser, pv);
  EXPECT_EQ(pvData, pv);
}

TEST(MemoryBlock, ZeroBytesGiveDistinctReleasableBlocks) {
  Counters before = Counters::Now();
  void* pv1 = ::operator new(0);
  void* pv2 = ::operator new[](0);
  Escape(pv1);
  Escape(pv2);
  Counters during = Counters::Now();
  ::operator delete(pv1);
  ::operator delete[](pv2);
  Counters after = Counters::Now();

  EXPECT_NE(pv1, nullptr);
  EXPECT_NE(pv2, nullptr);
  EXPECT_NE(pv1, pv2);
  EXPECT_EQ(during.lCount, before.lCount + 4);
  EXPECT_EQ(after, before);
}

TEST(MemoryBlock, ReleasingNullChangesNothing) {
  Counters before = Counters::Now();
  ::operator delete(nullptr);
  ::operator delete[](nullptr);
  ::operator delete(nullptr, size_t{8});
  ::operator delete(nullptr, std::align_val_t{64});
  ::operator delete(nullptr, std::nothrow);
  Counters after = Counters::Now();
  EXPECT_EQ(after, before);
}

// Every form hands out a block aligned as promised, writable over its whole
// size, counted as two heap blocks, and released by its own delete form.
TEST(MemoryBlock, EveryFormAlignsCountsAndReleases) {
  enum Form { kSingle, kArray, kNothrow, kNothrowArray, kAligned, kAlignedArray, kAlignedNothrow };
  struct Case {
    const char* pszName;
    Form form;
    size_t ulAlign;  // what the caller may rely on
  };
  const Case cases[] = {
      {"new", kSingle, alignof(std::max_align_t)},
      {"new[]", kArray, alignof(std::max_align_t)},
      {"new nothrow", kNothrow, alignof(std::max_align_t)},
      {"new[] nothrow", kNothrowArray, alignof(std::max_align_t)},
      {"new align 8", kAligned, 8},
      {"new align 32", kAligned, 32},
      {"new[] align 64", kAlignedArray, 64},
      {"new align 4096", kAligned, 4096},
      {"new align 256 nothrow", kAlignedNothrow, 256},
  };
  for (const Case& c : cases) {
    for (size_t size : {size_t{0}, size_t{1}, size_t{10}, size_t{17}, size_t{1000}}) {
      SCOPED_TRACE(std::string(c.pszName) + ", size " + std::to_string(size));
      std::align_val_t al{c.ulAlign};
      Counters before = Counters::Now();
      void* pv = nullptr;
      switch (c.form) {
        case kSingle: pv = ::operator new(size); break;
        case kArray: pv = ::operator new[](size); break;
        case kNothrow: pv = ::operator new(size, std::nothrow); break;
        case kNothrowArray: pv = ::operator new[](size, std::nothrow); break;
        case kAligned: pv = ::operator new(size, al); break;
        case kAlignedArray: pv = ::operator new[](size, al); break;
        case kAlignedNothrow: pv = ::operator new(size, al, std::nothrow); break;
      }
      ASSERT_NE(pv, nullptr);
      std::memset(pv, 0xA5, size);
      Escape(pv);
      Counters during = Counters::Now();
      long lBlockSize = ParentOf(pv)->BlockSize;
      switch (c.form) {
        case kSingle: ::operator delete(pv, size); break;
        case kArray: ::operator delete[](pv, size); break;
        case kNothrow: ::operator delete(pv, std::nothrow); break;
        case kNothrowArray: ::operator delete[](pv, std::nothrow); break;
        case kAligned: ::operator delete(pv, size, al); break;
        case kAlignedArray: ::operator delete[](pv, al); break;
        case kAlignedNothrow: ::operator delete(pv, al, std::nothrow); break;
      }
      Counters after = Counters::Now();

      EXPECT_EQ(reinterpret_cast<uintptr_t>(pv) % c.ulAlign, 0u);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(pv) % alignof(std::max_align_t), 0u);
      EXPECT_EQ(during.lCount, before.lCount + 2);
      EXPECT_GE(during.lTotal - before.lTotal, long(sizeof(MemoryBlock) + size));
      EXPECT_EQ(after, before);
      EXPECT_EQ(lBlockSize, long(size));
    }
  }
}

TEST(MemoryBlock, NewExpressionsOfOverAlignedTypesGoThroughTheBlocks) {
  struct alignas(128) Wide {
    char ach[3];
  };
  Counters before = Counters::Now();
  Wide* pWide = new Wide[5];
  Escape(pWide);
  const uintptr_t uAddress = reinterpret_cast<uintptr_t>(pWide);
  Counters during = Counters::Now();
  delete[] pWide;
  Counters after = Counters::Now();
  EXPECT_EQ(uAddress % 128, 0u);
  EXPECT_EQ(during.lCount, before.lCount + 2);
  EXPECT_EQ(after, before);
}

TEST(MemoryBlock, ExhaustedHeapThrowsAndNothrowFormsReturnNull) {
  const size_t sizes[] = {
      SIZE_MAX,                 // overflows with the header
      size_t{PTRDIFF_MAX} - 8,  // past what any heap hands out
      size_t{1} << 48,          // 256 TiB: beyond the address space of a process
  };
  for (size_t size : sizes) {
    SCOPED_TRACE(size);
    Counters before = Counters::Now();
    EXPECT_THROW(Escape(::operator new(size)), std::bad_alloc);
    EXPECT_THROW(Escape(::operator new[](size, std::align_val_t{64})), std::bad_alloc);
    void* pvNothrow = ::operator new(size, std::nothrow);
    void* pvAligned = ::operator new(size, std::align_val_t{32}, std::nothrow);
    Counters after = Counters::Now();
    EXPECT_EQ(pvNothrow, nullptr);
    EXPECT_EQ(pvAligned, nullptr);
    EXPECT_EQ(after, before);  // a failed record is given back and uncounted
  }
}

int iHandlerCalls = 0;

TEST(MemoryBlock, ExhaustedHeapCallsTheNewHandlerFirst) {
  iHandlerCalls = 0;
  std::set_new_handler([] {
    ++iHandlerCalls;
    std::set_new_handler(nullptr);  // nothing to free: give up on the next round
  });
  EXPECT_THROW(Escape(::operator new(size_t{1} << 48)), std::bad_alloc);
  std::set_new_handler(nullptr);
  EXPECT_EQ(iHandlerCalls, 1);
}

// The library's own objects (a file stream and its buffer, strings, vectors)
// come and go through the same operations.
TEST(MemoryBlock, StreamLibraryMemoryIsReleasedThroughTheSameOperation) {
  std::string strPath = ::testing::TempDir() + "memblock_stream_test.txt";
  Counters before = Counters::Now();
  {
    auto* pStream = new std::ofstream(strPath);
    *pStream << std::string(5000, 'x') << '\n';
    std::vector<std::string> vec(100, std::string(40, 'y'));
    Escape(vec.data());
    EXPECT_GT(MemoryBlock::BlocksCount, before.lCount + 2);
    delete pStream;
  }
  Counters after = Counters::Now();
  EXPECT_EQ(after, before);
  std::remove(strPath.c_str());
}

#if defined(__SANITIZE_ADDRESS__)
// The raw block is longer than the caller's bytes; the sanitizer must still
// see a write just past them.
TEST(MemoryBlockDeathTest, SanitizerSeesAWriteJustPastTheBlock) {
  EXPECT_DEATH(
      {
        char* pch = static_cast<char*>(::operator new(10));
        Escape(pch);
        pch[10] = 'x';
        Escape(pch);
      },
      "AddressSanitizer");
}
#endif

}  // namespace
