// Memory for the worksheet's item trees: nodes of one size handed out from large blocks, and
// the large blocks themselves, taken from the system in huge pages where it offers them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace quarlen {

// Blocks of at least this size come straight from the system, aligned to it and marked for
// transparent huge pages: the first touch of such a block costs one page fault per 2 MiB
// instead of one per 4 KiB.
constexpr size_t kBigBlockSize = size_t{2} << 20;

// `size` is rounded up to whole pages; null when the system has no memory left. With
// `populate` a helper thread has the kernel back the block with memory (clearing its pages)
// while the caller goes on: on a virtual machine the first touch of fresh memory is most of
// the cost of filling a large model, and this moves it off the calling thread. The caller may
// use the block at once; pages it reaches first it simply faults in itself.
void* AllocateBigBlock(size_t size, bool populate = false);
// Waits for the block's helper thread, if any, before the block goes back to the system.
void FreeBigBlock(void* block, size_t size);
// The bytes of big blocks held by the process now (they are not part of malloc's figures).
size_t BigBlockBytes();

// Nodes of one size. A node that is given back is reused by the next request; the blocks go
// back to the system only with Release() or the pool. Blocks start small and double up to
// kMaxBlockSize, so a sheet of a few cells costs a few KiB. Once a pool is in big blocks it
// keeps the next one ready, populated in the background while the current one fills.
class TsNodePool {
 public:
  static constexpr size_t kMaxBlockSize = size_t{8} << 20;

  TsNodePool() = default;
  TsNodePool(const TsNodePool&) = delete;
  TsNodePool& operator=(const TsNodePool&) = delete;
  ~TsNodePool() { Release(); }

  // Every request has the size of the first one; another size is served by operator new.
  void* Allocate(size_t size);
  void Deallocate(void* node, size_t size);
  // Frees every block: only when no node is in use any more.
  void Release();
  // Gives back the block kept ready for growth (when the collection is complete).
  void ReleaseSpare();
  // The bytes of the blocks taken so far (the one kept ready included).
  size_t BlockBytes() const { return FBlockBytes; }

 private:
  struct TFreeNode {
    TFreeNode* Next;
  };
  struct TBlock {
    void* Memory;
    size_t Size;
  };
  void* AllocateFromNewBlock();
  TBlock TakeBlock(size_t size);
  void FreeBlock(const TBlock& block);

  size_t FNodeSize = 0;
  TFreeNode* FFree = nullptr;
  char* FCursor = nullptr;  // the untouched rest of the newest block
  char* FEnd = nullptr;
  size_t FNextBlockSize = 4096;
  size_t FBlockBytes = 0;
  std::vector<TBlock> FBlocks;
  TBlock FReady{nullptr, 0};  // the next big block, populated in the background
};

// The allocator of a node container over a pool; single objects come from the pool, arrays
// (which node containers never ask for) from operator new.
template <class T>
class TsPoolAllocator {
 public:
  using value_type = T;
  explicit TsPoolAllocator(TsNodePool* pool) noexcept : FPool(pool) {}
  template <class U>
  TsPoolAllocator(const TsPoolAllocator<U>& other) noexcept : FPool(other.Pool()) {}

  T* allocate(size_t n) {
    if (n == 1) return static_cast<T*>(FPool->Allocate(sizeof(T)));
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, size_t n) noexcept {
    if (n == 1) FPool->Deallocate(p, sizeof(T));
    else std::allocator<T>().deallocate(p, n);
  }
  TsNodePool* Pool() const noexcept { return FPool; }
  template <class U>
  bool operator==(const TsPoolAllocator<U>& other) const noexcept {
    return FPool == other.Pool();
  }

 private:
  static_assert(alignof(T) <= 8, "pool nodes are aligned to 8 bytes");
  TsNodePool* FPool;
};

// The allocator of a container that may grow large (a table of a million strings): a request
// of kBigBlockSize or more is a big block, anything smaller comes from operator new.
template <class T>
class TsBigBlockAllocator {
 public:
  using value_type = T;
  TsBigBlockAllocator() noexcept = default;
  template <class U>
  TsBigBlockAllocator(const TsBigBlockAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    if (n * sizeof(T) < kBigBlockSize) return std::allocator<T>().allocate(n);
    void* block = AllocateBigBlock(n * sizeof(T), true);
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* p, size_t n) noexcept {
    if (n * sizeof(T) < kBigBlockSize) std::allocator<T>().deallocate(p, n);
    else FreeBigBlock(p, n * sizeof(T));
  }
  template <class U>
  bool operator==(const TsBigBlockAllocator<U>&) const noexcept {
    return true;
  }
};

template <class T>
using TsBigVector = std::vector<T, TsBigBlockAllocator<T>>;

// Bytes of a fixed size that start undefined (they are about to be overwritten, so clearing
// them first would only cost a pass over fresh memory); a large buffer is a big block.
class TsByteBuffer {
 public:
  TsByteBuffer() = default;
  // With `populate`, a big buffer is populated in the background (see AllocateBigBlock).
  explicit TsByteBuffer(size_t size, bool populate = false) { Resize(size, populate); }
  ~TsByteBuffer() { Free(); }
  TsByteBuffer(TsByteBuffer&& other) noexcept : FData(other.FData), FSize(other.FSize) {
    other.FData = nullptr;
    other.FSize = 0;
  }
  TsByteBuffer& operator=(TsByteBuffer&& other) noexcept {
    if (this != &other) {
      Free();
      FData = other.FData;
      FSize = other.FSize;
      other.FData = nullptr;
      other.FSize = 0;
    }
    return *this;
  }
  // Drops the old bytes.
  void Resize(size_t size, bool populate = false) {
    Free();
    if (size == 0) return;
    if (size < kBigBlockSize) {
      FData = std::allocator<uint8_t>().allocate(size);
    } else {
      FData = static_cast<uint8_t*>(AllocateBigBlock(size, populate));
      if (FData == nullptr) throw std::bad_alloc();
    }
    FSize = size;
  }
  uint8_t* Data() { return FData; }
  const uint8_t* Data() const { return FData; }
  size_t Size() const { return FSize; }

 private:
  void Free() {
    if (FData == nullptr) {
    } else if (FSize < kBigBlockSize) {
      std::allocator<uint8_t>().deallocate(FData, FSize);
    } else {
      FreeBigBlock(FData, FSize);
    }
    FData = nullptr;
    FSize = 0;
  }
  uint8_t* FData = nullptr;
  size_t FSize = 0;
};

}  // namespace quarlen
