// Small stand-ins for the format classes the option models work with: a reader of tiny
// comma-separated files (first line = column names), a source options class over it, an
// export options class with a do-nothing file writer, and a session object factory that makes
// them. Also a holder of one session's six models in the session's order.
#pragma once

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/UMemIniFile.h"
#include "app/URtl.h"
#include "engine/UFileReader.h"
#include "engine/UFileWriter.h"
#include "model/U1ItemDestSetOptions.h"
#include "model/U1ItemSourceSetOptions.h"
#include "model/U1To1ItemMapOptions.h"
#include "model/UConvertMiscOptions.h"
#include "model/UConvertRowsSelectOptions.h"
#include "model/UConvertTypeOptions.h"
#include "model/UFileDestOptions.h"
#include "model/UFileExportOptions.h"
#include "model/UFileItemMapDestColumnOptions.h"
#include "model/UFileItemMapSourceColumnOptions.h"
#include "model/UFileSourceOptions.h"
#include "model/UFolderChoiceOptions.h"
#include "model/UFolderContainOptions.h"
#include "model/UNItemDestSetOptions.h"
#include "model/UNItemSourceSetOptions.h"
#include "model/UNTo1ItemMapOptions.h"
#include "model/UNToNItemMapOptions.h"
#include "model/USessionObjectFactoryIntf.h"
#include "support/TestSupport.h"
#include "text/UDateFormatMatcher.h"
#include "text/UStrUtils.h"

namespace quarlen::test {

// Reads the file named by FFileName, splitting each line at commas: the first line gives the
// column names and every later line gives one row. A test can make the record count disagree with
// the rows it reads, and can count how often the file is opened.
class TFakeCsvReader : public TFileReader {
 public:
  // This is the sentinel for ReportedCount. While ReportedCount holds it, DoGetRecordCount reports
  // the real number of data rows; any other value is reported as it stands.
  static constexpr int RealCount = -1000;
  int ReportedCount = RealCount;  // RealCount: the number of rows in the file
  // Counts Open calls, so a test can see whether the file was read again.
  int Opens = 0;

  void Open() override {
    ++Opens;
    // Both are cleared first so that a second Open reads the file afresh instead of adding to the
    // rows of the first read.
    FRows.clear();
    FColumnNames.Clear();
    // If the file cannot be opened, getline fails at once, which leaves no column names and no
    // rows, with no error raised.
    std::ifstream in(FFileName);
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
      TStringList parts;
      SplitString(line, ",", parts);
      // The first line is taken as column names whatever HasHeader reports.
      if (first) {
        FColumnNames.Assign(parts);
        first = false;
      } else {
        FRows.push_back(parts.Items());
      }
    }
    // -1 means before the first row, so HasNext asks whether row 0 exists.
    FPos = -1;
  }
  void Close() override {}
  // The next Next lands on row `index`; for example, GotoIndex(2) followed by Next reads FRows[2].
  // An index past the end simply makes HasNext false.
  void GotoIndex(int index) override { FPos = index - 1; }
  bool HasNext() override { return FPos + 1 < static_cast<int>(FRows.size()); }
  void Next() override {
    ++FPos;
    // The record index is zero-based: the first Next after Open gives 0.
    FRecordIndex = FPos;
  }
  // at() throws std::out_of_range before the first Next or after the last row. An index beyond a
  // short row gives an empty value. The view points into FRows, which the next Open clears.
  std::string_view ColumnValueNoFileName(int index) override {
    auto& row = FRows.at(FPos);
    return index < static_cast<int>(row.size()) ? std::string_view(row[index]) : std::string_view();
  }
  bool NeedLineCount() override { return false; }

 protected:
  // Example: a header plus 3 data lines gives 3. With ReportedCount = 7 it gives 7, while HasNext
  // still stops after 3 rows.
  int DoGetRecordCount() override {
    return ReportedCount == RealCount ? static_cast<int>(FRows.size()) : ReportedCount;
  }

 private:
  std::vector<std::vector<std::string>> FRows;
  int FPos = -1;
};

// The base configuration runs first, then the reader is pointed at GetSourceFile(). A later Open
// therefore reads the session's source file.
class TFakeSourceOptions : public TFileSourceOptions {
 public:
  // Only HasHeader reports this; tests set it to false to act as a format without column names.
  bool Header = true;
  void CreateDataReader() override { DataReader = std::make_unique<TFakeCsvReader>(); }
  void ConfigDataReader() override {
    TFileSourceOptions::ConfigDataReader();
    FileReader().SetFileName(GetSourceFile());
  }
  bool HasHeader() const override { return Header; }
  // Assumes DataReader holds the TFakeCsvReader that CreateDataReader made.
  TFakeCsvReader& Reader() { return static_cast<TFakeCsvReader&>(*DataReader); }
};

class TFakeWriter : public TFileWriter {};

// Only Title is saved, loaded, compared and assigned. AdjustType and TableName are neither kept in
// the file nor seen by IsSame.
class TFakeExportOptions : public TFileExportOptions {
 public:
  std::string Title;  // the format's one setting, key "FakeTitle"
  std::string AdjustType = NTo1AdjustTypeMap;
  std::string TableName;

  void SaveToFile(const std::string& fileName, const std::string& section) override {
    TMemIniFile ini(fileName);
    ini.WriteString(section, "FakeTitle", Title);
    ini.UpdateFile();
  }
  void LoadFromFile(const std::string& fileName, const std::string& section) override {
    // A missing FakeTitle key loads as an empty Title.
    Title = TMemIniFile(fileName).ReadString(section, "FakeTitle", "");
  }
  bool IsSame(const TDataConvertModel& other) const override {
    return Title == CheckedCast<TFakeExportOptions>(other).Title;
  }
  void Assign(const TFileExportOptions& other) override {
    Title = CheckedCast<TFakeExportOptions>(other).Title;
  }
  void CreateDataWriter() override { DataWriter = std::make_unique<TFakeWriter>(); }
  // The writer gets the raw pointer from TableStruct, which stays owned by these options.
  void ConfigDataWriter() override { static_cast<TFileWriter&>(*DataWriter).SetTableStruct(TableStruct.get()); }
  void SetTableName(const std::string& name) override { TableName = name; }
  std::string GetNTo1AdjustType() const override { return AdjustType; }
  std::string GetExportDesc() const override { return "Fake"; }
  std::string GetDefaultFileExt() const override { return "out"; }
  TFileWriter& Writer() { return static_cast<TFileWriter&>(*DataWriter); }
};

// The type name is ignored except by the dest and dest-set-contain options, which receive it.
class TFakeFactory : public TModelObjectFactoryIntf {
 public:
  std::unique_ptr<TSourceOptions> NewSourceOptions(const std::string&) override {
    return NewModel<TFakeSourceOptions>();
  }
  std::unique_ptr<TSourceSetChoiceOptions> NewSourceSetChoiceOptions(const std::string&) override {
    return NewModel<TFolderChoiceOptions>();
  }
  std::unique_ptr<TFileExportOptions> NewFileExportOptions(const std::string&) override {
    return NewModel<TFakeExportOptions>();
  }
  std::unique_ptr<TDestOptions> NewDestOptions(const std::string& type) override {
    return NewModel<TFileDestOptions>(type);
  }
  std::unique_ptr<TDestSetContainOptions> NewDestSetContainOptions(const std::string& type) override {
    return NewModel<TFolderContainOptions>(type);
  }
  std::unique_ptr<TItemMapSourceColumnOptions> NewItemMapSourceColumnOptions(const std::string&) override {
    return NewModel<TFileItemMapSourceColumnOptions>();
  }
  std::unique_ptr<TItemMapDestColumnOptions> NewItemMapDestColumnOptions(const std::string&) override {
    return NewModel<TFileItemMapDestColumnOptions>();
  }
};

// A HomeTest with the fake factory registered.
class ModelTest : public HomeTest {
 protected:
  // The factory is registered for the test's lifetime. The destructor clears the registration so
  // models made later do not reach the destroyed FFactory.
  ModelTest() { SetModelObjectFactory(&FFactory); }
  ~ModelTest() override { SetModelObjectFactory(nullptr); }
  // Writes a tiny data file: lines joined with LF.
  std::string Data(const std::string& name, const std::string& text) {
    std::string path = File(name);
    WriteFile(path, text);
    return path;
  }

 private:
  TFakeFactory FFactory;
};

// One session's six models, made as the factory makes them for a convert type.
struct TModelSet {
  std::unique_ptr<TConvertTypeOptions> Type;
  std::unique_ptr<TSourceSetOptions> Source;
  std::unique_ptr<TDestSetOptions> Dest;
  std::unique_ptr<TItemMapOptions> Map;
  // Rows and Misc are the same for every convert type. The other four depend on the types and are
  // made in the constructor.
  std::unique_ptr<TConvertRowsSelectOptions> Rows = NewModel<TConvertRowsSelectOptions>();
  std::unique_ptr<TConvertMiscOptions> Misc = NewModel<TConvertMiscOptions>();

  TModelSet(const std::string& sourceType, const std::string& destType) {
    Type = NewModel<TConvertTypeOptions>();
    Type->ConvertType = "FileToFile";
    Type->SourceType = sourceType;
    Type->DestType = destType;
    // The set models get the type names with RemoveSetSuffix applied; the unchanged names go only
    // to Type.
    std::string source = RemoveSetSuffix(sourceType), dest = RemoveSetSuffix(destType);
    // The branch follows Type's Is1To1 and IsNTo1 answers; every other case is built as N-to-N,
    // whose map alone is made with Type.
    if (Type->Is1To1()) {
      Source = NewModel<T1ItemSourceSetOptions>(source);
      Dest = NewModel<T1ItemDestSetOptions>(dest);
      Map = NewModel<T1To1ItemMapOptions>();
    } else if (Type->IsNTo1()) {
      Source = NewModel<TNItemSourceSetOptions>(source, SetTypeNTo1);
      Dest = NewModel<T1ItemDestSetOptions>(dest);
      Map = NewModel<TNTo1ItemMapOptions>();
    } else {
      Source = NewModel<TNItemSourceSetOptions>(source, SetTypeNToN);
      Dest = NewModel<TNItemDestSetOptions>(dest);
      Map = NewModel<TNToNItemMapOptions>(*Type);
    }
    // Map receives non-owning pointers to Source and Dest, which this set owns.
    Map->SetSourceSetOptions(Source.get());
    Map->SetDestSetOptions(Dest.get());
  }
  std::vector<TDataConvertModel*> Models() const {
    // Save, Load and IsSame all walk the models in this order.
    return {Type.get(), Source.get(), Dest.get(), Map.get(), Rows.get(), Misc.get()};
  }
  void Save(const std::string& file) {
    for (auto* m : Models()) m->SaveToFile(file, "Convert");
  }
  void Load(const std::string& file) {
    for (auto* m : Models()) {
      m->LoadFromFile(file, "Convert");
      // Each model is refreshed right after its own load, before the next model loads.
      m->Refresh();
    }
  }
  bool IsSame(const TModelSet& other) const {
    auto a = Models(), b = other.Models();
    // Models are compared position by position, and the loop stops at the first difference.
    for (size_t i = 0; i < a.size(); ++i)
      if (!a[i]->IsSame(*b[i])) return false;
    return true;
  }
  // Assumes Source was made by the fake factory that ModelTest registers.
  TFakeSourceOptions& SourceOptions() { return static_cast<TFakeSourceOptions&>(*Source->SourceOptions); }
  TFileDestOptions& DestOptions() { return static_cast<TFileDestOptions&>(*Dest->DestOptions); }
};

}  // namespace quarlen::test
