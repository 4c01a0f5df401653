// The base of every destination option model: the destination columns with their date
// formats, null-if texts and numeric marks, the data writer, the date-format matcher, and the
// flags that tell the writer where it stands in a set.
#pragma once

#include <memory>
#include <string>

#include "app/UStringList.h"
#include "engine/UDataWriter.h"
#include "engine/UItemOptions.h"
#include "model/UDataConvertModel.h"

namespace quarlen {

class TDateFormatMatcher;
struct TDestItemInfo;

class TDestOptions : public TDataConvertModel, public TItemDestOptions {
 public:
  TDestOptions();
  ~TDestOptions() override;
  // Runs CreateParts.
  void Init() override;

  TStringList DestNames;         // destination column names, in output order
  TStringList DestDateFormats;   // name=date format, only for columns that have one
  TStringList DestNullIfs;       // name=text written as null
  TStringList DestNumericNames;  // columns marked numeric
  // The writer of PrepareDataWriter. The base owns it through FOwnedWriter; the file
  // destination leaves it to its export options.
  TDataWriter* DataWriter = nullptr;
  std::unique_ptr<TDateFormatMatcher> DateFormatMatcher;
  bool ItemOfSet = false;
  bool SharedDest = false;
  bool FirstItem = false;
  bool LastItem = false;

  // Names, date formats and null-if texts (the numeric marks are not compared).
  bool IsSame(const TDataConvertModel& other) const override;

  virtual TStringList NewNameList() const { return TStringList(); }
  virtual void CreateParts() = 0;
  virtual void FreeDataWriter();
  virtual void CheckDestWritable() {}
  virtual void PrepareDataWriter() = 0;
  void AdjustForNTo1(const TStringList& sourceColumnNames) override = 0;
  // Many to one: the shared target takes each source's own columns rather than the first's.
  virtual bool TakesEachSourcesColumns() const { return false; }
  bool CanConvert() const override { return true; }
  virtual bool CanCreateColumns() const { return false; }
  virtual std::string GetDestDesc() const = 0;
  virtual std::string GetDestName() const = 0;

  // Once before a conversion: check, refresh, create and configure the writer.
  void PrepareConvert() override;
  void ClearDestItems();
  // From the field grid and the field-map text: the date format only when the matcher
  // accepts the column.
  void AddDestItem(const TDestItemInfo& item);
  // From a session file: a non-empty date format is always kept.
  void AddLoadedDestItem(const TDestItemInfo& item);
  std::string GetItemName(int index) const { return DestNames[index]; }
  std::string GetItemDateFormat(int index) const;
  bool IsItemNumeric(int index) const;
  int ItemCount() const { return DestNames.Count(); }

  TDataWriter* GetDataWriter() const override { return DataWriter; }
  bool IsSharedDest() const override { return SharedDest; }
  bool IsLastItem() const override { return LastItem; }
  void SetFirstItem(bool first) override { FirstItem = first; }
  std::string GetDebugDescription() const override { return TDataConvertModel::GetDebugDescription(); }

 protected:
  std::unique_ptr<TDataWriter> FOwnedWriter;  // DataWriter when the base owns it
};

// name=value entries: an existing entry of the name (letter case ignored) is replaced,
// otherwise one is appended. Unlike TStringList::SetValue an empty value is kept.
void SetNameValue(TStringList& list, const TStringList& names, const std::string& name, const std::string& value);

}  // namespace quarlen
