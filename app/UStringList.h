// An ordered list of strings with the behaviour the option models and readers rely on:
// case-insensitive look-up by default, name=value pairs, and text with line breaks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarlen {

class TStringList {
 public:
  TStringList() = default;
  TStringList(std::initializer_list<std::string> items) : FItems(items) {}

  int Count() const { return static_cast<int>(FItems.size()); }
  bool Empty() const { return FItems.empty(); }
  const std::string& operator[](int index) const;
  std::string& operator[](int index);

  int Add(std::string item);
  void Insert(int index, std::string item);
  void Delete(int index);  // raises "List index out of bounds (n)" when out of range
  void Clear() { FItems.clear(); }
  void Assign(const TStringList& other) { FItems = other.FItems; }

  // Compared without regard to ASCII letter case unless CaseSensitive is set.
  int IndexOf(std::string_view item) const;
  bool Contains(std::string_view item) const { return IndexOf(item) >= 0; }

  // name=value pairs. Names and ValueFromIndex split an item at its first "="; a look-up by
  // name matches an item that starts with the name and "=", so a column name holding "="
  // (a header "a=b") still finds its pair and Values returns the whole value after it.
  std::string Names(int index) const;
  std::string ValueFromIndex(int index) const;
  int IndexOfName(std::string_view name) const;
  std::string Values(std::string_view name) const;  // empty when absent
  // The same for pairs that belong to the given names: an item "a=b=x" is the pair of "a=b",
  // not of "a", when both are among them.
  int IndexOfName(std::string_view name, const TStringList& names) const;
  std::string Values(std::string_view name, const TStringList& names) const;
  // The value of the item at index, a pair of the name (as IndexOfName found it).
  std::string ValueOfPair(int index, std::string_view name) const;
  void SetValue(std::string_view name, std::string_view value);  // empty value deletes the pair

  // Every item followed by CR LF.
  std::string Text() const;
  // Splits at CR LF, LF or a lone CR; a final line break adds no empty item.
  void SetText(std::string_view text);
  // Items joined by the delimiter; no quoting.
  std::string Join(std::string_view delimiter) const;

  bool CaseSensitive = false;

  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }
  auto begin() { return FItems.begin(); }
  auto end() { return FItems.end(); }
  const std::vector<std::string>& Items() const { return FItems; }
  std::vector<std::string>& Items() { return FItems; }

  bool operator==(const TStringList& other) const { return FItems == other.FItems; }

 private:
  void CheckIndex(int index) const;
  bool IsPairOf(const std::string& item, std::string_view name) const;
  std::vector<std::string> FItems;
};

}  // namespace quarlen
