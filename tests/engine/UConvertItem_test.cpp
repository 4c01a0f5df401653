// Preparing an item from option models: the row window and its check, the column check,
// and the one-time set-up of a target shared by the items of a many-to-one run.
#include "engine/UConvertItem.h"

#include <gtest/gtest.h>

#include "engine/UPartRowDataReader.h"
#include "model/UConvertMiscOptions.h"
#include "model/UConvertRowsSelectOptions.h"
#include "model/UConvertTypeOptions.h"
#include "model/UDestOptions.h"
#include "model/USourceOptions.h"
#include "support/FakeReader.h"
#include "support/FakeWriter.h"

namespace quarlen {
namespace {

using test::TFakeReader;

// Source options whose reader is a fake over the given columns and rows; Fail makes
// BeforePrepareConvert raise as a missing file would, so that Prepare can be made to fail.
class TFakeSourceOptions : public TSourceOptions {
 public:
  TFakeSourceOptions(std::vector<std::string> columns, TFakeReader::TRows rows)
      : Columns(std::move(columns)), Rows(std::move(rows)) {}
  // Each call builds a new reader named /in/a.csv over the stored columns and rows.
  void CreateDataReader() override {
    auto reader = std::make_unique<TFakeReader>(Columns, Rows);
    reader->SetFakeFileName("/in/a.csv");
    DataReader = std::move(reader);
  }
  void ConfigDataReader() override {}
  void BeforePrepareConvert() override {
    if (Fail) throw Exception("Can not find file: /in/a.csv");
  }
  std::string GetSourceDesc() const override { return "/in/a.csv"; }
  std::string GetSourceName() const override { return "a.csv"; }
  void SetSourceItem(const std::string&) override {}
  void SetValueByName(const std::string&, const std::string&) override {}
  std::string GetValueByName(const std::string&) const override { return ""; }
  std::vector<std::string> Columns;
  TFakeReader::TRows Rows;
  bool Fail = false;
};

class TFakeDestOptions : public TDestOptions {
 public:
  void CreateParts() override {}
  // Counts its calls so that tests can see how often the writer is prepared; DataWriter points at
  // the writer that FOwnedWriter keeps alive, and WriterColumns sets how many columns it takes.
  void PrepareDataWriter() override {
    ++Prepares;
    auto writer = std::make_unique<test::TFakeWriter>();
    writer->SetColumnNames(WriterColumns);
    DataWriter = writer.get();
    FOwnedWriter = std::move(writer);
  }
  // Records each call as the names joined by commas, with " first" appended when FirstItem is set
  // at that moment.
  void AdjustForNTo1(const TStringList& names) override {
    Adjusts.push_back(names.Join(",") + (FirstItem ? " first" : ""));
  }
  std::string GetDestDesc() const override { return "File: /out/b.csv"; }
  std::string GetDestName() const override { return "b.csv"; }
  void SaveToFile(const std::string&, const std::string&) override {}
  void LoadFromFile(const std::string&, const std::string&) override {}
  // Three columns by default, matching the default columns of Bind.
  TStringList WriterColumns{"a", "b", "c"};
  int Prepares = 0;
  std::vector<std::string> Adjusts;
};

class ConvertItemTest : public ::testing::Test {
 protected:
  // Builds rows whose cells all hold the row index as text, e.g. Bind(2) gives rows 0,0,0 and
  // 1,1,1, and binds a new source while Dest and the other options stay, so Prepares and Adjusts
  // accumulate across Binds.
  void Bind(int rows, std::vector<std::string> columns = {"a", "b", "c"}) {
    TFakeReader::TRows data;
    for (int i = 0; i < rows; ++i) data.push_back(std::vector<std::string>(columns.size(), std::to_string(i)));
    Source = NewModel<TFakeSourceOptions>(columns, data);
    Item.ConvertTypeOptions = &ConvertType;
    Item.SourceOptions = Source.get();
    Item.DestOptions = Dest.get();
    Item.RowsSelectOptions = &RowsSelect;
    Item.MiscOptions = &Misc;
  }
  TConvertTypeOptions ConvertType;
  std::unique_ptr<TFakeSourceOptions> Source;
  // Created once per test, unlike Source, which Bind replaces.
  std::unique_ptr<TFakeDestOptions> Dest = NewModel<TFakeDestOptions>();
  TConvertRowsSelectOptions RowsSelect;
  TConvertMiscOptions Misc;
  TConvertItem Item;
};

TEST_F(ConvertItemTest, RowSelection) {
  struct Case {
    std::string type;
    int skip, load, rows;
    int firstRow;  // of the window; 0: the plain reader
    std::string error;
  };
  // The type names differ only in case and all of them select a window whose first row is skip
  // plus one, e.g. skip 9 gives 10 and skip 10 gives 11. Skipping 10 of 10 rows is refused, zero
  // rows leave no count to check against, and an empty or all type keeps the plain reader.
  const Case cases[] = {
      {"Part", 9, 5, 10, 10, ""},
      {"part", 10, 5, 10, 0, "Error: Skip rows (10) >= Total rows (10)"},
      {"PART", 10, 5, 0, 11, ""},  // no count: never refused
      {"", 10, 5, 10, 0, ""},
      {"all", 3, 5, 10, 0, ""},
  };
  for (const Case& c : cases) {
    Bind(c.rows);
    RowsSelect.LoadRowsType = c.type;
    RowsSelect.SkipRows = c.skip;
    RowsSelect.LoadRows = c.load;
    // Error cases must throw from Prepare with the exact message; returning normally counts as a
    // failure.
    if (!c.error.empty()) {
      try {
        Item.Prepare();
        ADD_FAILURE() << c.type;
      } catch (const Exception& e) {
        EXPECT_EQ(e.what(), c.error);
      }
      continue;
    }
    Item.Prepare();
    auto* window = dynamic_cast<TPartRowDataReader*>(Item.GetDataReader());
    // Without a window the first row is compared as 0, matching the marker used in the cases.
    EXPECT_EQ(window ? window->GetFirstRow() : 0, c.firstRow) << c.type << c.skip;
    // A row limit of -1 is expected whenever no window is made; with a window the limit equals
    // LoadRows.
    EXPECT_EQ(Item.GetRowLimit(), window ? c.load : -1);
    if (window) {
      EXPECT_EQ(window->GetMaxRows(), c.load);
    }
  }
}

TEST_F(ConvertItemTest, ReaderMayNotDeliverMoreColumnsThanTheWriterTakes) {
  Bind(2, {"a", "b", "c", "d"});
  Dest->WriterColumns = TStringList{"a", "b", "c", "d"};
  Item.Prepare();
  // The column check runs in DoAfterDataReaderOpen, so the reader is opened first; equal counts of
  // four pass.
  Item.GetDataReader()->Open();
  EXPECT_NO_THROW(Item.DoAfterDataReaderOpen());

  Bind(2, {"a", "b", "c", "d", "e", "f"});
  // Six read columns against the five the writer takes is refused; the message also names the
  // selected and origin counts, both six here.
  Dest->WriterColumns = TStringList{"a", "b", "c", "d", "e"};
  Item.Prepare();
  Item.GetDataReader()->Open();
  try {
    Item.DoAfterDataReaderOpen();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(),
                 "ReadColumnCount: 6 > WriteColumnCount: 5, SourceOptions.SelectedColumnCount: 6, "
                 "SourceOptions.OriginColumnCount: 6. ");
  }
}

TEST_F(ConvertItemTest, SharedTargetIsPreparedOnceAndFittedToEveryItem) {
  Bind(2);
  // SharedDest marks the target as shared by every item of the run.
  Dest->SharedDest = true;
  for (int run = 0; run < 2; ++run) {
    // ResetRun starts a new run, so the shared writer is prepared again and Prepares goes from 1
    // to 2 across the two runs.
    Item.ResetRun();
    Dest->Adjusts.clear();
    for (int i = 0; i < 3; ++i) {
      Dest->FirstItem = i == 0;  // as the item map sets it
      // In the second run item 0 fails in BeforePrepareConvert and is never fitted; the " first"
      // then recorded for item 1, whose FirstItem the test set false, shows that the item that
      // actually sets the target up is fitted as the first.
      Source->Fail = run == 1 && i == 0;
      if (Source->Fail)
        EXPECT_THROW(Item.Prepare(), Exception);
      else
        Item.Prepare();
    }
    // There is one prepare per run, however many items there are, and it still happens when the
    // first item fails.
    EXPECT_EQ(Dest->Prepares, run + 1);
    // In the second run the first item fails: the second one sets the target up.
    EXPECT_EQ(Dest->Adjusts, run == 0 ? (std::vector<std::string>{"a,b,c first", "a,b,c", "a,b,c"})
                                      : (std::vector<std::string>{"a,b,c first", "a,b,c"}));
  }
}

}  // namespace
}  // namespace quarlen
