// The glue for one item of a session: after the session pointed its options at the item,
// the item prepares source and destination, wraps the reader in the row window, lets the
// writer learn the source's structure, and checks the column counts once the reader is open.
// One item belongs to each session and serves every item of a run; in a many-to-one run it
// also keeps the state of the one shared target across the items.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace quarlen {

class TBadFileCreator;
class TDataReader;
class TDataWriter;
class TItemConvertType;
class TItemDestOptions;
class TItemMiscOptions;
class TItemRowsSelection;
class TItemSourceOptions;
class TPartRowDataReader;

class TConvertItem {
 public:
  TConvertItem();
  virtual ~TConvertItem();
  TConvertItem(const TConvertItem&) = delete;
  TConvertItem& operator=(const TConvertItem&) = delete;

  // Prepares reader and writer for the item the session selected.
  virtual void Prepare();
  // Right after the reader opened: starts the bad-row file and checks the column counts.
  void DoAfterDataReaderOpen();
  int32_t GetErrorsToAllow() const;
  bool CanConvert() const;
  void CloseOutput();

  TDataReader* GetDataReader() const { return DataReader; }
  TDataWriter* GetDataWriter() const { return DataWriter; }
  TBadFileCreator* GetBadFileCreator() const { return BadFileCreator.get(); }
  // The most rows the row window lets through; -1 when all rows are converted.
  int32_t GetRowLimit() const { return RowLimit; }

  // The shared target of a many-to-one run is prepared, opened and finished once per run,
  // whichever items fail or are skipped: the first item that gets that far prepares and
  // opens it, the last item finishes it, and the executor finishes it at the end of the run
  // when no item did.
  bool IsSharedDest() const { return SharedDest; }
  bool IsLastItem() const { return LastItem; }
  // Forgets the shared target's state and the run's counts; the executor calls it when a run
  // starts.
  void ResetRun();
  // True when the writer's output must be opened for this item (always for a target of
  // its own; for the shared target only when no earlier item of the run opened it).
  bool NeedOpenOutput() const;
  void OutputOpened();
  // True when this item closes the output (its own target, or the last item of a shared one).
  bool NeedCloseOutput() const;
  // Records the item converted into the open output.
  void AddOutputRecords(int64_t count) { OutputRecords += count; }
  // Finishes the output this item closes. With `complete` its closing part is written and the
  // file put in the target's place; otherwise (a stop), and when it holds no record while
  // NotCreateEmptyExportFile is on, it is dropped and the target stays as it was. A stop of
  // the run while the output is saved drops it too: its records are not counted as written.
  void FinishOutput(bool complete);
  // The same for the shared target at the end of a run, when it was opened and not finished.
  void FinishSharedOutput(bool complete);
  // After the item failed: its own output is dropped, and its target named as not written
  // (unless the output had taken its place before the failure); the shared one too when it was
  // the output that failed (`outputBroken`), which ends what the run can write.
  void DropOutputAfterFailure(bool outputBroken);
  // An item that failed before it had a writer (its selection or preparation failed): its own
  // target, by this name, is named as not written.
  void NameTargetNotWritten(const std::string& target);
  // The item passed the error limit: its output, or the shared one, is dropped unfinished and
  // its target left as it was; a shared one takes no later item.
  void AbandonOutput();
  bool IsSharedOutputBroken() const { return SharedBroken; }
  // The run opened a shared target and did not put it in place: the rows of its items are in
  // no target.
  bool IsSharedOutputLost() const { return SharedOpened && !SharedFinished; }
  // An item of the run opened the shared target.
  bool WasSharedOutputOpened() const { return SharedOpened; }
  // Records in the outputs put in place during the run.
  int64_t GetWrittenRecords() const { return WrittenRecords; }
  // True when an output was dropped unfinished since the last call; `report` is the run-log
  // line that names it.
  bool TakeDroppedOutput(std::string& report);
  // That line, left for TakeDroppedOutput; "" when no output was dropped.
  std::string PeekDroppedOutput() const { return Dropped ? DroppedReport : std::string(); }

  // Bound by the session before each item.
  TItemConvertType* ConvertTypeOptions = nullptr;
  TItemSourceOptions* SourceOptions = nullptr;
  TItemDestOptions* DestOptions = nullptr;
  TItemRowsSelection* RowsSelectOptions = nullptr;
  TItemMiscOptions* MiscOptions = nullptr;
  bool ManyItems = false;
  // The session's selection of the item has just refreshed the source options.
  bool SourceRefreshed = false;

 protected:
  // Applies the rows selection to DataReader: a window over it when the type is "part".
  void ConfigDataReaderWithConvertRowsSelectOptions();
  void CheckColumnCount();

  TDataReader* DataReader = nullptr;  // the source options' reader or the row window over it
  TDataWriter* DataWriter = nullptr;  // owned by the destination options
  std::unique_ptr<TBadFileCreator> BadFileCreator;
  std::unique_ptr<TPartRowDataReader> RowWindow;  // replaced at the next Prepare
  int32_t RowLimit = -1;
  // The destination's place in a many-to-one run, read from the destination options.
  bool SharedDest = false;
  bool LastItem = false;

 private:
  void PrepareDest();

  void Finish(TDataWriter* writer, bool complete);
  void DropShared();
  void Drop(TDataWriter* writer, bool unfinished);
  void MarkDropped(TDataWriter* writer);
  void CountDelivered(TDataWriter* writer);
  void MarkDropped(const std::string& target, bool streamTarget);

  // Run state of the shared target.
  bool SharedPrepared = false;
  bool SharedOpened = false, SharedFinished = false;
  TDataWriter* SharedWriter = nullptr;  // opened and not yet finished
  bool SharedBroken = false;
  // The output of the item's own target took the target's place.
  bool OutputPlaced = false;
  // Run counts: records in the open output, and in the outputs put in place.
  int64_t OutputRecords = 0;
  int64_t WrittenRecords = 0;
  int64_t DeliveredCounted = 0;  // of the open output's records a pipe got, those counted
  bool Dropped = false;
  std::string DroppedReport;
};

// What became of a file target no row reached: "Not written: <target> is left as it was." when
// it exists, else "Not written: <target>.".
std::string NotWrittenReport(const std::string& target);

}  // namespace quarlen
