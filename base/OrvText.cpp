/*
 * Converts text between UTF-8 and single-byte forms, and holds small string helpers, several of
 * which return thread-local buffers. A table built on first use maps the bytes 0xA1..0xFF (without
 * 0xAD) to two-byte UTF-8 and the byte 0x80 to the three-byte euro sequence. The table is indexed
 * by single byte for encoding and by lead and continuation byte for decoding. The legacy reader is
 * separate: WellFormedLength checks strict UTF-8, OrvIsValidUTF8 uses it to pass good text through
 * unchanged, and OrvLegacyToUTF8 reads every other byte as Windows-1252.
 */
#include "base/OrvText.h"

#include <cstdint>
#include <cstring>

namespace {

struct Row {
    unsigned char single;
    // The zero terminator lets strlen give the sequence length.
    unsigned char utf8[4];   // zero-terminated sequence
};

// 0xA1..0xFF without 0xAD, then the euro sign. The rows are also reached
// through two indexes, since every caption of the views goes through here.
struct Table {
    // 0xA1..0xFF is 95 bytes; leaving out 0xAD and adding the euro row gives exactly 95 rows.
    Row rows[95];
    int count = 0;
    // Row of each byte (null: none).
    const Row* bySingle[256] = {};
    // Row of each two-byte sequence by its lead byte 0xC0..0xDF and its
    // continuation byte 0x80..0xBF (null: none).
    const Row* byPair[32][64] = {};
    // The rows of longer sequences.
    const Row* longer[1] = {};
    // Only the euro row has three bytes, so longerCount reaches 1, which fits the single slot.
    int longerCount = 0;
    Table()
    {
        for (int b = 0xA1; b <= 0xFF; ++b) {
            if (b == 0xAD) continue;
            Row& r = rows[count++];
            r.single = static_cast<unsigned char>(b);
            // For 0xE4: 0xC0|3 gives 0xC3 and 0x80|0x24 gives 0xA4, so the sequence is C3 A4.
            r.utf8[0] = static_cast<unsigned char>(0xC0 | (b >> 6));
            r.utf8[1] = static_cast<unsigned char>(0x80 | (b & 0x3F));
            r.utf8[2] = 0;
        }
        Row& euro = rows[count++];
        euro.single = 0x80;
        euro.utf8[0] = 0xE2;
        euro.utf8[1] = 0x82;
        euro.utf8[2] = 0xAC;
        euro.utf8[3] = 0;
        for (int i = 0; i < count; ++i) {
            const Row& r = rows[i];
            bySingle[r.single] = &r;
            // Two-byte rows are indexed by lead minus 0xC0 (2 or 3 here) and continuation minus
            // 0x80.
            if (r.utf8[2] == 0) byPair[r.utf8[0] - 0xC0][r.utf8[1] - 0x80] = &r;
            else longer[longerCount++] = &r;
        }
    }
};

const Table& table()
{
    // Built once on first use; the initialization of a function-local static is thread-safe in
    // C++11.
    static const Table t;
    return t;
}

// 0xE2 (1110 0010) gives 3, 0x41 gives 0 and 0xFF gives 8.
int leadingOnes(unsigned char b)
{
    int n = 0;
    while (n < 8 && (b & (0x80 >> n))) ++n;
    return n;
}

// Row for a sequence of length len, or null.
const Row* findSequence(const unsigned char* p, int len)
{
    const Table& t = table();
    if (len == 2) {
        // The range check keeps both indexes inside the table: 0..31 for the lead byte and 0..63
        // for the continuation byte.
        const bool pair = p[0] >= 0xC0 && p[0] <= 0xDF && (p[1] & 0xC0) == 0x80;
        return pair ? t.byPair[p[0] - 0xC0][p[1] - 0x80] : nullptr;
    }
    // Longer sequences match by length and bytes, so E2 82 AC gives 0x80.
    for (int i = 0; i < t.longerCount; ++i) {
        const Row& r = *t.longer[i];
        int rl = static_cast<int>(std::strlen(reinterpret_cast<const char*>(r.utf8)));
        if (rl == len && std::memcmp(r.utf8, p, len) == 0) return &r;
    }
    return nullptr;
}

} // namespace

// Works in place on the copy; out never passes in, because each sequence yields at most one byte.
// A well-formed sequence without a row, such as any three-byte sequence other than the euro, is
// dropped.
const char* OrvUTF8ToSingleByte(const char* text)
{
    thread_local std::string buffer;
    buffer = text ? text : "";
    unsigned char* s = reinterpret_cast<unsigned char*>(buffer.data());
    std::size_t n = buffer.size();
    std::size_t in = 0, out = 0;
    bool stopped = false;
    while (in < n) {
        unsigned char b = s[in];
        if (b < 0x80) {
            s[out++] = s[in++];
            continue;
        }
        int len = leadingOnes(b);
        // A lone continuation byte (0x80..0xBF) or a sequence cut off at the end stops the
        // conversion.
        bool ok = b >= 0xC0 && len >= 2 && len <= 6 && in + len <= n;
        for (int k = 1; ok && k < len; ++k)
            if (s[in + k] == 0 || (s[in + k] & 0x40)) ok = false;
        if (!ok) {
            stopped = true;
            break;
        }
        if (const Row* r = findSequence(s + in, len)) s[out++] = r->single;
        in += len;
    }
    if (stopped) {
        // The rest stays as it stands.
        std::memmove(s + out, s + in, n - in);
        out += n - in;
    }
    buffer.resize(out);
    return buffer.c_str();
}

// Bytes without a row (0x81..0x9F, 0xA0 and 0xAD) become a space; the text ends at its first NUL.
const char* OrvSingleByteToUTF8(const char* text)
{
    thread_local std::string buffer;
    buffer.clear();
    if (!text) return buffer.c_str();
    const Table& t = table();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        // Plain characters a stretch at a time.
        const unsigned char* plain = p;
        while (*p && *p < 0x80) ++p;
        buffer.append(reinterpret_cast<const char*>(plain), static_cast<std::size_t>(p - plain));
        if (!*p) break;
        const Row* found = t.bySingle[*p++];
        buffer += found ? reinterpret_cast<const char*>(found->utf8) : " ";
    }
    return buffer.c_str();
}

bool OrvIsUTF8Sequence(const char* position, int* length)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(position);
    if (!p || !(p[0] & 0x80)) return false;
    int len = leadingOnes(p[0]);
    if (length) *length = len;
    // Only the form of the bytes is checked, so overlong forms pass here, unlike in
    // WellFormedLength; the zero test stops the check at a terminator.
    if ((p[0] & 0xC0) != 0xC0 || len > 6) return false;
    for (int k = 1; k < len; ++k)
        if (p[k] == 0 || (p[k] & 0x40)) return false;
    return true;
}

const char* OrvReplaceAll(const char* text, const char* pattern, const char* replacement)
{
    thread_local std::string buffer;
    buffer = text ? text : "";
    if (!pattern || !*pattern) return buffer.c_str();
    std::string with = replacement ? replacement : "";
    std::size_t pl = std::strlen(pattern);
    std::size_t pos = 0;
    while ((pos = buffer.find(pattern, pos)) != std::string::npos) {
        buffer.replace(pos, pl, with);
        // pos moves past the inserted text, so a replacement that contains the pattern is not
        // scanned again: "a" to "aa" turns "aa" into "aaaa".
        pos += with.size();
    }
    return buffer.c_str();
}

const char* OrvSkipLeadingQuotes(const char* text)
{
    // Returns a pointer into the caller's text, not a buffer.
    if (!text) return "";
    while (*text == '"') ++text;
    return text;
}

const char* OrvCutTrailingQuotes(const char* text)
{
    thread_local std::string buffer;
    buffer = text ? text : "";
    while (!buffer.empty() && buffer.back() == '"') buffer.pop_back();
    return buffer.c_str();
}

const char* OrvFormEncode(const char* text)
{
    thread_local std::string buffer;
    buffer.clear();
    static const char hex[] = "0123456789ABCDEF";
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; ++p) {
        unsigned char c = *p;
        // Every other byte is percent-encoded: a space gives "%20" and 0xC3 gives "%C3".
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '/' || c == '[' || c == '\\' || c == ']';
        if (keep) {
            buffer += static_cast<char>(c);
        } else {
            buffer += '%';
            buffer += hex[c >> 4];
            buffer += hex[c & 15];
        }
    }
    return buffer.c_str();
}

namespace {

// Windows-1252 0x80..0x9F; the five bytes the code page leaves open keep
// their C1 code point, so no byte is lost.
const char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Length of the well-formed UTF-8 sequence at p (at most n bytes left), 0
// when there is none: no overlong forms, no surrogates, nothing past U+10FFFF.
std::size_t WellFormedLength(const unsigned char* p, std::size_t n)
{
    const unsigned char c = p[0];
    if (c < 0x80) return 1;
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    // C0 and C1 could only encode code points below 0x80; bytes F5..FF and continuation bytes
    // start no sequence.
    if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        // E0 with a second byte below 0xA0 would be overlong, and ED above 0x9F would encode a
        // surrogate.
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        // F0 below 0x90 would be overlong, and F4 above 0x8F would exceed U+10FFFF.
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else
        return 0;
    // A sequence cut off by the end of the text counts as malformed.
    if (n < len) return 0;
    if (p[1] < lo || p[1] > hi) return 0;
    for (std::size_t k = 2; k < len; ++k)
        if ((p[k] & 0xC0) != 0x80) return 0;
    return len;
}

// Writes at most three bytes, which covers every value passed here (bytes up to 0xFF and table
// entries up to 0x2122).
void AppendCodePoint(std::string& out, unsigned cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

bool OrvIsValidUTF8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0, n = text.size(); i < n;) {
        // Most text is ASCII: eight bytes at a time while no top bit is set.
        while (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            // The mask tests the top bit of each of the eight bytes; memcpy avoids an unaligned
            // read.
            if (word & 0x8080808080808080ull) break;
            i += 8;
        }
        if (i >= n) break;
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const std::size_t len = WellFormedLength(p + i, n - i);
        if (!len) return false;
        i += len;
    }
    return true;
}

std::string OrvLegacyToUTF8(std::string_view text)
{
    if (OrvIsValidUTF8(text)) return std::string(text);
    std::string out;
    // Each byte from 0xA0 up grows to two bytes, so half again covers most legacy text.
    out.reserve(text.size() + text.size() / 2);
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0, n = text.size(); i < n;) {
        const std::size_t len = WellFormedLength(p + i, n - i);
        if (len) {
            out.append(text.data() + i, len);
            i += len;
            continue;
        }
        const unsigned char c = p[i++];
        // 0xE4 becomes U+00E4, written as C3 A4; 0x80 becomes U+20AC, written as E2 82 AC; 0x81
        // keeps U+0081, written as C2 81.
        AppendCodePoint(out, c < 0xA0 ? kWindows1252High[c - 0x80] : c);
    }
    return out;
}
