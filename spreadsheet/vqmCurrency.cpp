// The currency-symbol list: filled on first use, kept until the process ends.
#include "spreadsheet/vqmCurrency.h"

#include <vector>

#include "app/URtl.h"

namespace quarlen {

namespace {

// The list lives in a function-local static that the lambda builds on the first call from any
// function below. Every later call returns the same vector, and nothing here removes from it.
std::vector<std::string>& Symbols() {
  static std::vector<std::string> symbols = [] {
    std::vector<std::string> list;
    // Seeds are compared with letter case ignored, so a default currency string of "$" or "usd"
    // adds no third entry. An empty one is skipped at the push.
    for (const std::string& s : {std::string("USD"), std::string("$"), DefaultFormatSettings().CurrencyString}) {
      bool known = false;
      for (const std::string& k : list) known = known || SameText(k, s);
      if (!s.empty() && !known) list.push_back(s);
    }
    return list;
  }();
  return symbols;
}

}  // namespace

void AddCurrencySymbol(std::string_view symbol) {
  if (!symbol.empty() && !CurrencySymbolExists(symbol)) Symbols().emplace_back(symbol);
}

bool CurrencySymbolExists(std::string_view symbol) {
  for (const std::string& s : Symbols())
    if (SameText(s, symbol)) return true;
  return false;
}

bool RemoveCurrencySymbol(std::string_view symbol, std::string& text) {
  if (symbol.empty()) return false;
  // The search matches letter case exactly, unlike CurrencySymbolExists, and only the first
  // occurrence is erased.
  size_t at = text.find(symbol);
  if (at == std::string::npos) return false;
  text.erase(at, symbol.size());
  text = Trim(text);
  return true;
}

bool RemoveSignFromText(std::string& text) {
  if (text.size() >= 2 && text.front() == '(' && text.back() == ')') {
    text = Trim(std::string_view(text).substr(1, text.size() - 2));
    return true;
  }
  if (!text.empty() && text.front() == '-') {
    text = Trim(std::string_view(text).substr(1));
    return true;
  }
  if (!text.empty() && text.back() == '-') {
    text = Trim(std::string_view(text).substr(0, text.size() - 1));
    return true;
  }
  return false;
}

bool TryStrToCurrency(std::string_view text, double& value, std::string& symbol, const TFormatSettings& settings) {
  for (const std::string& s : Symbols()) {
    // Each symbol works on a fresh copy of the text, so a symbol that is found but has no number
    // after it does not spoil the next try. For "(USD 12)", "USD" goes to leave "( 12)", the
    // parentheses go to give "12" and the negative flag, and value becomes -12.
    std::string rest(text);
    if (!RemoveCurrencySymbol(s, rest)) continue;
    bool negative = RemoveSignFromText(rest);
    double number = 0;
    if (!TryStrToFloat(rest, number, settings)) continue;
    value = negative ? -number : number;
    symbol = s;
    return true;
  }
  return false;
}

}  // namespace quarlen
