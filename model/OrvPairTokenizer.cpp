#include "model/OrvPairTokenizer.h"

#include <climits>
#include <cstring>
#include <cstdlib>
#include <utility>

namespace {

constexpr char pairSeparator = ';';
constexpr char keySeparator = '=';
constexpr char quote = '"';

// The characters a pair text is cut at.
struct Special {
    bool table[256] = {};
    constexpr Special()
    {
        table[static_cast<unsigned char>(pairSeparator)] = true;
        table[static_cast<unsigned char>(keySeparator)] = true;
        table[static_cast<unsigned char>(quote)] = true;
    }
};
constexpr Special kSpecial;

long long ReadLongLong(std::string_view text)
{
    // Plain digits, as nearly every number in a calendar is written, are
    // read directly; anything else (blanks, a sign, more digits than fit)
    // goes the C library's way, which clamps on overflow.
    if (!text.empty() && text.size() <= 18) {
        long long value = 0;
        std::size_t i = 0;
        for (; i < text.size(); ++i) {
            const unsigned d = static_cast<unsigned char>(text[i]) - '0';
            if (d > 9) break;
            value = value * 10 + d;
        }
        if (i == text.size()) return value;
    }
    const std::string copy(text);
    return std::strtoll(copy.c_str(), nullptr, 10);
}

} // namespace

OrvPairTokenizer::OrvPairTokenizer(std::string text) : text_(std::move(text)), view_(text_) {}

OrvPairTokenizer::OrvPairTokenizer(std::string_view text, InPlace) : view_(text) {}

bool OrvPairTokenizer::Next(std::string_view& key, std::string_view& value)
{
    key = {};
    value = {};
    const std::string_view text = view_;
    const std::size_t size = text.size();
    if (position_ >= size) return false;

    // One pass finds the pair's end (the first ';' outside quotes) and its
    // key's end (the first '=' outside quotes); every quote from the pair's
    // start on switches the state. Plain characters are skipped through a
    // table, and a quoted stretch at once to its closing quote.
    const std::size_t pairStart = position_;
    std::size_t pairEnd = size;
    std::size_t equals = std::string_view::npos;
    // The quote that closes a value beginning with a quote.
    std::size_t closing = std::string_view::npos;
    const char* data = text.data();
    for (std::size_t i = pairStart;; ++i) {
        while (i < size && !kSpecial.table[static_cast<unsigned char>(data[i])]) ++i;
        if (i >= size) break;
        const char c = data[i];
        if (c == quote) {
            const void* hit = std::memchr(data + i + 1, quote, size - i - 1);
            if (!hit) break;   // open to the end: no separator after it counts
            const std::size_t next = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
            if (equals != std::string_view::npos && closing == std::string_view::npos)
                closing = i == equals + 1 ? next : i;
            i = next;
        } else if (c == pairSeparator) {
            pairEnd = i;
            break;
        } else if (equals == std::string_view::npos) {
            equals = i;
        }
    }
    position_ = pairEnd < size ? pairEnd + 1 : size;
    if (equals == std::string_view::npos) return true; // no key: the caller skips this pair

    key = text.substr(pairStart, equals - pairStart);
    std::size_t valueStart = equals + 1;
    if (valueStart < pairEnd && text[valueStart] == quote) {
        ++valueStart;
        // An unterminated quote takes the rest of the pair instead of
        // running past it.
        if (closing == std::string_view::npos) closing = pairEnd;
        value = text.substr(valueStart, closing - valueStart);
    } else {
        value = text.substr(valueStart, pairEnd - valueStart);
    }
    return true;
}

bool OrvPairTokenizer::Next(std::string& key, std::string& value)
{
    std::string_view k, v;
    const bool more = Next(k, v);
    key.assign(k);
    value.assign(v);
    return more;
}

int OrvReadInt(std::string_view text)
{
    long long value = ReadLongLong(text);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

uint32_t OrvReadUnsigned(std::string_view text)
{
    long long value = ReadLongLong(text);
    if (value < 0) return 0;
    if (value > static_cast<long long>(UINT32_MAX)) return UINT32_MAX;
    return static_cast<uint32_t>(value);
}

OrvCalTime OrvReadDateTime(std::string_view text, bool dateOnly)
{
    // The form nearly every time is written in, "YYYYMMDDTHHMMSS" (the
    // date alone for whole days), read without the general loop.
    const std::size_t need = dateOnly ? 8 : 15;
    if (text.size() >= need && (dateOnly || text[8] == 'T')) {
        int d[14];
        bool digits = true;
        for (std::size_t i = 0, k = 0; i < need; ++i) {
            if (i == 8) continue;
            const unsigned v = static_cast<unsigned char>(text[i]) - '0';
            digits &= v <= 9;
            d[k++] = static_cast<int>(v);
        }
        if (digits) {
            OrvCalTime result;
            const int year = d[0] * 1000 + d[1] * 100 + d[2] * 10 + d[3];
            if (dateOnly)
                result.Set(year, d[4] * 10 + d[5], d[6] * 10 + d[7], 0, 0, 0, 0);
            else
                result.Set(year, d[4] * 10 + d[5], d[6] * 10 + d[7], d[8] * 10 + d[9], d[10] * 10 + d[11],
                           d[12] * 10 + d[13], 0);
            return result;
        }
    }
    int fields[6] = {0, 0, 0, 0, 0, 0};
    static const int widths[6] = {4, 2, 2, 2, 2, 2};
    const int fieldCount = dateOnly ? 3 : 6;
    std::size_t pos = 0;
    for (int f = 0; f < fieldCount; ++f) {
        if (f == 3) {
            if (pos >= text.size() || text[pos] != 'T') break;
            ++pos;
        }
        int value = 0;
        int digits = 0;
        while (digits < widths[f] && pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            value = value * 10 + (text[pos] - '0');
            ++pos;
            ++digits;
        }
        if (digits < widths[f]) break;
        fields[f] = value;
    }
    OrvCalTime result;
    result.Set(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], 0);
    return result;
}

std::vector<std::string> OrvSplitTokens(const std::string& text, char separator)
{
    std::vector<std::string> tokens;
    OrvForEachToken(text, separator, [&tokens](std::string_view token) { tokens.emplace_back(token); });
    return tokens;
}
