// The process-wide list of currency symbols the spreadsheet code recognises, in quoted texts of
// number formats and in number texts typed as cell values.
#pragma once

#include <string>
#include <string_view>

#include "spreadsheet/vqmTypes.h"

namespace quarlen {

// Appends a non-empty symbol that is not in the list yet (letter case ignored).
void AddCurrencySymbol(std::string_view symbol);
// The symbol is in the list (letter case ignored). The list starts as "USD", "$" and the
// default settings' currency string.
bool CurrencySymbolExists(std::string_view symbol);
// Deletes the first occurrence of the symbol from the text and trims it; false when absent.
bool RemoveCurrencySymbol(std::string_view symbol, std::string& text);
// Removes enclosing "(" ")", else a leading or else a trailing "-", and trims: true (negative).
bool RemoveSignFromText(std::string& text);
// A number with one of the listed symbols ("$ 1.5", "(USD 12)"), tried in list order.
bool TryStrToCurrency(std::string_view text, double& value, std::string& symbol, const TFormatSettings& settings);

}  // namespace quarlen
