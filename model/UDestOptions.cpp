// The destination options base.
#include "model/UDestOptions.h"

#include "text/UDateFormatMatcher.h"

namespace quarlen {

void SetNameValue(TStringList& list, const TStringList& names, const std::string& name, const std::string& value) {
  int i = list.IndexOfName(name, names);
  if (i >= 0)
    list[i] = name + "=" + value;
  else
    list.Add(name + "=" + value);
}

TDestOptions::TDestOptions() = default;

TDestOptions::~TDestOptions() {
  // Only the base's own writer goes here: a virtual call would not reach a derived class now.
  FOwnedWriter.reset();
  // The pointer is cleared as well, so nothing is left pointing at the writer that was just freed.
  DataWriter = nullptr;
}

void TDestOptions::Init() {
  // CreateParts is pure virtual, so it runs here and not in the constructor, where the derived
  // override would not be reached.
  TDataConvertModel::Init();
  CreateParts();
}

bool TDestOptions::IsSame(const TDataConvertModel& other) const {
  auto& o = CheckedCast<TDestOptions>(other);
  // Whole list texts are compared, so the same columns in another order count as different.
  return DestNames.Text() == o.DestNames.Text() && DestDateFormats.Text() == o.DestDateFormats.Text() &&
         DestNullIfs.Text() == o.DestNullIfs.Text();
}

void TDestOptions::FreeDataWriter() {
  FOwnedWriter.reset();
  // A writer owned elsewhere (the file destination's) is not freed here; only this pointer to it
  // is dropped.
  DataWriter = nullptr;
}

void TDestOptions::PrepareConvert() {
  // The target is checked before anything is built, and Refresh rebuilds derived state before the
  // writer is made from it.
  CheckDestWritable();
  Refresh();
  PrepareDataWriter();
}

void TDestOptions::ClearDestItems() {
  DestNames.Clear();
  DestDateFormats.Clear();
  DestNullIfs.Clear();
  DestNumericNames.Clear();
}

void TDestOptions::AddDestItem(const TDestItemInfo& item) {
  DestNames.Add(item.Name);
  // Without a matcher or a column name, no date format is recorded for the item.
  if (!item.Name.empty() && !item.DateFormat.empty() && DateFormatMatcher &&
      DateFormatMatcher->AcceptsColumn(item.Name))
    SetNameValue(DestDateFormats, DestNames, item.Name, item.DateFormat);
  // Entries are keyed by name. Two items named "Date" with null-ifs "x" then "y" leave one entry
  // "Date=y", while DestNames lists "Date" twice.
  if (!item.NullIf.empty()) SetNameValue(DestNullIfs, DestNames, item.Name, item.NullIf);
  if (item.IsNumeric) DestNumericNames.Add(item.Name);
}

void TDestOptions::AddLoadedDestItem(const TDestItemInfo& item) {
  DestNames.Add(item.Name);
  if (!item.DateFormat.empty()) SetNameValue(DestDateFormats, DestNames, item.Name, item.DateFormat);
  if (!item.NullIf.empty()) SetNameValue(DestNullIfs, DestNames, item.Name, item.NullIf);
  if (item.IsNumeric) DestNumericNames.Add(item.Name);
}

std::string TDestOptions::GetItemDateFormat(int index) const {
  // The index must be within DestNames. The format is looked up by name, so columns that share a
  // name share one format.
  return DestDateFormats.Values(DestNames[index], DestNames);
}

bool TDestOptions::IsItemNumeric(int index) const { return DestNumericNames.Contains(DestNames[index]); }

}  // namespace quarlen
