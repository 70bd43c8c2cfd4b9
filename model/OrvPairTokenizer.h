// Reading of the structured property values: the pair tokenizer that splits
// KEY=VALUE;KEY="VALUE";... and the small number and date-time readers the
// value parsers share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/OrvCalTime.h"

class OrvPairTokenizer {
public:
    // Keeps its own copy of the text; the read position starts at its
    // beginning.
    explicit OrvPairTokenizer(std::string text);
    // Reads the text where it stands, without a copy; it must outlive the
    // tokenizer.
    struct InPlace {};
    OrvPairTokenizer(std::string_view text, InPlace);
    OrvPairTokenizer(const OrvPairTokenizer&) = delete;
    OrvPairTokenizer& operator=(const OrvPairTokenizer&) = delete;

    // Next pair of the text. Returns false (key and value empty) when the
    // text is used up. Pairs end at the first ';' outside double quotes (or
    // at the end of the text); the key ends at the first '=' outside quotes.
    // A pair without such an '=' returns true with an empty key and value;
    // callers skip it and go on. A value that begins with '"' runs to the
    // next '"' (text after it up to the ';' is dropped); without a closing
    // quote it runs to the end of the pair.
    bool Next(std::string& key, std::string& value);
    // The same as views into the text.
    bool Next(std::string_view& key, std::string_view& value);

private:
    std::string text_;
    std::string_view view_;
    std::size_t position_ = 0;
};

// Decimal reading as the C library does it: leading blanks, an optional
// sign, then digits; anything else stops it. No digits gives 0. Values out
// of range are clamped to the result type (negative text gives 0 for the
// unsigned form).
int OrvReadInt(std::string_view text);
uint32_t OrvReadUnsigned(std::string_view text);

// Date-time reading of fixed-width decimal fields: 4-digit year, 2-digit
// month and day, then (unless dateOnly) 'T' and 2-digit hour, minute and
// second. Reading stops at the first field that is not all digits, and
// that field and the ones after it stay 0; a trailing "Z" or anything else
// after the seconds is ignored. Milliseconds are 0.
OrvCalTime OrvReadDateTime(std::string_view text, bool dateOnly = false);

// Splits at every separator; empty tokens are left out (so "" and ",,"
// give no token).
std::vector<std::string> OrvSplitTokens(const std::string& text, char separator);
// The same tokens handed to f one at a time as views into the text.
template <typename F>
void OrvForEachToken(std::string_view text, char separator, F&& f)
{
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) f(text.substr(start, end - start));
        start = end + 1;
    }
}
