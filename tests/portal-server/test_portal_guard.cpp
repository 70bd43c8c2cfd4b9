// The service against abuse that costs others: bodies read before anybody
// is known, clients that trickle, a login lock turned against its owner,
// web pages talking to the local service, and logins piling up sessions.
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "PortalDb.h"
#include "PortalTestSupport.h"

namespace {

using orvtest::RawConnection;
using orvtest::Reply;
using Clock = std::chrono::steady_clock;

// The method is named in the query string, not in the body, so every request built on this target
// carries its method in the part that is actually sent, even when the body never follows.
const std::string kUploadQuery = "/rpc.php?rpc_accept=json&rpc_method=V001_Event_UploadEvent&overwrite=false";
// Ends with "eventid=" so that callers append the numeric event id, as in kSetFileQuery +
// std::to_string(id).
const std::string kSetFileQuery = "/rpc.php?rpc_accept=json&rpc_method=V001_Event_SetFile&eventid=";
// Used both in the Content-Type header and in the part delimiters. The file bytes must not contain
// "--" followed by this text, or the part would end early.
const std::string kBoundary = "orvtest7d1c0e";

// Keeps the first 12 characters, which is exactly "HTTP/1.1 " plus a three-digit code. An empty or
// short reply yields a shorter string, so any comparison with a status line fails.
std::string Status(const std::string& reply) { return reply.substr(0, 12); }

// Counts non-overlapping matches, because each search resumes after the end of the previous match:
// "aaaa" searched for "aa" gives 2.
size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size())) ++n;
    return n;
}

// The header of a multipart upload of one file of size bytes.
std::string UploadHead(const std::string& target, const std::string& cookie, size_t size, const std::string& host) {
    // The opening delimiter and the part headers. The file bytes follow directly after the blank
    // line at its end.
    const std::string open = "--" + kBoundary +
                             "\r\nContent-Disposition: form-data; name=\"Datei\"; filename=\"big.bin\"\r\n"
                             "Content-Type: application/octet-stream\r\n\r\n";
    // The closing delimiter, which the caller must send after the file bytes for the body to be
    // complete.
    const std::string close = "\r\n--" + kBoundary + "--\r\n";
    // Content-Length covers the opening part, size file bytes and the closing part. For size 200u
    // << 20 the server is told of a body of about 200 MiB, although only this head is returned.
    std::string head = "POST " + target + " HTTP/1.1\r\nHost: " + host +
                       "\r\nContent-Type: multipart/form-data; boundary=" + kBoundary +
                       "\r\nContent-Length: " + std::to_string(open.size() + size + close.size()) + "\r\n";
    // An empty cookie leaves the request anonymous.
    if (!cookie.empty()) head += "Cookie: " + cookie + "\r\n";
    // Returns the request headers, the blank line and the opening part. The file bytes and the
    // closing delimiter are left for the caller to send, or to withhold.
    return head + "\r\n" + open;
}

class Guard : public orvtest::PortalTest {
protected:
    // Matches the address the server listens on, so these requests pass the Host check exercised
    // by the last test.
    std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
    Reply LoginAs(const std::string& user, const std::string& pass, const std::string& cookie = "")
    {
        // Sends the credentials in the form body. The optional cookie lets a login carry an
        // existing session.
        return Body("rpc_method=V001_User_Login&rpc_accept=json&username=" + user + "&password=" + pass, cookie);
    }
    int NewEvent(const std::string& cookie)
    {
        // Returns the id of the new event, which the upload tests put into the eventid parameter.
        return UploadEvent(cookie, orvtest::EventText("g", "Mit Datei", "20260105T200000"));
    }
    // Fake time in seconds. It takes effect only after a test installs it with SetClock, and tests
    // then move it forward by hand.
    int64_t now_ = 2000000;
};

// --- bodies ------------------------------------------------------------------------

TEST_F(Guard, RefusedRequestsAreAnsweredBeforeTheirBodyIsSent)
{
    const std::string demo = Login();
    struct Case {
        const char* what;
        std::string head;  // everything up to the body; the body is never sent
        const char* status;
        const char* retcode;
    };
    const std::string form = "Content-Type: application/x-www-form-urlencoded\r\n";
    // Each head announces a body far larger than it sends, so a reply within the wait can only be
    // a decision made on the headers alone.
    const Case cases[] = {
        {"anonymous upload of 200 MiB", UploadHead(kUploadQuery, "", 200u << 20, Host()), "HTTP/1.1 200",
         "\"retcode\":\"-3\""},
        {"upload with an ended session", UploadHead(kUploadQuery, "orvsession=0123abcd", 200u << 20, Host()),
         "HTTP/1.1 200", "\"retcode\":\"-3\""},
        {"unknown method with a large body",
         "POST /rpc.php?rpc_method=V009_Nope HTTP/1.1\r\nHost: " + Host() + "\r\n" + form +
             "Content-Length: 100000000\r\n\r\n",
         "HTTP/1.1 200", "\"retcode\":\"-2\""},
        {"a form over the form limit, method in the body",
         "POST /rpc.php? HTTP/1.1\r\nHost: " + Host() + "\r\n" + form + "Content-Length: 100000000\r\n\r\n",
         "HTTP/1.1 413", ""},
        {"an anonymous form over the small limit, method in the body",
         "POST /rpc.php? HTTP/1.1\r\nHost: " + Host() + "\r\n" + form + "Content-Length: 100000\r\n\r\n",
         "HTTP/1.1 413", ""},
        {"a logged-in upload over the upload limit", UploadHead(kUploadQuery, demo, 300u << 20, Host()),
         "HTTP/1.1 413", ""},
        {"an anonymous multipart form for a method without files",
         UploadHead("/rpc.php?rpc_accept=json&rpc_method=V001_User_Register", "", 100u << 20, Host()),
         "HTTP/1.1 413", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh connection per case, because the server is expected to close each one after
        // refusing.
        RawConnection conn(port_);
        ASSERT_TRUE(conn.Connected());
        ASSERT_TRUE(conn.Send(c.head));
        const std::string reply = conn.Receive(3000);
        EXPECT_EQ(Status(reply), c.status) << reply.substr(0, 300);
        // The 413 cases have an empty retcode, so this check is skipped for them.
        if (*c.retcode) EXPECT_NE(reply.find(c.retcode), std::string::npos) << reply;
        // The unread body must not be taken for the next request.
        EXPECT_NE(reply.find("Connection: close"), std::string::npos);
        // Reports a connection that is still open, which would mean the unsent body is still
        // awaited.
        EXPECT_FALSE(conn.StillWaiting()) << "the connection stays open";
    }
    // No event shows up in the user's own calendar, so none of the refused uploads stored
    // anything.
    EXPECT_EQ(Count(Calendar(demo, "&type=my"), "BEGIN:VEVENT"), 0u) << "nothing was stored";
    // Logged in, a form of that size is taken.
    std::string list = "[";
    // Appends quoted names until the array reaches 100000 characters. With the "categories="
    // prefix, this exceeds the 100000 bytes refused above for an anonymous form.
    for (int i = 0; list.size() < 100000; ++i) list += "\"Kategorie " + std::to_string(i) + "\",";
    // Replaces the trailing comma with the closing bracket, which leaves valid JSON.
    list.back() = ']';
    Reply big = Query("rpc_accept=json&rpc_method=V001_User_SetCategories", "categories=" + list, demo);
    EXPECT_EQ(big.status, 200);
    EXPECT_EQ(big.retcode, 0) << big.body.substr(0, 300);
}

// A client that writes its whole body before it reads (as most do) still
// gets the reply that was sent before the body was read, not a reset
// connection in the middle of its writing.
TEST_F(Guard, AnEarlyReplyReachesAClientStillSendingItsBody)
{
    // 12 MiB. A body this large cannot be buffered whole between the client and the server, so the
    // client is still writing when the reply arrives.
    const size_t size = 12u << 20;  // more than the socket buffers hold
    std::string body = "--" + kBoundary +
                       "\r\nContent-Disposition: form-data; name=\"Datei\"; filename=\"big.bin\"\r\n"
                       "Content-Type: application/octet-stream\r\n\r\n";
    body.append(size, 'b');
    body += "\r\n--" + kBoundary + "--\r\n";
    // A second round shows that the refusal left the server able to take the same large request
    // again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        httplib::Client cli("127.0.0.1", port_);
        cli.set_read_timeout(10, 0);
        cli.set_write_timeout(10, 0);
        // httplib writes the entire body before it reads the reply, which is the client behaviour
        // this test depends on.
        auto res = cli.Post(kUploadQuery.c_str(), body, ("multipart/form-data; boundary=" + kBoundary).c_str());
        ASSERT_TRUE(res) << httplib::to_string(res.error());
        EXPECT_EQ(res->status, 200);
        // The same retcode as the anonymous upload in the first test: the request is refused for
        // lacking a session.
        EXPECT_NE(res->body.find("\"retcode\":\"-3\""), std::string::npos) << res->body.substr(0, 200);
    }
}

TEST_F(Guard, LargeUploadsShareFewSlotsAndArriveWhole)
{
    // With a single slot, one large upload in progress is enough to turn away a second one.
    server_->SetMaxLargeUploads(1);
    const std::string demo = Login();
    const int id = NewEvent(demo);
    const std::string target = kSetFileQuery + std::to_string(id);
    // Bytes of every value, and text that looks like the parts' boundary.
    std::string data;
    // Because 131 is odd, any 256 consecutive values of i give all 256 byte values, and the loop
    // runs to 3 MiB.
    for (size_t i = 0; data.size() < (3u << 20); ++i) data += static_cast<char>((i * 131) & 0xFF);
    // Inserted at offset 1000, this boundary-like text differs from kBoundary, so the upload must
    // store it as plain data.
    data.insert(1000, "\r\n--231991966824484--\r\n");

    RawConnection first(port_);
    // Only the first 1 MiB is sent. The upload stays unfinished and keeps holding the slot.
    ASSERT_TRUE(first.Send(UploadHead(target, demo, data.size(), Host()) + data.substr(0, 1u << 20)));
    // Gives the server time to read the head and claim the slot before the second upload arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    {
        // The one slot is taken: a second large upload is turned away at once.
        RawConnection second(port_);
        // Headers only. The 503 must come back without any body being sent.
        ASSERT_TRUE(second.Send(UploadHead(target, demo, data.size(), Host())));
        const std::string reply = second.Receive(3000);
        EXPECT_EQ(Status(reply), "HTTP/1.1 503") << reply.substr(0, 300);
        EXPECT_NE(reply.find("Retry-After:"), std::string::npos);
    }
    // Small uploads need no slot.
    EXPECT_EQ(Upload("rpc_accept=json&rpc_method=V001_Event_SetFile&eventid=" + std::to_string(id), "klein.txt", "klein",
                     demo)
                  .retcode,
              0);
    // The rest of the data and the closing delimiter complete the first upload, which was still
    // waiting.
    ASSERT_TRUE(first.Send(data.substr(1u << 20) + "\r\n--" + kBoundary + "--\r\n"));
    const std::string done = first.Receive(10000);
    EXPECT_EQ(Status(done), "HTTP/1.1 200") << done.substr(0, 300);
    // The stored size must equal data.size(), the 3 MiB plus the inserted text, so nothing was cut
    // at the fake boundary.
    EXPECT_NE(done.find("\"size\":\"" + std::to_string(data.size()) + "\""), std::string::npos) << done;

    Reply back = Body("rpc_method=V001_Event_GetFile&rpc_accept=file&eventid=" + std::to_string(id) + "&filename=big.bin",
                      demo);
    // A byte-for-byte comparison. Any loss or change of the bytes taken for a boundary would show
    // up here.
    EXPECT_TRUE(back.body == data) << "stored " << back.body.size() << " of " << data.size() << " bytes";
    // The slot is free again.
    RawConnection third(port_);
    // Header, whole file and closing delimiter are sent in one go. A 200 shows that the earlier
    // uploads released the slot.
    ASSERT_TRUE(third.Send(UploadHead(target, demo, data.size(), Host()) + data + "\r\n--" + kBoundary + "--\r\n"));
    EXPECT_EQ(Status(third.Receive(10000)), "HTTP/1.1 200");
}

TEST_F(Guard, AnUploadThatCannotBeSpooledIsRefusedAndNothingIsStored)
{
    const std::string demo = Login();
    const int id = NewEvent(demo);
    // A directory that does not exist, so the spooling of the upload fails.
    server_->SetSpoolDir(dir_ + "/not-there");
    Reply r = Upload("rpc_accept=json&rpc_method=V001_Event_SetFile&eventid=" + std::to_string(id), "a.txt", "Inhalt",
                     demo);
    EXPECT_EQ(r.status, 507) << r.body;
    EXPECT_EQ(r.retcode, orvportal::kBadRequest);
    // Restores the working directory before reading back, so that a kNotFound reflects the earlier
    // refusal and not the broken folder.
    server_->SetSpoolDir(dir_);
    Reply get = Body("rpc_method=V001_Event_GetFile&rpc_accept=file&eventid=" + std::to_string(id) + "&filename=a.txt",
                     demo);
    EXPECT_EQ(get.retcode, orvportal::kNotFound) << get.body;
    // With a usable folder the same upload goes through.
    EXPECT_EQ(Upload("rpc_accept=json&rpc_method=V001_Event_SetFile&eventid=" + std::to_string(id), "a.txt", "Inhalt",
                     demo)
                  .retcode,
              0);
}

// --- slow clients ------------------------------------------------------------------------

class SlowClients : public Guard {
protected:
    // The number of workers. SlowClients opens two more connections than this.
    static constexpr int kWorkers = 4;
    void BeforeRun(orvportal::PortalHttpServer& server) override
    {
        server.SetWorkers(kWorkers);
        // Two deadlines, of 1 s and 2 s. The assertions below allow 6 s, well above both.
        server.SetDeadlines(std::chrono::milliseconds(1000), std::chrono::milliseconds(2000));
    }
};

TEST_F(SlowClients, TricklingClientsCannotHoldEveryWorker)
{
    struct Case {
        const char* what;
        std::string start;  // sent at once
        std::string drip;   // then one byte of it every 200 ms
    };
    // In the header case the blank line never comes. In the body case 38 method characters plus
    // 400 x exceed the declared 400 bytes, and the 8 s drip sends at most about 40 of them, so
    // neither request can complete.
    const Case cases[] = {
        {"header", "POST /rpc.php? HTTP/1.1\r\nHost: " + Host() + "\r\n", std::string(400, 'X')},
        {"body",
         "POST /rpc.php? HTTP/1.1\r\nHost: " + Host() +
             "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 400\r\n\r\n",
         "rpc_method=V001_Application_GetConfig&" + std::string(400, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // More trickling clients than workers; each byte comes well within
        // the read timeout, so only a deadline ends them.
        std::vector<std::unique_ptr<RawConnection>> slow;
        // With kWorkers + 2, six trickling connections, every worker could be held if nothing
        // ended them.
        for (int i = 0; i < kWorkers + 2; ++i) {
            slow.push_back(std::make_unique<RawConnection>(port_));
            ASSERT_TRUE(slow.back()->Send(c.start));
        }
        const auto t0 = Clock::now();
        // Runs on its own thread so that the dripping goes on while it waits. It returns -1 when
        // no response arrives within its 15 s read timeout.
        auto normal = std::async(std::launch::async, [this] {
            httplib::Client cli("127.0.0.1", port_);
            cli.set_read_timeout(15, 0);
            auto res = cli.Post("/rpc.php?", "rpc_method=V001_Application_GetConfig&rpc_accept=json",
                                "application/x-www-form-urlencoded");
            return res ? res->status : -1;
        });
        // The drip goes on for 8 s at most, or until the normal client is served.
        size_t dripped = 0;
        // Each pass waits up to 200 ms for the normal client, then sends one byte on every slow
        // connection. It stops when that client is served, after 8 s, or when the drip text runs
        // out.
        while (normal.wait_for(std::chrono::milliseconds(200)) != std::future_status::ready &&
               Clock::now() - t0 < std::chrono::seconds(8) && dripped < c.drip.size()) {
            for (auto& s : slow) s->Send(c.drip.substr(dripped, 1));
            ++dripped;
        }
        const auto served = Clock::now() - t0;
        EXPECT_EQ(normal.get(), 200);
        // Being served under 6 s, before the 8 s drip ends, shows that the deadlines freed workers
        // while the slow clients were still sending.
        EXPECT_LT(served, std::chrono::seconds(6)) << "served only after the slow clients stopped";
        // Each slow client got its connection ended (a body past its time with 408).
        for (auto& s : slow) {
            const std::string rest = s->Receive(3000);
            // Only the body case checks for 408. In the header case an empty reply or any close is
            // accepted.
            if (!rest.empty() && std::string(c.what) == "body") EXPECT_EQ(Status(rest), "HTTP/1.1 408");
            EXPECT_FALSE(s->StillWaiting());
        }
    }
}

// --- logins ------------------------------------------------------------------------------

TEST_F(Guard, ALockedNameStillLetsItsOwnerIn)
{
    // All throttle timing runs on now_, so the waits in the steps are exact.
    service_->SetClock([this] { return now_; });
    service_->SetLoginThrottle({3, 100, 600, 30, 10000});
    const std::string session = Login("demo", "demo");
    struct Step {
        const char* what;
        const char* password;
        bool withSession;
        int64_t wait;
        int retcode;
    };
    const Step steps[] = {
        {"guess 1", "x1", false, 0, orvportal::kLoginFailed},
        {"guess 2", "x2", false, 0, orvportal::kLoginFailed},
        {"guess 3", "x3", false, 0, orvportal::kLoginFailed},
        {"locked: even the right password", "demo", false, 1, orvportal::kTooManyAttempts},
        {"the owner's live session passes", "demo", true, 0, 0},
        {"a session does not make guessing free: it ends", "x4", true, 0, orvportal::kLoginFailed},
        {"the ended session no longer passes", "demo", true, 0, orvportal::kTooManyAttempts},
        {"without it the lock holds", "demo", false, 0, orvportal::kTooManyAttempts},
        {"the fourth failure doubled the wait", "demo", false, 30, orvportal::kTooManyAttempts},
        {"after it one attempt is checked", "x5", false, 30, orvportal::kLoginFailed},
        {"and the wait doubles again", "demo", false, 60, orvportal::kTooManyAttempts},
        {"the doubled wait has passed", "demo", false, 60, 0},
    };
    // Starts from the session created before any failure. It is replaced after each successful
    // login.
    std::string cookie = session;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Each step first moves the fake clock by its wait, then tries to log in.
        now_ += s.wait;
        Reply r = LoginAs("demo", s.password, s.withSession ? cookie : "");
        EXPECT_EQ(r.retcode, s.retcode) << r.body;
        // A successful login issues a new session, so later steps marked withSession carry the
        // newest cookie.
        if (r.retcode == 0) cookie = orvtest::CookieFrom(r.setCookie);
    }
}

TEST_F(Guard, TheAddressBudgetCoversAllOfLoopbackAndForgetsOldNames)
{
    service_->SetClock([this] { return now_; });
    service_->SetLoginThrottle({5, 10, 60, 30, 50});
    // RawConnection is given the source address, so the attempts appear to come from different
    // loopback addresses.
    auto login = [this](const std::string& from, const std::string& user, const std::string& pass) {
        RawConnection conn(port_, from);
        EXPECT_TRUE(conn.Connected()) << from;
        const std::string body = "rpc_method=V001_User_Login&rpc_accept=json&username=" + user + "&password=" + pass;
        conn.Send("POST /rpc.php? HTTP/1.1\r\nHost: " + Host() +
                  "\r\nContent-Type: application/x-www-form-urlencoded\r\nConnection: close\r\nContent-Length: " +
                  std::to_string(body.size()) + "\r\n\r\n" + body);
        const std::string reply = conn.Receive();
        size_t at = reply.find("\"retcode\":\"");
        // Skips the 11 characters of "retcode":" and reads the number, sign included. -9999 marks
        // a reply without a retcode.
        return at == std::string::npos ? -9999 : std::atoi(reply.c_str() + at + 11);
    };
    // Names far too long are refused as such and remembered nowhere.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(login("127.0.0.1", std::string(1000, 'a' + i % 26), "x"), orvportal::kBadRequest);
    // The refused overlong names left no failure records at all.
    EXPECT_EQ(service_->RememberedLoginFailures(), 0u);
    // Ten failures spread over several loopback addresses use up one budget.
    const char* from[] = {"127.0.0.1", "127.0.0.2", "127.1.2.3", "127.0.0.2", "127.0.0.9"};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(login(from[i % 5], "zufall" + std::to_string(i), "x"), orvportal::kLoginFailed);
    // A fresh name from an address that is also in the failing set is refused.
    EXPECT_EQ(login("127.0.0.2", "anna", "anna"), orvportal::kTooManyAttempts);
    // An address that never failed, and below it the test's default connection, are refused too,
    // since one budget covers all of loopback.
    EXPECT_EQ(login("127.0.0.77", "anna", "anna"), orvportal::kTooManyAttempts);
    EXPECT_EQ(LoginAs("anna", "anna").retcode, orvportal::kTooManyAttempts);
    // After the retry wait the right password comes through again.
    now_ += 30;
    // After 30 seconds a third, unused address logs in with the right password.
    EXPECT_EQ(login("127.0.0.3", "anna", "anna"), 0);

    // Many names at once: at most the configured number is kept, and all
    // of them go once their failures are out of the window.
    service_->SetLoginThrottle({5, 1000, 60, 30, 50});
    for (int i = 0; i < 120; ++i) {
        // One second apart, so the early names fall out of the 60 s window while later ones
        // arrive.
        now_ += 1;
        login("127.0.0.1", "flut" + std::to_string(i), "x");
    }
    // Up to 51 records are allowed: the names plus the address.
    EXPECT_LE(service_->RememberedLoginFailures(), 51u);
    // 61 seconds put every earlier failure outside the 60 s window.
    now_ += 61;
    EXPECT_EQ(login("127.0.0.1", "letzter", "x"), orvportal::kLoginFailed);
    // After the pruning only the latest name and the loopback address remain.
    EXPECT_EQ(service_->RememberedLoginFailures(), 2u) << "the new name and the address";
}

TEST_F(Guard, LoginsKeepOnlyTheNewestSessionsOfAUser)
{
    orvportal::PortalService::SessionLimits limits;
    limits.perUser = 4;
    service_->SetSessionLimits(limits);
    std::vector<std::string> cookies;
    // Twelve logins of the same user. With perUser at 4, only the last four sessions can remain.
    for (int i = 0; i < 12; ++i) cookies.push_back(Login("demo", "demo"));
    const std::string anna = Login("anna", "anna");
    orvportal::Db db(dbPath_);
    // Counts rows straight from the database instead of trusting the service's answers.
    orvportal::Stmt count(db, "SELECT COUNT(*) FROM sessions WHERE userid = ?");
    count.bind(1, demoId_);
    ASSERT_TRUE(count.step());
    EXPECT_EQ(count.integer(0), 4);
    auto users = [this](const std::string& cookie) {
        return Query("rpc_accept=json&rpc_method=V001_User_List", "", cookie).retcode;
    };
    // The first eight cookies, indices 0 to 7, were dropped, and 8 to 11 stay valid.
    EXPECT_EQ(users(cookies.front()), orvportal::kNotLoggedIn) << "the oldest was dropped";
    EXPECT_EQ(users(cookies[7]), orvportal::kNotLoggedIn);
    for (size_t i = 8; i < cookies.size(); ++i) EXPECT_EQ(users(cookies[i]), 0) << i;
    EXPECT_EQ(users(anna), 0) << "another user's sessions are not touched";
}

// --- web pages ---------------------------------------------------------------------------

TEST_F(Guard, OnlyRequestsAddressedToTheServiceItselfAreServed)
{
    const std::string port = std::to_string(port_);
    struct Case {
        const char* what;
        std::string headers;
        bool served;
    };
    // Hosts are accepted only for loopback names on this port, or for loopback with no port at
    // all. An Origin must be plain http on this port.
    const Case cases[] = {
        {"127.0.0.1 with port", "Host: 127.0.0.1:" + port + "\r\n", true},
        {"localhost with port", "Host: localhost:" + port + "\r\n", true},
        {"IPv6 loopback with port", "Host: [::1]:" + port + "\r\n", true},
        {"loopback without port", "Host: 127.0.0.1\r\n", true},
        {"own origin", "Host: 127.0.0.1:" + port + "\r\nOrigin: http://localhost:" + port + "\r\n", true},
        {"rebound name", "Host: portal.example.com:" + port + "\r\n", false},
        {"other port", "Host: 127.0.0.1:" + std::to_string(port_ + 1) + "\r\n", false},
        {"no host", "", false},
        {"foreign origin", "Host: 127.0.0.1:" + port + "\r\nOrigin: http://evil.example\r\n", false},
        {"origin of another local port",
         "Host: 127.0.0.1:" + port + "\r\nOrigin: http://127.0.0.1:" + std::to_string(port_ + 1) + "\r\n", false},
        {"opaque origin", "Host: 127.0.0.1:" + port + "\r\nOrigin: null\r\n", false},
        {"https origin", "Host: 127.0.0.1:" + port + "\r\nOrigin: https://127.0.0.1:" + port + "\r\n", false},
    };
    const std::string body = "rpc_method=V001_User_Login&rpc_accept=json&username=demo&password=demo";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawConnection conn(port_);
        // One login per case on a new connection. The Host and Origin lines vary, and the body
        // stays the same.
        conn.Send("POST /rpc.php? HTTP/1.1\r\n" + c.headers +
                  "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) +
                  "\r\n\r\n" + body);
        const std::string reply = conn.Receive();
        EXPECT_EQ(Status(reply), c.served ? "HTTP/1.1 200" : "HTTP/1.1 403") << reply.substr(0, 300);
        // A Set-Cookie exists only if the login actually ran, so a 403 must come before the method
        // is executed.
        EXPECT_EQ(reply.find("Set-Cookie: orvsession=") != std::string::npos, c.served) << "whether the login ran";
    }
}

}  // namespace
