// Receives the per-item results of a run of several items.
#pragma once

#include <cstdint>
#include <string>

namespace quarlen {

class TSessionExecutor;

class TBatchOutputer {
 public:
  virtual ~TBatchOutputer() = default;
  virtual void SetSourceItem(const std::string& name) = 0;
  virtual void SetItemResult(const std::string& word) = 0;
  virtual void SetItemRecords(int32_t n) = 0;
  virtual void SetDestItem(const std::string& name) = 0;
  virtual void BeginBatch(TSessionExecutor* executor) = 0;
  virtual void SetItemCount(int32_t n) = 0;
  virtual void EndBatch(int32_t totalRecords) = 0;
};

}  // namespace quarlen
