// Convert sessions and the session file: every session shape loaded from real-looking files,
// saved and compared; older section layouts; the ".bak" copy; the per-item binding.
#include "model/UConvertSession.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "engine/UConvertItem.h"
#include "model/SessionTestFactory.h"
#include "model/UConvertMiscOptions.h"
#include "model/UConvertRowsSelectOptions.h"
#include "model/UDestFolderOptions.h"
#include "model/UExcelDestSetContainOptions.h"
#include "model/UExcelExportOptions.h"
#include "model/UExcelSourceOptions.h"
#include "model/UMRUListFileStore.h"
#include "model/UNItemDestSetOptions.h"
#include "model/UTxtExportOptions.h"
#include "model/UTxtSourceOptions.h"

namespace quarlen {
namespace {

class ConvertSessionTest : public test::SessionTest {
 protected:
  ConvertSessionTest() {
    std::filesystem::create_directories(File("in"));
    std::filesystem::create_directories(File("books"));
    Data("orders.csv", "id,name\n1,a\n2,b\n");
    Data("orders.tsv", "id\tname\n1\t\"a\"\n");
    Data("in/a.csv", "id,name\n1,a\n");
    Data("in/b.csv", "id,name\n2,b\n");
    Data("books/q1.xlsx", "not read in this build");
  }
  // Writes a session file; "$D" stands for the test folder, "\n" becomes CR LF unless `lf`.
  std::string Session(const std::string& name, const std::string& text, bool bom = false, bool lf = false) {
    std::string bytes = bom ? "\xEF\xBB\xBF" : "";
    for (char c : StringReplace(text, "$D", Home()))
      bytes += c == '\n' && !lf ? std::string("\r\n") : std::string(1, c);
    return Data(name, bytes);
  }
  // A new session of the given types, as the wizard makes it.
  std::unique_ptr<TConvertSession> NewSession(const std::string& sourceType, const std::string& destType) {
    auto options = TConvertTypeOptions::CreateFromConvertType("FileToFile");
    options->SourceType = sourceType;
    options->DestType = destType;
    return Factory->NewConvertSession(std::move(options));
  }
  static TFileDestOptions& Dest(TConvertSession& s) { return static_cast<TFileDestOptions&>(*s.DestSetOptions->DestOptions); }
};

TEST_F(ConvertSessionTest, EveryShapeLoadsSavesAndComparesItsKeys) {
  struct Case {
    const char* name;
    const char* text;
    int items;
    std::function<void(TConvertSession&)> check;
  } cases[] = {
      {"1-to-1 delimited",
       "; written by hand\n[Convert]\nConvertType=FileToFile\nSourceType=Csv\nDestType=Csv\nColumns=2|1\n"
       "SelectedColumnNames=name|id\nMapColumns=1\nSourceFile=$D/orders.csv\nDestFile=$D/out.csv\n"
       "Encoding=UTF-8\nFakeTitle=Orders\nFields=name;;;|id;;;\nLoadRowsType=part\nLoadRows=10\nSkipRows=2\n"
       "ErrorsToAllow=5\nLogFile=$D/run.log\n",
       1,
       [&](TConvertSession& s) {
         EXPECT_EQ(s.RowsSelectOptions->LoadRows, 10);
         EXPECT_EQ(s.RowsSelectOptions->SkipRows, 2);
         EXPECT_EQ(s.MiscOptions->ErrorsToAllow, 5);
         EXPECT_EQ(s.MiscOptions->LogFile, File("run.log"));
         EXPECT_EQ(s.GetSourceFile(), File("orders.csv"));
         EXPECT_EQ(s.SourceSetOptions->SourceOptions->SelectedNames.Join("|"), "name|id");
         EXPECT_EQ(Dest(s).DestNames.Join("|"), "name|id");
         EXPECT_EQ(s.GetDescription(), "From : " + File("orders.csv") + "\r\nTo : File: " + File("out.csv") + " Fake");
       }},
      {"1-to-1 delimited, real models",
       "[Convert]\nConvertType=FileToFile\nSourceType=Tsv\nDestType=Txt\nSourceFile=$D/orders.tsv\n"
       "SourceEncodingName=UTF-8\nTxtStartRow=1\nSourceDelimiter=TAB\nSourceQuotedBy=\"\nSourceHeader=1\n"
       "DestFile=$D/out.txt\nEncoding=UTF-8\nDestDelimiter=;\nDestQuotedBy=None\nDestHeader=1\nDestQuotedNumber=0\n",
       1,
       [&](TConvertSession& s) {
         auto& source = static_cast<TTxtSourceOptions&>(*s.SourceSetOptions->SourceOptions);
         EXPECT_EQ(source.GetDelimiter(), "\t");
         EXPECT_EQ(source.GetQuotedBy(), "\"");
         EXPECT_EQ(source.OriginNames.Join("|"), "id|name");
         auto& target = static_cast<TTxtExportOptions&>(*Dest(s).ExportOptions);
         EXPECT_EQ(target.DestDelimiter, ";");
         EXPECT_FALSE(target.QuotedNumber);
       }},
      {"N-to-1 delimited",
       "[Convert]\nConvertType=FileToFile\nSourceType=CsvSet\nDestType=Csv\nDataFolder=$D/in\nFilter=*.csv\n"
       "DestFile=$D/all.csv\nFakeTitle=All\n",
       2, [&](TConvertSession& s) { EXPECT_EQ(Dest(s).GetDestFile(), File("all.csv")); }},
      {"N-to-N delimited",
       "[Convert]\nConvertType=FileToFile\nSourceType=CsvSet\nDestType=CsvSet\nDataFolder=$D/in\nFilter=*.csv\n"
       "DestFolder=$D/out\nFakeTitle=Each\n",
       2, [&](TConvertSession& s) { EXPECT_EQ(s.DestSetOptions->GetDesc(), File("out")); }},
      {"1-to-1 Excel source",
       "[Convert]\nConvertType=FileToFile\nSourceType=Excel\nDestType=Csv\nSourceFile=$D/books/q1.xlsx\n"
       "Sheet=Orders\nHeader=1\nDestFile=$D/out.csv\n",
       1,
       [&](TConvertSession& s) {
         auto& source = static_cast<TExcelSourceOptions&>(*s.SourceSetOptions->SourceOptions);
         EXPECT_EQ(source.Sheet, "Orders");
         EXPECT_TRUE(source.Header);
         EXPECT_EQ(s.GetSourceDesc(), File("books/q1.xlsx") + " sheet: Orders");
       }},
      {"N-to-1 Excel both sides",
       "[Convert]\nConvertType=FileToFile\nSourceType=ExcelSet\nDestType=Excel\nDataFolder=$D/books\n"
       "Filter=*.xlsx\nSheet=ALL\nDestFile=$D/all.xlsx\nSheetName=All\nSaveType=Replace\nRecordLimit=1000\n"
       "ReplaceExistFile=-1\n",
       1,
       [&](TConvertSession& s) {
         auto& excel = static_cast<TExcelExportOptions&>(*Dest(s).ExportOptions);
         EXPECT_EQ(excel.SheetName, "All");
         EXPECT_EQ(excel.SaveType, "Replace");
         EXPECT_EQ(excel.RecordLimit, 1000);
         EXPECT_TRUE(excel.ReplaceExistFile);
       }},
      {"N-to-N into Excel",
       "[Convert]\nConvertType=FileToFile\nSourceType=CsvSet\nDestType=ExcelSet\nDataFolder=$D/in\nFilter=*.csv\n"
       "DestFolder=$D/xl\nEncoding=UTF-8\nFileType=Xlsx (Excel 2007)\nStoreType=1 Table 1 File\nRecordLimit=500\n",
       2,
       [&](TConvertSession& s) {
         auto& set = static_cast<TNItemDestSetOptions&>(*s.DestSetOptions);
         auto& container = static_cast<TExcelDestSetContainOptions&>(*set.SetContainer);
         EXPECT_EQ(container.DestFolder, File("xl"));
         EXPECT_EQ(container.FileType, "Xlsx (Excel 2007)");
         EXPECT_EQ(container.RecordLimit, 500);
       }},
  };
  int row = 0;
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Files written on Windows (byte-order mark, CR LF) and here (LF) alike.
    std::string file = Session("s.qsn", c.text, row % 2 == 0, row % 3 == 1);
    ++row;
    auto session = Open(file);
    EXPECT_EQ(session->ItemCount(), c.items);
    c.check(*session);
    EXPECT_FALSE(session->IsModified());

    std::string copy = File("copy.qsn");
    std::filesystem::remove(copy);
    session->Save(copy);
    std::string text = test::ReadFile(copy);
    EXPECT_EQ(text.rfind("[Convert]\r\n", 0), 0u) << text;
    EXPECT_EQ(text.find("\n", text.find("ConvertType")), text.find("\r\n", text.find("ConvertType")) + 1);
    auto reopened = Open(copy);
    EXPECT_TRUE(reopened->IsSame(*session));
    c.check(*reopened);

    reopened->MiscOptions->ErrorsToAllow = 99;
    EXPECT_FALSE(reopened->IsSame(*session));
    EXPECT_TRUE(reopened->IsModified());
  }
}

TEST_F(ConvertSessionTest, OlderSectionsLoadEveryModelAndConvertWins) {
  struct Case {
    const char* text;
    const char* sourceType;
    int errors;
  } cases[] = {
      {"[Export]\nConvertType=FileToFile\nSourceType=Csv\nDestType=Csv\nSourceFile=$D/orders.csv\nErrorsToAllow=7\n",
       "Csv", 7},
      {"[LOAD]\nSourceType=Csv\nDestType=Csv\nSourceFile=$D/orders.csv\nErrorsToAllow=3\n", "Csv", 3},
      {"[Unload]\nSourceType=Excel\nDestType=Csv\nErrorsToAllow=1\n"
       "[Convert]\nSourceType=Csv\nDestType=Csv\nSourceFile=$D/orders.csv\nErrorsToAllow=8\n",
       "Csv", 8},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string file = Session("old.qsn", c.text);
    auto session = Open(file);
    EXPECT_EQ(session->ConvertTypeOptions->SourceType, c.sourceType);
    EXPECT_EQ(session->ConvertTypeOptions->ConvertType, "FileToFile");
    EXPECT_EQ(session->GetSourceFile(), File("orders.csv"));
    EXPECT_EQ(session->MiscOptions->ErrorsToAllow, c.errors);
    EXPECT_EQ(session->SectionName, "Convert");
    EXPECT_FALSE(session->IsModified());
    // Saving writes the session's own section, which is read from then on.
    session->MiscOptions->ErrorsToAllow = 4;
    session->Save(file);
    EXPECT_NE(test::ReadFile(file).find("[Convert]"), std::string::npos);
    EXPECT_EQ(Open(file)->MiscOptions->ErrorsToAllow, 4);
  }
}

TEST_F(ConvertSessionTest, SavingKeepsTheBakCopyOtherSectionsAndRetiredKeys) {
  auto session = NewSession("Csv", "Csv");
  EXPECT_TRUE(session->IsModified());
  TMRUListFileStore recent(File("recent.txt"), 10);
  session->SetRecentStore(&recent);
  session->SourceSetOptions->SourceOptions->SetSourceItem(File("orders.csv"));
  Dest(*session).SetEncoding("UTF-8");  // an empty encoding reads back as the older default
  std::string file = File("keep.qsn");
  session->Save(file);
  EXPECT_FALSE(test::PathExists(file + ".bak"));
  EXPECT_TRUE(recent.Contains(file));
  EXPECT_FALSE(session->IsModified());

  std::string edited = test::ReadFile(file) + "Retired=yes\r\n[Other]\r\nKept=1\r\n";
  test::WriteFile(file, edited);
  session->MiscOptions->ErrorsToAllow = 12;
  EXPECT_TRUE(session->IsModified());
  session->Save(file);
  EXPECT_EQ(test::ReadFile(file + ".bak"), edited);
  std::string text = test::ReadFile(file);
  EXPECT_NE(text.find("Retired=yes"), std::string::npos);
  EXPECT_NE(text.find("[Other]\r\nKept=1"), std::string::npos);
  EXPECT_NE(text.find("ErrorsToAllow=12"), std::string::npos);
  EXPECT_FALSE(session->IsModified());

  // A copy that cannot be made does not stop the save.
  std::filesystem::remove(file + ".bak");
  std::filesystem::create_directory(file + ".bak");
  session->MiscOptions->ErrorsToAllow = 13;
  session->Save(file);
  EXPECT_NE(test::ReadFile(file).find("ErrorsToAllow=13"), std::string::npos);
}

// A value with a line break would end at the break and reload as another file: the save is
// refused with the key named, and the older session file stays whole.
TEST_F(ConvertSessionTest, AValueWithALineBreakIsRefusedOnSave) {
  auto session = NewSession("Csv", "Csv");
  session->SourceSetOptions->SourceOptions->SetSourceItem(File("orders.csv"));
  Dest(*session).SetEncoding("UTF-8");
  const std::string file = File("breaks.qsn");
  session->Save(file);
  const std::string saved = test::ReadFile(file);
  for (const char* name : {"/a\nb.csv", "/a\r\nb.csv", "/a\rb.csv"}) {
    session->SourceSetOptions->SourceOptions->SetSourceItem(Home() + name);
    EXPECT_EQ(test::ErrorOf([&] { session->Save(file); }).rfind("Session not saved to " + file +
                                                                ": The value of SourceFile holds a line break", 0),
              0u)
        << name;
    EXPECT_EQ(test::ReadFile(file), saved) << name;
    EXPECT_FALSE(test::PathExists(file + ".saving"));
  }
  // A new file is not made either.
  EXPECT_NE(test::ErrorOf([&] { session->Save(File("new.qsn")); }), "");
  EXPECT_FALSE(test::PathExists(File("new.qsn")));
}

TEST_F(ConvertSessionTest, DescriptionCaptionAndEmptiness) {
  auto single = NewSession("Csv", "Csv");
  EXPECT_EQ(single->GetDescription(), "From : \r\nTo : File:  Fake");
  EXPECT_EQ(single->GetCaption(), single->GetDescription());
  EXPECT_EQ(single->FileFilter, "Quarlen Session (*.qsn)|*.qsn");
  EXPECT_EQ(single->DefaultExt, "qsn");
  EXPECT_FALSE(single->IsEmpty());

  auto folders = NewSession("CsvSet", "CsvSet");
  EXPECT_TRUE(folders->IsEmpty());  // no target folder, no items
  folders->FileName = File("x.qsn");
  EXPECT_FALSE(folders->IsEmpty());
  EXPECT_EQ(folders->GetCaption(), File("x.qsn"));

  class TOtherSession : public TTaskSession {
    bool IsSame(const TTaskSession&) const override { return false; }
    void SaveModels(const std::string&) override {}
    bool IsEmpty() const override { return true; }
    std::unique_ptr<TTaskSession> NewSameTypeSession() const override { return nullptr; }
    std::string GetDescription() const override { return ""; }
  } other;
  EXPECT_THROW(
      try { single->IsSame(other); } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Invalid class typecast");
        throw;
      },
      Exception);
}

TEST_F(ConvertSessionTest, ConfigOneBindsTheItemAndRefusesTheSourceAsLogFile) {
  const std::string keys = "[Convert]\nSourceType=Csv\nDestType=Csv\nSourceFile=$D/orders.csv\nDestFile=$D/out.csv\n";
  auto session = Open(Session("one.qsn", keys + "LogFile=$D/orders.csv\n"));
  EXPECT_THROW(
      try { session->ConfigOne(0); } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Log File can not set to Source Data File.");
        throw;
      },
      Exception);

  for (const char* log : {"LogFile=$D/ORDERS.csv\n", ""}) {
    session = Open(Session("one.qsn", keys + log));
    session->ConfigOne(0);
    TConvertItem& item = *session->ConvertItem;
    EXPECT_FALSE(item.ManyItems);
    EXPECT_EQ(item.SourceOptions, session->SourceSetOptions->SourceOptions.get());
    EXPECT_EQ(item.DestOptions, session->DestSetOptions->DestOptions.get());
    EXPECT_EQ(item.MiscOptions, session->MiscOptions);
    EXPECT_EQ(item.RowsSelectOptions, session->RowsSelectOptions);
    EXPECT_EQ(item.ConvertTypeOptions, session->ConvertTypeOptions);
  }

  auto many = Open(Session("many.qsn", "[Convert]\nSourceType=CsvSet\nDestType=Csv\nDataFolder=$D/in\nFilter=*.csv\n"
                                       "DestFile=$D/all.csv\n"));
  many->ConfigOne(1);
  EXPECT_TRUE(many->ConvertItem->ManyItems);
  EXPECT_EQ(many->GetSourceName(), "b.csv");
}


// A session saved as the wizard leaves it, its source chosen and every other setting at its
// default, reads back the same: it does not count as changed, and its target keeps the
// encoding it was converted with.
TEST_F(ConvertSessionTest, AFreshSessionSavedIsNotChanged) {
  const std::pair<const char*, const char*> shapes[] = {{"Csv", "Csv"}, {"Csv", "Txt"}, {"Csv", "Xml"}};
  for (const auto& [source, dest] : shapes) {
    SCOPED_TRACE(std::string(source) + " to " + dest);
    auto session = NewSession(source, dest);
    session->SourceSetOptions->SourceOptions->SetSourceItem(File("orders.csv"));
    std::string file = File(std::string("fresh-") + source + "-" + dest + ".qsn");
    session->Save(file);
    std::unique_ptr<TConvertSession> reopened;
    ASSERT_NO_THROW(reopened = Open(file)) << test::ReadFile(file);
    for (size_t i = 0; i < session->Models.size(); ++i)
      EXPECT_TRUE(session->Models[i]->IsSame(*reopened->Models[i])) << "model " << i << "\n" << test::ReadFile(file);
    EXPECT_FALSE(session->IsModified());
    EXPECT_NE(test::ReadFile(file).find("\r\nEncoding=UTF-8\r\n"), std::string::npos);
  }
  // The target folder of a many-to-many session likewise.
  TDestFolderOptions folder, reread;
  folder.SaveToFile(File("folder.qsn"), "Convert");
  reread.LoadFromFile(File("folder.qsn"), "Convert");
  EXPECT_TRUE(folder.IsSame(reread)) << reread.Encoding;
  // And its Excel container, whose page sets no encoding: an empty one reads back as "ANSI".
  TExcelDestSetContainOptions excel, rereadExcel;
  excel.SaveToFile(File("excel.qsn"), "Convert");
  rereadExcel.LoadFromFile(File("excel.qsn"), "Convert");
  EXPECT_TRUE(excel.IsSame(rereadExcel)) << rereadExcel.Encoding;
  rereadExcel.Encoding = "UTF-8";
  EXPECT_FALSE(excel.IsSame(rereadExcel));
}

// "Auto Detect" as the source encoding: loading turns it into the encoding detected from the
// file, so a session saved with it is compared through that detection. Saved and closed,
// such a session did count as changed, one-to-one and many-to-many (after a run has moved
// to another item), and the saved file keeps "Auto Detect".
TEST_F(ConvertSessionTest, AnAutoDetectedSourceEncodingSavedIsNotChanged) {
  auto single = Open(Session("single.qsn", "[Convert]\nConvertType=FileToFile\nSourceType=Tsv\nDestType=Txt\n"
                                           "SourceFile=$D/orders.tsv\nDestFile=$D/out.txt\nEncoding=UTF-8\n"));
  static_cast<TTxtSourceOptions&>(*single->SourceSetOptions->SourceOptions).SetEncodingName("Auto Detect");
  // Written before the per-item selection existed: the source keys are not read, and the
  // encoding stays "Auto Detect".
  auto many = Open(Session("many.qsn", "[Convert]\nConvertType=FileToFile\nSourceType=TsvSet\nDestType=TsvSet\n"
                                       "DataFolder=$D/in\nFilter=*.csv\nDestFolder=$D/out\nEncoding=UTF-8\n"));
  many->ConfigOne(1);
  for (TConvertSession* session : {single.get(), many.get()}) {
    SCOPED_TRACE(session->ConvertTypeOptions->SourceType);
    std::string file = File("saved-" + session->ConvertTypeOptions->SourceType + ".qsn");
    session->Save(file);
    EXPECT_NE(test::ReadFile(file).find("\r\nSourceEncodingName=Auto Detect\r\n"), std::string::npos);
    EXPECT_FALSE(session->IsModified());
    static_cast<TTxtSourceOptions&>(*session->SourceSetOptions->SourceOptions).SetEncodingName("UTF-16LE");
    EXPECT_TRUE(session->IsModified());
  }
}

// A many-to-one session with the FileName column reads back as it was saved, also after a
// run has gone through its files: loading took the first file without that column, so the
// column had no number and the session counted as changed the moment it was saved.
TEST_F(ConvertSessionTest, AManyToOneSessionWithTheFileNameColumnSavedIsNotChanged) {
  auto session = Open(Session("names.qsn",
                              "[Convert]\nConvertType=FileToFile\nSourceType=CsvSet\nDestType=Csv\nDataFolder=$D/in\n"
                              "Filter=*.csv\nFileNameAsColumn=1\nColumns=1|2|3\nSelectedColumnNames=id|name|FileName\n"
                              "MapColumns=1\nDestFile=$D/all.csv\nEncoding=UTF-8\n"));
  EXPECT_EQ(session->SourceSetOptions->SourceOptions->SelectedIndexes.Join("|"), "0|1|2");
  EXPECT_FALSE(session->IsModified());
  for (int i = 0; i < session->ItemCount(); ++i) session->ConfigOne(i);
  session->Save(File("names.qsn"));
  EXPECT_FALSE(session->IsModified());
}

}  // namespace
}  // namespace quarlen
