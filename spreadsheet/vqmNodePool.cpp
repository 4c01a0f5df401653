// Node pools and big blocks for the worksheet's item trees.
#include "spreadsheet/vqmNodePool.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#define QUARLEN_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUARLEN_POOL_ASAN 1
#endif
#endif

#ifdef QUARLEN_POOL_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#define POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define POOL_POISON(p, n) ((void)(p), (void)(n))
#define POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace quarlen {

namespace {

std::atomic<size_t> GBigBlockBytes{0};

// The helper threads populating big blocks, by block: a block's thread is joined before the
// block is unmapped, finished ones when the next starts. The list is never destroyed, so a
// block still alive at exit leaves no joinable thread to a destructor.
struct TPopulating {
  void* Block;
  std::thread Thread;
  std::shared_ptr<std::atomic<bool>> Done;
};
std::mutex GPopulatingMutex;
std::vector<TPopulating>& Populating() {
  static auto* list = new std::vector<TPopulating>();
  return *list;
}

size_t RoundUp(size_t n, size_t unit) { return (n + unit - 1) / unit * unit; }

size_t NodeSizeOf(size_t size) { return RoundUp(size < sizeof(void*) ? sizeof(void*) : size, 8); }

void Populate(void* block, size_t size) {
  // The kernel backs the range as writes would, without writing: the caller's own writes to
  // the block may run at the same time.
#ifdef MADV_POPULATE_WRITE
  madvise(block, size, MADV_POPULATE_WRITE);
#else
  (void)block;
  (void)size;
#endif
}

void StartPopulating(void* block, size_t size) {
  std::lock_guard<std::mutex> lock(GPopulatingMutex);
  std::vector<TPopulating>& list = Populating();
  for (auto it = list.begin(); it != list.end();) {
    if (*it->Done) {
      it->Thread.join();
      it = list.erase(it);
    } else {
      ++it;
    }
  }
  try {
    list.reserve(list.size() + 1);
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([block, size, done] {
      Populate(block, size);
      *done = true;
    });
    list.push_back({block, std::move(thread), std::move(done)});
  } catch (const std::exception&) {
    // No thread (or no room to note it): the block fills at first touch instead.
  }
}

void StopPopulating(void* block) {
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(GPopulatingMutex);
    std::vector<TPopulating>& list = Populating();
    auto it = std::find_if(list.begin(), list.end(), [block](const TPopulating& p) { return p.Block == block; });
    if (it == list.end()) return;
    thread = std::move(it->Thread);
    list.erase(it);
  }
  if (thread.joinable()) thread.join();
}

}  // namespace

void* AllocateBigBlock(size_t size, bool populate) {
  size = RoundUp(size, 4096);
  // Map one alignment unit more than asked and cut the ends off, so that the block starts on
  // a huge-page boundary.
  size_t mapped = size + kBigBlockSize;
  void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  uintptr_t aligned = (start + kBigBlockSize - 1) & ~(uintptr_t{kBigBlockSize} - 1);
  if (aligned > start) munmap(raw, aligned - start);
  uintptr_t end = start + mapped;
  if (end > aligned + size) munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
  void* block = reinterpret_cast<void*>(aligned);
  if (size >= kBigBlockSize) madvise(block, size, MADV_HUGEPAGE);  // a hint; failure is harmless
#ifdef QUARLEN_POOL_ASAN
  // The leak check looks for pointers (the strings of cells) in memory of the heap only.
  __lsan_register_root_region(block, size);
#endif
  GBigBlockBytes += size;
  if (populate) StartPopulating(block, size);
  return block;
}

void FreeBigBlock(void* block, size_t size) {
  if (block == nullptr) return;
  StopPopulating(block);
  size = RoundUp(size, 4096);
  GBigBlockBytes -= size;
#ifdef QUARLEN_POOL_ASAN
  __lsan_unregister_root_region(block, size);
  ASAN_UNPOISON_MEMORY_REGION(block, size);
#endif
  munmap(block, size);
}

size_t BigBlockBytes() { return GBigBlockBytes; }

// ===================================================================== node pool

void* TsNodePool::Allocate(size_t size) {
  size_t nodeSize = NodeSizeOf(size);
  if (FNodeSize == 0) FNodeSize = nodeSize;
  if (nodeSize != FNodeSize) return ::operator new(size);
  if (FFree != nullptr) {
    TFreeNode* node = FFree;
    POOL_UNPOISON(node, FNodeSize);
    FFree = node->Next;
    return node;
  }
  if (static_cast<size_t>(FEnd - FCursor) < FNodeSize) return AllocateFromNewBlock();
  void* node = FCursor;
  FCursor += FNodeSize;
  POOL_UNPOISON(node, FNodeSize);
  return node;
}

void TsNodePool::Deallocate(void* node, size_t size) {
  if (NodeSizeOf(size) != FNodeSize) {
    ::operator delete(node);
    return;
  }
  TFreeNode* free = static_cast<TFreeNode*>(node);
  free->Next = FFree;
  FFree = free;
  POOL_POISON(node, FNodeSize);
}

TsNodePool::TBlock TsNodePool::TakeBlock(size_t size) {
  if (size < kBigBlockSize) {
    void* memory = ::operator new(size, std::nothrow);
    if (memory == nullptr) throw std::bad_alloc();
    FBlockBytes += size;
    return {memory, size};
  }
  if (FReady.Memory != nullptr && FReady.Size == size) {
    TBlock block = FReady;
    FReady = {nullptr, 0};
    return block;
  }
  void* memory = AllocateBigBlock(size);
  if (memory == nullptr) throw std::bad_alloc();
  FBlockBytes += size;
  return {memory, size};
}

void* TsNodePool::AllocateFromNewBlock() {
  size_t size = FNextBlockSize;
  while (size < FNodeSize) size *= 2;
  TBlock block = TakeBlock(size);
  try {
    FBlocks.push_back(block);
  } catch (...) {
    FreeBlock(block);
    throw;
  }
  if (FNextBlockSize < kMaxBlockSize) FNextBlockSize *= 2;
  // In big blocks, the next one is mapped now and populated while this one fills; without
  // memory for it, it is simply mapped when it is needed.
  if (FNextBlockSize >= kBigBlockSize && FReady.Memory == nullptr) {
    if (void* next = AllocateBigBlock(FNextBlockSize, true)) {
      FReady = {next, FNextBlockSize};
      FBlockBytes += FNextBlockSize;
    }
  }
  POOL_POISON(block.Memory, size);
  FCursor = static_cast<char*>(block.Memory) + FNodeSize;
  FEnd = static_cast<char*>(block.Memory) + size;
  POOL_UNPOISON(block.Memory, FNodeSize);
  return block.Memory;
}

void TsNodePool::FreeBlock(const TBlock& block) {
  POOL_UNPOISON(block.Memory, block.Size);
  FBlockBytes -= block.Size;
  if (block.Size >= kBigBlockSize) FreeBigBlock(block.Memory, block.Size);
  else ::operator delete(block.Memory);
}

void TsNodePool::ReleaseSpare() {
  if (FReady.Memory != nullptr) FreeBlock(FReady);
  FReady = {nullptr, 0};
}

void TsNodePool::Release() {
  ReleaseSpare();
  for (const TBlock& block : FBlocks) FreeBlock(block);
  FBlocks.clear();
  FBlocks.shrink_to_fit();
  FFree = nullptr;
  FCursor = FEnd = nullptr;
  FNextBlockSize = 4096;
  FBlockBytes = 0;
}

}  // namespace quarlen
