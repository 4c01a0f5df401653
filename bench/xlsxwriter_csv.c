/* The yardstick of bench/excel-compare.sh: a CSV (no quoted fields) to .xlsx with
   libxlsxwriter in its constant-memory mode, the data rows' columns but 1, 3, 5 and 7 as numbers.
   Built by the script only (cc -O2 ... -lxlsxwriter); never part of Quarlen.
   Usage: xlsxwriter_csv input.csv output.xlsx */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <xlsxwriter.h>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  FILE* in = fopen(argv[1], "r");
  if (!in) return 2;
  lxw_workbook_options options = {.constant_memory = LXW_TRUE, .tmpdir = NULL};
  lxw_workbook* book = workbook_new_opt(argv[2], &options);
  lxw_worksheet* sheet = workbook_add_worksheet(book, "Data");
  static char line[1 << 16];
  lxw_row_t row = 0;
  while (fgets(line, sizeof line, in)) {
    line[strcspn(line, "\r\n")] = 0;
    lxw_col_t col = 0;
    for (char* p = line;; ++col) {
      char* comma = strchr(p, ',');
      if (comma) *comma = 0;
      if (row > 0 && col != 1 && col != 3 && col != 5 && col != 7) worksheet_write_number(sheet, row, col, strtod(p, NULL), NULL);
      else worksheet_write_string(sheet, row, col, p, NULL);
      if (!comma) break;
      p = comma + 1;
    }
    ++row;
  }
  fclose(in);
  return workbook_close(book) == LXW_NO_ERROR ? 0 : 1;
}
