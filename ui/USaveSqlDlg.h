// The "Set Target" page of an SQL script: the database dialect, the table, the statement
// kind (insert, update or upsert) and, for update and upsert, the key column.
#pragma once

#include "USaveTargetDlg.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace quarlen {

// The eight database types both SQL pages offer, "MySQL" selected.
QComboBox* NewDBTypeCombo(QWidget* parent);

class TSaveSqlDlg : public TSaveTargetDlg {
 public:
  TSaveSqlDlg();

  QComboBox* cbbDBType;
  QLineEdit* edtTable;
  QComboBox* cbbMode;
  QLabel* lblUpdateKey;
  QComboBox* cbbUpdateKey;

  // Access and DBF have no upsert: "Upsert" leaves the modes (a selected one gives way to
  // "Insert"); every other type has it, appended when missing.
  void cbbDBTypeChange();
  // The update key is shown for "Update" and "Upsert".
  void cbbModeChange();
  // Every "/" of the destination names becomes "_".
  void ReplaceSlashInNames();

 protected:
  void PrepareFormat() override;
  void AfterFillGrid() override;
  bool ValidateFormat() override;
  void SaveFormat() override;

 private:
  // Adds or removes "Upsert" for the selected type; the selection is kept where it can be.
  void UpdateModeList();
  void FillUpdateKeyItems();
};

}  // namespace quarlen
