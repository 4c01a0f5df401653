// Ordered string list with case-insensitive look-up and name=value access.
#include "app/UStringList.h"

#include "app/UExceptions.h"
#include "app/URtl.h"

namespace quarlen {

void TStringList::CheckIndex(int index) const {
  if (index < 0 || index >= Count())
    throw Exception("List index out of bounds (" + std::to_string(index) + ")");
}

const std::string& TStringList::operator[](int index) const {
  CheckIndex(index);
  return FItems[static_cast<size_t>(index)];
}

std::string& TStringList::operator[](int index) {
  CheckIndex(index);
  return FItems[static_cast<size_t>(index)];
}

int TStringList::Add(std::string item) {
  FItems.push_back(std::move(item));
  return Count() - 1;
}

void TStringList::Insert(int index, std::string item) {
  if (index < 0 || index > Count())
    throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  FItems.insert(FItems.begin() + index, std::move(item));
}

void TStringList::Delete(int index) {
  CheckIndex(index);
  FItems.erase(FItems.begin() + index);
}

int TStringList::IndexOf(std::string_view item) const {
  for (size_t i = 0; i < FItems.size(); ++i) {
    if (CaseSensitive ? FItems[i] == item : SameText(FItems[i], item)) return static_cast<int>(i);
  }
  return -1;
}

std::string TStringList::Names(int index) const {
  const std::string& item = (*this)[index];
  size_t eq = item.find('=');
  return eq == std::string::npos ? std::string() : item.substr(0, eq);
}

std::string TStringList::ValueFromIndex(int index) const {
  const std::string& item = (*this)[index];
  size_t eq = item.find('=');
  return eq == std::string::npos ? std::string() : item.substr(eq + 1);
}

bool TStringList::IsPairOf(const std::string& item, std::string_view name) const {
  if (item.size() <= name.size() || item[name.size()] != '=') return false;
  std::string_view itemName(item.data(), name.size());
  return CaseSensitive ? itemName == name : SameText(itemName, name);
}

int TStringList::IndexOfName(std::string_view name) const { return IndexOfName(name, TStringList()); }

std::string TStringList::Values(std::string_view name) const { return Values(name, TStringList()); }

int TStringList::IndexOfName(std::string_view name, const TStringList& names) const {
  for (size_t i = 0; i < FItems.size(); ++i) {
    if (!IsPairOf(FItems[i], name)) continue;
    bool longerOwner = false;
    for (const auto& other : names.FItems)
      if (other.size() > name.size() && IsPairOf(FItems[i], other)) {
        longerOwner = true;
        break;
      }
    if (!longerOwner) return static_cast<int>(i);
  }
  return -1;
}

std::string TStringList::Values(std::string_view name, const TStringList& names) const {
  int index = IndexOfName(name, names);
  return index < 0 ? std::string() : ValueOfPair(index, name);
}

std::string TStringList::ValueOfPair(int index, std::string_view name) const {
  return (*this)[index].substr(name.size() + 1);
}

void TStringList::SetValue(std::string_view name, std::string_view value) {
  int index = IndexOfName(name);
  if (value.empty()) {
    if (index >= 0) Delete(index);
    return;
  }
  std::string item = std::string(name) + "=" + std::string(value);
  if (index >= 0)
    FItems[static_cast<size_t>(index)] = std::move(item);
  else
    FItems.push_back(std::move(item));
}

std::string TStringList::Text() const {
  std::string text;
  for (const auto& item : FItems) {
    text += item;
    text += "\r\n";
  }
  return text;
}

void TStringList::SetText(std::string_view text) {
  FItems.clear();
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      FItems.emplace_back(text.substr(start, i - start));
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
    ++i;
  }
  if (start < text.size()) FItems.emplace_back(text.substr(start));
}

std::string TStringList::Join(std::string_view delimiter) const {
  std::string text;
  for (size_t i = 0; i < FItems.size(); ++i) {
    if (i) text += delimiter;
    text += FItems[i];
  }
  return text;
}

}  // namespace quarlen
