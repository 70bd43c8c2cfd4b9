/*
 * Helpers for portal-server tests: a fixture that runs a PortalService and its HTTP server in a
 * background thread on an OS-chosen loopback port, a raw socket for hand-built requests, and
 * builders for cookies and event text. For each test, SetUp makes a temporary directory for the
 * database, starts the server, then creates three users; TearDown stops the server before deleting
 * that directory. Body, Query and Upload all pass through Raw, which sends a POST with httplib and
 * decodes any JSON reply. Subclasses can override BeforeRun to configure the server between Bind
 * and Run.
 */
#include "PortalTestSupport.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace orvtest {

// mkdtemp overwrites the trailing XXXXXX in place, so the template is copied into a writable,
// NUL-terminated buffer. On success d points into buf and is copied into the returned string
// before buf is freed.
std::string MakeTempDir() {
    std::string tmpl = testing::TempDir() + "orvportal-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    char* d = mkdtemp(buf.data());
    if (!d) throw std::runtime_error("mkdtemp failed");
    return d;
}

// On any failure fd_ stays at -1, so Connected reports false instead of the constructor throwing.
// A non-empty from is bound as the local address before connecting, and an address inet_pton
// cannot parse also counts as failure.
RawConnection::RawConnection(int port, const std::string& from) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    if (!from.empty()) {
        sockaddr_in src{};
        src.sin_family = AF_INET;
        if (::inet_pton(AF_INET, from.c_str(), &src.sin_addr) != 1 ||
            ::bind(fd_, reinterpret_cast<sockaddr*>(&src), sizeof src) != 0) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

RawConnection::~RawConnection() {
    if (fd_ >= 0) ::close(fd_);
}

bool RawConnection::Send(const std::string& bytes) {
    size_t off = 0;
    while (off < bytes.size()) {
        // MSG_NOSIGNAL makes a closed peer return an error instead of raising SIGPIPE, which would
        // end the test process. Partial sends loop until every byte is out.
        ssize_t n = ::send(fd_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return false;
        off += static_cast<size_t>(n);
    }
    return true;
}

std::string RawConnection::Receive(int ms) {
    std::string out;
    char buf[4096];
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        // The first wait uses the caller's timeout; once any data has arrived, 300 ms of silence
        // ends the read, so a peer that keeps the connection open still returns. A close (recv
        // gives 0) or an error also ends it.
        if (::poll(&p, 1, out.empty() ? ms : 300) <= 0) break;
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

bool RawConnection::StillWaiting() {
    pollfd p{fd_, POLLIN, 0};
    // With a zero timeout, poll returns 0 only when nothing is readable. Received bytes and a peer
    // close both make the socket readable, so both give false.
    return ::poll(&p, 1, 0) == 0;
}

std::string CookieFrom(const std::string& setCookie) {
    // Keeps only the name=value pair before the first ';'. With no ';', find returns npos and
    // substr returns the whole header.
    size_t semi = setCookie.find(';');
    return setCookie.substr(0, semi);
}

std::string EventText(const std::string& uid, const std::string& summary, const std::string& dtstart,
                      const std::string& extra, int eventId, int publishState) {
    // DTEND takes the first 9 characters of dtstart (the date and 'T' of a value like
    // 20260105T100000) and sets the time to 235900. extra is inserted verbatim before DTSTART, so
    // it must supply its own trailing newlines.
    return "BEGIN:VEVENT\nCREATED:20260101T000000\nLAST-MODIFIED:20260101T000000\nUID:" + uid + "\nSUMMARY:" + summary +
           "\n" + extra + "DTSTART:" + dtstart + "\nDTEND:" + dtstart.substr(0, 9) + "235900\nLOCATION:\nDESCRIPTION:\n" +
           "X-ORV-EVENTID:" + std::to_string(eventId) + "\nX-ORV-COST:\nX-ORV-LOCATION:\nX-ORV-PUBLISH:STATE=" +
           std::to_string(publishState) + ";PUBLISH_UP=00000000T000000;PUBLISH_DOWN=00000000T000000;\n" +
           "X-ORV-HIGHLIGHTS:\nEND:VEVENT\n";
}

void PortalTest::SetUp() {
    dir_ = MakeTempDir();
    dbPath_ = dir_ + "/portal.db";
    StartServer();
    demoId_ = service_->CreateUser("demo", "demo", "Demo User", "demo@localhost", false, 1);
    annaId_ = service_->CreateUser("anna", "anna", "Anna", "anna@localhost", false, 0);
    blockedId_ = service_->CreateUser("locked", "locked", "Locked", "locked@localhost", true, 0);
}

void PortalTest::TearDown() {
    StopServer();
    std::error_code ec;
    // The error_code overload keeps a missing or partly removed directory from throwing during
    // teardown.
    std::filesystem::remove_all(dir_, ec);
}

void PortalTest::StartServer() {
    service_ = std::make_unique<orvportal::PortalService>(dbPath_);
    server_ = std::make_unique<orvportal::PortalHttpServer>(*service_);
    // Port 0 asks for any free port. If binding fails, ASSERT_GT returns from StartServer before a
    // server thread is started.
    port_ = server_->Bind("127.0.0.1", 0);
    ASSERT_GT(port_, 0);
    BeforeRun(*server_);
    // Run blocks on this thread. StopServer must call Stop and join first, then reset server_
    // before service_, because the server was built from *service_.
    thread_ = std::thread([this] { server_->Run(); });
}

void PortalTest::StopServer() {
    if (server_) server_->Stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
    service_.reset();
}

Reply PortalTest::Raw(const std::string& path, const std::string& contentType, const std::string& body,
                      const std::string& cookie, const std::string& extraHeader) {
    httplib::Client cli("127.0.0.1", port_);
    // The path goes out exactly as given, without URL encoding, so tests control the query bytes.
    cli.set_url_encode(false);
    cli.set_read_timeout(30, 0);
    httplib::Headers h = {{"Cache-Control", "no-cache"}, {"Accept", "*/*"}};
    if (!cookie.empty()) h.emplace("Cookie", cookie);
    if (!extraHeader.empty()) {
        size_t colon = extraHeader.find(':');
        // extraHeader is expected as "Name: value" with one space after the colon, so the value
        // starts two characters past it.
        h.emplace(extraHeader.substr(0, colon), extraHeader.substr(colon + 2));
    }
    auto res = cli.Post(path.c_str(), h, body, contentType.c_str());
    Reply r;
    // If no response arrives, the Reply keeps ok false and retcode -9999.
    if (!res) return r;
    r.ok = true;
    r.status = res->status;
    r.body = res->body;
    r.contentType = res->get_header_value("Content-Type");
    r.disposition = res->get_header_value("Content-Disposition");
    r.setCookie = res->get_header_value("Set-Cookie");
    // JSON is parsed only when the content type says so. A parse error leaves isJson false and
    // retcode at -9999 instead of failing here. retcode is read as a string and converted with
    // atoi.
    if (r.contentType.find("application/json") != std::string::npos) {
        try {
            r.json = orvportal::ParseJson(r.body, orvportal::JsonDialect::Standard);
            r.isJson = true;
            r.retcode = std::atoi(r.json.get("retcode").str().c_str());
        } catch (const orvportal::JsonError&) {
        }
    }
    return r;
}

Reply PortalTest::Body(const std::string& body, const std::string& cookie) {
    return Raw("/rpc.php?", "application/x-www-form-urlencoded", body, cookie);
}

Reply PortalTest::Query(const std::string& query, const std::string& body, const std::string& cookie,
                        const std::string& extraHeader) {
    return Raw("/rpc.php?" + query, "application/x-www-form-urlencoded", body, cookie, extraHeader);
}

Reply PortalTest::Upload(const std::string& query, const std::string& filename, const std::string& data,
                         const std::string& cookie, const std::string& partType) {
    const std::string b = "231991966824484";
    std::string body = "--" + b + "\r\nContent-Disposition: form-data; name=\"Datei\"; filename=\"" + filename +
                       "\"\r\nContent-Type: " + partType + "\r\n";
    // Only non-text parts get a Content-Transfer-Encoding line. The fixed boundary must not appear
    // in data.
    if (partType != "text/plain") body += "Content-Transfer-Encoding: binary\r\n";
    body += "\r\n" + data + "\r\n--" + b + "--\r\n";
    return Raw("/rpc.php?" + query, "multipart/form-data; boundary=" + b, body, cookie, "Keep-Alive: 115");
}

std::string PortalTest::Login(const std::string& user, const std::string& pass) {
    // user and pass are placed into the form body without URL encoding.
    Reply r = Body("rpc_method=V001_User_Login&rpc_accept=json&username=" + user + "&password=" + pass);
    EXPECT_EQ(r.retcode, 0) << r.body;
    EXPECT_FALSE(r.setCookie.empty());
    return CookieFrom(r.setCookie);
}

int PortalTest::UploadEvent(const std::string& cookie, const std::string& text) {
    Reply r = Upload("rpc_accept=json&rpc_method=V001_Event_UploadEvent&overwrite=false", "VEVENT", text, cookie);
    EXPECT_EQ(r.retcode, 0) << r.body;
    // atoi turns a non-numeric eventid into 0.
    return std::atoi(r.result().get("eventid").str().c_str());
}

std::string PortalTest::Calendar(const std::string& cookie, const std::string& fields) {
    // fields is appended directly, so it must begin with '&'. The body is returned even when the
    // attachment check fails.
    Reply r = Query("rpc_accept=file&rpc_method=V001_Event_GetCalendar" + fields, "", cookie);
    EXPECT_NE(r.disposition.find("attachment"), std::string::npos) << r.body;
    return r.body;
}

}  // namespace orvtest
