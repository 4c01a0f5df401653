// The source side of the many-to-many item map over files.
#include "model/UFileItemMapSourceColumnOptions.h"

#include <algorithm>

#include "app/UMemIniFile.h"
#include "model/UFileSourceOptions.h"

namespace quarlen {

std::string JoinDelimitedNames(const TStringList& names) {
  std::string result;
  for (int i = 0; i < names.Count(); ++i) {
    const std::string& name = names[i];
    bool quote = false;
    for (unsigned char c : name)
      if (c <= ' ' || c == ',' || c == '"') quote = true;
    if (i > 0) result += ',';
    if (!quote) {
      result += name;
      continue;
    }
    result += '"';
    for (char c : name) {
      if (c == '"') result += '"';
      result += c;
    }
    result += '"';
  }
  return result;
}

TStringList SplitDelimitedNames(const std::string& text) {
  TStringList names;
  auto blank = [](unsigned char c) { return c >= 1 && c <= ' '; };
  // A NUL ends the list text (a damaged session file may hold one); every other character
  // is consumed by one of the steps below, so the loop always ends.
  size_t p = 0, n = std::min(text.size(), text.find('\0'));
  while (p < n && blank(text[p])) ++p;
  while (p < n) {
    std::string name;
    if (text[p] == '"') {
      ++p;
      while (p < n) {
        if (text[p] == '"') {
          if (p + 1 < n && text[p + 1] == '"') {
            name += '"';
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        name += text[p++];
      }
    } else {
      size_t start = p;
      while (p < n && static_cast<unsigned char>(text[p]) > ' ' && text[p] != ',') ++p;
      name.assign(text, start, p - start);
    }
    names.Add(name);
    while (p < n && blank(text[p])) ++p;
    if (p < n && text[p] == ',') {
      if (p + 1 == n) names.Add("");
      do ++p;
      while (p < n && blank(text[p]));
    }
  }
  return names;
}

void TFileItemMapSourceColumnOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TItemMapSourceColumnOptions::SaveToFile(fileName, section);
  TMemIniFile ini(fileName);
  ini.WriteString(section, "SelectedFiles", JoinDelimitedNames(GetSelectedItemNames()));
  ini.UpdateFile();
}

void TFileItemMapSourceColumnOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TItemMapSourceColumnOptions::LoadFromFile(fileName, section);
  if (IncludeAllSourceItems) return;  // the list built from the folder stays
  TMemIniFile ini(fileName);
  SetSelectedItemNames(SplitDelimitedNames(ini.ReadString(section, "SelectedFiles", "")));
}

std::string TFileItemMapSourceColumnOptions::MapItemName(const std::string& itemName) const {
  return FileBaseName(itemName);
}

}  // namespace quarlen
