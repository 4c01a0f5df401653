// The form routines every page uses: named controls, dialog filters in Qt's form, the
// file-name field, the remembered folder, the encoding list and the two guards.
#include "UFormHelpers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "UUIServices.h"
#include "UWizardPages.h"
#include "UiTestSupport.h"
#include "app/UAppSettings.h"
#include "app/UExceptions.h"
#include "text/UTextFile.h"

using namespace quarlen;

namespace {

class FormHelpers : public test::UiHomeTest {};

}  // namespace

TEST_F(FormHelpers, DialogFiltersInQtForm) {
  struct Case {
    const char *filter, *qt;
  };
  const Case cases[] = {
      {"Quarlen Session (*.qsn)|*.qsn", "Quarlen Session (*.qsn)"},
      {"Text Files|*.txt;*.dat;*.*", "Text Files (*.txt *.dat *)"},
      {"All Files (*.*)|*.*", "All Files (*)"},
      {"Excel (*.xls;*.xlsx)|*.xls;*.xlsx|All|*.*", "Excel (*.xls *.xlsx);;All (*)"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(QtFileFilter(c.filter), c.qt) << c.filter;
}

TEST_F(FormHelpers, NamedControlsAndTheBackButton) {
  test::TStandInPage page("TOpenTxtDlg");
  EXPECT_EQ(FindComponentOrRaise(&page, "btnNext"), page.btnNext);
  EXPECT_EQ(test::ErrorOf([&] { FindComponentOrRaise(&page, "edtFile"); }),
            "Can not find 'edtFile' in 'TOpenTxtDlg'");
  page.HideBackButton();
  EXPECT_TRUE(page.btnBack->isHidden());
  delete page.btnBack;
  EXPECT_EQ(test::ErrorOf([&] { page.HideBackButton(); }), "Can not find 'btnBack' in 'TOpenTxtDlg'");
  EXPECT_EQ(BoolToFlagText(true), "1");
  EXPECT_EQ(BoolToFlagText(false), "0");
}

TEST_F(FormHelpers, FileNameFieldAsksTheDialogAndRemembersTheFolder) {
  TRecordingUIServices services;
  SetUIServices(&services);
  TFileNameEdit field(nullptr, TFileNameEdit::dkSave);
  field.Filter = "CSV Files|*.csv";
  field.DefaultExt = "csv";
  field.SetFileName(File("old/orders.csv"));
  int changes = 0;
  QObject::connect(&field, &TFileNameEdit::FileNameChanged, [&] { ++changes; });
  field.Button()->click();  // cancelled: the name stays
  EXPECT_EQ(field.FileName(), File("old/orders.csv"));
  services.FileNames.push_back(File("new/orders.csv"));
  field.Button()->click();
  SetUIServices(nullptr);
  EXPECT_EQ(services.Calls, (std::vector<std::string>{"save file: CSV Files|*.csv", "save file: CSV Files|*.csv"}));
  EXPECT_EQ(services.LastFileDialog.InitialDir, File("old/"));
  EXPECT_EQ(services.LastFileDialog.DefaultExt, "csv");
  EXPECT_EQ(field.FileName(), File("new/orders.csv"));
  EXPECT_EQ(changes, 1);
  ForceFolders(File("new"));
  RememberOpenFolder(&field);
  EXPECT_EQ(ReadAppSetting("LastOpenFolder"), File("new/"));
  EXPECT_EQ(field.InitialDir, File("new/"));
}

TEST_F(FormHelpers, EncodingListAndDropDownWidth) {
  QComboBox combo;
  combo.addItem("stale");
  FillEncodingComboBox(&combo);
  EXPECT_EQ(combo.count(), 28);
  EXPECT_EQ(combo.currentIndex(), 0);
  EXPECT_NE(combo.findText("UTF-8"), -1);
  combo.resize(40, 20);
  combo.view()->setMinimumWidth(0);
  FitComboDropDownWidth(&combo);
  int fitted = combo.view()->minimumWidth();
  QFontMetrics metrics(combo.font());
  EXPECT_GE(fitted, metrics.horizontalAdvance("UCS-2LE (Unicode Little Endian)") + metrics.horizontalAdvance("ok"));
  combo.view()->setMinimumWidth(fitted + 500);  // never narrower than it is
  FitComboDropDownWidth(&combo);
  EXPECT_EQ(combo.view()->minimumWidth(), fitted + 500);
}

TEST_F(FormHelpers, GuardsRestoreWhatTheyChangedAlsoOnFailure) {
  bool updating = false;
  try {
    TWaitCursor wait;
    TUpdatingGuard guard(updating);
    EXPECT_TRUE(updating);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    {
      TUpdatingGuard nested(updating);
    }
    EXPECT_TRUE(updating);  // the outer guard still holds
    throw Exception("reading failed");
  } catch (const Exception&) {
  }
  EXPECT_FALSE(updating);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(FormHelpers, LinkLabelRunsOnClickAndKeys) {
  TLinkLabel link("Start a New Convert");
  int clicks = 0;
  link.OnClick = [&] { ++clicks; };
  link.resize(150, 20);
  QTest::mouseClick(&link, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  QTest::keyClick(&link, Qt::Key_Space);
  QTest::keyClick(&link, Qt::Key_A);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(link.textFormat(), Qt::PlainText);
}

// A wrapped label breaks a long path where it must, keeps every character and takes the
// height of its lines; beyond its lines the last one ends in "...".
TEST_F(FormHelpers, WrappedLabelKeepsTheWholeTextWithinItsLines) {
  TWrappedLabel label(nullptr, 4);
  label.resize(300, 20);
  const int spacing = label.fontMetrics().lineSpacing();
  const QString path = "\"/home/ann/" + QString(40, 'd') + "/out.xlsx\" was not written.";
  label.setText(path);
  const QStringList lines = label.ShownLines();
  EXPECT_GT(lines.size(), 1);
  EXPECT_EQ(lines.join("").toStdString(), path.toStdString());
  EXPECT_EQ(label.heightForWidth(300), static_cast<int>(lines.size()) * spacing);
  for (const QString& line : lines) EXPECT_LE(label.fontMetrics().horizontalAdvance(line), 300) << line.toStdString();

  label.setText("first line\nsecond line");
  EXPECT_EQ(label.ShownLines(), (QStringList{"first line", "second line"}));
  label.setText(QString("word ").repeated(200));
  EXPECT_EQ(label.ShownLines().size(), 4);
  EXPECT_TRUE(label.ShownLines().back().endsWith(QChar(0x2026))) << label.ShownLines().back().toStdString();
  EXPECT_EQ(label.heightForWidth(300), 4 * spacing);
  label.setText("");
  EXPECT_EQ(label.heightForWidth(300), spacing) << "an empty message keeps its line";
}
