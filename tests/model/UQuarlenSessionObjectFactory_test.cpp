// The session object factory: session-file names, type names to classes with the exact errors
// for unknown types, the shape decisions, and wizard pages through the page maker.
#include "model/UQuarlenSessionObjectFactory.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "model/SessionTestFactory.h"
#include "model/UExcelDestSetContainOptions.h"
#include "model/UExcelExportOptions.h"
#include "model/UExcelSourceOptions.h"
#include "model/UFolderContainOptions.h"
#include "model/USqlExportOptions.h"
#include "model/UTxtExportOptions.h"
#include "model/UTxtSourceOptions.h"

namespace quarlen {
namespace {

// Types builds "FileToFile" convert-type options with the given source and target types.
class FactoryTest : public test::SessionTest {
 protected:
  static std::unique_ptr<TConvertTypeOptions> Types(const std::string& source, const std::string& dest) {
    auto options = TConvertTypeOptions::CreateFromConvertType("FileToFile");
    options->SourceType = source;
    options->DestType = dest;
    return options;
  }
};

using test::ErrorOf;

TEST_F(FactoryTest, SessionFilesAreKnownByTheExactExtensionOfTheFileName) {
  // IsSessionFile accepts only a final ".qsn" in lower case at the end of the whole name.
  // GetConvertTypeByExt, by contrast, accepts ".QSN".
  struct Case {
    const char* name;
    bool session;
  } cases[] = {
      {"/data/orders.qsn", true}, {"orders.QSN", false},      {"orders.qsn.bak", false},
      {"/data/x.qsn/orders", false}, {"/data/x.qsn/orders.txt", false}, {"orders", false},
  };
  for (auto& c : cases) EXPECT_EQ(Factory->IsSessionFile(c.name), c.session) << c.name;
  EXPECT_EQ(Factory->GetConvertTypeByExt(".QSN"), "FileToFile");
  EXPECT_EQ(Factory->GetConvertTypeByExt(".txt"), "");
  // Only "FileToFile" has a session section here. For "DbToFile" the section name is empty.
  EXPECT_EQ(Factory->GetSessionFileSetting("FileToFile").SectionName, "Convert");
  EXPECT_EQ(Factory->GetSessionFileSetting("DbToFile").SectionName, "");
}

TEST_F(FactoryTest, UnknownTypesRaiseTheMakersOwnMessages) {
  auto& f = *Factory;
  // This is the text of the convert-type options from Types("Txt", "TxtSet"). The set-level makers
  // put it after their own prefix.
  const std::string single = "ConvertType: FileToFile, SourceType: Txt, DestType: TxtSet, SourceStoreType: ";
  struct Case {
    std::function<void()> make;
    std::string message;
  } cases[] = {
      {[&] { f.NewSourceOptions("txt"); }, "TQuarlenSessionObjectFactory.NewSourceOptions Error: txt"},
      {[&] { f.NewSourceOptions("TxtSet"); }, "TQuarlenSessionObjectFactory.NewSourceOptions Error: TxtSet"},
      {[&] { f.NewSourceSetChoiceOptions("Html"); },
       "TQuarlenSessionObjectFactory.NewSourceSetChoiceOptions Error: Html"},
      {[&] { f.NewFileExportOptions("Ini"); }, "TQuarlenSessionObjectFactory.NewFileExportOptions Error: Ini"},
      {[&] { f.NewDestOptions("Rdf"); }, "TQuarlenSessionObjectFactory.NewDestOptions Error: Rdf"},
      {[&] { f.NewDestSetContainOptions("Ini"); }, "TQuarlenSessionObjectFactory.NewDestSetContainOptions Error: Ini"},
      {[&] { f.NewItemMapSourceColumnOptions("Csv"); },
       "TQuarlenSessionObjectFactory.NewItemMapSourceColumnOptionsError SourceType: Csv"},
      {[&] { f.NewItemMapDestColumnOptions("IniSet"); },
       "TQuarlenSessionObjectFactory.NewItemMapDestColumnOptionsError DestType: IniSet"},
      {[&] { f.NewDestDataViewer("Table"); }, "TQuarlenSessionObjectFactory.NewDestDataViewer Error DestType: Table"},
      {[&] { f.NewSourceSetOptions(*Types("Txt", "TxtSet")); },
       "TConvertSessionObjectFactory.NewSourceSetOptions Error ConvertTypeOptions: " + single},
      {[&] { f.NewDestSetOptions(*Types("Txt", "TxtSet")); },
       "TConvertSessionObjectFactory.NewDestSetOptions Error ConvertTypeOptions: " + single},
      {[&] { f.NewItemMapOptions(*Types("Txt", "TxtSet")); },
       "TConvertSessionObjectFactory.NewItemMapOptions Error ConvertTypeOptions: " + single},
      // Every source type of the program is part of this build.
      {[&] { f.NewSourceOptions("Rdf"); }, ""},
  };
  for (auto& c : cases) EXPECT_EQ(ErrorOf(c.make), c.message);
  // The qualified call reaches the base factory, which returns nullptr for "Excel" instead of
  // throwing.
  EXPECT_EQ(f.TConvertSessionObjectFactory::NewFileExportOptions("Excel"), nullptr);
}

// A build that registers fewer formats than the table lists names the missing ones plainly;
// the factory's own error stays for types the table does not know.
TEST_F(FactoryTest, AFormatOfTheTableThatIsNotRegisteredIsNotSupportedInThisBuild) {
  // TNoFormats registers no formats. Json and Html are table rows, so they get the "not supported
  // in this build" text. Html has no source row and Rdf no target row (see the format table test),
  // so those fall back to the factory's own error.
  struct TNoFormats : TQuarlenSessionObjectFactory {
    void RegisterFormats() override {}
  } bare;
  bare.Init();
  EXPECT_EQ(ErrorOf([&] { bare.NewSourceOptions("Json"); }), "The source type Json is not supported in this build.");
  EXPECT_EQ(ErrorOf([&] { bare.NewFileExportOptions("Html"); }),
            "The target type Html is not supported in this build.");
  EXPECT_EQ(ErrorOf([&] { bare.NewSourceOptions("Html"); }),
            "TQuarlenSessionObjectFactory.NewSourceOptions Error: Html");
  EXPECT_EQ(ErrorOf([&] { bare.NewFileExportOptions("Rdf"); }),
            "TQuarlenSessionObjectFactory.NewFileExportOptions Error: Rdf");
  Factory->Init();  // the models' factory again
}

TEST_F(FactoryTest, TypesMakeTheirClasses) {
  auto& f = *Factory;
  // "Tsv" sources are made as TTxtSourceOptions. A "Csv" container is the folder container, and it
  // keeps "Csv" as its DestType.
  EXPECT_NE(dynamic_cast<TExcelSourceOptions*>(f.NewSourceOptions("Excel").get()), nullptr);
  EXPECT_NE(dynamic_cast<TTxtSourceOptions*>(f.NewSourceOptions("Tsv").get()), nullptr);
  EXPECT_NE(dynamic_cast<TTxtExportOptions*>(f.NewFileExportOptions("Txt").get()), nullptr);
  EXPECT_NE(dynamic_cast<TExcelExportOptions*>(f.NewFileExportOptions("Excel").get()), nullptr);
  EXPECT_NE(dynamic_cast<TSqlExportOptions*>(f.NewFileExportOptions("Sql").get()), nullptr);
  EXPECT_NE(dynamic_cast<TExcelDestSetContainOptions*>(f.NewDestSetContainOptions("Excel").get()), nullptr);
  auto folder = f.NewDestSetContainOptions("Csv");
  ASSERT_NE(dynamic_cast<TFolderContainOptions*>(folder.get()), nullptr);
  EXPECT_EQ(static_cast<TFolderContainOptions&>(*folder).DestType, "Csv");
  EXPECT_NE(f.NewItemMapSourceColumnOptions("IniSet"), nullptr);
  EXPECT_NE(f.NewDestDataViewer("SqlSet"), nullptr);
  // IsFileSourceType is static. It accepts each single source type listed here and refuses the set
  // form "TxtSet".
  for (const char* type : {"Txt", "Csv", "Tsv", "Excel", "Xml", "Json", "Ini", "Rdf"})
    EXPECT_TRUE(TConvertSessionObjectFactory::IsFileSourceType(type)) << type;
  EXPECT_FALSE(TConvertSessionObjectFactory::IsFileSourceType("TxtSet"));
}

TEST_F(FactoryTest, NewSessionTakesTheTypeFromTheFileOrItsExtension) {
  // No known section: the extension's convert type gives "File" to "File".
  std::string plain = Data("plain.qsn", "[Other]\r\nSourceType=Csv\r\n");
  // "[Other]" is not a known section, so the types come from the extension's convert type and
  // become "File". No source maker takes "File".
  EXPECT_EQ(ErrorOf([&] { Factory->NewSession(plain); }), "TQuarlenSessionObjectFactory.NewSourceOptions Error: File");
  // The older placeholder target type is replaced by the older layout's type.
  Data("orders.csv", "id\n1\n");
  // An "[Unload]" section with DestType=SelectFile and FileType=CSV loads as a "Txt" target in
  // "FileToFile" options.
  std::string legacy = Data("legacy.qsn", "[Unload]\r\nSourceType=Csv\r\nDestType=SelectFile\r\nFileType=CSV\r\n"
                                          "SourceFile=" + File("orders.csv") + "\r\n");
  auto session = Factory->NewSession(legacy);
  auto& convert = dynamic_cast<TConvertSession&>(*session);
  EXPECT_EQ(convert.DestSetOptions->DestType, "Txt");
  EXPECT_EQ(convert.ConvertTypeOptions->ConvertType, "FileToFile");
  // Saved, it names the real target type, so the copy opens without the older section.
  EXPECT_EQ(convert.ConvertTypeOptions->DestType, "Txt");
  std::string copy = File("copy.qsn");
  // The saved copy opens with the "Txt" target and equals the first session.
  session->Save(copy);
  auto reopened = Factory->NewSession(copy);
  EXPECT_EQ(dynamic_cast<TConvertSession&>(*reopened).DestSetOptions->DestType, "Txt");
  EXPECT_TRUE(reopened->IsSame(*session));
}

TEST_F(FactoryTest, WizardPagesComeFromTheRegisteredPageMaker) {
  // Each page writes its SetFileFilters and SetFileType calls to the shared log. The maker logs
  // the page class first, so each case's log reads as class, then calls.
  struct TRecordingPage : TWizardPage {
    std::vector<std::string>* Log;
    void SetFileFilters(const std::string& masks) override { Log->push_back("filters " + masks); }
    void SetFileType(const std::string& type) override { Log->push_back("type " + type); }
  };
  auto& f = *Factory;
  // With no page maker registered, the error names the page class that was asked for.
  EXPECT_EQ(ErrorOf([&] { f.NewSourceSetDlg(*Types("CsvSet", "Csv")); }),
            "Wizard pages are not available in this program (TOpenFolderDlg).");

  std::vector<std::string> log;
  SetWizardPageMaker([&](const std::string& pageClass) {
    log.push_back(pageClass);
    auto page = std::make_unique<TRecordingPage>();
    page->Log = &log;
    return page;
  });
  struct Case {
    std::function<void()> make;
    const char* pages;
  } cases[] = {
      {[&] { f.NewSourceSetDlg(*Types("ExcelSet", "Csv")); },
       "TOpenFolderDlg|filters *.xls;*.xlsx;*.xlsb;*.xlsm;*.*"},
      {[&] { f.NewDestSetDlg(*Types("CsvSet", "TsvSet")); }, "TSaveTxtSetDlg|type Tsv"},
      {[&] { f.NewDestSetDlg(*Types("CsvSet", "HtmlSet")); }, "TSaveFileSetDlg"},
      {[&] { f.NewOpenSourceDlg(*Types("CsvSet", "Csv")); }, "TOpenTxtDlg|type Csv"},
      {[&] { f.NewOpenSourceDlg(*Types("Rdf", "Csv")); }, "TOpenRdfDlg"},
      {[&] { f.NewSetTargetDlg(*Types("Csv", "Txt")); }, "TSaveTxtDlg|type Txt"},
      {[&] { f.NewSetTargetDlg(*Types("Csv", "SqlSet")); }, "TSaveSqlDlg"},
      {[&] { f.NewSummaryDlg(*Types("Csv", "Table")); }, "TPreviewSummaryDlg"},
      {[&] { f.NewOutputDlg(*Types("CsvSet", "Csv")); }, "TOutputAllDlg"},
      {[&] { f.NewOutputDlg(*Types("Csv", "Csv")); }, "TOutputDlg"},
  };
  for (auto& c : cases) {
    log.clear();
    c.make();
    TStringList pages;
    for (auto& line : log) pages.Add(line);
    EXPECT_EQ(pages.Join("|"), c.pages);
  }
  // A "Table" target has no target page, and a single "Csv" source has no folder page. Both errors
  // quote the full convert-type text.
  EXPECT_EQ(ErrorOf([&] { f.NewSetTargetDlg(*Types("Csv", "Table")); }),
            "TQuarlenSessionObjectFactory.NewSetTargetDlg Error: ConvertType: FileToFile, SourceType: Csv, "
            "DestType: Table, SourceStoreType: ");
  EXPECT_EQ(ErrorOf([&] { f.NewSourceSetDlg(*Types("Csv", "Csv")); }),
            "TQuarlenSessionObjectFactory.NewSourceSetDlg Error: ConvertType: FileToFile, SourceType: Csv, "
            "DestType: Csv, SourceStoreType: ");
  // Clearing the maker keeps later tests from using this test's pages and log.
  SetWizardPageMaker(nullptr);
}

TEST_F(FactoryTest, TheFactoryIsTheModelsFactoryWhileItLives) {
  // While the fixture's factory lives, it is the factory the models use. Once it is reset,
  // ModelObjectFactory throws instead.
  EXPECT_EQ(&ModelObjectFactory(), static_cast<TModelObjectFactoryIntf*>(Factory.get()));
  Factory.reset();
  EXPECT_EQ(ErrorOf([] { ModelObjectFactory(); }), "No session object factory is registered.");
}

}  // namespace
}  // namespace quarlen
