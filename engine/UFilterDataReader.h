// A reader that forwards every operation to the reader it wraps; the base of the column and
// row decorators. It never owns the wrapped reader: whoever made both frees them, the
// decorator first.
#pragma once

#include "engine/UDataReader.h"

namespace quarlen {

class TFilterDataReader : public TDataReader {
 public:
  explicit TFilterDataReader(TDataReader* inner) : FInner(inner) {}

  TDataReader* GetInner() const { return FInner; }
  // The innermost reader behind any number of decorators.
  TDataReader* GetOriginReader() const;

  int GetRecordIndex() override { return FInner->GetRecordIndex(); }
  std::string GetPositionText() override { return FInner->GetPositionText(); }
  bool GetHasHeader() override { return FInner->GetHasHeader(); }
  // "FilterDataReader class " + class name + CR LF + " " + the inner one's description.
  std::string GetDebugDescription() override;
  void Open() override { FInner->Open(); }
  void Close() override { FInner->Close(); }
  void GotoIndex(int index) override { FInner->GotoIndex(index); }
  bool HasNext() override { return FInner->HasNext(); }
  void Next() override { FInner->Next(); }
  std::string GetColumnName(int index) override { return FInner->GetColumnName(index); }
  std::string_view GetValue(int index) override { return FInner->GetValue(index); }
  std::string_view FilteredValue(int index) override { return FInner->FilteredValue(index); }
  int GetColumnCount() override { return FInner->GetColumnCount(); }
  int GetRawValueCount() override { return FInner->GetRawValueCount(); }
  bool IsRecordCountEstimated() override { return FInner->IsRecordCountEstimated(); }
  std::string GetDescription() override { return FInner->GetDescription(); }
  std::string GetBadFileName() override { return FInner->GetBadFileName(); }

 protected:
  int DoGetRecordCount() override { return FInner->GetRecordCount(); }
  TDataReader* FInner;  // not owned
};

// Follows decorators down to the first reader that is not one; a plain reader is returned as is.
TDataReader* GetOriginDataReader(TDataReader* reader);

// `wanted` when the text contains it; otherwise the first of ",", "#", "*", ";" that the text
// contains; otherwise `wanted`.
std::string ChooseFieldsSeparator(const std::string& wanted, std::string_view text);

// "Price" -> "Price^1"; a name containing "^" -> the part before its first "^".
std::string ToggleColumnNameSuffix(std::string_view name);

}  // namespace quarlen
