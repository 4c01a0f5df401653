// What the item of a run asks of the session's option models. The models implement these small
// faces, so the engine depends on none of their classes; the session binds them to the item
// before each item (TConvertItem).
#pragma once

#include <cstdint>
#include <string>

#include "app/UStringList.h"
#include "engine/UTableStruct.h"

namespace quarlen {

class TDataReader;
class TDataWriter;

// What is converted into what.
class TItemConvertType {
 public:
  virtual const std::string& GetDestType() const = 0;

 protected:
  ~TItemConvertType() = default;
};

// Which rows of the source are converted: all, or a window of them.
class TItemRowsSelection {
 public:
  virtual bool IsPartRows() const = 0;
  virtual int32_t GetSkipRows() const = 0;
  virtual int32_t GetLoadRows() const = 0;

 protected:
  ~TItemRowsSelection() = default;
};

// The record-error limit of a run: 0 or less, none.
class TItemMiscOptions {
 public:
  virtual int32_t GetErrorsToAllow() const = 0;

 protected:
  ~TItemMiscOptions() = default;
};

// The source of the item: its reader, structure, sample and column selection.
class TItemSourceOptions {
 public:
  // Once before the item is converted; `refreshed`: the options were refreshed for this very
  // item just before, so its sample is not read a second time.
  virtual void PrepareConvert(bool refreshed) = 0;
  // The reader the conversion reads.
  virtual TDataReader* GetDataReader() = 0;
  virtual TTableStruct& GetTableStruct() = 0;
  virtual const TSampleRows& GetSampleRows() const = 0;
  virtual const TStringList& GetOriginNames() const = 0;
  virtual TStringList GetSelectedColumnNames() const = 0;
  virtual int SelectedColumnCount() const = 0;
  virtual int OriginColumnCount() const = 0;
  virtual std::string GetDebugDescription() const = 0;

 protected:
  ~TItemSourceOptions() = default;
};

// The destination of the item: its writer, and where it stands in a many-to-one run.
class TItemDestOptions {
 public:
  // Once before a conversion: check, refresh, create and configure the writer.
  virtual void PrepareConvert() = 0;
  virtual void AdjustForNTo1(const TStringList& sourceColumnNames) = 0;
  virtual bool CanConvert() const = 0;
  virtual TDataWriter* GetDataWriter() const = 0;
  // The target is shared by the items of a many-to-one run; this item is its last.
  virtual bool IsSharedDest() const = 0;
  virtual bool IsLastItem() const = 0;
  // The item that sets a shared target up fixes its columns.
  virtual void SetFirstItem(bool first) = 0;
  virtual std::string GetDebugDescription() const = 0;

 protected:
  ~TItemDestOptions() = default;
};

}  // namespace quarlen
