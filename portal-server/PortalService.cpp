/*
 * Implements the portal's RPC methods over a SQLite database. Handle looks the method up in a
 * fixed table, turns the session token into a user id, refuses login-only methods to callers
 * without a live session, and runs the handler while holding one mutex; any exception becomes a
 * server-error reply. Handlers read request fields through RpcRequest and answer either with a
 * JSON envelope (retcode, message, error array, result) built by the Ok, Nothing and Fail helpers,
 * or with a file reply. Uploaded files arrive in memory or in an unnamed spool file, and StoreFile
 * streams them into blob rows. Sessions, the login-failure books and the clock are shared state of
 * PortalService, and the constructor builds and upgrades the schema before any method runs.
 */
#include "PortalService.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

#include "IcsEvent.h"

namespace orvportal {

// ---------------------------------------------------------------- helpers

SpoolFile::SpoolFile(const std::string& dir) {
    // mkostemp needs the name to end in six X's, which it replaces. An empty dir falls back to
    // /tmp, but the error message still quotes dir exactly as it was given.
    std::string tmpl = (dir.empty() ? std::string("/tmp") : dir) + "/orvportal-upload-XXXXXX";
    // mkostemp rewrites the X's in place, so it gets a writable copy that ends in NUL rather than
    // the string's own buffer.
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    // O_CLOEXEC keeps the descriptor out of processes started by exec. The file is unlinked
    // straight after it is created, so it has no name and its space is freed when the descriptor
    // closes.
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error("no temporary file in '" + dir + "'");
    ::unlink(name.data());
}

// Closes the descriptor only when it was opened. Because the file is already unlinked, closing it
// discards the spooled data.
SpoolFile::~SpoolFile() {
    if (fd_ >= 0) ::close(fd_);
}

// Writes at size_, the logical end, using pwrite, so the shared file offset is never used. The
// loop covers short writes. EINTR is retried; any other error, or a write of zero bytes, returns
// false, and size_ then counts only the bytes that were written.
bool SpoolFile::Append(const char* data, size_t len) {
    while (len > 0) {
        ssize_t n = ::pwrite(fd_, data, len, static_cast<off_t>(size_));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        len -= static_cast<size_t>(n);
        size_ += static_cast<size_t>(n);
    }
    return true;
}

// Reads exactly len bytes from offset and fails when the range passes the written size. Example:
// with size_ 10, offset 8 and len 3, 3 > 10-8, so it returns false. Comparing against size_ -
// offset avoids the overflow that offset + len could cause.
bool SpoolFile::ReadAt(size_t offset, char* out, size_t len) const {
    if (offset > size_ || len > size_ - offset) return false;
    while (len > 0) {
        ssize_t n = ::pread(fd_, out, len, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        // A zero return means the file ended before len bytes arrived, and that counts as failure.
        if (n <= 0) return false;
        out += n;
        len -= static_cast<size_t>(n);
        offset += static_cast<size_t>(n);
    }
    return true;
}

// Produces the whole part as one string, but only if its size is at most limit. In-memory parts
// are copied; spooled parts are read back in a single ReadAt.
bool UploadPart::ReadAll(std::string& out, size_t limit) const {
    if (size() > limit) return false;
    if (!spool) {
        out = data;
        return true;
    }
    // Sizes the buffer to the spool's size first, so ReadAt can fill it in place.
    out.assign(spool->Size(), '\0');
    return spool->ReadAt(0, out.data(), out.size());
}

// Linear scan over the fields. has reports whether the name is present at all, which tells a
// missing field apart from an empty one; get returns empty for both.
bool RpcRequest::has(const std::string& name) const {
    for (const auto& f : fields)
        if (f.first == name) return true;
    return false;
}

// When a name occurs more than once, the first occurrence wins and later duplicates are never
// seen.
std::string RpcRequest::get(const std::string& name) const {
    for (const auto& f : fields)
        if (f.first == name) return f.second;
    return {};
}

// Decodes %XX escapes and copies every other byte unchanged; "+" stays a plus sign. Example:
// "a%2Fb" becomes "a/b". A "%" that is not followed by two hex digits stays as it is, so "50%" and
// "%zz" come back unchanged.
std::string PercentDecode(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < s.size(); ++i) {
        // The i + 2 bound makes sure both hex digits exist before they are read.
        if (s[i] == '%' && i + 2 < s.size()) {
            int h = hex(s[i + 1]), l = hex(s[i + 2]);
            if (h >= 0 && l >= 0) {
                out += static_cast<char>(h * 16 + l);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

namespace {

// Checks only the byte structure of UTF-8. The lead byte gives the number of continuation bytes n
// (0 to 3), or 99 for a byte that cannot lead; the leads 0xC0 and 0xC1 are refused; each
// continuation byte must match 10xxxxxx. Example: "\xC3\xA9" gives c>>5 == 6, so n = 1, 0xC3 is at
// least 0xC2, and 0xA9 & 0xC0 == 0x80, so the string passes.
bool IsValidUtf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 99;
        if (n == 99 || (n == 1 && c < 0xC2)) return false;
        // A multi-byte sequence that would run past the end is invalid. Example: a lone 0xC3 as
        // the last byte of a 2-byte string gives i + n = 2 >= 2, so the check fails.
        if (i + n >= s.size() && n > 0) return false;
        for (size_t k = 1; k <= n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n + 1;
    }
    return true;
}

// Encodes code points below 0x10000 in one to three bytes. EnsureUtf8 passes only table values and
// byte values, which all stay in that range. Example: 0xE9 becomes 0xC3 0xA9.
void AppendCodePoint(std::string& out, unsigned cp) {
    if (cp < 0x80) out += static_cast<char>(cp);
    else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string Lower(std::string s) {
    // Casting to unsigned char keeps bytes above 0x7F from reaching tolower as negative values.
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The whole text must be read by strtol. Leading whitespace and a sign are accepted; trailing
// characters are not. Valid results lie in -2147483647 to 2147483647. Example: "12x" stops at 'x'
// and fails, and "" fails. On failure the result is 0 and *ok is false, so callers must look at ok
// to tell a failure from a real 0.
int ToInt(const std::string& s, bool* ok = nullptr) {
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    bool good = !s.empty() && end && *end == '\0' && v >= -2147483647L && v <= 2147483647L;
    if (ok) *ok = good;
    return good ? static_cast<int>(v) : 0;
}

// Local time with no zone, written as year, month, day, 'T', hour, minute and second: 15
// characters, in the same form CalTime::Parse reads back.
std::string NowText() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%S", &tm);
    return buf;
}

// Two years from now is the end bound for expanding recurring dates. The year two after a leap
// year is never a leap year, so 29 February is moved to the 28th.
CalTime Horizon() {
    CalTime now = CalTime::Parse(NowText());
    now.year += 2;
    if (now.month == 2 && now.day == 29) now.day = 28;
    return now;
}

// Every reply carries retcode as text, a message and an error array; Fail fills the array, the
// other helpers leave it empty.
JsonValue Envelope(int code, const std::string& message) {
    JsonValue o = JsonValue::Object();
    o.set("retcode", std::to_string(code));
    o.set("message", message);
    o.set("error", JsonValue::Array());
    return o;
}

// Serialises the envelope and keeps the numeric code beside it, so the HTTP layer does not have to
// parse the body again.
RpcReply JsonReply(const JsonValue& v, int code) {
    RpcReply r;
    r.body = v.dump();
    r.retcode = code;
    return r;
}

// Same envelope as Fail, with kOk and an empty result object by default.
RpcReply Ok(JsonValue result = JsonValue::Object(), const std::string& message = "OK") {
    JsonValue o = Envelope(kOk, message);
    o.set("result", std::move(result));
    return JsonReply(o, kOk);
}

// A result that is not an error but found nothing; it has the Ok envelope with kNothing as its
// code, and it may still carry a result.
RpcReply Nothing(const std::string& message, JsonValue result = JsonValue::Object()) {
    JsonValue o = Envelope(kNothing, message);
    o.set("result", std::move(result));
    return JsonReply(o, kNothing);
}

// Builds a single error entry with the code as text, the request field it concerns in item, and an
// empty native text; result is set to an empty object so that clients always find the member.
RpcReply Fail(int code, const std::string& message, const std::string& item = "") {
    JsonValue o = Envelope(code, message);
    JsonValue err = JsonValue::Object();
    err.set("error", std::to_string(code));
    err.set("item", item);
    err.set("message", message);
    err.set("native", "");
    JsonValue arr = JsonValue::Array();
    arr.push(err);
    o.set("error", arr);
    o.set("result", JsonValue::Object());
    return JsonReply(o, code);
}

// Replies kBadRequest with the name of the missing field as the item.
RpcReply Missing(const std::string& field) {
    return Fail(kBadRequest, "Das Feld '" + field + "' fehlt", field);
}

// File replies bypass the JSON envelope and leave retcode at its default. An empty content type
// becomes application/octet-stream, and attachment carries the name for the download header.
RpcReply FileReply(const std::string& filename, const std::string& contentType, const std::string& data) {
    RpcReply r;
    r.contentType = contentType.empty() ? "application/octet-stream" : contentType;
    r.body = data;
    r.attachment = filename;
    return r;
}

// The type comes from the text after the last dot, compared in lower case. Example: "photo.JPG"
// gives "jpg", so image/jpeg. A name with no dot, or with an unlisted extension, gives
// application/octet-stream.
std::string ContentTypeFor(const std::string& name) {
    size_t dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? "" : Lower(name.substr(dot + 1));
    if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
    if (ext == "png") return "image/png";
    if (ext == "gif") return "image/gif";
    if (ext == "pdf") return "application/pdf";
    if (ext == "txt") return "text/plain";
    if (ext == "ics") return "text/calendar";
    return "application/octet-stream";
}

// The client labels every extension it does not know exactly (upper-case
// "JPG" too) as octet-stream; the name then tells more.
std::string StoredContentType(const std::string& sent, const std::string& name) {
    // A specific type sent by the client is kept as given; only an empty type or octet-stream is
    // replaced by the type guessed from the name.
    if (sent.empty() || sent == "application/octet-stream") return ContentTypeFor(name);
    return sent;
}

// A stored file name is a bare name: no directory parts, nothing hidden.
bool CleanFileName(const std::string& raw, std::string& out) {
    // Keeps only the part after the last '/' or '\'. Example: "C:\\pics\\logo.png" becomes
    // "logo.png", and "a/.." becomes "..", which is refused. The name is also refused when it is
    // empty or longer than 200 bytes, or when it contains a control byte or DEL.
    std::string n = raw;
    size_t cut = n.find_last_of("/\\");
    if (cut != std::string::npos) n = n.substr(cut + 1);
    if (n.empty() || n == "." || n == ".." || n.size() > 200) return false;
    // A double quote is allowed: the reply's header escapes it.
    for (unsigned char c : n)
        if (c < 0x20 || c == 0x7F) return false;
    out = n;
    return true;
}

// The person categories PersonSave accepts and PersonGetList asks for; they are compared in lower
// case.
const char* const kPersonCats[] = {"location", "organizer", "dj", "guest"};

bool IsPersonCat(const std::string& c) {
    for (auto* k : kPersonCats)
        if (c == k) return true;
    return false;
}

// Members of a person as the portal sends and stores them, in table order.
const char* const kPersonFields[] = {"fullname", "firstname", "lastname", "nickname", "title",   "street",
                                     "zip",      "city",      "country",  "email",    "phone",   "mobil",
                                     "url",      "longitude", "latitude", "coordassign", "params", "text"};
// There are 18 members. PersonJson and PersonColumns both depend on this order, so a new member
// must be added to the persons table and here, in the same place.
constexpr size_t kPersonFieldCount = sizeof(kPersonFields) / sizeof(kPersonFields[0]);

// Also acts as the allow-list for a column name that PersonGetList splices into its SQL, so only
// "id" and the listed members can get in.
bool IsPersonField(const std::string& f) {
    if (f == "id") return true;
    for (auto* k : kPersonFields)
        if (f == k) return true;
    return false;
}

std::string JoinTagged(const std::vector<std::string>& items) {
    // ",a,b," so that a single LIKE-free search on ",name," finds one item.
    std::string out = ",";
    // Example: {"salsa","tango"} gives ",salsa,tango,", and an empty list gives ",". SplitOn on
    // ',' turns it back into the items.
    for (const auto& i : items) out += i + ",";
    return out;
}

// Empty pieces are dropped. Example: "a,,b," gives {"a","b"} and "" gives no pieces. Version
// strings, scene lists and category lists all rely on this.
std::vector<std::string> SplitOn(const std::string& s, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= s.size()) {
        size_t p = s.find(sep, start);
        if (p == std::string::npos) p = s.size();
        std::string t = s.substr(start, p - start);
        if (!t.empty()) out.push_back(t);
        start = p + 1;
    }
    return out;
}

}  // namespace

// Valid UTF-8 comes back unchanged. Otherwise every byte is taken as one character: bytes below
// 0x80 stay, 0x80 to 0x9F go through the table (a zero entry becomes a space), and 0xA0 to 0xFF
// become the code point of the same value. Example: 0xE9 becomes C3 A9. A text that mixes valid
// UTF-8 with other bytes is converted byte by byte as a whole.
std::string EnsureUtf8(const std::string& s) {
    if (IsValidUtf8(s)) return s;
    static const unsigned short k80[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                           0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x80) out += static_cast<char>(c);
        else if (c < 0xA0) {
            // c - 0x80 is the index 0 to 31 into the table.
            unsigned cp = k80[c - 0x80];
            AppendCodePoint(out, cp ? cp : ' ');
        } else {
            AppendCodePoint(out, c);
        }
    }
    return out;
}

namespace {

// End of a JSON text that starts at text[start] ("{" or "["): the position
// after its closing bracket, or npos when the brackets never balance.
size_t JsonTextEnd(const std::string& text, size_t start) {
    // Counts '{' and '[' together as one depth without matching bracket kinds, and skips brackets
    // inside quoted strings. Inside a string, a backslash directly before a quote keeps the string
    // open. Example: for {"a":[1]} starting at 0, the depth goes 1, 2, 1, 0 and the result is 9.
    int depth = 0;
    bool inString = false;
    for (size_t i = start; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\' && i + 1 < text.size() && text[i + 1] == '"') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth == 0) return i + 1;
        }
    }
    return std::string::npos;
}

}  // namespace

// Splits the body on '&'. Each key and each value is percent-decoded and converted with
// EnsureUtf8; a piece with no '=' gets an empty value, and empty pieces such as in "a&&b" are
// skipped. A value that starts with '{' or '[' is taken raw up to its closing bracket. Example:
// a=1&rec={"x":"1&2"}&b=2 gives (a,1), (rec,{"x":"1&2"}) and (b,2).
std::vector<std::pair<std::string, std::string>> ParseFormText(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> out;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t amp = text.find('&', pos);
        if (amp == std::string::npos) amp = text.size();
        size_t eq = text.find('=', pos);
        // The first '=' before the next '&' must exist and have a character after it; only then
        // can a JSON text start there.
        if (eq != std::string::npos && eq < amp && eq + 1 < text.size() && (text[eq + 1] == '{' || text[eq + 1] == '[')) {
            // The client puts its hand-written JSON texts (records, lists) into
            // the body as they stand, without URL-encoding: a "%" in one is a
            // percent sign, and an ampersand it failed to write as "#38;"
            // belongs to the text, which runs to its closing bracket.
            size_t end = JsonTextEnd(text, eq + 1);
            // When the brackets never balance, amp keeps the first '&', so the raw value ends
            // there as an ordinary value would.
            if (end != std::string::npos) {
                size_t next = text.find('&', end);
                if (next == std::string::npos) next = text.size();
                amp = next;
            }
            // The key is decoded, but the JSON value is not percent-decoded: it is only converted
            // with EnsureUtf8.
            out.emplace_back(EnsureUtf8(PercentDecode(text.substr(pos, eq - pos))),
                             EnsureUtf8(text.substr(eq + 1, amp - eq - 1)));
        } else if (amp > pos) {
            std::string part = text.substr(pos, amp - pos);
            size_t e = part.find('=');
            std::string key = e == std::string::npos ? part : part.substr(0, e);
            std::string val = e == std::string::npos ? "" : part.substr(e + 1);
            out.emplace_back(EnsureUtf8(PercentDecode(key)), EnsureUtf8(PercentDecode(val)));
        }
        // pos moves past the separator. After the last piece, pos is size + 1, which ends the
        // loop, while the condition pos <= size still lets a final empty piece be looked at.
        pos = amp + 1;
    }
    return out;
}

// Compares number by number, and missing parts count as 0. Examples: "1.2" equals "1.2.0", and
// "1.10" is newer than "1.9". strtol takes a part's leading digits or gives 0, and empty parts are
// dropped, so "1..2" equals "1.2".
int CompareVersions(const std::string& a, const std::string& b) {
    auto pa = SplitOn(a, '.'), pb = SplitOn(b, '.');
    size_t n = std::max(pa.size(), pb.size());
    for (size_t i = 0; i < n; ++i) {
        long x = i < pa.size() ? std::strtol(pa[i].c_str(), nullptr, 10) : 0;
        long y = i < pb.size() ? std::strtol(pb[i].c_str(), nullptr, 10) : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

// Returns 2 × bytes lowercase hex characters from OpenSSL's random generator, and throws when it
// cannot deliver. Example: 24 bytes give the 48-character session tokens.
std::string RandomHex(size_t bytes) {
    std::string raw(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1)
        throw std::runtime_error("no random bytes available");
    static const char* h = "0123456789abcdef";
    std::string out;
    for (unsigned char c : raw) {
        out += h[c >> 4];
        out += h[c & 15];
    }
    return out;
}

// PBKDF2-HMAC-SHA256 with 20000 iterations gives 32 bytes as 64 hex characters. The salt is fed in
// as the bytes of its hex text, not decoded. Changing the iteration count or how the salt is used
// would make every stored hash fail to match.
std::string HashPassword(const std::string& password, const std::string& saltHex) {
    unsigned char out[32];
    PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                      reinterpret_cast<const unsigned char*>(saltHex.data()), static_cast<int>(saltHex.size()), 20000,
                      EVP_sha256(), sizeof out, out);
    static const char* h = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : out) {
        hex += h[c >> 4];
        hex += h[c & 15];
    }
    return hex;
}

// ---------------------------------------------------------------- service

struct PortalService::Ctx {
    // The request lives for the duration of one Handle call; userId is 0 when the caller has no
    // live session.
    const RpcRequest& req;
    int userId;
};

// The database is opened and the schema made or upgraded before the object can serve anything.
PortalService::PortalService(const std::string& dbPath) : db_(std::make_unique<Db>(dbPath)) { CreateSchema(); }

PortalService::~PortalService() = default;

void PortalService::CreateSchema() {
    // WAL journaling lets readers keep going while a write is in progress.
    db_->exec("PRAGMA journal_mode = WAL");
    // Every statement is IF NOT EXISTS, so this runs on each start against a new or an existing
    // file.
    db_->exec(R"SQL(
CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE IF NOT EXISTS users (
  id INTEGER PRIMARY KEY, username TEXT NOT NULL UNIQUE, name TEXT, email TEXT,
  salt TEXT NOT NULL, hash TEXT NOT NULL, blocked INTEGER DEFAULT 0, clientstate INTEGER DEFAULT 0,
  querylist TEXT, categories TEXT, created TEXT);
CREATE TABLE IF NOT EXISTS sessions (token TEXT PRIMARY KEY, userid INTEGER NOT NULL, created TEXT,
  created_at INTEGER, used_at INTEGER);
CREATE TABLE IF NOT EXISTS events (
  id INTEGER PRIMARY KEY, owner INTEGER NOT NULL, uid TEXT, summary TEXT, dtstart TEXT,
  publish INTEGER DEFAULT 0, supraregional INTEGER DEFAULT 0, scenes TEXT, categories TEXT,
  country TEXT, zip TEXT, city TEXT, body TEXT NOT NULL, modified TEXT);
CREATE TABLE IF NOT EXISTS highlights (eventid INTEGER, start TEXT, level INTEGER, PRIMARY KEY (eventid, start));
CREATE TABLE IF NOT EXISTS event_files (eventid INTEGER, filename TEXT, content_type TEXT, data BLOB,
  PRIMARY KEY (eventid, filename));
CREATE TABLE IF NOT EXISTS facebook_posts (id INTEGER PRIMARY KEY, eventid INTEGER, eventnr INTEGER,
  userid INTEGER, posted TEXT);
CREATE TABLE IF NOT EXISTS persons (
  id INTEGER PRIMARY KEY, fullname TEXT, firstname TEXT, lastname TEXT, nickname TEXT, title TEXT,
  street TEXT, zip TEXT, city TEXT, country TEXT, email TEXT, phone TEXT, mobil TEXT, url TEXT,
  longitude TEXT, latitude TEXT, coordassign TEXT, params TEXT, text TEXT, modified TEXT, owner INTEGER);
CREATE TABLE IF NOT EXISTS person_categories (persid INTEGER, category TEXT, PRIMARY KEY (persid, category));
CREATE TABLE IF NOT EXISTS person_files (persid INTEGER, filename TEXT, content_type TEXT, data BLOB,
  PRIMARY KEY (persid, filename));
CREATE TABLE IF NOT EXISTS pools (id INTEGER PRIMARY KEY, name TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS scenes (id INTEGER PRIMARY KEY, poolid INTEGER, name TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS edit_categories (id INTEGER PRIMARY KEY, name TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS user_categories (pos INTEGER PRIMARY KEY, name TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS updates (application TEXT PRIMARY KEY, version TEXT, history TEXT,
  filename TEXT, data BLOB);
CREATE TABLE IF NOT EXISTS geo (country TEXT, zip TEXT, city TEXT, PRIMARY KEY (country, zip, city));
CREATE TABLE IF NOT EXISTS handover_grants (receiver INTEGER NOT NULL, sender INTEGER NOT NULL,
  PRIMARY KEY (receiver, sender));
)SQL");
    // Databases from before sessions expired and persons had owners.
    auto hasColumn = [this](const char* table, const char* column) {
        // The table name is spliced into the query; hasColumn is only called with literal names.
        std::string sql = std::string("SELECT 1 FROM pragma_table_info('") + table + "') WHERE name = ?";
        Stmt st(*db_, sql.c_str());
        st.bind(1, column);
        return st.step();
    };
    // The ALTERs run only when used_at is missing, so a second start does not add the columns
    // twice.
    if (!hasColumn("sessions", "used_at")) {
        // Old sessions carry no times: they are simply ended.
        db_->exec("DELETE FROM sessions; ALTER TABLE sessions ADD COLUMN created_at INTEGER;"
                  "ALTER TABLE sessions ADD COLUMN used_at INTEGER");
    }
    // The index uses created_at, so it can only be created after the upgrade above has added that
    // column.
    db_->exec("CREATE INDEX IF NOT EXISTS sessions_by_user ON sessions (userid, created_at)");
    // The added owner column is filled from the user named "demo"; if there is no such user, owner
    // stays NULL and PersonOwnedBy refuses every change to those records.
    if (!hasColumn("persons", "owner")) {
        // The records made before owners existed came with the demo data.
        db_->exec("ALTER TABLE persons ADD COLUMN owner INTEGER;"
                  "UPDATE persons SET owner = (SELECT id FROM users WHERE username = 'demo')");
    }

    // Places are seeded only into an empty geo table, so rows an operator changes are not
    // overwritten.
    Stmt cnt(*db_, "SELECT COUNT(*) FROM geo");
    if (cnt.step() && cnt.integer(0) == 0) {
        static const char* places[][3] = {
            {"D", "10115", "Berlin"},     {"D", "20095", "Hamburg"},   {"D", "80331", "München"},
            {"D", "50667", "Köln"},       {"D", "60311", "Frankfurt"}, {"D", "70173", "Stuttgart"},
            {"D", "40210", "Düsseldorf"}, {"D", "04109", "Leipzig"},   {"D", "01067", "Dresden"},
            {"D", "30159", "Hannover"},   {"D", "90402", "Nürnberg"},  {"D", "28195", "Bremen"},
            {"A", "1010", "Wien"},        {"CH", "8001", "Zürich"}};
        // One prepared statement is reused: it is bound, run and reset for each row. OR IGNORE
        // skips rows whose key already exists.
        Stmt ins(*db_, "INSERT OR IGNORE INTO geo VALUES (?, ?, ?)");
        for (auto& p : places) {
            ins.bind(1, p[0]).bind(2, p[1]).bind(3, p[2]).run();
            ins.reset();
        }
    }
}

// Each entry holds a method name, the handler and whether a live session is required. The
// function-local static is built once, on first use. FindMethod returns the first entry with a
// given name, so names must be unique.
const std::vector<PortalService::MethodEntry>& PortalService::Methods() {
    static const std::vector<MethodEntry> m = {
        {"V001_User_Login", &PortalService::UserLogin, false},
        {"V001_User_Logout", &PortalService::UserLogout, false},
        {"V001_User_List", &PortalService::UserList, true},
        {"V001_User_Register", &PortalService::UserRegister, false},
        {"V001_User_SetCategories", &PortalService::UserSetCategories, true},
        {"V001_User_SetBackendQueries", &PortalService::UserSetBackendQueries, true},
        {"V001_User_GetBackendQueries", &PortalService::UserGetBackendQueries, true},
        {"V001_Application_GetConfig", &PortalService::ApplicationGetConfig, false},
        {"V001_Application_CheckUpdate", &PortalService::ApplicationCheckUpdate, false},
        {"V001_Application_DownloadUpdate", &PortalService::ApplicationDownloadUpdate, false},
        {"V001_Geo_DetectLocation", &PortalService::GeoDetectLocation, false},
        {"V001_Event_UploadEvent", &PortalService::EventUploadEvent, true},
        {"V001_Event_Delete", &PortalService::EventDelete, true},
        {"V001_Event_GetCalendar", &PortalService::EventGetCalendar, false},
        {"V001_Event_SetFile", &PortalService::EventSetFile, true},
        {"V001_Event_GetFile", &PortalService::EventGetFile, true},
        {"V001_Event_DeleteFile", &PortalService::EventDeleteFile, true},
        {"V001_Facebook_SetEvent", &PortalService::FacebookSetEvent, true},
        {"V001_Event_SetValue", &PortalService::EventSetValue, true},
        {"V001_Event_SetHighlight", &PortalService::EventSetHighlight, true},
        {"V001_Event_SetUser", &PortalService::EventSetUser, true},
        {"V001_Person_Save", &PortalService::PersonSave, true},
        {"V001_Person_Read", &PortalService::PersonRead, true},
        {"V001_Person_GetCategories", &PortalService::PersonGetCategories, true},
        {"V001_Person_GetList", &PortalService::PersonGetList, true},
        {"V001_Person_SetFile", &PortalService::PersonSetFile, true},
        {"V001_Person_GetFile", &PortalService::PersonGetFile, true},
        {"V001_Person_DeleteFile", &PortalService::PersonDeleteFile, true},
    };
    return m;
}

// Linear search over the table; returns null for an unknown name.
const PortalService::MethodEntry* PortalService::FindMethod(const std::string& name) {
    for (const auto& m : Methods())
        if (name == m.name) return &m;
    return nullptr;
}

bool PortalService::MethodKnown(const std::string& method) { return FindMethod(method) != nullptr; }

// An unknown method counts as not needing a login.
bool PortalService::MethodNeedsLogin(const std::string& method) {
    const MethodEntry* m = FindMethod(method);
    return m && m->needsLogin;
}

// A separate fixed list of the methods that accept an uploaded file. It has to stay in step with
// the handlers that read req.file.
bool PortalService::MethodTakesFile(const std::string& method) {
    return method == "V001_Event_UploadEvent" || method == "V001_Event_SetFile" || method == "V001_Person_SetFile";
}

// Takes mutex_ because SessionUser may delete an expired session or update used_at. A database
// exception is reported as false.
bool PortalService::SessionValid(const std::string& token) {
    std::lock_guard<std::mutex> lock(mutex_);
    try {
        return SessionUser(token) != 0;
    } catch (const std::exception&) {
        return false;
    }
}

std::vector<std::string> PortalService::MethodNames() {
    std::vector<std::string> out;
    for (const auto& m : Methods()) out.push_back(m.name);
    return out;
}

// The clock set by SetClock takes priority; otherwise wall-clock seconds. Session and throttle
// times both come from here, so a test clock moves them together.
int64_t PortalService::Now() const {
    if (clock_) return clock_();
    return static_cast<int64_t>(std::time(nullptr));
}

void PortalService::SetLoginThrottle(const LoginThrottle& t) {
    std::lock_guard<std::mutex> lock(mutex_);
    throttle_ = t;
}

// Keys in both books together, that is names and addresses that still have recorded failures.
size_t PortalService::RememberedLoginFailures() {
    std::lock_guard<std::mutex> lock(mutex_);
    return failedByUser_.size() + failedByAddress_.size();
}

void PortalService::SetSessionLimits(const SessionLimits& l) {
    std::lock_guard<std::mutex> lock(mutex_);
    sessionLimits_ = l;
}

void PortalService::SetClock(std::function<int64_t()> clock) {
    std::lock_guard<std::mutex> lock(mutex_);
    clock_ = std::move(clock);
}

// The caller must hold mutex_. Returns 0 for an empty or unknown token, a blocked user or an
// expired session, and expired rows are deleted at once. Example: with idleSeconds 3600, used_at
// 1000 and now 4700, 3700 > 3600 and the session ends. A row missing either time is treated as
// expired.
int PortalService::SessionUser(const std::string& token) {
    if (token.empty()) return 0;
    int64_t now = Now();
    Stmt st(*db_,
            "SELECT s.userid, s.created_at, s.used_at FROM sessions s JOIN users u ON u.id = s.userid "
            "WHERE s.token = ? AND u.blocked = 0");
    st.bind(1, token);
    if (!st.step()) return 0;
    int user = static_cast<int>(st.integer(0));
    bool timed = !st.isNull(1) && !st.isNull(2);
    int64_t created = st.integer(1), used = st.integer(2);
    if (!timed || now - used > sessionLimits_.idleSeconds || now - created > sessionLimits_.maxSeconds) {
        Stmt del(*db_, "DELETE FROM sessions WHERE token = ?");
        del.bind(1, token).run();
        return 0;
    }
    // used_at is written only when the second has changed, so several requests in the same second
    // cost one write.
    if (now != used) {
        Stmt up(*db_, "UPDATE sessions SET used_at = ? WHERE token = ?");
        up.bind(1, now).bind(2, token).run();
    }
    return user;
}

// The caller must hold mutex_. First sweeps every user's expired sessions, then inserts a row
// whose created_at and used_at are both now, and finally trims this user's sessions to the limit.
std::string PortalService::NewSession(int userId) {
    int64_t now = Now();
    // Ended sessions of everybody go when a new one starts.
    Stmt old(*db_, "DELETE FROM sessions WHERE used_at < ? OR created_at < ?");
    // These are the same bounds SessionUser applies, so only rows that SessionUser would refuse
    // anyway are removed.
    old.bind(1, now - sessionLimits_.idleSeconds).bind(2, now - sessionLimits_.maxSeconds).run();
    // 24 random bytes give a 48-character hex token.
    std::string token = RandomHex(24);
    Stmt ins(*db_, "INSERT INTO sessions (token, userid, created, created_at, used_at) VALUES (?, ?, ?, ?, ?)");
    ins.bind(1, token).bind(2, userId).bind(3, NowText()).bind(4, now).bind(5, now).run();
    // Logins in a loop must not pile up sessions: the newest few stay.
    if (sessionLimits_.perUser > 0) {
        // Keeps the newest perUser rows by created_at, with rowid breaking ties within one second.
        // Example: with perUser 3 and a fourth login, the oldest of the four is removed. ?1 and ?2
        // each appear more than once and are bound once.
        Stmt cap(*db_,
                 "DELETE FROM sessions WHERE userid = ?1 AND rowid NOT IN (SELECT rowid FROM sessions "
                 "WHERE userid = ?1 ORDER BY created_at DESC, rowid DESC LIMIT ?2)");
        cap.bind(1, userId).bind(2, sessionLimits_.perUser).run();
    }
    return token;
}

// book maps a key to its failure times, oldest first. Times outside the window are dropped, and a
// key left with none is erased. A max of 0 or less disables the limit. Below max the attempt
// passes; at or above it, a wait applies from the newest failure.
bool PortalService::Throttled(std::map<std::string, std::deque<int64_t>>& book, const std::string& key, int max) {
    auto it = book.find(key);
    if (it == book.end()) return false;
    const int64_t now = Now();
    while (!it->second.empty() && it->second.front() <= now - throttle_.windowSeconds) it->second.pop_front();
    if (it->second.empty()) {
        book.erase(it);
        return false;
    }
    const int count = static_cast<int>(it->second.size());
    if (max <= 0 || count < max) return false;
    // Past the limit a guess costs ever longer waits, so a name cannot be
    // tried much faster than before, yet its owner is not shut out for good.
    int64_t wait = throttle_.retrySeconds;
    // retrySeconds doubles for each failure beyond max, capped at the window. Example: max 5,
    // retrySeconds 2, window 900 and 8 failures: k = 5, 6, 7 gives 4, 8, 16, so the attempt is
    // refused while the last failure is under 16 seconds old.
    for (int k = max; k < count && wait < throttle_.windowSeconds; ++k) wait *= 2;
    wait = std::min(wait, throttle_.windowSeconds);
    return now - it->second.back() < wait;
}

// Adds a failure at now. Only a key not seen before triggers a sweep of keys whose newest failure
// has left the window, so a stream of new names keeps the book short. Each deque keeps at most
// max(maxPerUser, maxPerAddress, 1) + 16 times, oldest dropped first.
void PortalService::RecordFailure(std::map<std::string, std::deque<int64_t>>& book, const std::string& key) {
    const int64_t now = Now();
    if (book.find(key) == book.end()) {
        // A new name: first forget those whose failures are all over.
        for (auto it = book.begin(); it != book.end();) {
            if (it->second.back() <= now - throttle_.windowSeconds) it = book.erase(it);
            else ++it;
        }
    }
    // operator[] creates the deque for a new key.
    auto& times = book[key];
    times.push_back(now);
    // Only the newest failures matter for the limit and the wait.
    const size_t keep = static_cast<size_t>(std::max({throttle_.maxPerUser, throttle_.maxPerAddress, 1})) + 16;
    while (times.size() > keep) times.pop_front();
    // Still too many: the ones that failed longest ago go.
    while (book.size() > throttle_.maxKeys) {
        // Each eviction scans the whole book for the key whose newest failure is oldest, and the
        // loop repeats until the book is within maxKeys.
        auto oldest = book.begin();
        for (auto it = book.begin(); it != book.end(); ++it)
            if (it->second.back() < oldest->second.back()) oldest = it;
        book.erase(oldest);
    }
}

namespace {
// Every loopback address is the same machine: the budget of addresses
// counts 127.0.0.0/8 and ::1 as one.
std::string AddressKey(const std::string& peer) {
    // An IPv4-mapped IPv6 address is reduced to its IPv4 form first, so a mapped loopback also
    // becomes "loopback". Any other address is used as given.
    std::string a = peer;
    if (a.compare(0, 7, "::ffff:") == 0) a = a.substr(7);
    if (a == "::1" || a.compare(0, 4, "127.") == 0) return "loopback";
    return a;
}
}  // namespace

// One mutex serialises every handler and all database access. The checks run in a fixed order: a
// missing method name, an unknown method, the session lookup, the login requirement, then the
// handler. Any exception becomes kServerError with its text. reply.method is set on every path,
// failures included.
RpcReply PortalService::Handle(const RpcRequest& req) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string method = req.get("rpc_method");
    RpcReply reply;
    try {
        const MethodEntry* entry = FindMethod(method);
        if (method.empty()) {
            reply = Missing("rpc_method");
        } else if (!entry) {
            reply = Fail(kUnknownMethod, "Unbekannte Methode '" + method + "'", "rpc_method");
        } else {
            // SessionUser runs for every known method, including those that need no login, so
            // UserLogin and ApplicationGetConfig still see a caller's session, and its used_at is
            // refreshed.
            Ctx ctx{req, SessionUser(req.session)};
            // V001_Event_GetCalendar needs no login in the table, but only its type "selection" is
            // open to callers without a session; every other type is refused here.
            bool selection = method == "V001_Event_GetCalendar" && req.get("type") == "selection";
            if (entry->needsLogin && ctx.userId == 0)
                reply = Fail(kNotLoggedIn, "Nicht angemeldet", "session");
            else if (method == "V001_Event_GetCalendar" && !selection && ctx.userId == 0)
                reply = Fail(kNotLoggedIn, "Nicht angemeldet", "session");
            else
                reply = (this->*(entry->handler))(ctx);
        }
    } catch (const std::exception& e) {
        reply = Fail(kServerError, std::string("Interner Fehler: ") + e.what());
    }
    reply.method = method;
    return reply;
}

// A fresh 16-byte salt, kept as 32 hex characters, is stored with each user. The username column
// is UNIQUE, so UserRegister checks for the name before it calls here. Returns the new row id.
int PortalService::CreateUser(const std::string& username, const std::string& password, const std::string& name,
                              const std::string& email, bool blocked, int clientState) {
    std::string salt = RandomHex(16);
    Stmt st(*db_,
            "INSERT INTO users (username, name, email, salt, hash, blocked, clientstate, created) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    st.bind(1, username).bind(2, name).bind(3, email).bind(4, salt).bind(5, HashPassword(password, salt));
    st.bind(6, blocked ? 1 : 0).bind(7, clientState).bind(8, NowText());
    st.run();
    return static_cast<int>(db_->lastInsertId());
}

// Takes mutex_ itself. The INSERT selects both user ids by name, so an unknown name inserts
// nothing, and OR IGNORE makes a repeated grant harmless. The result is true only if both users
// exist and the grant is now stored.
bool PortalService::AllowHandOver(const std::string& sender, const std::string& receiver) {
    std::lock_guard<std::mutex> lock(mutex_);
    Stmt st(*db_,
            "INSERT OR IGNORE INTO handover_grants (receiver, sender) SELECT r.id, s.id FROM users r, users s "
            "WHERE r.username = ? AND s.username = ?");
    st.bind(1, receiver).bind(2, sender).run();
    Stmt chk(*db_,
             "SELECT 1 FROM handover_grants g JOIN users r ON r.id = g.receiver JOIN users s ON s.id = g.sender "
             "WHERE r.username = ? AND s.username = ?");
    chk.bind(1, receiver).bind(2, sender);
    return chk.step();
}

// ---------------------------------------------------------------- users

RpcReply PortalService::UserLogin(Ctx& c) {
    // Both fields must be present, though either may be empty.
    if (!c.req.has("username")) return Missing("username");
    if (!c.req.has("password")) return Missing("password");
    std::string user = c.req.get("username"), pass = c.req.get("password");
    // The length is checked before any lookup, so an over-long name never becomes a throttling
    // key.
    if (user.size() > kMaxUserName) return Fail(kBadRequest, "Der Benutzername ist zu lang", "username");
    // Failures are also counted per address, and all loopback clients share a single address key.
    const std::string address = AddressKey(c.req.peer);
    Stmt st(*db_, "SELECT id, salt, hash, blocked, clientstate, name, email FROM users WHERE username = ?");
    st.bind(1, user);
    // The user row stays on the statement, and its columns are read further down.
    bool known = st.step();
    // Guessing is slowed down per user name and per address; a refused
    // attempt does not look at the password at all. The user's own live
    // session is no guesser and passes.
    const bool ownSession = known && c.userId != 0 && c.userId == static_cast<int>(st.integer(0));
    // Either book can refuse the attempt, and a refusal returns before any hashing.
    if (!ownSession && (Throttled(failedByUser_, user, throttle_.maxPerUser) ||
                        Throttled(failedByAddress_, address, throttle_.maxPerAddress)))
        return Fail(kTooManyAttempts, "Zu viele fehlgeschlagene Anmeldungen; bitte später erneut versuchen",
                    "username");
    // An unknown name costs the same hash as a known one, so the answer's
    // time does not tell which names exist.
    static const std::string unknownSalt = RandomHex(16);
    // The salt for unknown names is random, made once per process on first use, and never matches
    // a stored hash.
    std::string hash = HashPassword(pass, known ? st.text(1) : unknownSalt);
    // Every failure is recorded under both the name and the address, whether the name is unknown
    // or the password is wrong.
    if (!known || hash != st.text(2)) {
        RecordFailure(failedByUser_, user);
        RecordFailure(failedByAddress_, address);
        if (ownSession) {
            // Guessing past the lock costs the session that allowed it.
            Stmt del(*db_, "DELETE FROM sessions WHERE token = ?");
            // The token deleted is the one the request carried, which is the session that let this
            // attempt past the throttle.
            del.bind(1, c.req.session).run();
        }
        return Fail(kLoginFailed, "Benutzername oder Passwort falsch", "username");
    }
    // Blocking is checked only after the password matched, so only someone who knows the password
    // learns that the account is blocked.
    if (st.integer(3) != 0) return Fail(kBlocked, "Das Benutzerkonto ist gesperrt", "username");
    // The failures stay until they expire: the owner logging in must not
    // hand a guesser a fresh budget.
    int id = static_cast<int>(st.integer(0));
    // A token sent with the request is always ended, whoever it belonged to, before the new
    // session is created.
    if (!c.req.session.empty()) {
        Stmt del(*db_, "DELETE FROM sessions WHERE token = ?");
        del.bind(1, c.req.session).run();
    }
    // NewSession may also trim this user's older sessions down to the per-user limit.
    std::string token = NewSession(id);
    JsonValue person = JsonValue::Object();
    person.set("id", std::to_string(id));
    person.set("username", user);
    person.set("name", st.text(5));
    person.set("email", st.text(6));
    // clientstate is sent as text, like the id.
    person.set("clientstate", std::to_string(st.integer(4)));
    JsonValue result = JsonValue::Object();
    result.set("person", person);
    RpcReply r = Ok(result);
    // setSession tells the HTTP layer to hand the new token to the client.
    r.setSession = token;
    return r;
}

// Needs no login, so a client holding a stale token can still clear it. clearSession is set even
// when no token was sent or none matched.
RpcReply PortalService::UserLogout(Ctx& c) {
    if (!c.req.session.empty()) {
        Stmt del(*db_, "DELETE FROM sessions WHERE token = ?");
        del.bind(1, c.req.session).run();
    }
    RpcReply r = Ok();
    r.clearSession = true;
    return r;
}

RpcReply PortalService::UserList(Ctx&) {
    JsonValue list = JsonValue::Array();
    // Blocked users are left out, and sorting is by name without regard to case, then by id.
    Stmt st(*db_, "SELECT id, name, username FROM users WHERE blocked = 0 ORDER BY name COLLATE NOCASE, id");
    while (st.step()) {
        JsonValue u = JsonValue::Object();
        u.set("id", std::to_string(st.integer(0)));
        u.set("name", st.text(1));
        u.set("username", st.text(2));
        list.push(u);
    }
    JsonValue result = JsonValue::Object();
    result.set("userlist", list);
    return Ok(result);
}

// The user record comes as JSON in the field "user". After the checks, the name is looked up
// before CreateUser runs. blockNewUsers_ decides both the "block" result and whether the new user
// is logged in at once.
RpcReply PortalService::UserRegister(Ctx& c) {
    if (!c.req.has("user")) return Missing("user");
    JsonValue u;
    try {
        u = ParseJson(c.req.get("user"));
    } catch (const JsonError& e) {
        return Fail(kBadRequest, std::string("Ungültige Benutzerdaten: ") + e.what(), "user");
    }
    if (!u.isObject()) return Fail(kBadRequest, "Ungültige Benutzerdaten", "user");
    // Each of the four members must be non-empty; the error names the first empty one.
    for (const char* f : {"name", "username", "email", "password"})
        if (u.get(f).str().empty()) return Fail(kBadRequest, std::string("Das Feld '") + f + "' ist leer", f);
    // password2 must equal the password exactly, so a missing password2 fails when a password is
    // given.
    if (u.get("password").str() != u.get("password2").str())
        return Fail(kBadRequest, "Die Passwörter stimmen nicht überein", "password2");
    if (u.get("username").str().size() > kMaxUserName)
        return Fail(kBadRequest, "Der Benutzername ist zu lang", "username");
    // The only address check made is that an '@' is present.
    if (u.get("email").str().find('@') == std::string::npos)
        return Fail(kBadRequest, "Die E-Mail-Adresse ist ungültig", "email");
    {
        // The block scope finishes this statement before CreateUser writes to the same table.
        Stmt st(*db_, "SELECT 1 FROM users WHERE username = ?");
        st.bind(1, u.get("username").str());
        if (st.step()) return Fail(kUserExists, "Der Benutzername ist bereits vergeben", "username");
    }
    int id = CreateUser(u.get("username").str(), u.get("password").str(), u.get("name").str(), u.get("email").str(),
                        blockNewUsers_, 0);
    JsonValue result = JsonValue::Object();
    result.set("block", blockNewUsers_ ? "1" : "0");
    result.set("id", std::to_string(id));
    RpcReply r = Ok(result);
    // Only a user who is not blocked gets a session straight away.
    if (!blockNewUsers_) r.setSession = NewSession(id);
    return r;
}

// Accepts only a JSON array of strings. Empty strings are dropped, and the list is stored as JSON
// text that ApplicationGetConfig reads back.
RpcReply PortalService::UserSetCategories(Ctx& c) {
    if (!c.req.has("categories")) return Missing("categories");
    JsonValue v;
    try {
        v = ParseJson(c.req.get("categories"));
    } catch (const JsonError& e) {
        return Fail(kBadRequest, std::string("Ungültige Kategorienliste: ") + e.what(), "categories");
    }
    if (!v.isArray()) return Fail(kBadRequest, "Die Kategorienliste ist kein Feld", "categories");
    JsonValue clean = JsonValue::Array();
    for (const auto& i : v.items()) {
        if (!i.isString()) return Fail(kBadRequest, "Eine Kategorie ist kein Text", "categories");
        if (!i.str().empty()) clean.push(i);
    }
    Stmt st(*db_, "UPDATE users SET categories = ? WHERE id = ?");
    st.bind(1, clean.dump()).bind(2, c.userId).run();
    return Ok();
}

namespace {
// "userid" is optional: empty or "0" means the caller. Any other value must be a valid number
// equal to the session user. Example: "7" with session user 7 passes, "8" gives kForbidden, and
// "7x" gives kBadRequest.
bool OwnUserId(const RpcRequest& req, int session, RpcReply& fail) {
    std::string u = req.get("userid");
    if (u.empty() || u == "0") return true;
    bool ok = false;
    int id = ToInt(u, &ok);
    if (!ok) {
        fail = Fail(kBadRequest, "Die Benutzernummer ist ungültig", "userid");
        return false;
    }
    if (id != session) {
        fail = Fail(kForbidden, "Abfragen anderer Benutzer sind nicht zugänglich", "userid");
        return false;
    }
    return true;
}
}  // namespace

// Stores a JSON array whose every item is an object. The whole list is replaced; the objects
// themselves are stored without further checks.
RpcReply PortalService::UserSetBackendQueries(Ctx& c) {
    RpcReply fail;
    if (!OwnUserId(c.req, c.userId, fail)) return fail;
    if (!c.req.has("querylist")) return Missing("querylist");
    JsonValue v;
    try {
        v = ParseJson(c.req.get("querylist"));
    } catch (const JsonError& e) {
        return Fail(kBadRequest, std::string("Ungültige Abfrageliste: ") + e.what(), "querylist");
    }
    if (!v.isArray()) return Fail(kBadRequest, "Die Abfrageliste ist kein Feld", "querylist");
    for (const auto& q : v.items())
        if (!q.isObject()) return Fail(kBadRequest, "Eine Abfrage ist kein Objekt", "querylist");
    Stmt st(*db_, "UPDATE users SET querylist = ? WHERE id = ?");
    st.bind(1, v.dump()).bind(2, c.userId).run();
    return Ok();
}

// Without a stored list, or with stored text that does not parse, the answer is an empty list
// rather than an error.
RpcReply PortalService::UserGetBackendQueries(Ctx& c) {
    RpcReply fail;
    if (!OwnUserId(c.req, c.userId, fail)) return fail;
    Stmt st(*db_, "SELECT querylist FROM users WHERE id = ?");
    st.bind(1, c.userId);
    JsonValue list = JsonValue::Array();
    if (st.step() && !st.isNull(0)) {
        try {
            list = ParseJson(st.text(0));
        } catch (const JsonError&) {
            list = JsonValue::Array();
        }
    }
    JsonValue result = JsonValue::Object();
    result.set("querylist", list);
    return Ok(result);
}

// ---------------------------------------------------------------- application

RpcReply PortalService::ApplicationGetConfig(Ctx& c) {
    // Collects pools with their scenes, then the edit categories, then the user categories: the
    // caller's own stored list when it parses as an array, otherwise the global defaults.
    JsonValue config = JsonValue::Object();
    JsonValue pools = JsonValue::Array();
    Stmt ps(*db_, "SELECT id, name FROM pools ORDER BY id");
    // The scene query is prepared once and bound again for each pool.
    Stmt ss(*db_, "SELECT id, name FROM scenes WHERE poolid = ? ORDER BY id");
    while (ps.step()) {
        JsonValue p = JsonValue::Object();
        p.set("id", std::to_string(ps.integer(0)));
        p.set("name", ps.text(1));
        JsonValue scenes = JsonValue::Array();
        ss.bind(1, ps.integer(0));
        while (ss.step()) {
            JsonValue s = JsonValue::Object();
            s.set("id", std::to_string(ss.integer(0)));
            s.set("name", ss.text(1));
            scenes.push(s);
        }
        // The reset lets the statement run again with the next pool's id.
        ss.reset();
        p.set("scenes", scenes);
        pools.push(p);
    }
    config.set("pools", pools);
    JsonValue cats = JsonValue::Array();
    Stmt cs(*db_, "SELECT id, name FROM edit_categories ORDER BY id");
    while (cs.step()) {
        JsonValue e = JsonValue::Object();
        e.set("id", std::to_string(cs.integer(0)));
        e.set("name", cs.text(1));
        cats.push(e);
    }
    config.set("edit_categories", cats);
    JsonValue ucats = JsonValue::Array();
    bool own = false;
    // Callers without a session always get the global category list.
    if (c.userId != 0) {
        Stmt us(*db_, "SELECT categories FROM users WHERE id = ?");
        us.bind(1, c.userId);
        if (us.step() && !us.isNull(0)) {
            try {
                ucats = ParseJson(us.text(0));
                own = ucats.isArray();
            } catch (const JsonError&) {
            }
        }
    }
    // A stored value that fails to parse, or parses as something other than an array, also falls
    // back to the global list.
    if (!own) {
        ucats = JsonValue::Array();
        Stmt gs(*db_, "SELECT name FROM user_categories ORDER BY pos");
        while (gs.step()) ucats.push(JsonValue::String(gs.text(0)));
    }
    config.set("user_categories", ucats);
    JsonValue result = JsonValue::Object();
    result.set("config", config);
    return Ok(result);
}

// application must be non-empty. version must be present but may be empty, and an empty version
// compares as 0. Example: an offer of "2.1" against a client's "2.0.9" compares as newer and is
// reported. No row, or no newer version, gives a Nothing reply.
RpcReply PortalService::ApplicationCheckUpdate(Ctx& c) {
    if (c.req.get("application").empty()) return Missing("application");
    if (!c.req.has("version")) return Missing("version");
    Stmt st(*db_, "SELECT version, history, data FROM updates WHERE application = ?");
    st.bind(1, c.req.get("application"));
    if (!st.step() || CompareVersions(st.text(0), c.req.get("version")) <= 0)
        return Nothing("Keine Updates vorhanden");
    JsonValue result = JsonValue::Object();
    result.set("version", st.text(0));
    result.set("history", st.text(1));
    // The client holds the download against these before it starts it.
    const std::string data = st.text(2);
    // The digest covers the stored update bytes. sha256 and size are added only when the digest
    // succeeds with 32 bytes.
    unsigned char digest[32];
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr) == 1 && length == 32) {
        static const char* h = "0123456789abcdef";
        std::string hex;
        for (unsigned char c : digest) {
            hex += h[c >> 4];
            hex += h[c & 15];
        }
        result.set("sha256", hex);
        result.set("size", std::to_string(data.size()));
    }
    return Ok(result);
}

// The requested version must equal the stored version text exactly. CompareVersions is not used
// here, so "2.1" and "2.1.0" do not match.
RpcReply PortalService::ApplicationDownloadUpdate(Ctx& c) {
    std::string app = c.req.get("application");
    if (app.empty()) return Missing("application");
    if (c.req.get("version").empty()) return Missing("version");
    Stmt st(*db_, "SELECT version, filename, data FROM updates WHERE application = ?");
    st.bind(1, app);
    if (!st.step() || st.text(0) != c.req.get("version"))
        return Fail(kNotFound, "Diese Version wird nicht angeboten", "version");
    // Without a stored filename, the name is built from the application and version, e.g.
    // "app_2.1_setup.exe".
    std::string name = st.text(1).empty() ? app + "_" + st.text(0) + "_setup.exe" : st.text(1);
    return FileReply(name, "application/octet-stream", st.text(2));
}

// Takes mutex_ itself. One row per application: REPLACE overwrites an earlier offer. The
// positional VALUES follow the column order of the updates table.
void PortalService::SetUpdateOffer(const UpdateOffer& o) {
    std::lock_guard<std::mutex> lock(mutex_);
    Stmt st(*db_, "INSERT OR REPLACE INTO updates VALUES (?, ?, ?, ?, ?)");
    st.bind(1, o.application).bind(2, o.version).bind(3, o.history).bind(4, o.filename).bindBlob(5, o.data).run();
}

// Removes every offer, so CheckUpdate replies Nothing until a new offer is set.
void PortalService::ClearUpdateOffers() {
    std::lock_guard<std::mutex> lock(mutex_);
    db_->exec("DELETE FROM updates");
}

// Four queries are tried in order and the first hit wins: geo by zip, geo by city, then persons by
// zip, then persons by city. ?1 is the zip, ?2 the city and ?3 the country. Each query switches
// itself off when its key is empty, and the country narrows only the geo queries. When zip, city
// and country are all empty, the reply names zip as missing.
RpcReply PortalService::GeoDetectLocation(Ctx& c) {
    std::string country = c.req.get("country"), zip = c.req.get("zip"), city = c.req.get("city");
    if (country.empty() && zip.empty() && city.empty()) return Missing("zip");
    // Each query puts country, zip and city into columns 0 to 2, so one builder serves all four.
    auto found = [&](Stmt& st) {
        JsonValue loc = JsonValue::Object();
        loc.set("country", st.text(0));
        loc.set("zip", st.text(1));
        loc.set("city", st.text(2));
        JsonValue result = JsonValue::Object();
        result.set("location", loc);
        return Ok(result);
    };
    const char* queries[] = {
        // zip first, then city; each narrowed by the country when one is given
        "SELECT country, zip, city FROM geo WHERE ?1 <> '' AND zip = ?1 AND (?3 = '' OR country = ?3) "
        "ORDER BY city LIMIT 1",
        "SELECT country, zip, city FROM geo WHERE ?2 <> '' AND lower(city) = lower(?2) AND (?3 = '' OR country = ?3) "
        "ORDER BY zip LIMIT 1",
        "SELECT CASE WHEN country = '' THEN 'D' ELSE country END, zip, city FROM persons "
        "WHERE ?1 <> '' AND zip = ?1 AND city <> '' LIMIT 1",
        "SELECT CASE WHEN country = '' THEN 'D' ELSE country END, zip, city FROM persons "
        "WHERE ?2 <> '' AND lower(city) = lower(?2) AND zip <> '' LIMIT 1",
    };
    // Each query is prepared per attempt, and all three values are bound whether the query uses
    // them or not.
    for (const char* q : queries) {
        Stmt st(*db_, q);
        st.bind(1, zip).bind(2, city).bind(3, country);
        if (st.step()) return found(st);
    }
    return Nothing("Ort nicht gefunden");
}

// ---------------------------------------------------------------- events

bool PortalService::EventOwnedBy(int eventId, int userId, RpcReply& fail) {
    // Tells "no such event" (kNotFound) apart from "someone else's event" (kForbidden).
    Stmt st(*db_, "SELECT owner FROM events WHERE id = ?");
    st.bind(1, eventId);
    if (!st.step()) {
        fail = Fail(kNotFound, "Die Veranstaltung " + std::to_string(eventId) + " gibt es nicht", "eventid");
        return false;
    }
    if (st.integer(0) != userId) {
        fail = Fail(kForbidden, "Die Veranstaltung gehört einem anderen Benutzer", "eventid");
        return false;
    }
    return true;
}

namespace {
// The event id must parse and be positive; any other text, or 0, gives kBadRequest.
bool EventIdField(const RpcRequest& req, int& id, RpcReply& fail) {
    if (!req.has("eventid")) {
        fail = Missing("eventid");
        return false;
    }
    bool ok = false;
    id = ToInt(req.get("eventid"), &ok);
    if (!ok || id <= 0) {
        fail = Fail(kBadRequest, "Die Veranstaltungsnummer ist ungültig", "eventid");
        return false;
    }
    return true;
}
// Unlike EventIdField, any valid int passes, including 0 and negative numbers.
bool IntField(const RpcRequest& req, const char* name, int& v, RpcReply& fail) {
    if (!req.has(name)) {
        fail = Missing(name);
        return false;
    }
    bool ok = false;
    v = ToInt(req.get(name), &ok);
    if (!ok) {
        fail = Fail(kBadRequest, std::string("Das Feld '") + name + "' ist keine Zahl", name);
        return false;
    }
    return true;
}
}  // namespace

// Returns the event id that was written, 0 with error set when the text holds no readable event,
// or -1 when the event id in the text belongs to another user. forcedId > 0 is used without an
// owner check. An id in the text that is not stored gives a new row with a fresh id, not that id.
int PortalService::InsertEventText(int owner, const std::string& text, int forcedId, std::string& error) {
    IcsEvent ev;
    if (!ReadFirstEvent(text, ev, error)) return 0;
    std::vector<std::string> cats;
    // Category numbers are stored as tagged text, the same way as the scenes.
    for (int id : ev.categories) cats.push_back(std::to_string(id));
    int target = 0;
    if (forcedId > 0) {
        target = forcedId;
    } else if (ev.eventId > 0) {
        Stmt st(*db_, "SELECT owner FROM events WHERE id = ?");
        st.bind(1, ev.eventId);
        if (st.step()) {
            if (st.integer(0) != owner) {
                error = "Die Veranstaltung gehört einem anderen Benutzer";
                return -1;
            }
            target = ev.eventId;
        }
    }
    // Events are keyed by their portal id alone: an upload without one is a
    // new event, even when its UID matches a stored one (a date split off a
    // series may carry the series' UID and must not replace the series).
    Stmt st(*db_,
            "INSERT OR REPLACE INTO events (id, owner, uid, summary, dtstart, publish, supraregional, scenes, "
            "categories, country, zip, city, body, modified) VALUES (?, ?, ?, ?, ?, ?, "
            "COALESCE((SELECT supraregional FROM events WHERE id = ?1), 0), ?, ?, ?, ?, ?, ?, ?)");
    // The plain ? after ?1 take the numbers 2 to 13 in order, so the binds below line up with the
    // columns. The COALESCE keeps a stored supraregional flag across REPLACE, because that flag is
    // not part of the uploaded text. With ?1 bound NULL, the subquery finds nothing and gives 0.
    if (target > 0) st.bind(1, target);
    else st.bindNull(1);
    st.bind(2, owner).bind(3, ev.uid).bind(4, ev.summary).bind(5, ev.dtstart.format()).bind(6, ev.publishState);
    st.bind(7, JoinTagged(ev.scenes)).bind(8, JoinTagged(cats)).bind(9, ev.country).bind(10, ev.zip);
    st.bind(11, ev.city).bind(12, ev.body()).bind(13, NowText());
    st.run();
    // For a new row the id comes from SQLite.
    return target > 0 ? target : static_cast<int>(db_->lastInsertId());
}

RpcReply PortalService::EventUploadEvent(Ctx& c) {
    // The upload must carry a file part; its size is checked against kMaxEventText before any
    // parsing.
    if (!c.req.file.present) return Missing("Datei");
    std::string text;
    if (!c.req.file.ReadAll(text, kMaxEventText)) return Fail(kBadRequest, "Der Kalendertext ist zu groß", "Datei");
    std::string error;
    int id = InsertEventText(c.userId, text, 0, error);
    // -1 means an event owned by someone else, 0 means text that could not be read.
    if (id < 0) return Fail(kForbidden, error, "eventid");
    if (id == 0) return Fail(kBadRequest, error, "Datei");
    JsonValue result = JsonValue::Object();
    result.set("eventid", std::to_string(id));
    return Ok(result);
}

// The event, its highlights and its files are deleted inside one transaction that is committed at
// the end, and only after the owner check has passed.
RpcReply PortalService::EventDelete(Ctx& c) {
    int id = 0;
    RpcReply fail;
    if (!EventIdField(c.req, id, fail) || !EventOwnedBy(id, c.userId, fail)) return fail;
    Transaction tx(*db_);
    for (const char* sql : {"DELETE FROM events WHERE id = ?", "DELETE FROM highlights WHERE eventid = ?",
                            "DELETE FROM event_files WHERE eventid = ?"}) {
        Stmt st(*db_, sql);
        st.bind(1, id).run();
    }
    tx.Commit();
    return Ok();
}

// Types are "my" (the default), "user" and "selection". "my" covers the caller's own events,
// published or not. "user" shows another user's published events, and all events when the user is
// the caller. "selection" shows every published event, then filters in code by pool, scene, class
// and place. Events come sorted by start, then by id.
RpcReply PortalService::EventGetCalendar(Ctx& c) {
    std::string type = c.req.has("type") ? c.req.get("type") : "my";
    std::string sql = "SELECT id, body, supraregional, scenes, categories, country, zip, city FROM events WHERE ";
    int owner = c.userId;
    bool publishedOnly = false;
    if (type == "my") {
        sql += "owner = ?1";
    } else if (type == "user") {
        // A missing userid, or "0", means the caller.
        if (c.req.has("userid") && c.req.get("userid") != "0") {
            bool ok = false;
            owner = ToInt(c.req.get("userid"), &ok);
            if (!ok) return Fail(kBadRequest, "Die Benutzernummer ist ungültig", "userid");
            // Unpublished events are shown only when the caller asks for their own calendar.
            publishedOnly = owner != c.userId;
        }
        sql += "owner = ?1";
    } else if (type == "selection") {
        sql += "1 = 1";
        publishedOnly = true;
    } else {
        return Fail(kBadRequest, "Unbekannte Kalenderart '" + type + "'", "type");
    }
    if (publishedOnly) sql += " AND publish = 1";
    sql += " ORDER BY dtstart, id";

    // Selection filters.
    std::set<std::string> poolScenes;
    bool poolFilter = false;
    // The pool is matched by name or by id as text. A pool with no scenes still switches the
    // filter on, and then every event is dropped.
    if (type == "selection" && !c.req.get("pool").empty()) {
        poolFilter = true;
        Stmt ps(*db_,
                "SELECT s.name FROM scenes s JOIN pools p ON p.id = s.poolid "
                "WHERE p.name = ?1 OR CAST(p.id AS TEXT) = ?1");
        ps.bind(1, c.req.get("pool"));
        while (ps.step()) poolScenes.insert(Lower(ps.text(0)));
    }
    std::set<std::string> wantScenes;
    if (type == "selection") {
        // Scenes are separated by '+' and each item may be a name or an id; both the item and the
        // name found for it are kept. Example: "Salsa+3" gives "salsa" plus the lower-cased name
        // of scene 3.
        for (const auto& s : SplitOn(c.req.get("scenes"), '+')) {
            wantScenes.insert(Lower(s));
            Stmt byId(*db_, "SELECT name FROM scenes WHERE CAST(id AS TEXT) = ?");
            byId.bind(1, s);
            if (byId.step()) wantScenes.insert(Lower(byId.text(0)));
        }
    }
    std::set<int> wantClass;  // 1 lessons, 2 workshops, 3 events
    std::string categories = type == "selection" ? Lower(c.req.get("categories")) : "";
    // Only "selection" has this filter. Spaces are removed, so "Lesson + Event" gives classes 1
    // and 3. Unknown words add nothing, and when no word is known the class filter is off.
    for (const auto& w : SplitOn(categories, '+')) {
        std::string t = w;
        t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
        if (t == "lesson") wantClass.insert(1);
        else if (t == "workshop") wantClass.insert(2);
        else if (t == "event") wantClass.insert(3);
    }
    // Country and city must match whole, without regard to case; the zip matches as a prefix, so
    // "10" matches "10115".
    std::string country = type == "selection" ? Lower(c.req.get("country")) : "";
    std::string zip = type == "selection" ? c.req.get("zip") : "";
    std::string city = type == "selection" ? Lower(c.req.get("city")) : "";

    // Lines end in CRLF, as calendar text requires.
    std::string out = "BEGIN:VCALENDAR\r\nPRODID:-//OrvPortal//Lokales Portal//DE\r\nVERSION:2.0\r\nMETHOD:PUBLISH\r\n";
    Stmt st(*db_, sql.c_str());
    // The selection query has no ?1, so nothing is bound for it.
    if (type != "selection") st.bind(1, owner);
    // The highlight query is prepared once and bound again for each event that passes the filters.
    Stmt hs(*db_, "SELECT start, level FROM highlights WHERE eventid = ? ORDER BY start");
    while (st.step()) {
        auto evScenes = SplitOn(st.text(3), ',');
        auto anyScene = [&](const std::set<std::string>& want) {
            for (const auto& s : evScenes)
                if (want.count(Lower(s))) return true;
            return false;
        };
        // Scenes stored as ",a,b," are split back and compared in lower case against the wanted
        // set.
        if (poolFilter && !anyScene(poolScenes)) continue;
        if (!wantScenes.empty() && !anyScene(wantScenes)) continue;
        // A stored category number belongs to class number / 100. Example: 105 is class 1 and 230
        // is class 2. One matching category is enough.
        if (!wantClass.empty()) {
            bool hit = false;
            for (const auto& cat : SplitOn(st.text(4), ','))
                if (wantClass.count(std::atoi(cat.c_str()) / 100)) hit = true;
            if (!hit) continue;
        }
        if (!country.empty() && Lower(st.text(5)) != country) continue;
        if (!zip.empty() && st.text(6).compare(0, zip.size(), zip) != 0) continue;
        if (!city.empty() && Lower(st.text(7)) != city) continue;
        int id = static_cast<int>(st.integer(0));
        std::vector<std::pair<CalTime, int>> highlights;
        // Highlights are read in start order and parsed into calendar times before RenderEvent
        // gets them.
        hs.bind(1, id);
        while (hs.step()) highlights.emplace_back(CalTime::Parse(hs.text(0)), static_cast<int>(hs.integer(1)));
        hs.reset();
        // RenderEvent gets the stored body together with the id, the supraregional flag and the
        // highlights.
        out += RenderEvent(st.text(1), id, static_cast<int>(st.integer(2)), highlights);
    }
    out += "END:VCALENDAR\r\n";
    return FileReply("Calendar.ics", "text/calendar; charset=utf-8", out);
}

// A spooled upload goes into the row piece by piece, never whole in memory.
void PortalService::StoreFile(const char* table, int key, const std::string& name,
                              const std::string& type, const UploadPart& part) {
    // Both file tables are (owner key, filename, content_type, data).
    Transaction tx(*db_);
    // zeroblob reserves the full size, so the blob can be written in place afterwards. REPLACE
    // overwrites an earlier file with the same key and name. The table name is spliced in and
    // comes from the two literal callers only.
    std::string sql = std::string("INSERT OR REPLACE INTO ") + table + " VALUES (?, ?, ?, zeroblob(?))";
    Stmt st(*db_, sql.c_str());
    st.bind(1, key).bind(2, name).bind(3, type).bind(4, static_cast<int64_t>(part.size())).run();
    // The row id of the row just written is what sqlite3_blob_open needs.
    const int64_t row = db_->lastInsertId();
    if (part.size() > 0) {
        sqlite3_blob* blob = nullptr;
        // The flag 1 opens the blob for writing. The handle is closed before throwing, so nothing
        // is left open.
        if (sqlite3_blob_open(db_->handle(), "main", table, "data", row, 1, &blob) != SQLITE_OK) {
            sqlite3_blob_close(blob);
            throw DbError("cannot write the file: " + db_->errorText());
        }
        std::string piece;
        // Pieces of 1 MiB keep at most that much of a spooled upload in memory at once.
        const size_t step = 1u << 20;
        bool ok = true;
        // The loop stops at the first failed read or write.
        for (size_t off = 0; ok && off < part.size(); off += step) {
            const size_t n = std::min(step, part.size() - off);
            if (part.spool) {
                piece.resize(n);
                ok = part.spool->ReadAt(off, piece.data(), n);
            } else {
                // A part already in memory is copied in the same pieces, so one write path serves
                // both kinds.
                piece.assign(part.data, off, n);
            }
            ok = ok && sqlite3_blob_write(blob, piece.data(), static_cast<int>(n), static_cast<int>(off)) == SQLITE_OK;
        }
        sqlite3_blob_close(blob);
        // The throw skips Commit, and Handle turns the exception into a server-error reply.
        if (!ok) throw DbError("cannot write the file");
    }
    tx.Commit();
}

// The event id and ownership are checked before the file is looked at, so a refused request does
// no file work.
RpcReply PortalService::EventSetFile(Ctx& c) {
    int id = 0;
    RpcReply fail;
    if (!EventIdField(c.req, id, fail) || !EventOwnedBy(id, c.userId, fail)) return fail;
    if (!c.req.file.present) return Missing("Datei");
    std::string name;
    if (!CleanFileName(c.req.file.filename, name)) return Fail(kBadRequest, "Ungültiger Dateiname", "filename");
    // An upload sent as octet-stream is stored with the type guessed from its cleaned name.
    std::string type = StoredContentType(c.req.file.contentType, name);
    StoreFile("event_files", id, name, type, c.req.file);
    JsonValue result = JsonValue::Object();
    result.set("filename", name);
    result.set("size", std::to_string(c.req.file.size()));
    return Ok(result);
}

// The caller's own events and published events are readable. Any other event is reported as not
// existing rather than forbidden. The file name must match exactly and is sent back as requested.
RpcReply PortalService::EventGetFile(Ctx& c) {
    int id = 0;
    RpcReply fail;
    if (!EventIdField(c.req, id, fail)) return fail;
    if (c.req.get("filename").empty()) return Missing("filename");
    Stmt ev(*db_, "SELECT owner, publish FROM events WHERE id = ?");
    ev.bind(1, id);
    if (!ev.step() || (ev.integer(0) != c.userId && ev.integer(1) != 1))
        return Fail(kNotFound, "Die Veranstaltung " + std::to_string(id) + " gibt es nicht", "eventid");
    Stmt st(*db_, "SELECT content_type, data FROM event_files WHERE eventid = ? AND filename = ?");
    st.bind(1, id).bind(2, c.req.get("filename"));
    if (!st.step()) return Fail(kNotFound, "Die Datei gibt es nicht", "filename");
    return FileReply(c.req.get("filename"), st.text(0), st.text(1));
}

RpcReply PortalService::EventDeleteFile(Ctx& c) {
    int id = 0;
    RpcReply fail;
    // Only the event's owner may delete its files.
    if (!EventIdField(c.req, id, fail) || !EventOwnedBy(id, c.userId, fail)) return fail;
    if (c.req.get("filename").empty()) return Missing("filename");
    Stmt st(*db_, "DELETE FROM event_files WHERE eventid = ? AND filename = ?");
    st.bind(1, id).bind(2, c.req.get("filename")).run();
    // changes() counts the rows of the DELETE above, so 0 means the name did not exist.
    if (db_->changes() == 0) return Fail(kNotFound, "Die Datei gibt es nicht", "filename");
    return Ok();
}

// Records a post of the caller's own event after checking, in order, the event id, a numeric
// eventnr and ownership. The event must be published. Each call adds a new row, and its row id
// comes back as postid.
RpcReply PortalService::FacebookSetEvent(Ctx& c) {
    int id = 0, nr = 0;
    RpcReply fail;
    if (!EventIdField(c.req, id, fail) || !IntField(c.req, "eventnr", nr, fail) || !EventOwnedBy(id, c.userId, fail))
        return fail;
    Stmt ev(*db_, "SELECT publish FROM events WHERE id = ?");
    ev.bind(1, id);
    if (!ev.step() || ev.integer(0) != 1)
        return Fail(kNotPublished, "Die Veranstaltung ist nicht veröffentlicht", "eventid");
    Stmt st(*db_, "INSERT INTO facebook_posts (eventid, eventnr, userid, posted) VALUES (?, ?, ?, ?)");
    st.bind(1, id).bind(2, nr).bind(3, c.userId).bind(4, NowText()).run();
    JsonValue result = JsonValue::Object();
    result.set("eventid", std::to_string(id));
    result.set("eventnr", std::to_string(nr));
    result.set("postid", std::to_string(db_->lastInsertId()));
    return Ok(result);
}

// Only the key "supraregional" with the value 0 or 1 is accepted. The field checks run before the
// owner check, so a malformed request gets kBadRequest even for another user's event.
RpcReply PortalService::EventSetValue(Ctx& c) {
    int id = 0, nr = 0, value = 0;
    RpcReply fail;
    if (!EventIdField(c.req, id, fail) || !IntField(c.req, "eventnr", nr, fail)) return fail;
    if (c.req.get("key").empty()) return Missing("key");
    if (c.req.get("key") != "supraregional")
        return Fail(kBadRequest, "Unbekannter Schlüssel '" + c.req.get("key") + "'", "key");
    if (!IntField(c.req, "value", value, fail)) return fail;
    if (value != 0 && value != 1) return Fail(kBadRequest, "Der Wert muss 0 oder 1 sein", "value");
    if (!EventOwnedBy(id, c.userId, fail)) return fail;
    Stmt st(*db_, "UPDATE events SET supraregional = ?, modified = ? WHERE id = ?");
    st.bind(1, value).bind(2, NowText()).bind(3, id).run();
    JsonValue result = JsonValue::Object();
    result.set("key", "supraregional");
    result.set("value", std::to_string(value));
    return Ok(result);
}

// Level 0 removes the highlight, and levels 1 to 9 set or replace it. Dates are expanded up to two
// years ahead. Example: eventnr 3 needs index 2, so three dates are asked for; an event with only
// two dates before the horizon gets kNotFound.
RpcReply PortalService::EventSetHighlight(Ctx& c) {
    int id = 0, nr = 0, level = 0;
    RpcReply fail;
    if (!EventIdField(c.req, id, fail) || !IntField(c.req, "eventnr", nr, fail) ||
        !IntField(c.req, "level", level, fail))
        return fail;
    if (level < 0 || level > 9) return Fail(kBadRequest, "Die Stufe muss zwischen 0 und 9 liegen", "level");
    if (!EventOwnedBy(id, c.userId, fail)) return fail;
    Stmt ev(*db_, "SELECT body FROM events WHERE id = ?");
    ev.bind(1, id);
    // The row exists because EventOwnedBy found it just before, under the same lock.
    ev.step();
    IcsEvent parsed = ReadEventBody(ev.text(0));
    // Dates are numbered from 1; the client sends 0 for a date it could not
    // find, which must not land on the first date.
    size_t index = nr < 1 ? 0 : static_cast<size_t>(nr - 1);
    std::vector<CalTime> dates = nr < 1 ? std::vector<CalTime>{} : ExpandOccurrences(parsed, Horizon(), index + 1);
    if (index >= dates.size())
        return Fail(kNotFound, "Die Veranstaltung hat keinen Termin " + std::to_string(nr), "eventnr");
    // The highlight is keyed by the formatted start of that date, the same text EventGetCalendar
    // parses back.
    std::string start = dates[index].format();
    if (level == 0) {
        Stmt del(*db_, "DELETE FROM highlights WHERE eventid = ? AND start = ?");
        del.bind(1, id).bind(2, start).run();
    } else {
        Stmt ins(*db_, "INSERT OR REPLACE INTO highlights VALUES (?, ?, ?)");
        ins.bind(1, id).bind(2, start).bind(3, level).run();
    }
    JsonValue result = JsonValue::Object();
    result.set("level", std::to_string(level));
    result.set("date", start);
    return Ok(result);
}

// The receiver must exist and not be blocked. Handing an event to someone else also needs that
// user's grant for this sender, stored by AllowHandOver. Only the owner changes; files and
// highlights stay with the event id.
RpcReply PortalService::EventSetUser(Ctx& c) {
    int id = 0, user = 0;
    RpcReply fail;
    if (!EventIdField(c.req, id, fail) || !IntField(c.req, "userid", user, fail) || !EventOwnedBy(id, c.userId, fail))
        return fail;
    Stmt u(*db_, "SELECT 1 FROM users WHERE id = ? AND blocked = 0");
    u.bind(1, user);
    if (!u.step()) return Fail(kNotFound, "Den Benutzer " + std::to_string(user) + " gibt es nicht", "userid");
    // Nobody gets events pushed into their calendar: the receiver must
    // have agreed to take events from this sender.
    if (user != c.userId) {
        Stmt g(*db_, "SELECT 1 FROM handover_grants WHERE receiver = ? AND sender = ?");
        g.bind(1, user).bind(2, c.userId);
        if (!g.step())
            return Fail(kForbidden, "Der Benutzer " + std::to_string(user) + " nimmt keine Veranstaltungen von Ihnen an",
                        "userid");
    }
    Stmt st(*db_, "UPDATE events SET owner = ?, modified = ? WHERE id = ?");
    st.bind(1, user).bind(2, NowText()).bind(3, id).run();
    JsonValue result = JsonValue::Object();
    result.set("eventid", std::to_string(id));
    result.set("userid", std::to_string(user));
    return Ok(result);
}

// ---------------------------------------------------------------- persons

namespace {

// Reads the columns in PersonColumns order and returns every member as text, with the id first.
JsonValue PersonJson(Stmt& st) {
    // Column 0 is the id, the rest follow kPersonFields.
    JsonValue p = JsonValue::Object();
    p.set("id", std::to_string(st.integer(0)));
    for (size_t i = 0; i < kPersonFieldCount; ++i) p.set(kPersonFields[i], st.text(static_cast<int>(i) + 1));
    return p;
}

// Builds "id, fullname, ..., text" from kPersonFields, so the column list and PersonJson cannot
// get out of step.
std::string PersonColumns() {
    std::string cols = "id";
    for (auto* f : kPersonFields) cols += std::string(", ") + f;
    return cols;
}

// persid must be a positive number, just as eventid must be.
bool PersonIdField(const RpcRequest& req, int& id, RpcReply& fail) {
    if (!req.has("persid")) {
        fail = Missing("persid");
        return false;
    }
    bool ok = false;
    id = ToInt(req.get("persid"), &ok);
    if (!ok || id <= 0) {
        fail = Fail(kBadRequest, "Die Personennummer ist ungültig", "persid");
        return false;
    }
    return true;
}

// Checks only that the person exists, not who owns it, for the read-only methods.
bool PersonExists(Db& db, int id, RpcReply& fail) {
    Stmt st(db, "SELECT 1 FROM persons WHERE id = ?");
    st.bind(1, id);
    if (st.step()) return true;
    fail = Fail(kNotFound, "Die Person " + std::to_string(id) + " gibt es nicht", "persid");
    return false;
}

}  // namespace

// Everybody may read the address book; only the user who made a record
// changes it or its pictures.
bool PortalService::PersonOwnedBy(int personId, int userId, RpcReply& fail) {
    // A NULL owner matches no user, so such a record can be read but not changed.
    Stmt st(*db_, "SELECT owner FROM persons WHERE id = ?");
    st.bind(1, personId);
    if (!st.step()) {
        fail = Fail(kNotFound, "Die Person " + std::to_string(personId) + " gibt es nicht", "persid");
        return false;
    }
    if (st.isNull(0) || st.integer(0) != userId) {
        fail = Fail(kForbidden, "Die Person gehört einem anderen Benutzer", "persid");
        return false;
    }
    return true;
}

// Expects JSON of the form {"pers": {...}, "perscat": [...]}, plus an optional "category" field. A
// given id must belong to the caller. Without an id, a record of the caller's with the same
// fullname, zip and city is merged into; otherwise a blank row is inserted, and then each member
// is updated.
RpcReply PortalService::PersonSave(Ctx& c) {
    if (!c.req.has("person")) return Missing("person");
    JsonValue rec;
    try {
        rec = ParseJson(c.req.get("person"));
    } catch (const JsonError& e) {
        return Fail(kBadRequest, std::string("Ungültige Personendaten: ") + e.what(), "person");
    }
    const JsonValue& pers = rec.get("pers");
    if (!rec.isObject() || !pers.isObject()) return Fail(kBadRequest, "Die Personendaten haben kein 'pers'", "pers");
    if (pers.get("fullname").str().empty()) return Fail(kBadRequest, "Der Name fehlt", "fullname");
    bool ok = true;
    // A missing "id" means a new record, but an empty or non-numeric id gives kBadRequest.
    int id = pers.has("id") ? ToInt(pers.get("id").str(), &ok) : 0;
    if (!ok || id < 0) return Fail(kBadRequest, "Die Personennummer ist ungültig", "id");

    std::vector<std::string> cats;
    // Unknown categories are dropped without an error, and known ones are stored in lower case.
    bool catsGiven = rec.get("perscat").isArray();
    for (const auto& v : rec.get("perscat").items())
        if (IsPersonCat(Lower(v.str()))) cats.push_back(Lower(v.str()));
    std::string extra = Lower(c.req.get("category"));
    if (IsPersonCat(extra)) cats.push_back(extra);

    std::vector<std::pair<std::string, std::string>> given;
    // Only members present in pers are written. params is never taken from pers; it is built from
    // the rooms array below.
    for (auto* f : kPersonFields)
        if (pers.has(f) && std::string(f) != "params") given.emplace_back(f, pers.get(f).str());
    if (pers.get("rooms").isArray()) {
        std::string params;
        int n = 0;
        for (const auto& r : pers.get("rooms").items()) {
            if (r.str().empty()) continue;
            char key[16];
            // Example: rooms ["A", "", "B"] give "ROOM01=A\r\nROOM02=B\r\n". Empty rooms do not
            // use up a number.
            std::snprintf(key, sizeof key, "ROOM%02d=", ++n);
            params += key + r.str() + "\r\n";
        }
        given.emplace_back("params", params);
    }

    // The lookup, insert, updates and category rows all run in one transaction. An ownership
    // refusal returns before Commit.
    Transaction tx(*db_);
    bool mergeOnly = false;
    if (id == 0) {
        // An address sent again (same name and place) is the same person,
        // as long as it is one of the sender's own.
        Stmt dup(*db_, "SELECT id FROM persons WHERE fullname = ? AND zip = ? AND city = ? AND owner = ?");
        // The match uses exact text and only the sender's own records.
        dup.bind(1, pers.get("fullname").str()).bind(2, pers.get("zip").str()).bind(3, pers.get("city").str());
        dup.bind(4, c.userId);
        if (dup.step()) {
            id = static_cast<int>(dup.integer(0));
            mergeOnly = true;
        }
    } else {
        RpcReply fail;
        if (!PersonOwnedBy(id, c.userId, fail)) return fail;
    }
    if (id == 0) {
        // The row starts with an empty fullname; the update loop then fills it, because the check
        // above guarantees fullname is given.
        Stmt ins(*db_, "INSERT INTO persons (fullname, modified, owner) VALUES ('', ?, ?)");
        ins.bind(1, NowText()).bind(2, c.userId).run();
        id = static_cast<int>(db_->lastInsertId());
    }
    // One UPDATE per given member, and each one also sets modified.
    for (const auto& g : given) {
        // Column names come from the fixed member table, never from the request.
        std::string sql = "UPDATE persons SET " + g.first + " = ?, modified = ? WHERE id = ?";
        // When merging, a member is written only where the stored column is NULL or empty, so
        // existing data is never overwritten.
        if (mergeOnly) sql += " AND (" + g.first + " IS NULL OR " + g.first + " = '')";
        Stmt up(*db_, sql.c_str());
        up.bind(1, g.second).bind(2, NowText()).bind(3, id).run();
    }
    // A given perscat array replaces the stored categories, but not when merging; a merge only
    // adds categories.
    if (catsGiven && !mergeOnly) {
        Stmt del(*db_, "DELETE FROM person_categories WHERE persid = ?");
        del.bind(1, id).run();
    }
    // OR IGNORE skips categories the person already has, including a repeat from the "category"
    // field.
    Stmt ic(*db_, "INSERT OR IGNORE INTO person_categories VALUES (?, ?)");
    for (const auto& cat : cats) {
        ic.bind(1, id).bind(2, cat).run();
        ic.reset();
    }
    tx.Commit();
    JsonValue result = JsonValue::Object();
    result.set("id", std::to_string(id));
    return Ok(result);
}

// Looks up by a non-zero persid or by exact fullname, taking the lowest id when several match. Any
// logged-in user may read any record. Without a match the reply is Nothing, not an error.
RpcReply PortalService::PersonRead(Ctx& c) {
    std::string sql = "SELECT " + PersonColumns() + " FROM persons WHERE ";
    std::string key;
    if (c.req.has("persid") && c.req.get("persid") != "0") {
        int id = 0;
        RpcReply fail;
        if (!PersonIdField(c.req, id, fail)) return fail;
        sql += "id = ?";
        key = std::to_string(id);
    } else if (!c.req.get("fullname").empty()) {
        sql += "fullname = ? ORDER BY id";
        key = c.req.get("fullname");
    } else {
        return Missing("persid");
    }
    Stmt st(*db_, sql.c_str());
    st.bind(1, key);
    if (!st.step()) return Nothing("Keine Person gefunden");
    JsonValue result = JsonValue::Object();
    result.set("person", PersonJson(st));
    return Ok(result);
}

// The person must exist. Its categories come back sorted, each as an object with "perscat".
RpcReply PortalService::PersonGetCategories(Ctx& c) {
    int id = 0;
    RpcReply fail;
    if (!PersonIdField(c.req, id, fail) || !PersonExists(*db_, id, fail)) return fail;
    Stmt st(*db_, "SELECT category FROM person_categories WHERE persid = ? ORDER BY category");
    st.bind(1, id);
    JsonValue table = JsonValue::Array();
    while (st.step()) {
        JsonValue e = JsonValue::Object();
        e.set("perscat", st.text(0));
        table.push(e);
    }
    JsonValue result = JsonValue::Object();
    result.set("table", table);
    return Ok(result);
}

// category must be one of the known ones. field defaults to fullname and must pass IsPersonField
// before it is spliced into the SQL. value is a substring compared without regard to case.
// Example: field "city" with value "ber" lists every city containing "ber". The sort follows field
// and direction, with id breaking ties.
RpcReply PortalService::PersonGetList(Ctx& c) {
    std::string cat = Lower(c.req.get("category"));
    if (cat.empty()) return Missing("category");
    if (!IsPersonCat(cat)) return Fail(kBadRequest, "Unbekannte Personenkategorie '" + c.req.get("category") + "'", "category");
    std::string field = c.req.get("field").empty() ? "fullname" : c.req.get("field");
    if (!IsPersonField(field)) return Fail(kBadRequest, "Unbekanntes Feld '" + field + "'", "field");
    std::string dir = Lower(c.req.get("direction"));
    if (!dir.empty() && dir != "asc" && dir != "desc")
        return Fail(kBadRequest, "Die Richtung muss ASC oder DESC sein", "direction");
    std::string sql = "SELECT " + PersonColumns() +
                      " FROM persons WHERE id IN (SELECT persid FROM person_categories WHERE category = ?1) "
                      "AND (?2 = '' OR instr(lower(COALESCE(" + field + ", '')), lower(?2)) > 0) ORDER BY " +
                      (field == "id" ? std::string("id") : field + " COLLATE NOCASE") +
                      (dir == "desc" ? " DESC" : " ASC") + ", id";
    Stmt st(*db_, sql.c_str());
    // ?1 is the category and ?2 the search value; an empty value switches the substring filter
    // off.
    st.bind(1, cat).bind(2, c.req.get("value"));
    JsonValue table = JsonValue::Array();
    while (st.step()) table.push(PersonJson(st));
    JsonValue result = JsonValue::Object();
    bool empty = table.items().empty();
    result.set("table", table);
    // An empty list is answered with Nothing, which still carries the empty table.
    return empty ? Nothing("Keine Personen gefunden", result) : Ok(result);
}

// Same path as EventSetFile, but for a person record, and only its owner may add pictures.
RpcReply PortalService::PersonSetFile(Ctx& c) {
    int id = 0;
    RpcReply fail;
    if (!PersonIdField(c.req, id, fail) || !PersonOwnedBy(id, c.userId, fail)) return fail;
    if (!c.req.file.present) return Missing("Datei");
    std::string name;
    if (!CleanFileName(c.req.file.filename, name)) return Fail(kBadRequest, "Ungültiger Dateiname", "filename");
    std::string type = StoredContentType(c.req.file.contentType, name);
    StoreFile("person_files", id, name, type, c.req.file);
    JsonValue result = JsonValue::Object();
    result.set("filename", name);
    result.set("size", std::to_string(c.req.file.size()));
    return Ok(result);
}

// Any logged-in user may fetch a person's files. An exact name is tried first, then a stored name
// that is the requested name plus an extension, taken in alphabetical order. Example: "logo" finds
// "logo.jpg" before "logo.png", and the reply then carries the stored name.
RpcReply PortalService::PersonGetFile(Ctx& c) {
    int id = 0;
    RpcReply fail;
    if (!PersonIdField(c.req, id, fail)) return fail;
    if (c.req.get("filename").empty()) return Missing("filename");
    Stmt st(*db_, "SELECT content_type, data FROM person_files WHERE persid = ? AND filename = ?");
    st.bind(1, id).bind(2, c.req.get("filename"));
    if (!st.step()) {
        // The client asks for "logo" and the like without extension.
        Stmt pre(*db_,
                 "SELECT content_type, data, filename FROM person_files WHERE persid = ? AND "
                 "substr(filename, 1, length(?2) + 1) = ?2 || '.' ORDER BY filename LIMIT 1");
        pre.bind(1, id).bind(2, c.req.get("filename"));
        if (!pre.step()) return Fail(kNotFound, "Die Datei gibt es nicht", "filename");
        return FileReply(pre.text(2), pre.text(0), pre.text(1));
    }
    return FileReply(c.req.get("filename"), st.text(0), st.text(1));
}

RpcReply PortalService::PersonDeleteFile(Ctx& c) {
    int id = 0;
    RpcReply fail;
    // Only the person's owner may delete its files.
    if (!PersonIdField(c.req, id, fail) || !PersonOwnedBy(id, c.userId, fail)) return fail;
    if (c.req.get("filename").empty()) return Missing("filename");
    Stmt st(*db_, "DELETE FROM person_files WHERE persid = ? AND filename = ?");
    st.bind(1, id).bind(2, c.req.get("filename")).run();
    if (db_->changes() == 0) return Fail(kNotFound, "Die Datei gibt es nicht", "filename");
    return Ok();
}

}  // namespace orvportal
