// The currency-symbol list and reading of currency texts.
#include "spreadsheet/vqmCurrency.h"

#include <gtest/gtest.h>

using namespace quarlen;

// Symbol lookup ignores case, since "usd" is found here and "USD" is removed below. EUR starts out
// unlisted. An empty symbol is never listed, even after being added.
TEST(CurrencySymbols, ListAndAdding) {
  EXPECT_TRUE(CurrencySymbolExists("usd"));
  EXPECT_TRUE(CurrencySymbolExists("$"));
  EXPECT_FALSE(CurrencySymbolExists("EUR"));
  EXPECT_FALSE(CurrencySymbolExists(""));
  AddCurrencySymbol("$");  // already there: unchanged
  AddCurrencySymbol("");
  EXPECT_FALSE(CurrencySymbolExists(""));
}

TEST(CurrencySymbols, RemoveSymbolAndSign) {
  std::string text = " 12 USD ";
  // Removing the symbol also trims the spaces around it, so " 12 USD " becomes "12". The second
  // call returns false because no "$" is left.
  EXPECT_TRUE(RemoveCurrencySymbol("USD", text));
  EXPECT_EQ(text, "12");
  EXPECT_FALSE(RemoveCurrencySymbol("$", text));
  struct {
    const char* Text;
    bool Negative;
    const char* Rest;
  } const signs[] = {{"(12)", true, "12"}, {"- 12", true, "12"}, {"12-", true, "12"}, {"12", false, "12"},
                     {"( 5 )", true, "5"}, {"(5", false, "(5"}};
  // Brackets, a leading minus or a trailing minus each mark a negative and are stripped along with
  // inner spaces. An unclosed "(5" is neither negative nor changed.
  for (const auto& c : signs) {
    std::string t = c.Text;
    EXPECT_EQ(RemoveSignFromText(t), c.Negative) << c.Text;
    EXPECT_EQ(t, c.Rest) << c.Text;
  }
}

TEST(CurrencySymbols, TryStrToCurrency) {
  TFormatSettings comma = DefaultFormatSettings();
  comma.DecimalSeparator = ',';
  double value = 0;
  std::string symbol;
  // The decimal separator comes from the settings passed in, so with ',' the text "1,5" reads as
  // 1.5.
  ASSERT_TRUE(TryStrToCurrency("$ 1,5", value, symbol, comma));
  EXPECT_EQ(value, 1.5);
  EXPECT_EQ(symbol, "$");
  ASSERT_TRUE(TryStrToCurrency("(USD 12)", value, symbol, DefaultFormatSettings()));
  EXPECT_EQ(value, -12);
  EXPECT_EQ(symbol, "USD");
  // Reading fails for an unlisted symbol, for a symbol with no number, and for a ',' group mark
  // under the default settings.
  EXPECT_FALSE(TryStrToCurrency("12 EUR", value, symbol, DefaultFormatSettings()));
  EXPECT_FALSE(TryStrToCurrency("$", value, symbol, DefaultFormatSettings()));
  EXPECT_FALSE(TryStrToCurrency("$ 1,234.5", value, symbol, DefaultFormatSettings()));
  // Adding EUR to the list is what lets the same text that failed above succeed.
  AddCurrencySymbol("EUR");
  ASSERT_TRUE(TryStrToCurrency("12 EUR", value, symbol, DefaultFormatSettings()));
  EXPECT_EQ(symbol, "EUR");
}
