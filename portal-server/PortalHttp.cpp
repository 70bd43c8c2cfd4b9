#include "PortalHttp.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace orvportal {

namespace {

const char* const kCookie = "orvsession";

std::string SessionFromCookies(const httplib::Request& req) {
    size_t n = req.get_header_value_count("Cookie");
    for (size_t k = 0; k < n; ++k) {
        std::string h = req.get_header_value("Cookie", k);
        size_t pos = 0;
        while (pos < h.size()) {
            size_t end = h.find(';', pos);
            if (end == std::string::npos) end = h.size();
            std::string part = h.substr(pos, end - pos);
            while (!part.empty() && part.front() == ' ') part.erase(0, 1);
            std::string prefix = std::string(kCookie) + "=";
            if (part.compare(0, prefix.size(), prefix) == 0) return part.substr(prefix.size());
            pos = end + 1;
        }
    }
    return {};
}

std::string QueryOf(const httplib::Request& req) {
    size_t q = req.target.find('?');
    return q == std::string::npos ? std::string() : req.target.substr(q + 1);
}

// The file name of a reply header as a quoted string: a double quote and a
// backslash get a backslash before them; stored names hold no control bytes.
std::string QuotedFileName(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"' || c == '\\') out += '\\';
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out += c;
    }
    return out + "\"";
}

// The reply for a request whose body was refused; the method did not run.
void RefuseBody(httplib::Response& res, int status, const std::string& message) {
    JsonValue o = JsonValue::Object();
    o.set("retcode", std::to_string(kBadRequest));
    o.set("message", message);
    JsonValue err = JsonValue::Object();
    err.set("error", std::to_string(kBadRequest));
    err.set("item", "body");
    err.set("message", message);
    err.set("native", "");
    JsonValue list = JsonValue::Array();
    list.push(err);
    o.set("error", list);
    o.set("result", JsonValue::Object());
    res.status = status;
    res.set_header("Connection", "close");
    res.set_content(o.dump(), "application/json");
}

bool EndsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void SendStreamed(httplib::Response& res, const std::string& type, std::shared_ptr<std::string> body,
                  size_t sendBytes) {
    // Declares the full length and stops after sendBytes: the peer sees
    // the connection close in the middle of the reply.
    res.set_content_provider(body->size(), type, [body, sendBytes](size_t offset, size_t length, httplib::DataSink& sink) {
        if (offset >= sendBytes) return false;
        size_t n = std::min(length, sendBytes - offset);
        n = std::min<size_t>(n, 64 * 1024);
        sink.write(body->data() + offset, n);
        return true;
    });
}

}  // namespace

bool ParseFaultRule(const std::string& spec, FaultRule& out, std::string& error) {
    out = FaultRule{};
    std::string s = spec;
    size_t colon = s.find(':');
    if (colon != std::string::npos) {
        out.method = s.substr(colon + 1);
        s = s.substr(0, colon);
        if (out.method.empty()) {
            error = "fault method is empty in '" + spec + "'";
            return false;
        }
    }
    std::string name = s;
    bool hasParam = false;
    size_t eq = s.find('=');
    if (eq != std::string::npos) {
        name = s.substr(0, eq);
        char* end = nullptr;
        std::string num = s.substr(eq + 1);
        errno = 0;
        out.param = std::strtol(num.c_str(), &end, 10);
        if (num.empty() || *end != '\0' || errno == ERANGE) {
            error = "fault parameter is not a number: " + num;
            return false;
        }
        hasParam = true;
    }
    using M = FaultRule::Mode;
    static const std::pair<const char*, M> names[] = {
        {"none", M::None},           {"badjson", M::BadJson},   {"html", M::Html},       {"truncate", M::Truncate},
        {"drop", M::Drop},           {"delay", M::Delay},       {"delayms", M::Delay},   {"huge", M::Huge},
        {"empty", M::Empty},         {"status500", M::Status500}, {"noattach", M::NoAttach}, {"retcode", M::RetCode},
        {"slow", M::Slow}};
    for (const auto& n : names) {
        if (name != n.first) continue;
        out.mode = n.second;
        if (name == "delay") {
            if (!hasParam) out.param = 5;
            if (out.param < 0 || out.param > 600) {
                error = "delay must be between 0 and 600 seconds";
                return false;
            }
            out.param *= 1000;
        } else if (name == "delayms") {
            if (!hasParam) out.param = 1500;
            if (out.param < 0 || out.param > 600000) {
                error = "delayms must be between 0 and 600000 milliseconds";
                return false;
            }
        } else if (out.mode == M::Huge) {
            if (!hasParam) out.param = 16;
            if (out.param < 1 || out.param > 1024) {
                error = "huge must be between 1 and 1024 MiB";
                return false;
            }
        } else if (out.mode == M::Drop) {
            if (out.param < 0) {
                error = "drop needs a byte count of 0 or more";
                return false;
            }
        } else if (out.mode == M::RetCode) {
            if (!hasParam) out.param = -1;
        } else if (out.mode == M::Slow) {
            if (!hasParam) out.param = 100;
            if (out.param < 0 || out.param > 10000) {
                error = "slow must be between 0 and 10000 milliseconds";
                return false;
            }
        } else if (hasParam) {
            error = "fault mode '" + name + "' takes no parameter";
            return false;
        }
        return true;
    }
    error = "unknown fault mode: " + name;
    return false;
}

bool ParseFault(const std::string& spec, FaultConfig& out, std::string& error) {
    FaultConfig parsed;
    size_t start = 0;
    while (start <= spec.size()) {
        size_t comma = spec.find(',', start);
        if (comma == std::string::npos) comma = spec.size();
        std::string one = spec.substr(start, comma - start);
        start = comma + 1;
        if (one.empty()) continue;
        FaultRule rule;
        if (!ParseFaultRule(one, rule, error)) return false;
        if (rule.mode != FaultRule::Mode::None) parsed.rules.push_back(rule);
    }
    out = parsed;
    return true;
}

FaultRule FaultConfig::For(const std::string& method) const {
    for (const auto& r : rules)
        if (!r.method.empty() && r.method == method) return r;
    for (const auto& r : rules)
        if (r.method.empty()) return r;
    return {};
}

namespace {

// One connection's socket as the library reads and writes it, with a
// deadline for each request: the library's own read timeout starts anew
// with every byte, so a client sending a byte now and then would hold a
// worker for as long as it likes.
class DeadlineStream : public httplib::Stream {
public:
    using Clock = std::chrono::steady_clock;

    DeadlineStream(socket_t sock, long readMs, long writeMs) : sock_(sock), readMs_(readMs), writeMs_(writeMs) {}

    void StartRequest(std::chrono::milliseconds header, std::chrono::milliseconds request) {
        Clock::time_point now = Clock::now();
        headerDeadline_ = now + header;
        requestDeadline_ = now + request;
        headerDone_ = false;
        expired_ = false;
        closeAfter_ = false;
        broken_ = false;
    }
    void HeaderDone() { headerDone_ = true; }
    bool Expired() const { return expired_; }
    // The reply went out before the body was read: the connection cannot
    // carry another request.
    void CloseAfter() { closeAfter_ = true; }
    // Closing after this request: asked for, or a read failed (the rest
    // of the connection's bytes cannot be trusted to start a request).
    bool ClosingAfter() const { return closeAfter_ || broken_; }
    bool RepliedEarly() const { return closeAfter_ && !broken_ && !expired_; }

    // After a reply sent before the body was read: the peer may still be
    // sending it, and closing on unread bytes resets the connection, which
    // can wipe the reply before the peer reads it. So the sending side is
    // shut and what comes is read away, for a moment and a few MiB at most.
    void Linger(long ms, size_t maxBytes) {
        ::shutdown(sock_, SHUT_WR);
        Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
        size_t drained = 0;
        while (drained < maxBytes) {
            long left = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
            if (left <= 0 || Poll(POLLIN, left) <= 0) break;
            ssize_t n = Recv(buf_, sizeof buf_);
            if (n <= 0) break;
            drained += static_cast<size_t>(n);
        }
    }

    // Waits up to ms for the next request's first byte; false when the
    // connection is idle that long, closed, or the server stops.
    bool WaitForRequest(long ms, const std::atomic<socket_t>& serverSock) {
        if (off_ < len_) return true;
        Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
        while (serverSock != INVALID_SOCKET) {
            long left = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
            if (left < 0) return false;
            int r = Poll(POLLIN, std::min(left, 100L));
            if (r != 0) return r > 0;
        }
        return false;
    }

    bool is_readable() const override { return off_ < len_ || Poll(POLLIN, ReadWait()) > 0; }
    bool is_writable() const override { return Poll(POLLOUT, writeMs_) > 0; }

    ssize_t read(char* ptr, size_t size) override {
        if (PastDeadline()) return Broken(-1);
        if (off_ < len_) {
            size_t n = std::min(size, len_ - off_);
            std::memcpy(ptr, buf_ + off_, n);
            off_ += n;
            return static_cast<ssize_t>(n);
        }
        const long wait = ReadWait();
        if (Poll(POLLIN, wait) <= 0) {
            // A wait cut short by the deadline ended at the deadline.
            if (wait < readMs_) expired_ = true;
            return Broken(-1);
        }
        if (size >= sizeof buf_) return Broken(Recv(ptr, size));
        ssize_t n = Recv(buf_, sizeof buf_);
        if (n <= 0) return Broken(n);
        len_ = static_cast<size_t>(n);
        off_ = std::min(size, len_);
        std::memcpy(ptr, buf_, off_);
        return static_cast<ssize_t>(off_);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) return -1;
        ssize_t n;
        do n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
        while (n < 0 && errno == EINTR);
        return n;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { Address(true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { Address(false, ip, port); }
    socket_t socket() const override { return sock_; }

private:
    ssize_t Broken(ssize_t n) {
        if (n <= 0) broken_ = true;
        return n;
    }
    Clock::time_point Deadline() const { return headerDone_ ? requestDeadline_ : headerDeadline_; }
    bool PastDeadline() {
        if (Clock::now() >= Deadline()) expired_ = true;
        return expired_;
    }
    // The read timeout, cut short by the deadline.
    long ReadWait() const {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline() - Clock::now()).count();
        return std::max(0L, std::min(readMs_, static_cast<long>(left)));
    }
    int Poll(short events, long ms) const {
        pollfd p{sock_, events, 0};
        int r;
        do r = ::poll(&p, 1, static_cast<int>(ms));
        while (r < 0 && errno == EINTR);
        return r;
    }
    ssize_t Recv(char* ptr, size_t size) {
        ssize_t n;
        do n = ::recv(sock_, ptr, size, 0);
        while (n < 0 && errno == EINTR);
        return n;
    }
    void Address(bool peer, std::string& ip, int& port) const {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        int r = peer ? ::getpeername(sock_, reinterpret_cast<sockaddr*>(&addr), &len)
                     : ::getsockname(sock_, reinterpret_cast<sockaddr*>(&addr), &len);
        ip.clear();
        port = 0;
        if (r != 0) return;
        char text[INET6_ADDRSTRLEN] = {};
        if (addr.ss_family == AF_INET) {
            auto* a = reinterpret_cast<sockaddr_in*>(&addr);
            ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
            port = ntohs(a->sin_port);
        } else if (addr.ss_family == AF_INET6) {
            auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
            ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
            port = ntohs(a->sin6_port);
        }
        ip = text;
    }

    socket_t sock_;
    long readMs_, writeMs_;
    Clock::time_point headerDeadline_ = Clock::time_point::max();
    Clock::time_point requestDeadline_ = Clock::time_point::max();
    bool headerDone_ = false, expired_ = false, closeAfter_ = false, broken_ = false;
    char buf_[4096];
    size_t off_ = 0, len_ = 0;
};

// The stream of the request this worker thread is serving.
thread_local DeadlineStream* tCurrent = nullptr;

// The library's server with its connection loop replaced, so that every
// request runs on a DeadlineStream.
class GuardedServer : public httplib::Server {
public:
    std::atomic<long> headerMs{PortalHttpServer::kHeaderDeadline.count()};
    std::atomic<long> requestMs{PortalHttpServer::kRequestDeadline.count()};

private:
    bool process_and_close_socket(socket_t sock) override {
        DeadlineStream strm(sock, static_cast<long>(read_timeout_sec_ * 1000 + read_timeout_usec_ / 1000),
                            static_cast<long>(write_timeout_sec_ * 1000 + write_timeout_usec_ / 1000));
        bool ret = false;
        size_t count = keep_alive_max_count_;
        while (count > 0 && strm.WaitForRequest(static_cast<long>(keep_alive_timeout_sec_) * 1000, svr_sock_)) {
            bool closing = count == 1, closed = false;
            strm.StartRequest(std::chrono::milliseconds(headerMs.load()), std::chrono::milliseconds(requestMs.load()));
            tCurrent = &strm;
            ret = process_request(strm, closing, closed, {});
            tCurrent = nullptr;
            if (!ret || closed || strm.ClosingAfter() || strm.Expired()) break;
            --count;
        }
        if (strm.RepliedEarly()) strm.Linger(1000, 16u << 20);
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return ret;
    }
};

GuardedServer& Guarded(httplib::Server& s) { return static_cast<GuardedServer&>(s); }

// The reply goes out before the body is read; the connection ends with it.
void CloseAfterReply(httplib::Response& res) {
    res.set_header("Connection", "close");
    if (tCurrent) tCurrent->CloseAfter();
}

std::string LowerAscii(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Frees a large-upload slot when the request is done.
class UploadSlot {
public:
    UploadSlot(std::mutex& m, int& used) : m_(m), used_(used) {}
    ~UploadSlot() {
        if (!held_) return;
        std::lock_guard<std::mutex> lock(m_);
        --used_;
    }
    bool Take(int max) {
        std::lock_guard<std::mutex> lock(m_);
        if (used_ >= max) return false;
        ++used_;
        held_ = true;
        return true;
    }

private:
    std::mutex& m_;
    int& used_;
    bool held_ = false;
};

}  // namespace

PortalHttpServer::PortalHttpServer(PortalService& service)
    : service_(service), server_(std::make_unique<GuardedServer>()) {
    std::error_code ec;
    spoolDir_ = std::filesystem::temp_directory_path(ec).string();
    Install();
}

PortalHttpServer::~PortalHttpServer() { Stop(); }

void PortalHttpServer::SetFault(const FaultConfig& f) {
    std::lock_guard<std::mutex> lock(faultMutex_);
    fault_ = f;
    testFaults_ = true;
}

void PortalHttpServer::SetBodyLimits(size_t upload, size_t form) {
    uploadLimit_ = upload;
    formLimit_ = form;
    server_->set_payload_max_length(std::max(upload, form));
}

void PortalHttpServer::SetWorkers(size_t n) { workers_ = std::max<size_t>(n, 1); }

void PortalHttpServer::SetDeadlines(std::chrono::milliseconds header, std::chrono::milliseconds request) {
    Guarded(*server_).headerMs = static_cast<long>(header.count());
    Guarded(*server_).requestMs = static_cast<long>(request.count());
}

void PortalHttpServer::SetMaxLargeUploads(int n) {
    std::lock_guard<std::mutex> lock(uploadMutex_);
    maxLargeUploads_ = n;
}

void PortalHttpServer::SetSpoolDir(const std::string& dir) {
    std::lock_guard<std::mutex> lock(uploadMutex_);
    spoolDir_ = dir;
}

int PortalHttpServer::Bind(const std::string& host, int port) {
    std::string h = host == "localhost" ? "127.0.0.1" : host;
    if (h != "127.0.0.1") return -1;  // the test portal never leaves loopback
    int bound = port == 0 ? server_->bind_to_any_port(h) : (server_->bind_to_port(h, port) ? port : -1);
    if (bound > 0) {
        bindHost_ = LowerAscii(host);
        port_ = bound;
    }
    return bound;
}

void PortalHttpServer::Run() { server_->listen_after_bind(); }

void PortalHttpServer::Stop() {
    {
        std::lock_guard<std::mutex> lock(faultMutex_);
        stopping_ = true;
    }
    stopCv_.notify_all();
    if (server_) server_->stop();
}

void PortalHttpServer::Pause(long ms) {
    std::unique_lock<std::mutex> lock(faultMutex_);
    stopCv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
}

bool PortalHttpServer::AcceptedHost(const std::string& host) const {
    std::string h = LowerAscii(host);
    const std::string port = ":" + std::to_string(port_);
    for (const std::string& name : {std::string("127.0.0.1"), std::string("localhost"), std::string("[::1]"), bindHost_}) {
        if (name.empty()) continue;
        // A name without port is what a raw client writes; a browser
        // always names the port, and a rebound name is never one of these.
        if (h == name || h == name + port) return true;
    }
    return false;
}

bool PortalHttpServer::AcceptedOrigin(const std::string& origin) const {
    // The service's own pages would come from its own address and port;
    // "null" (a file or sandboxed page) is foreign too.
    std::string o = LowerAscii(origin);
    const std::string port = ":" + std::to_string(port_);
    for (const std::string& name : {std::string("127.0.0.1"), std::string("localhost"), std::string("[::1]"), bindHost_})
        if (!name.empty() && o == "http://" + name + port) return true;
    return false;
}

void PortalHttpServer::Install() {
    // A declared length is checked by the library; the receivers below count
    // what really arrives, which is what limits a chunked body.
    server_->set_payload_max_length(std::max(uploadLimit_, formLimit_));
    server_->set_read_timeout(kReadTimeoutSeconds, 0);
    server_->set_write_timeout(kReadTimeoutSeconds, 0);
    server_->set_keep_alive_timeout(kKeepAliveSeconds);
    server_->new_task_queue = [this] { return new httplib::ThreadPool(workers_); };
    // Address reuse only: with the library's default SO_REUSEPORT a second
    // server would silently share a port that is already taken.
    server_->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const void*>(&yes), sizeof yes);
    });

    // Runs once the header is in, before any route and any body: a web page
    // (foreign Origin) or a rebound host name (foreign Host) gets nothing.
    server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (tCurrent) tCurrent->HeaderDone();
        std::string why;
        if (!req.has_header("Host") || !AcceptedHost(req.get_header_value("Host")))
            why = "Unbekannter Host";
        else if (req.has_header("Origin") && !AcceptedOrigin(req.get_header_value("Origin")))
            why = "Anfragen fremder Seiten werden nicht angenommen";
        if (why.empty()) return httplib::Server::HandlerResponse::Unhandled;
        RefuseBody(res, 403, why);
        CloseAfterReply(res);
        return httplib::Server::HandlerResponse::Handled;
    });

    // Switches the fault mode of a running server (used by integration tests).
    // (Registered with a content reader like the service route below, since
    // the library tries those routes before the plain ones.)
    server_->Post("/orv-test/fault", [this](const httplib::Request& req, httplib::Response& res,
                                            const httplib::ContentReader& reader) {
        if (!testFaults_) {
            res.status = 403;
            res.set_content("fault injection is off (start orvportal with --test-faults)\n", "text/plain");
            CloseAfterReply(res);
            return;
        }
        std::string body;
        reader([&](const char* data, size_t len) {
            body.append(data, len);
            return body.size() < 64 * 1024;
        });
        std::string spec;
        for (const auto& kv : ParseFormText(QueryOf(req)))
            if (kv.first == "mode") spec = kv.second;
        for (const auto& kv : ParseFormText(body))
            if (kv.first == "mode") spec = kv.second;
        FaultConfig f;
        std::string err;
        if (!ParseFault(spec, f, err)) {
            res.status = 400;
            res.set_content(err + "\n", "text/plain");
            return;
        }
        SetFault(f);
        res.set_content("fault " + (spec.empty() ? std::string("none") : spec) + "\n", "text/plain");
    });

    server_->Post(".*", [this](const httplib::Request& req, httplib::Response& res,
                               const httplib::ContentReader& reader) {
        if (!EndsWith(req.path, "rpc.php")) {
            res.status = 404;
            res.set_content("<html><body>404 Not Found</body></html>", "text/html");
            CloseAfterReply(res);
            return;
        }
        RpcRequest rpc;
        for (auto& kv : ParseFormText(QueryOf(req))) rpc.add(kv.first, kv.second);
        rpc.session = SessionFromCookies(req);
        rpc.peer = req.remote_addr;

        // What the request line and the headers settle is settled before a
        // byte of the body is read: an unknown method, or one that needs a
        // login without a live session, is answered at once.
        const std::string method = rpc.get("rpc_method");
        const bool loggedIn = service_.SessionValid(rpc.session);
        if (!method.empty() &&
            (!PortalService::MethodKnown(method) || (PortalService::MethodNeedsLogin(method) && !loggedIn))) {
            CloseAfterReply(res);
            Respond(req, res, rpc);
            return;
        }
        // Only a logged-in upload gets the large limit; everything else is
        // a form, whatever its content type says, and without a login a
        // small one (logging in and registering need no more).
        const bool upload = !method.empty() && PortalService::MethodTakesFile(method);
        const size_t limit = upload ? uploadLimit_ : loggedIn ? formLimit_ : std::min(formLimit_, kAnonymousBody);
        const bool declared = req.has_header("Content-Length");
        const unsigned long long length =
            declared ? std::strtoull(req.get_header_value("Content-Length").c_str(), nullptr, 10) : 0;
        // A body that announces more than its kind may carry is not read.
        if (declared && length > limit) {
            RefuseBody(res, 413, "Die Anfrage ist zu groß");
            CloseAfterReply(res);
            return;
        }
        UploadSlot slot(uploadMutex_, largeUploads_);
        if (upload && (!declared || length > kLargeUpload) && !slot.Take(maxLargeUploads_)) {
            RefuseBody(res, 503, "Zu viele Uploads gleichzeitig; bitte später erneut versuchen");
            res.set_header("Retry-After", "5");
            CloseAfterReply(res);
            return;
        }

        bool complete = true;
        size_t received = 0;
        bool tooLarge = false, spoolFailed = false;
        // Counts what arrives; false stops the reading at the limit.
        auto take = [&](size_t len) {
            received += len;
            if (received > limit) tooLarge = true;
            return !tooLarge;
        };
        if (req.is_multipart_form_data()) {
            std::string spoolDir;
            {
                std::lock_guard<std::mutex> lock(uploadMutex_);
                spoolDir = spoolDir_;
            }
            std::vector<UploadPart> parts;
            size_t inMemory = 0;
            bool haveFile = false;
            complete = reader(
                [&](const httplib::MultipartFormData& file) {
                    UploadPart p;
                    p.present = true;
                    // The client percent-encodes what a quoted header value
                    // cannot carry ("%", a double quote, CR, LF).
                    p.field = PercentDecode(file.name);
                    p.filename = EnsureUtf8(PercentDecode(file.filename));
                    p.contentType = file.content_type;
                    if (!p.filename.empty() && !haveFile) {
                        // The one file taken goes to disk as it arrives.
                        haveFile = true;
                        try {
                            p.spool = std::make_shared<SpoolFile>(spoolDir);
                        } catch (const std::exception&) {
                            spoolFailed = true;
                            return false;
                        }
                    } else if (!p.filename.empty()) {
                        p.present = false;  // further files are read past
                    }
                    parts.push_back(std::move(p));
                    return true;
                },
                [&](const char* data, size_t len) {
                    if (!take(len)) return false;
                    if (parts.empty() || !parts.back().present) return true;
                    UploadPart& p = parts.back();
                    if (p.spool) {
                        if (!p.spool->Append(data, len)) spoolFailed = true;
                        return !spoolFailed;
                    }
                    inMemory += len;
                    if (inMemory > formLimit_) {
                        tooLarge = true;
                        return false;
                    }
                    p.data.append(data, len);
                    return true;
                });
            for (auto& p : parts) {
                if (!p.present) continue;
                if (p.spool && !rpc.file.present) rpc.file = std::move(p);
                else if (p.filename.empty()) rpc.add(p.field, EnsureUtf8(p.data));
            }
        } else {
            std::string body;
            complete = reader([&](const char* data, size_t len) {
                if (!take(len)) return false;
                body.append(data, len);
                return true;
            });
            std::string type = req.get_header_value("Content-Type");
            if (complete && (type.empty() || type.find("application/x-www-form-urlencoded") != std::string::npos))
                for (auto& kv : ParseFormText(body)) rpc.add(kv.first, kv.second);
        }
        if (tCurrent && tCurrent->Expired()) {
            RefuseBody(res, 408, "Die Anfrage kam nicht rechtzeitig an");
            CloseAfterReply(res);
            return;
        }
        if (tooLarge) {
            RefuseBody(res, 413, "Die Anfrage ist zu groß");
            CloseAfterReply(res);
            return;
        }
        if (spoolFailed) {
            RefuseBody(res, 507, "Die Datei kann nicht zwischengespeichert werden");
            CloseAfterReply(res);
            return;
        }
        if (!complete) {
            // Half an upload is never stored: the method does not run.
            RefuseBody(res, 400, "Die Anfrage ist unvollständig oder fehlerhaft");
            CloseAfterReply(res);
            return;
        }
        Respond(req, res, rpc);
    });
}

void PortalHttpServer::Respond(const httplib::Request& req, httplib::Response& res, RpcRequest& rpc) {
    // A single request can ask for its own fault (used by tests that
    // share one server); it replaces the configured rules. Without the
    // test switch such a request is refused before anything runs.
    std::string perRequest = req.get_header_value("X-Orv-Fault");
    bool asked = req.has_header("X-Orv-Fault") || rpc.has("orv_fault");
    if (perRequest.empty()) perRequest = rpc.get("orv_fault");
    if (asked && !testFaults_) {
        JsonValue o = JsonValue::Object();
        o.set("retcode", std::to_string(kForbidden));
        o.set("message", "Fehlerinjektion ist ausgeschaltet");
        o.set("error", JsonValue::Array());
        o.set("result", JsonValue::Object());
        res.status = 403;
        res.set_content(o.dump(), "application/json");
        return;
    }

    RpcReply reply = service_.Handle(rpc);

    FaultRule fault;
    if (testFaults_) {
        std::lock_guard<std::mutex> lock(faultMutex_);
        fault = fault_.For(reply.method);
    }
    if (asked) {
        FaultConfig own;
        std::string err;
        fault = ParseFault(perRequest, own, err) ? own.For(reply.method) : FaultRule{};
    }

    if (!reply.setSession.empty())
        res.set_header("Set-Cookie", std::string(kCookie) + "=" + reply.setSession + "; Path=/; HttpOnly");
    else if (reply.clearSession)
        res.set_header("Set-Cookie", std::string(kCookie) + "=; Path=/; Max-Age=0; HttpOnly");
    res.set_header("Cache-Control", "no-cache");
    bool isJson = reply.contentType.find("application/json") != std::string::npos;
    if (!reply.attachment.empty() && fault.mode != FaultRule::Mode::NoAttach)
        res.set_header("Content-Disposition", "attachment; filename=" + QuotedFileName(reply.attachment));
    res.status = reply.httpStatus;

    using M = FaultRule::Mode;
    switch (fault.mode) {
    case M::None:
    case M::NoAttach:
        break;
    case M::Delay:
        Pause(fault.param);
        break;
    case M::BadJson:
        reply.body = "{\"retcode\":\"0\",\"message\": <<kein JSON>> ,,]";
        reply.contentType = "application/json";
        break;
    case M::Html:
        reply.contentType = "text/html; charset=utf-8";
        break;
    case M::Truncate:
        reply.body = reply.body.substr(0, reply.body.size() / 2);
        break;
    case M::Empty:
        reply.body.clear();
        break;
    case M::Status500:
        res.status = 500;
        reply.body = "<html><body><h1>500 Internal Server Error</h1></body></html>";
        reply.contentType = "text/html";
        break;
    case M::RetCode:
        if (isJson) {
            JsonValue o = JsonValue::Object();
            o.set("retcode", std::to_string(fault.param));
            o.set("message", "Fehler " + std::to_string(fault.param) + " (Testmodus)");
            o.set("error", JsonValue::Array());
            o.set("result", JsonValue::Object());
            reply.body = o.dump();
        }
        break;
    case M::Drop: {
        auto body = std::make_shared<std::string>(reply.body.empty() ? std::string(64, ' ') : reply.body);
        size_t keep = std::min(static_cast<size_t>(fault.param), body->size() - 1);
        SendStreamed(res, reply.contentType, body, keep);
        return;
    }
    case M::Slow: {
        auto body = std::make_shared<std::string>(reply.body);
        const long pause = fault.param;
        res.set_content_provider(body->size(), reply.contentType,
                                 [this, body, pause](size_t offset, size_t length, httplib::DataSink& sink) {
                                     Pause(pause);
                                     size_t n = std::min<size_t>(std::min(length, body->size() - offset), 512);
                                     sink.write(body->data() + offset, n);
                                     return true;
                                 });
        return;
    }
    case M::Huge: {
        auto body = std::make_shared<std::string>("{\"retcode\":\"0\",\"message\":\"OK\",\"padding\":\"");
        body->append(static_cast<size_t>(fault.param) * 1024 * 1024, 'x');
        body->append("\",\"result\":{}}");
        SendStreamed(res, "application/json", body, body->size());
        return;
    }
    }
    res.set_content(reply.body, reply.contentType);
}

}  // namespace orvportal
