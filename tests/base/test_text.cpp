// Conversions between Windows-1252 and UTF-8 and the small text functions.
#include <gtest/gtest.h>

#include <string>

#include "base/OrvText.h"

namespace {

// Renders each byte as two uppercase hex digits with single spaces between them, e.g. "ab" gives
// "61 62", so a failed comparison shows the exact bytes instead of unprintable ones.
std::string Hex(const std::string& s)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // Iterating as unsigned char keeps bytes of 0x80 and above from turning negative, so both
    // shifts index digits only within 0 to 15.
    for (unsigned char c : s) {
        // The separator goes before every byte but the first, so an empty input gives an empty
        // string.
        if (!out.empty()) out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Three outcomes are covered. A character with a row becomes its single byte. One without a row is
// dropped. A malformed sequence ends the conversion, so it and everything after it are copied
// unchanged; the lone-continuation case shows this by converting its first pair and keeping its
// last pair as two bytes.
TEST(TextUTF8ToSingleByte, Cases)
{
    struct Case {
        const char* name;
        std::string utf8;
        std::string single;
    } cases[] = {
        {"umlaut and sharp s", "\x47\x72\xC3\xBC\xC3\x9F\x65", "\x47\x72\xFC\xDF\x65"},
        {"plain ascii", "Hallo Welt", "Hallo Welt"},
        {"en dash has no row and is removed", "1\xE2\x80\x93" "2", "12"},
        {"euro sign", "5 \xE2\x82\xAC", "5 \x80"},
        {"no-break space has no row, y diaeresis has", "\xC2\xA0\xC3\xBF", "\xFF"},
        {"soft hyphen has no row", "a\xC2\xAD" "b", "ab"},
        {"lone continuation byte stops the conversion", "\xC3\xA4 \xA9 \xC3\xA4", "\xE4 \xA9 \xC3\xA4"},
        {"bad continuation stops", "x\xC3" "A\xC3\xA4", "x\xC3" "A\xC3\xA4"},
        {"sequence cut by the end stops", "x\xC3", "x\xC3"},
        {"lead byte 0xFF stops", "a\xFF" "b", "a\xFF" "b"},
        {"four-byte emoji removed", "a\xF0\x9F\x98\x80" "b", "ab"},
        {"first and last two-byte rows", "\xC2\xA1\xC2\xBF\xC3\x80\xC3\xBF", "\xA1\xBF\xC0\xFF"},
        {"C1 controls and letters beyond 0xFF have no row", "a\xC2\x85\xC4\x80\xDF\xBF" "b", "ab"},
        {"overlong sequences have no row", "a\xC0\xA1\xC1\xBF" "b", "ab"},
        {"a plain character is no continuation: removed with its lead byte", "a\xC3!b", "ab"},
        {"quotation marks have no row, the euro has", "\xE2\x80\x9EJa\xE2\x80\x9C \xE2\x82\xAC", "Ja \x80"},
        {"empty", "", ""},
    };
    // The two cut-off leads differ by their next byte. "!" lacks bit 6 and is taken as a
    // continuation, so the pair, which has no row, is dropped. "A" has bit 6 set and stops the
    // conversion.
    for (const auto& c : cases)
        EXPECT_EQ(Hex(OrvUTF8ToSingleByte(c.utf8.c_str())), Hex(c.single)) << c.name;
    // A null pointer yields an empty string rather than a failure.
    EXPECT_STREQ(OrvUTF8ToSingleByte(nullptr), "");
}

// In this direction a byte without a row becomes a space, whereas the opposite direction drops a
// character without a row.
TEST(TextSingleByteToUTF8, Cases)
{
    struct Case {
        const char* name;
        std::string single;
        std::string utf8;
    } cases[] = {
        {"umlauts", "\x47\x72\xFC\xDF\x65", "\x47\x72\xC3\xBC\xC3\x9F\x65"},
        {"0x81 has no row: space", "a\x81" "b", "a b"},
        {"euro", "\x80", "\xE2\x82\xAC"},
        {"0x9F and 0xA0 have no row, 0xA1 has", "\x9F\xA0\xA1", "  \xC2\xA1"},
        {"soft hyphen becomes a space", "\xAD", " "},
        {"0xFF", "\xFF", "\xC3\xBF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Hex(OrvSingleByteToUTF8(c.single.c_str())), Hex(c.utf8)) << c.name;
}

TEST(TextSingleByteToUTF8, RoundTripOfEveryByteWithARow)
{
    for (int b = 0x80; b <= 0xFF; ++b) {
        // Rows exist for 0x80 and for 0xA1 through 0xFF except 0xAD, matching the single cases
        // above; every byte from 0x81 to 0xA0, and 0xAD, gives a space.
        bool hasRow = b == 0x80 || (b >= 0xA1 && b != 0xAD);
        // A one-byte string with its terminator, as the C-string interface needs.
        char in[2] = {static_cast<char>(b), 0};
        std::string utf8 = OrvSingleByteToUTF8(in);
        if (!hasRow) {
            EXPECT_EQ(utf8, " ") << b;
            continue;
        }
        // Each byte with a row must survive the trip to UTF-8 and back unchanged.
        EXPECT_EQ(std::string(OrvUTF8ToSingleByte(utf8.c_str())), std::string(in)) << b;
    }
}

// Besides the verdict, the function writes the length implied by the lead byte even when the
// sequence turns out invalid, and leaves it untouched for a plain ASCII byte.
TEST(TextUTF8Sequence, Cases)
{
    struct Case {
        std::string bytes;
        bool sequence;
        int length;   // -1: not reported
    } cases[] = {
        {"\xC3\xBC", true, 2},
        {"\xE2\x82\xAC", true, 3},
        {"\xF0\x9F\x98\x80", true, 4},
        {"A", false, -1},
        {"\xA9x", false, 1},          // continuation byte: length still reported
        {"\xC3" "A", false, 2},       // second byte with bit 6 set
        {"\xE2\x82", false, 3},       // cut by the terminator
    };
    for (const auto& c : cases) {
        // Starting at -1 shows whether the call wrote the length at all.
        int length = -1;
        EXPECT_EQ(OrvIsUTF8Sequence(c.bytes.c_str(), &length), c.sequence) << Hex(c.bytes);
        EXPECT_EQ(length, c.length) << Hex(c.bytes);
    }
}

// Files of earlier versions hold Windows-1252; text already in UTF-8 must
// never be converted a second time.
TEST(TextLegacyToUTF8, Cases)
{
    // Valid UTF-8 runs are kept and every other byte is converted on its own, so overlong forms,
    // surrogates and cut sequences become several characters. An open byte such as 0x81 maps to
    // its own code point here, unlike OrvSingleByteToUTF8, which gives a space.
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    } cases[] = {
        {"ascii", "Salsa Nacht", "Salsa Nacht"},
        {"utf8 umlauts stay", "inkl. Getr\xC3\xA4nk \xE2\x82\xAC", "inkl. Getr\xC3\xA4nk \xE2\x82\xAC"},
        {"utf8 beyond latin stays", "\xD0\x9C\xD0\xB8\xD1\x80 \xF0\x9F\x92\x83 \xE6\x97\xA5", "\xD0\x9C\xD0\xB8\xD1\x80 \xF0\x9F\x92\x83 \xE6\x97\xA5"},
        {"windows-1252 umlauts", "Gr\xFC\xDF" "e", "Gr\xC3\xBC\xC3\x9F" "e"},
        {"windows-1252 euro and quotes", "\x80 \x84" "a\x93", "\xE2\x82\xAC \xE2\x80\x9E" "a\xE2\x80\x9C"},
        {"open byte keeps its code point", "\x81", "\xC2\x81"},
        {"mixed line keeps its utf8", "\xC3\xBC und \xFC", "\xC3\xBC und \xC3\xBC"},
        {"overlong form is not utf8", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
        {"surrogate is not utf8", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
        {"cut sequence at the end", "ab\xE2\x82", "ab\xC3\xA2\xE2\x80\x9A"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Hex(OrvLegacyToUTF8(c.in)), Hex(c.out)) << c.name;
        // Whatever the input, the result must be valid UTF-8; that is what lets the second pass
        // below change nothing.
        EXPECT_TRUE(OrvIsValidUTF8(OrvLegacyToUTF8(c.in))) << c.name;
        // Reading twice changes nothing.
        EXPECT_EQ(OrvLegacyToUTF8(OrvLegacyToUTF8(c.in)), OrvLegacyToUTF8(c.in)) << c.name;
    }
}

// Matches are replaced left to right without overlap, and the search resumes after the inserted
// text. For example, "aaa" with "aa" gives "ba", and a replacement that contains the pattern is
// never scanned again.
TEST(TextReplaceAll, Cases)
{
    struct Case {
        const char* text;
        const char* pattern;
        const char* replacement;
        const char* result;
    } cases[] = {
        {"a'b'c", "'", "''", "a''b''c"},   // replacement containing the pattern: no endless loop
        {"aaa", "aa", "b", "ba"},
        {"no match", "x", "y", "no match"},
        {"abc", "abc", "", ""},
        {"", "x", "y", ""},
        {"xx", "x", "xyx", "xyxxyx"},
    };
    for (const auto& c : cases) EXPECT_STREQ(OrvReplaceAll(c.text, c.pattern, c.replacement), c.result) << c.text;
}

// Both functions strip every quote at their own end, not just one, and leave quotes at the other
// end alone.
TEST(TextQuotes, SkipAndCut)
{
    EXPECT_STREQ(OrvSkipLeadingQuotes("\"\"abc\""), "abc\"");
    EXPECT_STREQ(OrvSkipLeadingQuotes("abc"), "abc");
    EXPECT_STREQ(OrvSkipLeadingQuotes("\"\""), "");
    EXPECT_STREQ(OrvCutTrailingQuotes("\"abc\"\""), "\"abc");
    // A lone quote and an empty string both end empty.
    EXPECT_STREQ(OrvCutTrailingQuotes("\""), "");
    EXPECT_STREQ(OrvCutTrailingQuotes(""), "");
}

TEST(TextFormEncode, Cases)
{
    struct Case {
        std::string text;
        const char* encoded;
    } cases[] = {
        {"a b&c", "a%20b%26c"},
        {"Az09./[\\]", "Az09./[\\]"},
        {"\xFC", "%FC"},
        {"a=b+c%d", "a%3Db%2Bc%25d"},
        {"-_~", "%2D%5F%7E"},
        {"\n\x01", "%0A%01"},
    };
    for (const auto& c : cases) EXPECT_STREQ(OrvFormEncode(c.text.c_str()), c.encoded) << c.text;
}

} // namespace
