// The pair tokenizer and the small readers every value parser relies on.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "model/OrvPairTokenizer.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Runs the tokenizer to its end and collects the pairs. Key and value start as stale, so the
// checks after the loop show that Next empties both outputs when it returns false. The guard stops
// a tokenizer that never ends.
Pairs Tokenize(const std::string& text)
{
    OrvPairTokenizer tokenizer(text);
    Pairs pairs;
    std::string key = "stale", value = "stale";
    int guard = 0;
    while (tokenizer.Next(key, value)) {
        pairs.emplace_back(key, value);
        if (++guard > 1000) {
            ADD_FAILURE() << "tokenizer does not end on: " << text;
            break;
        }
    }
    // The end is reported with both outputs emptied.
    EXPECT_EQ(key, "");
    EXPECT_EQ(value, "");
    return pairs;
}

struct TokenCase {
    const char* name;
    std::string text;
    Pairs expected;
};

class PairTokenizerCases : public ::testing::TestWithParam<TokenCase> {};

TEST_P(PairTokenizerCases, YieldsPairs)
{
    const TokenCase& c = GetParam();
    EXPECT_EQ(Tokenize(c.text), c.expected) << c.text;
}

// The rows show that a pair without an equals sign, a lone separator and a quoted key each give an
// empty pair instead of being skipped. Keys and values are not trimmed. Text after a closing quote
// is dropped, and an unquoted value keeps any later equals signs.
INSTANTIATE_TEST_SUITE_P(
    Table, PairTokenizerCases,
    ::testing::Values(
        TokenCase{"Empty", "", {}},
        TokenCase{"OnePairNoSemicolon", "A=1", {{"A", "1"}}},
        TokenCase{"TrailingSemicolon", "A=1;B=2;", {{"A", "1"}, {"B", "2"}}},
        TokenCase{"QuotedValue", "NAME=\"Club\";ZIP=10115;", {{"NAME", "Club"}, {"ZIP", "10115"}}},
        TokenCase{"QuoteProtectsSemicolon", "NAME=\"Club; Saal\";CITY=Berlin;",
                  {{"NAME", "Club; Saal"}, {"CITY", "Berlin"}}},
        TokenCase{"QuoteProtectsEquals", "TEXT=\"a=b\";", {{"TEXT", "a=b"}}},
        TokenCase{"UnquotedValueKeepsLaterEquals", "TEXT=a=b;", {{"TEXT", "a=b"}}},
        TokenCase{"TextAfterClosingQuoteDropped", "NAME=\"Club\"x;CITY=B;", {{"NAME", "Club"}, {"CITY", "B"}}},
        TokenCase{"EmptyValue", "A=;B=2;", {{"A", ""}, {"B", "2"}}},
        TokenCase{"EmptyQuotedValue", "A=\"\";B=2;", {{"A", ""}, {"B", "2"}}},
        TokenCase{"MissingEqualsGivesEmptyKey", "JUNK;A=1;", {{"", ""}, {"A", "1"}}},
        TokenCase{"EmptyPairBetweenSeparators", "A=1;;B=2", {{"A", "1"}, {"", ""}, {"B", "2"}}},
        TokenCase{"EmptyKey", "=5;", {{"", "5"}}},
        // An unterminated quote makes the rest of the text one pair; its
        // value is the rest after the opening quote.
        TokenCase{"UnterminatedQuote", "NAME=\"Club;CITY=B", {{"NAME", "Club;CITY=B"}}},
        TokenCase{"UnterminatedQuoteAfterPairs", "A=1;NAME=\"Cl", {{"A", "1"}, {"NAME", "Cl"}}},
        TokenCase{"LoneQuote", "\"", {{"", ""}}},
        TokenCase{"QuotedKeyHidesEquals", "\"A=B\";C=D", {{"", ""}, {"C", "D"}}},
        TokenCase{"LoneSemicolon", ";", {{"", ""}}},
        TokenCase{"KeysAreNotTrimmed", " A = 1 ;", {{" A ", " 1 "}}}),
    [](const ::testing::TestParamInfo<TokenCase>& info) { return std::string(info.param.name); });

TEST(PairTokenizer, KeepsItsOwnCopyOfTheText)
{
    std::string text = "A=1;B=2;";
    // The tokenizer keeps its own copy of the text, so assigning a new text to the source string
    // afterwards does not change what is read. Once at the end, Next keeps returning false.
    OrvPairTokenizer tokenizer(text);
    text.assign("X=9;");
    std::string key, value;
    ASSERT_TRUE(tokenizer.Next(key, value));
    EXPECT_EQ(key, "A");
    ASSERT_TRUE(tokenizer.Next(key, value));
    EXPECT_EQ(value, "2");
    EXPECT_FALSE(tokenizer.Next(key, value));
    EXPECT_FALSE(tokenizer.Next(key, value)); // stays at the end
}

TEST(PairTokenizer, EmbeddedNulByteDoesNotEndTheText)
{
    // The length is given as 9 so that the NUL byte is part of the string. The value keeps all
    // three of its bytes, and the pair after it is still found.
    std::string text("A=x\0y;B=2", 9);
    Pairs pairs = Tokenize(text);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].second, std::string("x\0y", 3));
    EXPECT_EQ(pairs[1], (std::pair<std::string, std::string>{"B", "2"}));
}

// The rules of the tokenizer written as plainly as they are stated: a pair
// ends at the first ';' outside quotes, its key at the first '=' outside
// quotes (each quote from the pair's start switches), a quoted value runs
// to the next quote within the pair.
Pairs ReferencePairs(const std::string& text)
{
    // Each pass reads one pair. A quote anywhere in the pair toggles whether a semicolon or equals
    // sign counts. A pair with no usable equals sign becomes an empty pair.
    Pairs pairs;
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t start = position;
        std::size_t end = text.size(), equals = std::string::npos;
        bool inside = false;
        for (std::size_t i = start; i < text.size(); ++i) {
            if (text[i] == '"') {
                inside = !inside;
            } else if (!inside && text[i] == ';') {
                end = i;
                break;
            } else if (!inside && text[i] == '=' && equals == std::string::npos) {
                equals = i;
            }
        }
        // Without a semicolon, end is the text size and the outer loop stops. A final semicolon
        // moves position to the size as well, so it adds no empty pair.
        position = end < text.size() ? end + 1 : text.size();
        if (equals == std::string::npos) {
            pairs.emplace_back("", "");
            continue;
        }
        std::size_t valueStart = equals + 1, valueEnd = end;
        if (valueStart < end && text[valueStart] == '"') {
            ++valueStart;
            const std::size_t closing = text.find('"', valueStart);
            // A quoted value ends at the next quote only if that quote lies before the pair's end.
            // Example: in NAME="Club"x; the quote at index 10 comes before the semicolon at 12, so
            // the value is Club. An unterminated quote runs the value to the pair's end.
            valueEnd = closing == std::string::npos || closing > end ? end : closing;
        }
        pairs.emplace_back(text.substr(start, equals - start), text.substr(valueStart, valueEnd - valueStart));
    }
    return pairs;
}

TEST(PairTokenizer, AgreesWithThePlainRulesOnManyTexts)
{
    // Texts of every length around the eight-byte steps of the scan, with
    // the three special characters anywhere, also where a step begins.
    const char alphabet[] = {'a', 'B', ';', '=', '"', ' ', '\xc3', '\x80'};
    // A fixed-seed linear congruential generator makes every run use the same texts. Bits from 16
    // up pick one of the eight characters, and lengths cycle from 0 to 40.
    unsigned seed = 12345;
    for (int n = 0; n < 5000; ++n) {
        std::string text;
        const int length = n % 41;
        for (int i = 0; i < length; ++i) {
            seed = seed * 1103515245u + 12345u;
            text += alphabet[(seed >> 16) % sizeof alphabet];
        }
        ASSERT_EQ(Tokenize(text), ReferencePairs(text)) << text;
    }
}

struct IntCase {
    const char* text;
    int asInt;
    uint32_t asUnsigned;
};

// Leading spaces and a plus or minus sign are accepted, and reading stops at the first non-digit,
// so empty or non-numeric text gives 0. The int reader clamps to the int range. The unsigned
// reader gives 0 for negatives and 4294967295 for anything larger, and leading zeros do not count
// toward the length.
TEST(DecimalReading, LikeTheCLibraryButClamped)
{
    const IntCase cases[] = {
        {"42", 42, 42},
        {"  7", 7, 7},
        {"+3", 3, 3},
        {"-5", -5, 0},
        {"12abc", 12, 12},
        {"abc", 0, 0},
        {"", 0, 0},
        {"4294967295", 2147483647, 4294967295u},
        {"99999999999999999999", 2147483647, 4294967295u},
        {"-99999999999999999999", -2147483647 - 1, 0},
        // Around the length up to which plain digits are read directly.
        {"007", 7, 7},
        {"12 ", 12, 12},
        {"999999999999999999", 2147483647, 4294967295u},
        {"0000000000000000042", 42, 42},
        {"9223372036854775808", 2147483647, 4294967295u},
    };
    for (const IntCase& c : cases) {
        EXPECT_EQ(OrvReadInt(c.text), c.asInt) << c.text;
        EXPECT_EQ(OrvReadUnsigned(c.text), c.asUnsigned) << c.text;
    }
}

struct DateCase {
    const char* text;
    bool dateOnly;
    int y, mo, d, h, mi, s;
};

// The fields have fixed widths: four digits for the year, then two each for month and day, a T,
// then two each for hour, minute and second. Reading stops at the first field that is not all
// digits, and later fields stay 0. In 2025-01-31 the month reads the sign and fails. dateOnly
// ignores the time part, and values are not range-checked.
TEST(DateTimeReading, FixedWidthFieldsStopAtTheFirstUnreadable)
{
    const DateCase cases[] = {
        {"20250131T201500", false, 2025, 1, 31, 20, 15, 0},
        {"20250131T201559Z", false, 2025, 1, 31, 20, 15, 59},
        {"20250131", false, 2025, 1, 31, 0, 0, 0},        // date only: midnight
        {"20250131T2015", false, 2025, 1, 31, 20, 15, 0}, // no seconds
        {"20250131T201500", true, 2025, 1, 31, 0, 0, 0},  // DATE value type
        {"20250131X201500", false, 2025, 1, 31, 0, 0, 0}, // no 'T'
        {"2025-01-31", false, 2025, 0, 0, 0, 0, 0},       // no sign is read as a field
        {"202", false, 0, 0, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0, 0, 0},
        {"garbage", false, 0, 0, 0, 0, 0, 0},
        {"20251399T996161", false, 2025, 13, 99, 99, 61, 61}, // read as given, not checked
    };
    for (const DateCase& c : cases) {
        OrvCalTime t = OrvReadDateTime(c.text, c.dateOnly);
        EXPECT_EQ(t.Year(), c.y) << c.text;
        EXPECT_EQ(t.Month(), c.mo) << c.text;
        EXPECT_EQ(t.Day(), c.d) << c.text;
        EXPECT_EQ(t.Hour(), c.h) << c.text;
        EXPECT_EQ(t.Minute(), c.mi) << c.text;
        EXPECT_EQ(t.Second(), c.s) << c.text;
        EXPECT_EQ(t.Milliseconds(), 0) << c.text;
    }
}

TEST(SplitTokens, LeavesOutEmptyTokens)
{
    using V = std::vector<std::string>;
    // Leading, doubled and trailing separators give no empty tokens, so a text of only separators
    // yields an empty vector.
    EXPECT_EQ(OrvSplitTokens("", ','), V{});
    EXPECT_EQ(OrvSplitTokens(",,", ','), V{});
    EXPECT_EQ(OrvSplitTokens("MO", ','), V{"MO"});
    EXPECT_EQ(OrvSplitTokens("1,,2,", ','), (V{"1", "2"}));
    EXPECT_EQ(OrvSplitTokens(",a,b", ','), (V{"a", "b"}));
}

} // namespace
