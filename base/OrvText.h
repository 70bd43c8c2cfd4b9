// Text is UTF-8 everywhere in the program. Windows-1252 is met only in the
// language libraries' numbered texts and in files earlier versions wrote;
// the conversions below take it in where it is read. Also the small text
// functions several areas share.
// Every function that returns text returns its own buffer, valid until the
// next call of the same function; callers copy.
#pragma once

#include <string>
#include <string_view>

const char* OrvUTF8ToSingleByte(const char* text);
const char* OrvSingleByteToUTF8(const char* text);
// True when the bytes at position begin a UTF-8 multibyte sequence; length
// receives the announced length for any first byte with the top bit set.
bool OrvIsUTF8Sequence(const char* position, int* length);
const char* OrvReplaceAll(const char* text, const char* pattern, const char* replacement);
const char* OrvSkipLeadingQuotes(const char* text);
const char* OrvCutTrailingQuotes(const char* text);
const char* OrvFormEncode(const char* text);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates
// or code points past U+10FFFF).
bool OrvIsValidUTF8(std::string_view text);
// Text read from a file an earlier version may have written in
// Windows-1252: well-formed UTF-8 comes back unchanged; otherwise every byte
// that does not start a well-formed sequence is read as Windows-1252.
std::string OrvLegacyToUTF8(std::string_view text);
