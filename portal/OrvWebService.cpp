/*
 * Sends the portal's HTTP POST requests through libcurl and keeps a SQLite log of them, with
 * helpers for form and multipart bodies, download storage and SHA-256 hashing. Callers fill three
 * OrvHTTPBuffers (object path, header block, body) and pick a sink through PostToStream,
 * PostToBuffer, PostToFile or CallJson. Each of these runs Post, which builds the URL and header
 * list, runs curl and hands the body to the sink in pieces. HeaderCallback keeps five headers in
 * hdr* fields, and origin_ records who answered. Those fields are reset at the start of each
 * request and read afterwards, so StoreDownload must follow the PostToFile whose headers it uses.
 * The internet and connection handles are made lazily by Connect and reused until CloseHandles.
 */
#include "portal/OrvWebService.h"

#include "app/OrvLanguageLib.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <random>
#include <sstream>
#include <string_view>

#include "app/OrvCalendarConfig.h"
#include "base/OrvDatabase.h"
#include "base/OrvText.h"
#include "portal/OrvWebServiceJoomla.h"

namespace {

// Holds the one pointer that Instance() returns; constructors fill it only while it is empty and
// the destructor clears it only when it points to itself, so the first object made stays
// registered.
OrvWebService*& TheInstance()
{
    static OrvWebService* instance = nullptr;
    return instance;
}

// Used when the configuration has no value; the local portal service
// listens there by default.
const char* const kDefaultHost = "127.0.0.1:8080";
// Post appends this as the object path whenever the caller's object buffer is empty.
const char* const kDefaultServicePath = "rpc.php?";

// A reservation from "Content-Length" larger than this is not trusted; the
// buffer then grows with the data that really arrives.
const size_t kMaxReserve = 64u * 1024u * 1024u;

// Incremental SHA-256.
class Sha256 {
public:
    // When allocation or initialisation fails, ctx_ stays null; Update then returns false and Hex
    // returns empty, and callers test those results.
    Sha256() : ctx_(EVP_MD_CTX_new())
    {
        if (ctx_ && EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr) != 1) {
            EVP_MD_CTX_free(ctx_);
            ctx_ = nullptr;
        }
    }
    // EVP_MD_CTX_free does nothing with null, so this also covers a failed constructor.
    ~Sha256() { EVP_MD_CTX_free(ctx_); }
    // Copying is removed because two copies would free the same context.
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    bool Update(const char* data, size_t n) { return ctx_ && EVP_DigestUpdate(ctx_, data, n) == 1; }
    // Lower-case hex; empty when hashing failed.
    std::string Hex()
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        // EVP_DigestFinal_ex finishes the digest, so Hex belongs after the last Update; for
        // SHA-256 it yields 32 bytes, which become 64 hex characters.
        if (!ctx_ || EVP_DigestFinal_ex(ctx_, digest, &length) != 1) return {};
        static const char hex[] = "0123456789abcdef";
        std::string out;
        for (unsigned int i = 0; i < length; ++i) {
            // High nibble first: the byte 0x3f becomes "3f".
            out += hex[digest[i] >> 4];
            out += hex[digest[i] & 15];
        }
        return out;
    }

private:
    EVP_MD_CTX* ctx_;
};

// A numbered text with its one "%s" filled in.
std::string Filled(int number, const std::string& value)
{
    // Only the first "%s" is replaced; a text without one comes back unchanged and the value is
    // dropped.
    std::string text = OrvText(number);
    const std::size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, value);
    return text;
}

// Rounds up to whole MiB: 1 byte gives "1", 1048576 gives "1", 1048577 gives "2" and 0 gives "0".
std::string MiBText(uint64_t bytes)
{
    return std::to_string((bytes + 1024 * 1024 - 1) / (1024 * 1024));
}

// Loops because write may store fewer bytes than asked; EINTR retries, any other error returns
// false after part of the data may already be written.
bool WriteAllTo(int fd, const char* data, size_t length)
{
    while (length > 0) {
        ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// Compares a header name that is counted, not NUL-terminated, against a C string, ignoring ASCII
// case; the lengths must match, so "Content-Length " with a blank before the colon does not match.
bool EqualsNoCase(const char* a, size_t alen, const char* b)
{
    size_t blen = std::strlen(b);
    if (alen != blen) return false;
    for (size_t i = 0; i < alen; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// URL of a request from the host ("name[:port]", optionally with scheme)
// and the object path. Bytes that a URL cannot carry raw (blanks, control
// and high bytes, "#") are percent-encoded; everything else goes as given.
std::string BuildURL(const std::string& host, const char* object)
{
    std::string url;
    std::string h = host;
    if (h.compare(0, 7, "http://") != 0 && h.compare(0, 8, "https://") != 0) url = "http://";
    while (!h.empty() && h.back() == '/') h.pop_back();
    url += h;
    if (*object != '/') url += '/';
    static const char hex[] = "0123456789ABCDEF";
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(object); *p; ++p) {
        unsigned char c = *p;
        // A blank becomes "%20" and "#" "%23"; "%" itself passes unchanged, so text the caller
        // already encoded is not encoded twice.
        if (c <= 0x20 || c >= 0x7F || c == '#') {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        } else {
            url += static_cast<char>(c);
        }
    }
    return url;
}

// The host part of a URL as curl reads it; empty when it has none.
std::string HostOfURL(const std::string& url)
{
    // Uses curl's own URL parser, so the host tested for loopback is the one curl reads from the
    // same URL.
    std::string host;
    CURLU* parsed = curl_url();
    char* part = nullptr;
    if (parsed && curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &part, 0) == CURLUE_OK && part)
        host = part;
    // curl_free and curl_url_cleanup accept null, so this cleanup runs on every path, including a
    // failed parse.
    curl_free(part);
    curl_url_cleanup(parsed);
    return host;
}

// Calls curl_global_init once; the function-local static in EnsureCurlGlobal makes the first call
// construct it and later calls do nothing.
struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

void EnsureCurlGlobal()
{
    static CurlGlobal global;
    (void)global;
}

}  // namespace

// ---------------------------------------------------------------------------
// OrvFileToMem

int OrvFileToMem::Map(const char* path)
{
    // Unmap first, so a second Map never keeps the earlier mapping alive.
    Unmap();
    // A null or empty path fails with ENOENT without touching the file system.
    if (!path || !*path) return ENOENT;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    // Failures return positive errno values; AppendFile turns them negative.
    if (fd < 0) return errno;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int e = errno;
        ::close(fd);
        return e;
    }
    // Anything that is not a regular file (directory, device, pipe) is refused with EISDIR,
    // whatever kind it really is.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return EISDIR;
    }
    size_ = static_cast<size_t>(st.st_size);
    // An empty file is not mapped, since a zero-length mmap fails; it still counts as mapped, with
    // data_ null and size 0.
    if (size_ > 0) {
        void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
        if (p == MAP_FAILED) {
            int e = errno;
            ::close(fd);
            size_ = 0;
            return e;
        }
        data_ = static_cast<char*>(p);
    }
    ::close(fd);
    mapped_ = true;
    return 0;
}

void OrvFileToMem::Unmap()
{
    // munmap runs only when something was mapped; an empty file left data_ null.
    if (data_) ::munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
    mapped_ = false;
}

// ---------------------------------------------------------------------------
// OrvHTTPBuffer

OrvHTTPBuffer::~OrvHTTPBuffer() { delete[] data_; }

// Zero or negative length, or null bytes, add nothing and return 0; otherwise the return is
// length. One extra byte is always allocated so the text stays NUL-terminated.
int OrvHTTPBuffer::Append(int length, const char* bytes)
{
    if (length <= 0 || !bytes) return 0;
    size_t n = static_cast<size_t>(length);
    if (!data_) {
        // First allocation: 2048 bytes, or n + 2048 when n is larger; a first append of 5000 bytes
        // gives capacity 7048.
        capacity_ = n > 2048 ? n + 2048 : 2048;
        data_ = new char[capacity_ + 1];
        length_ = 0;
        data_[0] = 0;
    }
    if (length_ + n > capacity_) {
        // Growing by half at least keeps a long reply read in small pieces
        // linear in time.
        size_t wanted = length_ + n + 2048;
        // Example: capacity 2048, length 2000, append 100: wanted is 4148, half growth gives 3072,
        // so 4148 is taken.
        size_t grownCapacity = capacity_ + capacity_ / 2;
        if (grownCapacity < wanted) grownCapacity = wanted;
        char* grown = new char[grownCapacity + 1];
        std::memcpy(grown, data_, length_);
        delete[] data_;
        data_ = grown;
        capacity_ = grownCapacity;
    }
    std::memcpy(data_ + length_, bytes, n);
    length_ += n;
    data_[length_] = 0;
    return length;
}

int OrvHTTPBuffer::Append(const char* text)
{
    if (!text) return 0;
    return Append(static_cast<int>(std::strlen(text)), text);
}

// Maps the file, copies it into the buffer and unmaps again; returns the bytes appended or the
// negated errno from Map.
int OrvHTTPBuffer::AppendFile(const char* path)
{
    int error = map_.Map(path);
    if (error != 0) return -error;
    int count = 0;
    // Append takes an int count; larger files are appended in slices.
    const char* p = map_.Data();
    size_t left = map_.Size();
    while (left > 0) {
        // Slices of 1 GiB fit the int count that Append takes.
        int slice = left > (1u << 30) ? (1 << 30) : static_cast<int>(left);
        Append(slice, p);
        p += slice;
        left -= static_cast<size_t>(slice);
        count += slice;
    }
    map_.Unmap();
    return count;
}

// Keeps the allocation; only the length goes back to zero.
void OrvHTTPBuffer::Clear()
{
    length_ = 0;
    if (data_) data_[0] = 0;
}

// Drops the allocation; with capacity 0 data_ stays null and the next Append allocates afresh.
void OrvHTTPBuffer::Reset(size_t capacity)
{
    delete[] data_;
    data_ = nullptr;
    capacity_ = 0;
    length_ = 0;
    if (capacity > 0) {
        data_ = new char[capacity + 1];
        data_[0] = 0;
        capacity_ = capacity;
    }
}

// ---------------------------------------------------------------------------
// OrvLogCounter

void OrvLogCounter::Set(int value)
{
    // The value is stored before any listener is told, so a listener reading the counter sees the
    // new value.
    value_ = value;
    // Copy: a listener may unsubscribe while being told.
    auto listeners = listeners_;
    for (auto& l : listeners)
        if (l.second) l.second(value_);
}

// Ids come from nextId_ and only grow, so an id is not handed out twice by one counter.
int OrvLogCounter::Subscribe(Listener listener)
{
    int id = nextId_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

// Removes the first listener with that id; an unknown id is ignored.
void OrvLogCounter::Unsubscribe(int id)
{
    for (auto it = listeners_.begin(); it != listeners_.end(); ++it)
        if (it->first == id) {
            listeners_.erase(it);
            return;
        }
}

// ---------------------------------------------------------------------------
// Form values and multipart layout

void OrvPortalContentType(const char* fileName, std::string& contentType, std::string& transferEncoding)
{
    // The extension is the text after the last dot and is compared case-sensitively: "photo.JPG"
    // becomes an octet stream, "a.tar.gz" is looked up as "gz".
    const char* dot = fileName ? std::strrchr(fileName, '.') : nullptr;
    std::string ext = dot ? dot + 1 : "";
    contentType = "application/octet-stream";
    transferEncoding = "binary";
    // Only plain text goes without a transfer encoding; every other type is marked binary.
    if (ext == "txt") {
        contentType = "text/plain";
        transferEncoding.clear();
    } else if (ext == "gif") {
        contentType = "image/gif";
    } else if (ext == "jpg") {
        contentType = "image/jpeg";
    } else if (ext == "png") {
        contentType = "image/png";
    } else if (ext == "pdf") {
        contentType = "application/pdf";
    }
    // "cal", no extension and every other one: octet stream, binary.
}

// Tries candidates until one is non-empty and absent from the content, so the boundary cannot
// appear inside the file; next supplies candidates when given, otherwise random ones are made.
std::string OrvMultipartBoundary(const char* content, size_t length, const std::function<std::string()>& next)
{
    auto random = [] {
        static const char hex[] = "0123456789abcdef";
        std::random_device device;
        // 128 random bits; a boundary may have at most 70 characters.
        std::string b = "----OrvCalendar";
        for (int i = 0; i < 4; ++i) {
            // Each value gives four bytes, low byte first, as eight hex digits; four values give
            // the 32.
            unsigned v = device();
            for (int k = 0; k < 4; ++k, v >>= 8) {
                b += hex[(v >> 4) & 15];
                b += hex[v & 15];
            }
        }
        return b;
    };
    // Null content counts as empty, so the first non-empty candidate is taken.
    const std::string_view text(content ? content : "", content ? length : 0);
    for (;;) {
        std::string b = next ? next() : random();
        if (!b.empty() && text.find(b) == std::string_view::npos) return b;
    }
}

// Lines are separated by CRLF with none at the end, matching Post, which splits the block on CRLF;
// a non-empty header also keeps Post from adding its form-encoded defaults.
void OrvMultipartHeader(OrvHTTPBuffer& header, const std::string& boundary)
{
    header.Append("Content-Type: multipart/form-data; boundary=");
    header.Append(boundary);
    header.Append("\r\n");
    header.Append("Keep-Alive: 115");
    header.Append("\r\n");
    header.Append("Accept: */*");
}

// Encodes "%", double quote, control bytes and DEL so the name fits inside a quoted parameter;
// encoding "%" too keeps the result reversible, e.g. a"b becomes a%22b.
std::string OrvMultipartQuote(const char* name)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name ? name : ""); *p; ++p) {
        unsigned char c = *p;
        if (c == '%' || c == '"' || c < 0x20 || c == 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Writes the boundary line and the part's headers up to the blank line; the caller appends the
// file bytes next and then calls OrvMultipartClose. contentTypeName, when given, chooses the type
// instead of fileName.
void OrvMultipartOpen(OrvHTTPBuffer& body, const std::string& boundary, const char* fileName,
                      const char* contentTypeName)
{
    std::string type, encoding;
    OrvPortalContentType(contentTypeName ? contentTypeName : fileName, type, encoding);
    body.Append("--");
    body.Append(boundary);
    body.Append("\r\n");
    body.Append("Content-Disposition: form-data; name=\"");
    body.Append(OrvMultipartQuote("Datei"));
    body.Append("\"; filename=\"");
    body.Append(OrvMultipartQuote(fileName));
    body.Append("\"\r\n");
    body.Append("Content-Type: ");
    body.Append(type);
    body.Append("\r\n");
    if (!encoding.empty()) {
        body.Append("Content-Transfer-Encoding: ");
        body.Append(encoding);
        body.Append("\r\n");
    }
    body.Append("\r\n");
}

void OrvMultipartClose(OrvHTTPBuffer& body, const std::string& boundary)
{
    // The leading CRLF ends the file data; the closing delimiter carries the trailing "--".
    body.Append("\r\n");
    body.Append("--");
    body.Append(boundary);
    body.Append("--");
    body.Append("\r\n");
}

// Needs "attachment" anywhere in the header and reads the value from the first double quote:
// attachment; filename="a\"b.exe" gives a"b.exe.
std::string OrvAttachmentFileName(const std::string& contentDisposition)
{
    if (contentDisposition.find("attachment") == std::string::npos) return {};
    size_t first = contentDisposition.find('"');
    if (first == std::string::npos) return {};
    // A quoted string: a name may hold a double quote, sent as \".
    std::string name;
    bool closed = false;
    for (size_t i = first + 1; i < contentDisposition.size(); ++i) {
        char c = contentDisposition[i];
        // A backslash takes the next character as it is; a backslash at the very end is kept and
        // leaves the string unclosed.
        if (c == '\\' && i + 1 < contentDisposition.size()) {
            name += contentDisposition[++i];
        } else if (c == '"') {
            closed = true;
            break;
        } else {
            name += c;
        }
    }
    // Without a closing quote no name is returned.
    if (!closed) return {};
    // The name comes from the portal: only a plain name inside the target
    // directory is accepted.
    if (name.empty() || name == "." || name == "..") return {};
    // Any slash, backslash or control byte refuses the name, so joining it to a directory in
    // StoreDownload cannot point outside it.
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return {};
    return name;
}

bool OrvIsLoopbackAddress(const std::string& address)
{
    std::string a = address;
    if (a.size() > 2 && a.front() == '[' && a.back() == ']') a = a.substr(1, a.size() - 2);
    if (a.compare(0, 7, "::ffff:") == 0) a = a.substr(7);
    if (a == "::1") return true;
    // 127.0.0.0/8: four decimal parts, the first 127.
    unsigned parts[4];
    char tail = 0;
    if (std::sscanf(a.c_str(), "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &parts[3], &tail) != 4) return false;
    for (unsigned part : parts)
        if (part > 255) return false;
    return parts[0] == 127;
}

// Lower-cases first, so "LOCALHOST" counts; any other name is refused without resolving it.
bool OrvIsLoopbackHost(const std::string& host)
{
    std::string h = host;
    for (char& c : h)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (h == "localhost") return true;
    // A name is not looked at: only what cannot mean another machine.
    if (h.size() > 2 && h.front() == '[' && h.back() == ']') return OrvIsLoopbackAddress(h);
    // A bare text with a colon is refused, so "::1" counts only in brackets, which is the form a
    // URL uses.
    if (h.find(':') != std::string::npos) return false;
    return OrvIsLoopbackAddress(h);
}

// Trusted means verified https, or a request sent directly (no proxy) to a loopback host whose
// connected peer address is loopback as well.
bool OrvTrustedOrigin(const OrvReplyOrigin& origin)
{
    if (origin.scheme == "https" && origin.certificateVerified) return true;
    return origin.direct && OrvIsLoopbackHost(origin.host) && OrvIsLoopbackAddress(origin.peerAddress);
}

// pread from offset 0 upwards reads the whole file without moving the descriptor's position; any
// read or hash error gives empty, and size is written only on success.
std::string OrvDescriptorSHA256(int fd, uint64_t* size)
{
    if (fd < 0) return {};
    Sha256 hash;
    uint64_t total = 0;
    std::vector<char> buffer(1 << 16);
    bool ok = true;
    for (;;) {
        ssize_t n = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(total));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        // Hashing continues with the next piece; a failed Update leaves ok false until the end.
        ok = hash.Update(buffer.data(), static_cast<size_t>(n)) && ok;
        total += static_cast<uint64_t>(n);
    }
    if (!ok) return {};
    if (size) *size = total;
    return hash.Hex();
}

std::string OrvFileSHA256(const std::string& path, uint64_t* size)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string hex = OrvDescriptorSHA256(fd, size);
    ::close(fd);
    return hex;
}

// ---------------------------------------------------------------------------
// OrvWebService

OrvWebService* OrvWebService::Instance()
{
    // The new object is not stored here; its base constructor puts it into TheInstance.
    if (!TheInstance()) new OrvWebServiceJoomla();
    return TheInstance();
}

OrvWebService::OrvWebService()
{
    // Only the first object made registers itself.
    if (!TheInstance()) TheInstance() = this;
    // This constructor takes host, path, timeouts and limits from the configuration; the other one
    // keeps the values given and reads no settings.
    ReadSettings();
}

OrvWebService::OrvWebService(const std::string& host, const std::string& servicePath)
    : host_(host), servicePath_(servicePath)
{
    if (!TheInstance()) TheInstance() = this;
}

OrvWebService::~OrvWebService()
{
    // The curl handles are freed before the instance is unregistered.
    CloseHandles();
    if (TheInstance() == this) TheInstance() = nullptr;
}

void OrvWebService::ReadSettings()
{
    // Without a configuration only host and path fall back; timeouts and limits keep their current
    // values.
    OrvCalendarConfig* cfg = Config();
    if (!cfg) {
        host_ = kDefaultHost;
        servicePath_ = kDefaultServicePath;
        return;
    }
    host_ = cfg->GetValue(ORVCFG_SECTION_HOST, ORVCFG_HOST, kDefaultHost);
    // An empty stored value counts as missing.
    if (host_.empty()) host_ = kDefaultHost;
    servicePath_ = cfg->GetValue(ORVCFG_SECTION_HOST, ORVCFG_SERVICEPATH, kDefaultServicePath);
    if (servicePath_.empty()) servicePath_ = kDefaultServicePath;
    // Seconds, defaults 10 and 60; text that is not a number gives 0, and SetTimeouts turns
    // negatives into 0, which curl reads as its default rather than zero seconds.
    long c = std::strtol(cfg->File().Read(ORVCFG_SECTION_HOST, "ConnectTimeout", "10"), nullptr, 10);
    long t = std::strtol(cfg->File().Read(ORVCFG_SECTION_HOST, "Timeout", "60"), nullptr, 10);
    SetTimeouts(c, t);
    // Values are in MiB: MaxFileMiB=200 gives 209715200 bytes; missing, zero, negative or
    // non-numeric values keep the fallback.
    auto mib = [cfg](const char* key, uint64_t fallback) {
        long long value = std::strtoll(cfg->File().Read(ORVCFG_SECTION_HOST, key, ""), nullptr, 10);
        return value > 0 ? static_cast<uint64_t>(value) * 1024 * 1024 : fallback;
    };
    SetReplyLimits(mib("MaxReplyMiB", kDefaultTextLimit), mib("MaxFileMiB", kDefaultFileLimit));
}

OrvCalendarConfig* OrvWebService::Config() const
{
    // A configuration set on this object comes first, the global one otherwise.
    return config_ ? config_ : OrvCalendarConfig::Get();
}

void OrvWebService::SetTimeouts(long connectSeconds, long totalSeconds)
{
    connectTimeout_ = connectSeconds < 0 ? 0 : connectSeconds;
    totalTimeout_ = totalSeconds < 0 ? 0 : totalSeconds;
}

// Uses the hook when one is set, otherwise standard error, so messages appear without a display.
void OrvWebService::ShowMessage(const char* title, const char* text)
{
    if (messageHook_) {
        messageHook_(title, text);
        return;
    }
    std::cerr << title << ": " << text << std::endl;
}

// --- request log --------------------------------------------------------------

OrvDatabase* OrvWebService::LogDatabase() const
{
    // Order: a database set on this object, then none when a raw db_ handle exists (callers then
    // use db_), otherwise the program's database if it is connected.
    if (database_) return database_;
    if (db_) return nullptr;
    OrvDatabase& run = OrvGetDatabase();
    return run.ConnectionHandle() ? &run : nullptr;
}

sqlite3* OrvWebService::DatabaseHandle() const
{
    if (OrvDatabase* d = LogDatabase()) return static_cast<sqlite3*>(d->ConnectionHandle());
    return db_;
}

int OrvWebService::Execute(const char* sql)
{
    // The database's 0 becomes SQLITE_OK and anything else SQLITE_ERROR, so callers compare SQLite
    // codes on either path.
    if (OrvDatabase* d = LogDatabase()) return d->Execute(sql) == 0 ? SQLITE_OK : SQLITE_ERROR;
    // Neither a database nor a handle: SQLITE_MISUSE.
    if (!db_) return SQLITE_MISUSE;
    char* error = nullptr;
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
    if (error) sqlite3_free(error);
    return rc;
}

// One row, its values bound as parameters: no part of a message is ever
// read as SQL, and an apostrophe in it is stored as it is.
int OrvWebService::InsertRow(int retcode, const char* task, const std::string& message)
{
    // NULL for the id lets the INTEGER PRIMARY KEY take the next row id.
    static const char* const sql = "INSERT INTO WEBSERVICE VALUES( NULL, ?, ?, ?)";
    if (OrvDatabase* d = LogDatabase())
        return d->ExecuteBound(sql, {retcode, task ? task : "", message}) == 0 ? SQLITE_OK : SQLITE_ERROR;
    if (!db_) return SQLITE_MISUSE;
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_bind_int(stmt, 1, retcode);
        sqlite3_bind_text(stmt, 2, task ? task : "", -1, SQLITE_TRANSIENT);
        // The explicit length stores the whole message, including any NUL bytes; SQLITE_TRANSIENT
        // makes SQLite copy the text before the call returns.
        sqlite3_bind_text(stmt, 3, message.data(), static_cast<int>(message.size()), SQLITE_TRANSIENT);
        rc = sqlite3_step(stmt);
        // A finished insert steps to SQLITE_DONE; it is turned into SQLITE_OK so both paths share
        // one success value.
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    if (rc != SQLITE_OK) std::printf("%d: %s\n", rc, sqlite3_errmsg(db_));
    // sqlite3_finalize accepts a null statement, as left by a failed prepare.
    sqlite3_finalize(stmt);
    return rc;
}

int OrvWebService::Log(const char* task, std::string& message, int retcode)
{
    // With logging off nothing is written and the caller's message is left untouched.
    if (!logging_) return 0;
    message += "\r\n";
    // A failed insert leaves one fallback row; if that fails too nothing more happens.
    if (InsertRow(retcode, task, message) != SQLITE_OK) InsertRow(-1, "TRACE", "INSERT FAILED!");
    logCounter_.Increment();
    // The caller's string is consumed: it is cleared after logging.
    message.clear();
    return 0;
}

int OrvWebService::Log(const char* task, const char* message, int retcode)
{
    // Copies the text, so the caller's text stays as it was.
    std::string m = message ? message : "";
    return Log(task, m, retcode);
}

int OrvWebService::Log(const char* task, const std::string& message, int retcode)
{
    std::string m = message;
    return Log(task, m, retcode);
}

// --- internet client and connection ----------------------------------------

void OrvWebService::StartInternet()
{
    // Each new internet handle starts an empty log with the counter at 0; the result of DROP is
    // ignored, so a missing table does not stop the start.
    Execute("DROP TABLE WEBSERVICE");
    logCounter_.Set(0);
    Execute("CREATE TABLE WEBSERVICE ( id INTEGER PRIMARY KEY, retcode INTEGER, task VARCHAR(20), message VARCHAR(200))");
    EnsureCurlGlobal();
    // Every easy handle attached to this share sees the same cookies and DNS cache.
    CURLSH* share = curl_share_init();
    if (share) {
        // The portal's login state lives in its cookies: they are kept here
        // for as long as the internet handle exists.
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }
    // internet_ stays null when no share could be made; Connect then makes no connection.
    internet_ = share;
    Log("Status", OrvText(453), internet_ ? 0 : -1);
}

void* OrvWebService::Connect(const char* host)
{
    // The internet handle comes first because the connection attaches to its share.
    if (!internet_) StartInternet();
    if (!connection_) {
        // An empty or null host uses host_; an existing connection is returned as it is, whatever
        // host is asked for.
        std::string target = host && *host ? std::string(host) : host_;
        CURL* curl = internet_ ? curl_easy_init() : nullptr;
        if (curl) {
            curl_easy_setopt(curl, CURLOPT_SHARE, static_cast<CURLSH*>(internet_));
            // An empty file name switches curl's cookie engine on without reading any file.
            curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");  // cookie engine on, nothing read
            // connectedHost_ changes only when a handle was made.
            connectedHost_ = target;
        }
        connection_ = curl;
        Log("Status", Filled(454, target), connection_ ? 0 : -1);
        connectText_.clear();
    }
    return connection_;
}

void OrvWebService::CloseHandles()
{
    // The easy handle goes before the share it is attached to, since curl requires a share to be
    // unused when cleaned up.
    if (connection_) curl_easy_cleanup(static_cast<CURL*>(connection_));
    connection_ = nullptr;
    if (internet_) curl_share_cleanup(static_cast<CURLSH*>(internet_));
    internet_ = nullptr;
}

// --- one request ---------------------------------------------------------------

namespace {

// Per-request state handed to the curl callbacks through their user pointers; it lives on Post's
// stack only during curl_easy_perform.
struct Exchange {
    OrvWebService* service = nullptr;
    // Same order as kHeaderNames; index 3, Content-Length, is read by HeaderCallback and
    // StartBody.
    std::string* headers[5] = {};  // Set-Cookie, Cookie, Content-Type, Content-Length, Content-Disposition
    const std::function<bool(const char*, size_t)>* sink = nullptr;
    OrvHTTPBuffer* response = nullptr;
    std::string* reserveText = nullptr;
    bool bodyStarted = false;
    uint64_t limit = 0;     // bytes of body taken at most
    // Body bytes counted as they arrive, whatever Content-Length said.
    uint64_t received = 0;
    bool overLimit = false;
    bool sinkFailed = false;
    const OrvRequestWatcher* watcher = nullptr;
    bool cancelled = false;
};

// A false answer from the watcher sets cancelled and returns non-zero, which curl ends as an
// aborted transfer; Post then reports Cancelled. Negative or unknown counts are passed as 0.
int ProgressCallback(void* user, curl_off_t downTotal, curl_off_t downNow, curl_off_t upTotal, curl_off_t upNow)
{
    Exchange* ex = static_cast<Exchange*>(user);
    if (!ex->watcher || !ex->watcher->progress) return 0;
    auto u = [](curl_off_t v) { return v > 0 ? static_cast<uint64_t>(v) : uint64_t(0); };
    if (ex->watcher->progress(u(downNow), u(downTotal), u(upNow), u(upTotal))) return 0;
    ex->cancelled = true;
    return 1;  // ends the transfer
}

// The remote method a request names, from its query or its form body.
std::string MethodOf(const std::string& url, const OrvHTTPBuffer& body)
{
    // Takes the name after "rpc_method=" from the URL, or else from the first 4096 body bytes, up
    // to the first character that is neither alphanumeric nor "_":
    // "rpc.php?rpc_method=get_user&x=1" gives "get_user"; none gives empty.
    const char* key = "rpc_method=";
    std::string from;
    if (url.find(key) != std::string::npos) from = url.substr(url.find(key) + std::strlen(key));
    else {
        const std::string text(body.Data(), std::min<size_t>(body.Length(), 4096));
        if (text.find(key) != std::string::npos) from = text.substr(text.find(key) + std::strlen(key));
    }
    size_t end = 0;
    while (end < from.size() && (std::isalnum(static_cast<unsigned char>(from[end])) || from[end] == '_')) ++end;
    return from.substr(0, end);
}

const char* const kHeaderNames[5] = {"Set-Cookie", "Cookie", "Content-Type", "Content-Length", "Content-Disposition"};

// Called once per header line, CRLF included; returning n continues, returning 0 makes curl end
// the transfer with an error.
size_t HeaderCallback(char* data, size_t size, size_t count, void* user)
{
    Exchange* ex = static_cast<Exchange*>(user);
    size_t n = size * count;
    const char* line = data;
    size_t len = n;
    while (len > 0 && (line[len - 1] == '\r' || line[len - 1] == '\n')) --len;
    // A new status line (after "100 Continue") starts a new set of headers.
    if (len >= 5 && std::memcmp(line, "HTTP/", 5) == 0) {
        // Clearing all five keeps headers of an interim reply from mixing with the final one.
        for (auto* h : ex->headers) h->clear();
        return n;
    }
    // Lines without a colon, such as the blank line that ends the headers, are skipped.
    const char* colon = static_cast<const char*>(std::memchr(line, ':', len));
    if (!colon) return n;
    // The name runs up to the colon; the value starts after it with leading blanks and tabs
    // removed.
    size_t nameLen = static_cast<size_t>(colon - line);
    for (int i = 0; i < 5; ++i) {
        if (!EqualsNoCase(line, nameLen, kHeaderNames[i])) continue;
        // The first occurrence of a header is the one kept.
        if (!ex->headers[i]->empty()) break;
        const char* v = colon + 1;
        const char* end = line + len;
        while (v < end && (*v == ' ' || *v == '\t')) ++v;
        ex->headers[i]->assign(v, static_cast<size_t>(end - v));
        // A reply that announces more than the limit is not read at all.
        if (i == 3 && std::strtoull(ex->headers[i]->c_str(), nullptr, 10) > ex->limit) {
            // With a 10 MiB limit and Content-Length 20000000 the transfer ends before any body
            // byte; overLimit becomes TooLarge in Post.
            ex->overLimit = true;
            return 0;
        }
        break;
    }
    return n;
}

// Runs once per request: before the first body bytes, or from Post after success when the body was
// empty. It reserves Content-Length bytes unless that exceeds 64 MiB or the limit; Reset drops
// whatever the response buffer held.
void StartBody(Exchange* ex)
{
    if (ex->bodyStarted) return;
    ex->bodyStarted = true;
    // A missing or non-numeric Content-Length gives 0, so nothing is reserved.
    size_t reserve = static_cast<size_t>(std::strtoull(ex->headers[3]->c_str(), nullptr, 10));
    if (reserve > kMaxReserve || reserve > ex->limit) reserve = 0;
    if (ex->response) ex->response->Reset(reserve);
    if (ex->reserveText && reserve > 0) ex->reserveText->reserve(reserve);
}

// Counting before the sink enforces the limit on what really arrives, also when Content-Length was
// missing or smaller.
size_t WriteCallback(char* data, size_t size, size_t count, void* user)
{
    Exchange* ex = static_cast<Exchange*>(user);
    size_t n = size * count;
    StartBody(ex);
    ex->received += n;
    // Limit 1000, 900 bytes so far, 200 more: 1100 exceeds it and the transfer ends; the 900
    // already handed to the sink stay there.
    if (ex->received > ex->limit) {
        ex->overLimit = true;
        return 0;  // ends the transfer
    }
    // Pieces of at most 1023 bytes, as the body is read.
    for (size_t off = 0; off < n; off += 1023) {
        // Piece size: the remaining bytes, at most 1023.
        size_t piece = n - off < 1023 ? n - off : 1023;
        // A sink that returns false ends the transfer; Post reports it as a Storage failure.
        if (!(*ex->sink)(data + off, piece)) {
            ex->sinkFailed = true;
            return 0;
        }
    }
    return n;
}

}  // namespace

// Returns 0 after a completed transfer, whatever the HTTP status, and -1 otherwise with
// lastFailure_ set and a log row written. object is cleared once the URL is built; header and body
// are cleared after a reply, kept when nothing came back.
int OrvWebService::Post(OrvHTTPBuffer& object, OrvHTTPBuffer& header, OrvHTTPBuffer& body,
                        const std::function<bool(const char*, size_t)>& sink, OrvHTTPBuffer* response, uint64_t limit,
                        std::string* reserve, const std::string* sinkFailure)
{
    lastFailure_ = OrvTransportFailure::None;
    if (inRequest_) {
        // The interface repaints while a request runs; nothing it does may
        // start a second request on the same connection.
        header.Clear();
        body.Clear();
        object.Clear();
        lastFailure_ = OrvTransportFailure::Unreachable;
        Log("Fehler", OrvText(440), -1);
        return -1;
    }
    // The connection is made on first use, with host_.
    if (!connection_) Connect(host_.c_str());
    if (object.Empty()) object.Append(servicePath_);
    // The form-encoded defaults are used only when the caller gave no header; any caller header
    // replaces all three lines.
    if (header.Empty()) {
        header.Append("Content-Type: application/x-www-form-urlencoded\r\n");
        header.Append("Cache-Control: no-cache\r\n");
        header.Append("Accept: */*");
    }

    // Opening the request.
    CURL* curl = static_cast<CURL*>(connection_);
    // The host chosen by Connect wins over host_.
    std::string url = BuildURL(connectedHost_.empty() ? host_ : connectedHost_, object.Text());
    // Cleared once the URL is built, so the caller can fill the buffer again.
    object.Clear();
    if (response) response->Clear();
    struct curl_slist* list = nullptr;
    bool listOk = true;
    if (curl) {
        std::string block = header.String();
        size_t pos = 0;
        // Splits the block on CRLF and skips empty lines; with or without a final CRLF, pos ends
        // at size + 2 and the loop stops.
        while (pos <= block.size() && listOk) {
            size_t end = block.find("\r\n", pos);
            if (end == std::string::npos) end = block.size();
            std::string line = block.substr(pos, end - pos);
            if (!line.empty()) {
                struct curl_slist* grown = curl_slist_append(list, line.c_str());
                if (!grown) listOk = false;
                else list = grown;
            }
            pos = end + 2;
        }
        // No "Expect: 100-continue" round trip for larger bodies.
        if (listOk) {
            // An empty "Expect:" removes the header curl would otherwise add.
            struct curl_slist* grown = curl_slist_append(list, "Expect:");
            if (!grown) listOk = false;
            else list = grown;
        }
    }
    // A partly built list is freed here; header and body stay as the caller filled them.
    if (!curl || !listOk) {
        curl_slist_free_all(list);
        lastFailure_ = OrvTransportFailure::Unreachable;
        Log("Fehler", OrvText(441), -1);
        return -1;
    }
    // Taken before the body is cleared; only the watcher callbacks use it.
    const std::string method = MethodOf(url, body);

    // Cleared so no value carries over from the previous request; HeaderCallback stores a header
    // only while its field is empty.
    hdrSetCookie_.clear();
    hdrCookie_.clear();
    hdrContentType_.clear();
    hdrContentLength_.clear();
    hdrContentDisposition_.clear();
    httpStatus_ = 0;
    // Reset now and filled after the transfer, so a failed request leaves no earlier origin
    // behind.
    origin_ = OrvReplyOrigin();

    Exchange ex;
    ex.service = this;
    ex.headers[0] = &hdrSetCookie_;
    ex.headers[1] = &hdrCookie_;
    ex.headers[2] = &hdrContentType_;
    ex.headers[3] = &hdrContentLength_;
    ex.headers[4] = &hdrContentDisposition_;
    ex.sink = &sink;
    ex.response = response;
    ex.reserveText = reserve;
    ex.limit = limit;

    // curl writes a failure's details here; its pointer is removed after the transfer because the
    // array lives only in this call.
    char errorText[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "OrvAgent");
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // curl does not copy the body for CURLOPT_POSTFIELDS, so body must stay unchanged until
    // curl_easy_perform returns; it is cleared only afterwards.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.Data());
    // The explicit size sends binary bodies with NUL bytes whole.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.Length()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &HeaderCallback);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &ex);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteCallback);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &ex);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    // Keeps curl from using signals for its timeouts.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, connectTimeout_);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, totalTimeout_);
    // Redirects are not followed, so the reply comes from the URL's host that origin_ describes.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
    // To this machine itself no proxy at all (not even one from the
    // environment): only then does the connected address tell who answered.
    const std::string urlHost = HostOfURL(url);
    const bool direct = OrvIsLoopbackHost(urlHost);
    // An empty proxy turns off every proxy, including ones from the environment; null restores the
    // default. Both are set each time because the handle is reused.
    curl_easy_setopt(curl, CURLOPT_PROXY, direct ? "" : static_cast<const char*>(nullptr));
    origin_.host = urlHost;
    origin_.direct = direct;
    // Only http and https may be used.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // An https reply counts only with a certificate that passed the checks.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 requires the certificate to match the host name.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    ex.watcher = &watcher_;
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &ProgressCallback);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &ex);
    // The progress callback runs only when the watcher has a progress function.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, watcher_.progress ? 0L : 1L);

    // Set around curl_easy_perform so a repaint that tries another request is turned away at the
    // top of Post.
    inRequest_ = true;
    if (watcher_.started) watcher_.started(method);
    CURLcode rc = curl_easy_perform(curl);
    inRequest_ = false;
    // Stays 0 when no reply came; Post and StoreDownload read it afterwards.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &httpStatus_);
    {
        char* address = nullptr;
        if (curl_easy_getinfo(curl, CURLINFO_PRIMARY_IP, &address) == CURLE_OK && address)
            origin_.peerAddress = address;
        char* scheme = nullptr;
        // Lower-cased so the comparisons with "https" hold for any case curl reports.
        if (curl_easy_getinfo(curl, CURLINFO_SCHEME, &scheme) == CURLE_OK && scheme) {
            origin_.scheme = scheme;
            for (char& c : origin_.scheme)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        // Starts at 1 so a failed query counts as not verified.
        long verify = 1;
        curl_easy_getinfo(curl, CURLINFO_SSL_VERIFYRESULT, &verify);
        // Verified only for https, a completed transfer and a verify result of 0.
        origin_.certificateVerified = origin_.scheme == "https" && rc == CURLE_OK && verify == 0;
    }
    // The handle is reused, so the list about to be freed and the local error buffer must not stay
    // attached to it.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, static_cast<struct curl_slist*>(nullptr));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));
    curl_slist_free_all(list);
    // The first matching reason wins: a limit hit also ends as a write error in curl, but
    // overLimit makes it TooLarge.
    if (rc != CURLE_OK)
        lastFailure_ = ex.cancelled                    ? OrvTransportFailure::Cancelled
                       : ex.overLimit                  ? OrvTransportFailure::TooLarge
                       : ex.sinkFailed                 ? OrvTransportFailure::Storage
                       : rc == CURLE_OPERATION_TIMEDOUT ? OrvTransportFailure::Timeout
                       : httpStatus_ == 0              ? OrvTransportFailure::Unreachable
                                                       : OrvTransportFailure::Incomplete;
    if (watcher_.finished) watcher_.finished(method, rc == CURLE_OK);

    if (rc != CURLE_OK) {
        std::string why = errorText[0] ? errorText : curl_easy_strerror(rc);
        if (ex.cancelled) {
            header.Clear();
            body.Clear();
            Log("Fehler", OrvText(442), -1);
            return -1;
        }
        if (ex.overLimit) {
            header.Clear();
            body.Clear();
            // The limit is shown in MiB, rounded up.
            Log("Fehler", Filled(452, MiBText(limit)), -1);
            return -1;
        }
        if (ex.sinkFailed) {
            header.Clear();
            body.Clear();
            // PostToFile passes its own text naming the directory; other callers get the generic
            // one.
            Log("Fehler", sinkFailure ? *sinkFailure : std::string(OrvText(443)),
                -1);
            return -1;
        }
        if (httpStatus_ == 0) {
            // Nothing came back; the buffers stay as they were.
            Log("Fehler", Filled(444, why), -1);
        } else {
            // A status arrived, so the request reached the portal and the buffers are consumed.
            header.Clear();
            body.Clear();
            Log("Fehler", Filled(445, why), -1);
        }
        return -1;
    }
    header.Clear();
    body.Clear();
    // An empty body never reached WriteCallback; this gives the response buffer the same reset as
    // a non-empty body gets.
    StartBody(&ex);
    return 0;
}

int OrvWebService::PostToStream(OrvHTTPBuffer& object, OrvHTTPBuffer& header, OrvHTTPBuffer& body,
                                std::ostream& stream)
{
    // The sink fails once the stream goes bad, which Post reports as Storage.
    std::function<bool(const char*, size_t)> sink = [&stream](const char* data, size_t n) {
        stream.write(data, static_cast<std::streamsize>(n));
        return static_cast<bool>(stream);
    };
    return Post(object, header, body, sink, nullptr, textLimit_);
}

int OrvWebService::PostToBuffer(OrvHTTPBuffer& object, OrvHTTPBuffer& header, OrvHTTPBuffer& body,
                                OrvHTTPBuffer& response)
{
    // StartBody resets the response before the first append, so appends go into the reserved
    // buffer.
    std::function<bool(const char*, size_t)> sink = [&response](const char* data, size_t n) {
        response.Append(static_cast<int>(n), data);
        return true;
    };
    return Post(object, header, body, sink, &response, textLimit_);
}

int OrvWebService::PostToFile(OrvHTTPBuffer& object, OrvHTTPBuffer& header, OrvHTTPBuffer& body,
                              const std::string& directory, std::string& temporaryPath, OrvDownloadedFile& info)
{
    // Cleared first, so a failure leaves no earlier values behind.
    info = OrvDownloadedFile();
    temporaryPath.clear();
    int fd = -1;
    std::string temp;
    Sha256 hash;
    uint64_t size = 0;
    // The file is made when the first bytes arrive (or at the end for an
    // empty body), beside its final place, so the rename stays on one disk.
    auto open = [&]() {
        // The file is made once; later pieces reuse the descriptor.
        if (fd >= 0) return true;
        std::error_code error;
        // Errors are ignored here; mkstemp then fails and the sink reports it.
        std::filesystem::create_directories(directory, error);
        temp = (directory.empty() ? std::string(".") : directory) + "/.orv-download-XXXXXX";
        // mkstemp replaces the XXXXXX in place; temp.data() is writable since C++17.
        fd = ::mkstemp(temp.data());
        return fd >= 0;
    };
    std::function<bool(const char*, size_t)> sink = [&](const char* data, size_t n) {
        // size and hash grow only after a piece is completely written.
        if (!open() || !WriteAllTo(fd, data, n)) return false;
        size += n;
        return hash.Update(data, n);
    };
    const std::string failure = "Die Datei konnte nicht im Verzeichnis " + directory + " gespeichert werden";
    int rc = Post(object, header, body, sink, nullptr, fileLimit_, nullptr, &failure);
    // For an empty body open() makes the empty file only now, after the transfer succeeded.
    bool ok = rc == 0 && open();
    // mkstemp makes the file for the owner only; a download gets the
    // usual permissions.
    if (ok) ok = ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    // A failing close counts as a failed download.
    if (fd >= 0 && ::close(fd) != 0) ok = false;
    if (!ok) {
        // The temporary file is removed on every failure; when none was made there is nothing to
        // remove.
        if (!temp.empty() && fd >= 0) ::unlink(temp.c_str());
        // Post already logged its own failures; only failures after a successful transfer are
        // logged here.
        if (rc == 0) Log("Fehler", failure, -1);
        return -1;
    }
    temporaryPath = temp;
    info.size = size;
    info.sha256 = hash.Hex();
    // Copied now, because the next request resets origin_.
    info.origin = origin_;
    return 0;
}

namespace {

// A read-only stream over bytes that stay where they are.
class OrvViewBuffer : public std::streambuf {
public:
    OrvViewBuffer(const char* data, size_t length)
    {
        // std::streambuf needs a non-const pointer; the get area is only read. The bytes must
        // outlive the stream.
        char* p = const_cast<char*>(data);
        setg(p, p, p + length);
    }
};

}  // namespace

// Requires the reply to start with "{" or "[" and a Content-Type containing "application/json";
// otherwise the text is shown and -1 returned. result is replaced only by a completely parsed
// document.
int OrvWebService::CallJson(OrvHTTPBuffer& object, OrvHTTPBuffer& header, OrvHTTPBuffer& body, json::Object& result)
{
    // The reply is held once, as text, while it is read; the parsed object
    // then replaces the caller's.
    std::string text;
    std::function<bool(const char*, size_t)> sink = [&text](const char* data, size_t n) {
        text.append(data, n);
        return true;
    };
    int rc = Post(object, header, body, sink, nullptr, textLimit_, &text);
    if (rc != 0) return rc;
    // "{\"a\":1}" with "application/json; charset=utf-8" passes; a reply starting with a blank
    // does not.
    bool looksJson = !text.empty() && (text[0] == '{' || text[0] == '[') &&
                     hdrContentType_.find("application/json") != std::string::npos;
    if (!looksJson) {
        lastFailure_ = OrvTransportFailure::Incomplete;
        Log("Fehler", OrvText(446), -1);
        ShowMessage(OrvText(400), text.c_str());
        return -1;
    }
    // A reply that looks like JSON but cannot be read is a failed call; the
    // caller's object is only replaced by a complete document.
    json::Object parsed;
    try {
        OrvViewBuffer view(text.data(), text.size());
        std::istream in(&view);
        json::Reader::Read(parsed, in);
    } catch (const std::exception& e) {
        lastFailure_ = OrvTransportFailure::Incomplete;
        Log("Fehler", Filled(447, e.what()), -1);
        return -1;
    }
    // Frees the reply text before the parsed object is moved into result.
    std::string().swap(text);
    result = std::move(parsed);
    return 0;
}

// --- downloads -------------------------------------------------------------------

int OrvWebService::StoreDownload(const std::string& temporaryPath, const std::string& directory, std::string& path)
{
    // Uses the headers and status of the latest request, so this must follow the PostToFile that
    // made temporaryPath; status 0 or 200 is accepted. Without a name or with another status the
    // file is removed and 100 returned.
    std::string name = OrvAttachmentFileName(hdrContentDisposition_);
    if (name.empty() || (httpStatus_ != 0 && httpStatus_ != 200)) {
        ::unlink(temporaryPath.c_str());
        return 100;
    }
    std::string target = directory;
    if (!target.empty() && target.back() != '/') target += '/';
    target += name;
    // PostToFile made the temporary file in the directory it was given; passing the same directory
    // keeps the rename on one file system. An existing file of that name is replaced.
    if (std::rename(temporaryPath.c_str(), target.c_str()) != 0) {
        ::unlink(temporaryPath.c_str());
        Log("Fehler", Filled(448, target), -1);
        return -1;
    }
    // path is set only after the rename worked.
    path = target;
    return 0;
}
