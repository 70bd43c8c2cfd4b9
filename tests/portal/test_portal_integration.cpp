// The client against the local portal service (orvportal) started on a
// free loopback port for each test.
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <thread>

#include "ClientFixture.h"
#include "platform/OrvEvent.h"
#include "portal/OrvPortalSession.h"

namespace {

// No half-written download is left behind in dir.
bool NoTemporaries(const std::string& dir)
{
    // The error_code overload of directory_iterator is used, so a missing or unreadable directory
    // yields no entries and the function returns true instead of throwing.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error))
        if (entry.path().filename().string().rfind(".orv-download-", 0) == 0) return false;
    return true;
}

// Each test gets a fresh orvportal process with test faults enabled, and a client service pointed
// at its loopback address; S() is the client under test.
class PortalIntegration : public ClientFixture {
protected:
    void SetUp() override
    {
        ClientFixture::SetUp();
        // When the base fixture skipped the test or failed fatally, no portal is started, so the
        // test body runs against nothing and gtest reports the earlier outcome.
        if (testing::Test::IsSkipped() || HasFatalFailure()) return;
        // These tests switch the service's faults.
        Start({"--test-faults"});
    }
    void TearDown() override
    {
        // The client is dropped before the portal process, in the same order Start uses before it
        // launches a new one.
        service_.reset();
        portal_.reset();
        ClientFixture::TearDown();
    }
    // Start may be called more than once in a test (PortalUpdate::Offer does), so it first drops
    // any earlier client and process. The new process is given the same database path under dir_.
    void Start(const std::vector<std::string>& extra)
    {
        service_.reset();
        portal_.reset();
        portal_ = std::make_unique<orvtest::PortalProcess>(dir_ + "/portal.db", extra);
        // An ASSERT inside a void helper returns only from Start, so MakeService is skipped when
        // the port is not positive, and the caller sees the fatal failure.
        ASSERT_GT(portal_->Port(), 0) << "orvportal did not start";
        MakeService(portal_->Host());
    }
    OrvWebServiceJoomla& S() { return *service_; }

    std::unique_ptr<orvtest::PortalProcess> portal_;
};

TEST_F(PortalIntegration, LoginRightAndWrongPassword)
{
    // A wrong password returns -101. Both the return value and ReturnCode() carry it, and the last
    // log row repeats code and message as "Antwort|code|message".
    EXPECT_EQ(S().Login("demo", "Geheimnis99", 0), -101);
    EXPECT_EQ(S().ReturnCode(), -101);
    EXPECT_EQ(LastLog(), "Antwort|-101|" + S().Message());
    EXPECT_FALSE(S().Message().empty());
    // A failed login leaves the client state at 0. The successful login below sets it to the demo
    // user's value.
    EXPECT_EQ(config_->GetClientState(), 0);

    EXPECT_EQ(S().Login("demo", "demo", 1), 0);
    EXPECT_EQ(LastLog(), "Antwort|0|OK");
    EXPECT_EQ(config_->GetClientState(), 1);  // the demo user's state
    // The session cookie set by the portal is named orvsession. Later tests rely on it to keep the
    // login between calls.
    EXPECT_NE(S().HeaderSetCookie().find("orvsession="), std::string::npos);
    EXPECT_EQ(S().GetError(nullptr, nullptr, nullptr, nullptr), 100);

    auto log = Log();
    // No log row may contain the password that was sent, even the one the portal refused.
    for (const auto& l : log) EXPECT_EQ(l.find("Geheimnis99"), std::string::npos) << l;
    EXPECT_EQ(log[0], "Status|0|Der Zugriff auf das Internet wird initialisiert");
    EXPECT_EQ(log[1], "Status|0|Die Verbindung zu Domain '" + portal_->Host() + "' wird hergestellt");
}

// A file that holds text looking like a part boundary (here the one the
// client once sent with every upload) is stored whole, not cut there.
TEST_F(PortalIntegration, AnUploadHoldingBoundaryTextArrivesWhole)
{
    ASSERT_EQ(S().Login("demo", "demo", 0), 0);
    int id = 0;
    const std::string ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:grenze@test\r\nSUMMARY:Grenze\r\n"
                            "DTSTART:20260105T200000\r\nDTEND:20260105T220000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    ASSERT_EQ(S().UploadEvent("Grenze", ics, id), 0);
    ASSERT_GT(id, 0);
    // The file starts with text that looks like a multipart boundary line, then is padded to 1567
    // bytes with binary filler.
    std::string data = "Kopf\r\n--231991966824484--\r\n";
    while (data.size() < 1567) data += static_cast<char>(data.size() * 7);
    const std::string local = dir_ + "/grenze.bin";
    {
        std::ofstream out(local, std::ios::binary);
        out << data;
    }
    // EventSetFile uploads the local file under the name grenze.bin. EventGetFile then writes the
    // stored copy to a local path and returns that path in fetched.
    ASSERT_EQ(S().EventSetFile("grenze.bin", id, local.c_str()), 0);
    std::string fetched;
    ASSERT_EQ(S().EventGetFile(id, "grenze.bin", fetched), 0);
    std::ifstream in(fetched, std::ios::binary);
    const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(stored.size(), data.size());
    // EXPECT_TRUE is used rather than EXPECT_EQ, so a failure does not print 1567 bytes of binary
    // content.
    EXPECT_TRUE(stored == data);
}

TEST_F(PortalIntegration, TheSessionCookieCarriesTheLogin)
{
    json::Array users;
    // Not logged in: the unevaluated call reports 0 with no users.
    EXPECT_EQ(S().UserList(users), 0);
    EXPECT_TRUE(users.Empty());

    ASSERT_EQ(S().Login("demo", "demo", 0), 0);
    EXPECT_EQ(S().UserList(users), 0);
    bool demo = false;
    for (const auto& u : users)
        if (static_cast<const json::String&>(u["username"]).Value() == "demo") demo = true;
    EXPECT_TRUE(demo);

    // A renewal with the stored values keeps working.
    EXPECT_EQ(S().Login(), 0);

    // Logout ends the portal session.
    EXPECT_EQ(S().Logout(), 0);
    json::Array after;
    // After Logout, the same call again returns 0 with no users, just like before the first login.
    EXPECT_EQ(S().UserList(after), 0);
    EXPECT_TRUE(after.Empty());

    // New handles: no cookies, a fresh log.
    ASSERT_EQ(S().Login(), 0);
    // CloseHandles discards the cookie from the Login just above, so UserList runs without a
    // session.
    S().CloseHandles();
    EXPECT_EQ(S().UserList(after), 0);
    EXPECT_TRUE(after.Empty());
    // The log was restarted by the new handles, so the four rows come from the single UserList
    // call.
    EXPECT_EQ(Log().size(), 4u);
}

TEST_F(PortalIntegration, PortalQueriesRoundTrip)
{
    ASSERT_EQ(S().Login("demo", "demo", 0), 0);
    json::Array seeded;
    // Only the return code of the seeded queries is checked; their content depends on the portal
    // database.
    EXPECT_EQ(S().UserGetBackendQueries(0, seeded), 0);

    // The values contain "&", "+" and "%". Form encoding treats these specially, so the round trip
    // shows they are escaped on the way and restored.
    const std::string list = "[{\"name\":\"Salsa & Bachata in Berlin\",\"type\":\"3\",\"city\":\"Berlin\","
                             "\"scenes\":\"salsa+bachata\",\"discount\":\"10%\"}]";
    EXPECT_EQ(S().UserSetBackendQueries(0, list), 0);
    json::Array back;
    EXPECT_EQ(S().UserGetBackendQueries(0, back), 0);
    ASSERT_EQ(back.Size(), 1u);
    EXPECT_EQ(static_cast<const json::String&>(back[0]["name"]).Value(), "Salsa & Bachata in Berlin");
    EXPECT_EQ(static_cast<const json::String&>(back[0]["scenes"]).Value(), "salsa+bachata");
    EXPECT_EQ(static_cast<const json::String&>(back[0]["discount"]).Value(), "10%");

    // Another user's queries are refused with the portal's code.
    json::Array other;
    // 99999 is an id other than the logged-in demo user's. Any nonzero code passes, and the log
    // row must carry that same code with the client's message.
    int rc = S().UserGetBackendQueries(99999, other);
    EXPECT_NE(rc, 0);
    EXPECT_EQ(LastLog(), "Antwort|" + std::to_string(rc) + "|" + S().Message());
}

TEST_F(PortalIntegration, ApplicationConfigFillsThePortalConfiguration)
{
    ASSERT_EQ(S().Login("demo", "demo", 0), 0);
    // OrvRefreshPortalConfig fetches the portal's application configuration into config_. The
    // lookups below must agree with the pools array it stored.
    EXPECT_EQ(OrvRefreshPortalConfig(S(), *config_), 0);
    const json::Object& cfg = config_->PortalConfig();
    const json::Array& pools = cfg["pools"];
    ASSERT_FALSE(pools.Empty());
    const json::Object& pool = pools[0];
    std::string name = static_cast<const json::String&>(pool["name"]).Value();
    // IntegerOf reads the pool id from the JSON value, and the name lookup by that id must give
    // back the same pool name.
    int id = OrvWebServiceJoomla::IntegerOf(pool["id"]);
    EXPECT_GT(id, 0);
    EXPECT_EQ(std::string(config_->GetPoolName(id)), name);
    EXPECT_GT(config_->GetSceneID("salsa"), 0);
    EXPECT_FALSE(static_cast<const json::Array&>(cfg["edit_categories"]).Empty());
}

TEST_F(PortalIntegration, RegisterNewAndExistingUser)
{
    // blocked starts true, so the check below shows that Register actually wrote false into it.
    bool blocked = true;
    const std::string user = "{\"name\":\"Neu\",\"username\":\"neu\",\"email\":\"neu@localhost\","
                             "\"password\":\"p&w+1\",\"password2\":\"p&w+1\"}";
    EXPECT_EQ(S().Register(user, blocked), 0);
    EXPECT_FALSE(blocked);
    // The password with "&" and "+" arrived intact.
    EXPECT_EQ(S().Login("neu", "p&w+1", 0), 0);
    bool again = false;
    // Registering the same user again returns -110.
    EXPECT_EQ(S().Register(user, again), -110);
    EXPECT_FALSE(again);
}

TEST_F(PortalIntegration, GeoDetectLocationFillsTheMissingValues)
{
    // The seeded address book knows Hamburg's zip.
    std::string country, zip = "20095", city;
    // country and city start empty and zip is given. The call fills city from the zip and sets
    // some country, while the zip stays unchanged.
    EXPECT_EQ(S().GeoDetectLocation(country, zip, city), 0);
    EXPECT_EQ(zip, "20095");
    EXPECT_EQ(city, "Hamburg");
    EXPECT_FALSE(country.empty());

    // Unknown place: the portal's code, the values stay as given.
    std::string c2, z2 = "00000", t2 = "Nirgendwo";
    // A failing lookup leaves all three strings as they were passed in, including the empty
    // country.
    int rc = S().GeoDetectLocation(c2, z2, t2);
    EXPECT_NE(rc, 0);
    EXPECT_EQ(z2, "00000");
    EXPECT_EQ(t2, "Nirgendwo");
    EXPECT_TRUE(c2.empty());
}

TEST_F(PortalIntegration, NoUpdateOffered)
{
    std::string history, version;
    // With no update offered, CheckUpdate returns 100, logs the portal's message, and leaves
    // history and version empty.
    EXPECT_EQ(S().CheckUpdate(history, version), 100);
    EXPECT_EQ(LastLog(), "Antwort|100|OK - Keine Updates vorhanden");
    EXPECT_TRUE(history.empty());
    EXPECT_TRUE(version.empty());

    bool dialog = false;
    OrvUpdateHooks hooks;
    // The dialog hook would report OK, but it must never be called, because OrvUpdateCheck passes
    // 100 through without showing it.
    hooks.showDialog = [&dialog](const std::string&, const std::string&, int&, std::string&) {
        dialog = true;
        return ZAF_DIALOG_OK;
    };
    OrvSetupProgram setup;
    EXPECT_EQ(OrvUpdateCheck(S(), hooks, setup), 100);
    EXPECT_FALSE(dialog);
    EXPECT_TRUE(setup.path.empty());
}

// The portal offers version 1.0.12, whose "installer" is a shell script. Running the script
// creates marker_, so the tests can see whether it was started.
class PortalUpdate : public PortalIntegration {
protected:
    void SetUp() override
    {
        // This calls ClientFixture::SetUp directly rather than PortalIntegration::SetUp, so the
        // portal is started once, by Offer, with the update options instead of only --test-faults.
        ClientFixture::SetUp();
        marker_ = dir_ + "/setup-ran";
        script_ = "#!/bin/sh\necho ran > '" + marker_ + "'\n";
        orvtest::WriteFile(dir_ + "/offer.sh", script_);
        Offer({});
    }
    // Offer restarts the portal with the fixed update offer plus extra options. Later options come
    // after the defaults on the command line.
    void Offer(const std::vector<std::string>& extra)
    {
        std::vector<std::string> args = {"--test-faults", "--update-version", "1.0.12", "--update-file",
                                         dir_ + "/offer.sh", "--update-history", "Neu: Wiederholungen"};
        args.insert(args.end(), extra.begin(), extra.end());
        Start(args);
    }
    // The main window's check with a dialog that downloads at once.
    int Check(OrvSetupProgram& setup, bool* ended = nullptr)
    {
        OrvUpdateHooks hooks;
        hooks.renewLogin = [this] { return S().Login("demo", "demo", 0); };
        hooks.showDialog = [&](const std::string& v, const std::string&, int& state, std::string& path) {
            return OrvUpdateDownload(S(), v, state, path) == 0 && state == ORV_UPDATE_DOWNLOADED ? ZAF_DIALOG_OK : 0;
        };
        hooks.endProgram = [ended] {
            if (ended) *ended = true;
        };
        return OrvUpdateCheck(S(), hooks, setup);
    }
    // The script runs on its own, so this polls for the marker up to 100 times at 50 ms, about 5
    // s, and then requires the exact content the script writes.
    bool Ran()
    {
        for (int i = 0; i < 100 && !std::filesystem::exists(marker_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return orvtest::ReadFile(marker_) == "ran\n";
    }
    std::string marker_, script_;
};

// ExitRun records one OrvFinishUpdate call: its result, how often confirm was asked, the last
// question as "name|size|sha256", and every path and verdict passed to tell.
struct ExitRun {
    int result = 0;
    int questions = 0;
    std::string asked;  // "name|size|sha256"
    std::vector<std::pair<std::string, OrvSetupVerdict>> told;
};

// The confirm hook always gives the same answer. The result shows whether OrvFinishUpdate asked at
// all before refusing or starting.
ExitRun FinishAtExit(const OrvSetupProgram& setup, bool answer)
{
    ExitRun run;
    OrvSetupHooks hooks;
    hooks.confirm = [&run, answer](const std::string& name, uint64_t size, const std::string& sha) {
        ++run.questions;
        run.asked = name + "|" + std::to_string(size) + "|" + sha;
        return answer;
    };
    hooks.tell = [&run](const std::string& path, OrvSetupVerdict why) { run.told.emplace_back(path, why); };
    run.result = OrvFinishUpdate(setup, hooks);
    return run;
}

TEST_F(PortalUpdate, CheckDownloadAndStartAtExitOnlyAfterConfirmation)
{
    std::string history, version;
    ASSERT_EQ(S().CheckUpdate(history, version), 0);
    EXPECT_EQ(version, "1.0.12");
    EXPECT_EQ(history, "Neu: Wiederholungen");

    bool ended = false;
    OrvSetupProgram setup;
    EXPECT_EQ(Check(setup, &ended), 0);
    EXPECT_TRUE(ended);
    // The download is stored in the configured update directory under the name the portal gave in
    // its attachment.
    const std::string expected = std::string(config_->GetUpdateDirectory()) + "/OrvCalendar_1.0.12_setup.exe";
    EXPECT_EQ(setup.path, expected);
    EXPECT_EQ(orvtest::ReadFile(setup.path), script_);
    EXPECT_EQ(setup.announced, "OrvCalendar_1.0.12_setup.exe");
    EXPECT_TRUE(setup.trustedOrigin);  // the service runs on loopback
    EXPECT_EQ(setup.size, script_.size());
    uint64_t size = 0;
    // The recorded hash must match a fresh hash of the file on disk. SHA-256 is 32 bytes, which
    // gives the 64 hex characters checked next.
    EXPECT_EQ(setup.sha256, OrvFileSHA256(setup.path, &size));
    EXPECT_EQ(setup.sha256.size(), 64u);
    // The check announced what the download then brought.
    EXPECT_EQ(setup.announcedSha256, setup.sha256);
    EXPECT_EQ(setup.announcedSize, static_cast<int64_t>(script_.size()));
    // Every check passes for the untouched download, so the cases below can each change one field
    // of it.
    EXPECT_EQ(OrvCheckSetupProgram(setup), ORV_SETUP_MAY_START);

    // Declined at exit: nothing runs, the user learns where the file is.
    ExitRun no = FinishAtExit(setup, false);
    EXPECT_EQ(no.result, ORV_SETUP_DECLINED);
    EXPECT_EQ(no.questions, 1);
    // The question shows the announced name, the size and the hash, so the user can see exactly
    // what would run.
    EXPECT_EQ(no.asked, "OrvCalendar_1.0.12_setup.exe|" + std::to_string(script_.size()) + "|" + setup.sha256);
    ASSERT_EQ(no.told.size(), 1u);
    EXPECT_EQ(no.told[0].first, expected);
    // The wait gives a wrongly started script time to create the marker before its absence is
    // checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(std::filesystem::exists(marker_));
    EXPECT_TRUE(std::filesystem::exists(expected));

    // Confirmed: exactly that file is started.
    ExitRun yes = FinishAtExit(setup, true);
    EXPECT_EQ(yes.result, 0);
    EXPECT_TRUE(yes.told.empty());
    EXPECT_TRUE(Ran());

    // An empty OrvSetupProgram means there is no download; OrvFinishUpdate returns 100 for it
    // whatever the answer.
    EXPECT_EQ(FinishAtExit(OrvSetupProgram{}, true).result, 100);
}

// Each reason not to start keeps the file and says so; no question is asked.
TEST_F(PortalUpdate, ExitRefusesWhatFailsTheChecks)
{
    OrvSetupProgram good;
    ASSERT_EQ(Check(good), 0);
    ASSERT_EQ(OrvCheckSetupProgram(good), ORV_SETUP_MAY_START);
    // Each case changes a copy of a good download in one way and names the verdict OrvFinishUpdate
    // must return. The same verdict must also be passed to tell, and confirm must never be asked.
    struct Case {
        const char* what;
        std::function<void(OrvSetupProgram&)> spoil;
        OrvSetupVerdict verdict;
    };
    const Case cases[] = {
        {"plain http from another machine, nothing trusted announced",
         [](OrvSetupProgram& s) {
             s.trustedOrigin = false;
             s.announcedSha256.clear();
             s.announcedSize = -1;
         },
         ORV_SETUP_UNTRUSTED},
        {"the portal announced other bytes",
         [](OrvSetupProgram& s) { s.announcedSha256 = std::string(64, 'a'); }, ORV_SETUP_CHANGED},
        {"the portal announced another size", [](OrvSetupProgram& s) { s.announcedSize += 1; }, ORV_SETUP_CHANGED},
        {"a link in the file's place",
         [this](OrvSetupProgram& s) {
             const std::string real = dir_ + "/real/OrvCalendar_1.0.12_setup.exe";
             std::filesystem::create_directories(dir_ + "/real");
             std::filesystem::copy_file(s.path, real, std::filesystem::copy_options::overwrite_existing);
             std::filesystem::create_directories(dir_ + "/link");
             s.path = dir_ + "/link/OrvCalendar_1.0.12_setup.exe";
             // Any earlier link is removed first; create_symlink fails when the path already
             // exists.
             std::filesystem::remove(s.path);
             std::filesystem::create_symlink(real, s.path);
         },
         ORV_SETUP_CHANGED},
        {"another version's name", [](OrvSetupProgram& s) { s.announced = "OrvCalendar_1.0.13_setup.exe"; },
         ORV_SETUP_NOT_ANNOUNCED},
        {"hash unknown", [](OrvSetupProgram& s) { s.sha256.clear(); }, ORV_SETUP_CHANGED},
        {"file gone", [this](OrvSetupProgram& s) { s.path = dir_ + "/elsewhere/OrvCalendar_1.0.12_setup.exe"; },
         ORV_SETUP_CHANGED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy of good for each case keeps one case's changes out of the next.
        OrvSetupProgram setup = good;
        c.spoil(setup);
        ExitRun run = FinishAtExit(setup, true);
        EXPECT_EQ(run.result, c.verdict);
        EXPECT_EQ(run.questions, 0);
        ASSERT_EQ(run.told.size(), 1u);
        EXPECT_EQ(run.told[0].second, c.verdict);
    }
    // What the portal announced over a trusted connection vouches for the
    // bytes, however the download came.
    {
        // Unlike the first case, the announced hash and size are kept. trustedOrigin being false
        // alone does not block the start.
        OrvSetupProgram announced = good;
        announced.trustedOrigin = false;
        EXPECT_EQ(OrvCheckSetupProgram(announced), ORV_SETUP_MAY_START);
    }
    // Bytes changed after the download (same length).
    std::string changed = script_;
    // The script ends in "'\n", so this replaces the closing quote with X. The length stays the
    // same, so only the hash can show the change.
    changed[changed.size() - 2] = 'X';
    orvtest::WriteFile(good.path, changed);
    ExitRun run = FinishAtExit(good, true);
    EXPECT_EQ(run.result, ORV_SETUP_CHANGED);
    EXPECT_EQ(run.questions, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(std::filesystem::exists(marker_));
}

// The portal names another file than the announced set-up program: it is
// stored in "Update" but never started, even when the user would say yes.
TEST_F(PortalUpdate, ScriptUnderAnotherNameIsKeptNotStarted)
{
    // The portal now names the attachment not_a_setup.sh. It is still stored, but the name differs
    // from the announced set-up program's.
    Offer({"--update-name", "not_a_setup.sh"});
    OrvSetupProgram setup;
    ASSERT_EQ(Check(setup), 0);
    EXPECT_EQ(setup.path, std::string(config_->GetUpdateDirectory()) + "/not_a_setup.sh");
    EXPECT_EQ(orvtest::ReadFile(setup.path), script_);
    ExitRun run = FinishAtExit(setup, true);
    EXPECT_EQ(run.result, ORV_SETUP_NOT_ANNOUNCED);
    EXPECT_EQ(run.questions, 0);
    ASSERT_EQ(run.told.size(), 1u);
    EXPECT_EQ(run.told[0].first, setup.path);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(std::filesystem::exists(marker_));
    struct stat st {};
    ASSERT_EQ(::stat(setup.path.c_str(), &st), 0);
    // 0111 masks the execute bits for owner, group and others; all three must be clear.
    EXPECT_EQ(st.st_mode & 0111, 0u);  // not even made executable
}

TEST(UpdateOrigin, OnlyVerifiedHttpsOrLoopbackAskedDirectlyIsTrusted)
{
    struct Case {
        const char* scheme;
        const char* host;
        const char* address;
        bool direct;
        bool verified;
        bool trusted;
    };
    // Each row gives the URL scheme and host, the peer address actually connected to, whether the
    // host was asked directly, whether a certificate was verified, and the expected result of
    // OrvTrustedOrigin.
    const Case cases[] = {
        {"http", "127.0.0.1", "127.0.0.1", true, false, true},
        {"http", "127.8.9.10", "127.8.9.10", true, false, true},
        {"http", "[::1]", "::1", true, false, true},
        {"http", "localhost", "::ffff:127.0.0.1", true, false, true},
        {"http", "LocalHost", "127.0.0.1", true, false, true},
        {"http", "192.0.2.7", "192.0.2.7", true, false, false},
        {"http", "[2001:db8::1]", "2001:db8::1", true, false, false},
        {"https", "portal.example", "192.0.2.7", false, true, true},
        {"https", "portal.example", "192.0.2.7", false, false, false},
        {"http", "portal.example", "192.0.2.7", false, true, false},
        {"http", "127.0.0.1", "", true, false, false},
        {"http", "128.0.0.1", "128.0.0.1", true, false, false},
        {"http", "127.0.0.1.5", "127.0.0.1", true, false, false},
        {"http", "1127.0.0.1", "127.0.0.1", true, false, false},
        {"http", "[::2]", "::2", true, false, false},
        // A proxy on this machine: the address connected to is loopback
        // while the host asked for is another machine.
        {"http", "portal.example", "127.0.0.1", false, false, false},
        {"http", "192.0.2.7", "127.0.0.1", false, false, false},
        {"http", "localhost.portal.example", "127.0.0.1", false, false, false},
        {"http", "127.0.0.1.portal.example", "127.0.0.1", true, false, false},
        // A loopback host that was not asked directly.
        {"http", "127.0.0.1", "127.0.0.1", false, false, false},
        // A loopback host whose connection ended elsewhere.
        {"http", "localhost", "192.0.2.7", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scheme) + " " + c.host + " at " + c.address + (c.direct ? " direct" : "") +
                     (c.verified ? " verified" : ""));
        OrvReplyOrigin origin;
        origin.scheme = c.scheme;
        origin.host = c.host;
        origin.peerAddress = c.address;
        origin.direct = c.direct;
        origin.certificateVerified = c.verified;
        EXPECT_EQ(OrvTrustedOrigin(origin), c.trusted);
    }
}

// An environment variable for the length of a test.
class ScopedEnv {
public:
    // If the variable already existed, the comma expression stores its old value and sets had_;
    // the destructor then restores it or removes the variable.
    ScopedEnv(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (had_) ::setenv(name_, old_.c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name passed in must outlive the object; the tests pass
    // string literals.
    const char* name_;
    std::string old_;
    bool had_ = false;
};

// Instead of orvportal, a ScriptedPeer gives canned replies, so each test controls exactly what
// the check announces and what the download delivers.
class UpdateThroughPeer : public ClientFixture {
protected:
    void SetUp() override
    {
        ClientFixture::SetUp();
        marker_ = dir_ + "/setup-ran";
        script_ = "#!/bin/sh\necho ran > '" + marker_ + "'\n";
    }
    // The replies of a portal that offers script as 1.0.12, announcing
    // announcedBytes (nothing announced when empty).
    void Script(orvtest::ScriptedPeer& peer, const std::string& announcedBytes)
    {
        std::string result = "\"version\":\"1.0.12\",\"history\":\"Neu\"";
        if (!announcedBytes.empty())
            result += ",\"sha256\":\"" + Sha256Of(announcedBytes) + "\",\"size\":\"" +
                      std::to_string(announcedBytes.size()) + "\"";
        peer.Reply("application/json", "{\"retcode\":\"0\",\"message\":\"OK\",\"error\":[],\"result\":{" + result + "}}");
        peer.Reply("application/octet-stream", script_,
                   "Content-Disposition: attachment; filename=\"OrvCalendar_1.0.12_setup.exe\"\r\n");
    }
    // The hash is computed by writing the bytes to a file and hashing it with the same
    // OrvFileSHA256 the client uses.
    std::string Sha256Of(const std::string& bytes)
    {
        const std::string path = dir_ + "/hash-me";
        orvtest::WriteFile(path, bytes);
        return OrvFileSHA256(path);
    }
    // Unlike PortalUpdate::Check, no renewLogin or endProgram hook is set. expected is the result
    // OrvUpdateCheck must return.
    OrvSetupProgram CheckAndDownload(int expected = 0)
    {
        OrvUpdateHooks hooks;
        hooks.showDialog = [&](const std::string& v, const std::string&, int& state, std::string& path) {
            return OrvUpdateDownload(S(), v, state, path) == 0 && state == ORV_UPDATE_DOWNLOADED ? ZAF_DIALOG_OK : 0;
        };
        OrvSetupProgram setup;
        EXPECT_EQ(OrvUpdateCheck(S(), hooks, setup), expected);
        return setup;
    }
    bool RanWithin(int ms)
    {
        // Sleeps in 50 ms steps until ms has passed or the marker appears; RanWithin(300) sleeps
        // at most six times.
        for (int waited = 0; waited < ms && !std::filesystem::exists(marker_); waited += 50)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return std::filesystem::exists(marker_);
    }
    OrvWebServiceJoomla& S() { return *service_; }
    std::string marker_, script_;
};

// The attack of a proxy on this machine: plain http to another host, sent
// through a proxy that listens on loopback. The connected address is the
// proxy's; neither the announcement nor the download may count as coming
// from this machine, and the script is never started, whatever the user says.
TEST_F(UpdateThroughPeer, LoopbackProxyForAnotherHostIsNotTrusted)
{
    orvtest::ScriptedPeer proxy;
    Script(proxy, script_);
    // 0.0.0.0 is not a loopback name, yet it could only reach this machine
    // should the proxy ever be skipped.
    ScopedEnv viaProxy("http_proxy", "http://" + proxy.Host());
    MakeService("0.0.0.0:9");
    OrvSetupProgram setup = CheckAndDownload();
    const auto requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // An absolute URL in the request line is the form used when talking to a proxy. This proves
    // the client did not connect to the target directly.
    EXPECT_EQ(requests[0].requestLine.rfind("POST http://0.0.0.0:9/", 0), 0u) << requests[0].requestLine;
    ASSERT_EQ(orvtest::ReadFile(setup.path), script_);
    // The connection itself ended on loopback, at the proxy; origin.peerAddress alone must
    // therefore not make the download count.
    EXPECT_EQ(S().LastDownload().origin.peerAddress, "127.0.0.1");
    EXPECT_FALSE(setup.trustedOrigin);
    EXPECT_TRUE(setup.announcedSha256.empty()) << "an announcement through the proxy was believed";

    ExitRun run = FinishAtExit(setup, true);
    EXPECT_EQ(run.result, ORV_SETUP_UNTRUSTED);
    EXPECT_EQ(run.questions, 0);
    EXPECT_FALSE(RanWithin(300));
}

// A proxy in the environment is not used for the machine itself: the
// request goes to the portal directly, and that is what makes it trusted.
TEST_F(UpdateThroughPeer, LoopbackPortalIsAskedDirectlyDespiteAProxy)
{
    orvtest::ScriptedPeer portal;
    orvtest::ScriptedPeer proxy;
    Script(portal, script_);
    ScopedEnv viaProxy("http_proxy", "http://" + proxy.Host());
    ScopedEnv viaProxyAll("ALL_PROXY", "http://" + proxy.Host());
    MakeService("127.0.0.2:" + std::to_string(portal.Port()));
    // 127.0.0.2 is not in the list of names the client never sends through
    // a proxy; the portal listens on 127.0.0.1 only, so the request can
    // reach it only through the proxy or not at all.
    OrvSetupProgram setup = CheckAndDownload(-1);
    EXPECT_TRUE(proxy.Requests().empty()) << "sent through the proxy";
    EXPECT_TRUE(setup.path.empty());

    // Now the service targets the portal's own loopback address. Both the check and the download
    // reach it without the proxy.
    MakeService(portal.Host());
    setup = CheckAndDownload();
    EXPECT_TRUE(proxy.Requests().empty()) << "sent through the proxy";
    EXPECT_EQ(portal.Requests().size(), 2u);
    EXPECT_TRUE(setup.trustedOrigin);
    EXPECT_EQ(setup.announcedSha256, Sha256Of(script_));
    EXPECT_EQ(setup.announcedSize, static_cast<int64_t>(script_.size()));
    EXPECT_EQ(OrvCheckSetupProgram(setup), ORV_SETUP_MAY_START);
}

// The portal announced other bytes than those that arrived: refused, even
// though the download came straight from this machine.
TEST_F(UpdateThroughPeer, DownloadOtherThanAnnouncedIsRefused)
{
    orvtest::ScriptedPeer portal;
    // The portal announces the hash and size of a different script, while the download still
    // delivers script_.
    Script(portal, "#!/bin/sh\nexit 0\n");
    MakeService(portal.Host());
    OrvSetupProgram setup = CheckAndDownload();
    ASSERT_EQ(orvtest::ReadFile(setup.path), script_);
    // The connection is accepted as direct loopback, yet the announced mismatch alone refuses the
    // start.
    EXPECT_TRUE(setup.trustedOrigin);
    ExitRun run = FinishAtExit(setup, true);
    EXPECT_EQ(run.result, ORV_SETUP_CHANGED);
    EXPECT_EQ(run.questions, 0);
    EXPECT_FALSE(RanWithin(300));
}

TEST_F(PortalUpdate, DeclinedDialogAndFailedDownload)
{
    OrvUpdateHooks hooks;
    bool ended = false;
    hooks.endProgram = [&ended] { ended = true; };
    // Closing the dialog makes OrvUpdateCheck return 100 without calling endProgram or filling
    // setup.
    hooks.showDialog = [](const std::string&, const std::string&, int&, std::string&) { return ZAF_DIALOG_CLOSE; };
    OrvSetupProgram setup;
    EXPECT_EQ(OrvUpdateCheck(S(), hooks, setup), 100);
    EXPECT_FALSE(ended);
    EXPECT_TRUE(setup.path.empty());

    // A version the portal does not offer: no file, state unchanged.
    int state = 0;
    std::string path = "unchanged";
    // The fault drops the download reply. The call returns -1 and leaves state and path exactly as
    // given.
    ASSERT_TRUE(portal_->SetFault("drop=0:V001_Application_DownloadUpdate"));
    EXPECT_EQ(OrvUpdateDownload(S(), "1.0.12", state, path), -1);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(path, "unchanged");

    // An error page that still names a file is not stored as the installer.
    ASSERT_TRUE(portal_->SetFault("status500:V001_Application_DownloadUpdate"));
    EXPECT_EQ(OrvUpdateDownload(S(), "1.0.12", state, path), -1);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(path, "unchanged");
    EXPECT_FALSE(std::filesystem::exists(std::string(config_->GetUpdateDirectory()) + "/OrvCalendar_1.0.12_setup.exe"));

    // A reply without attachment: result 0, nothing written, empty path.
    ASSERT_TRUE(portal_->SetFault("noattach"));
    // A download reply without an attachment still counts as downloaded. The path is set to empty,
    // and no file or temporary remains in the update directory.
    EXPECT_EQ(OrvUpdateDownload(S(), "1.0.12", state, path), 0);
    EXPECT_EQ(state, ORV_UPDATE_DOWNLOADED);
    EXPECT_EQ(path, "");
    EXPECT_FALSE(std::filesystem::exists(std::string(config_->GetUpdateDirectory()) + "/OrvCalendar_1.0.12_setup.exe"));
    EXPECT_TRUE(NoTemporaries(config_->GetUpdateDirectory()));
    // Building a setup from the empty path gives the same 100 at exit as an empty OrvSetupProgram.
    EXPECT_EQ(FinishAtExit(OrvSetupFromDownload(S(), "1.0.12", path), true).result, 100);
}

// --- the start-up login sequence -------------------------------------------------------

struct SequenceRun {
    int result = 0;
    int dialogs = 0;
    bool dialogBlocked = false;
    int updateChecks = 0;
    std::vector<int> posted;
};

class LoginSequence : public PortalIntegration {
protected:
    // Runs OrvRunLoginSequence with hooks that record how often the login dialog and update check
    // ran, and which events were posted. The dialog itself logs in as demo when it returns OK, so
    // the sequence finds a session afterwards.
    SequenceRun Run(int dialogResult, bool askRegister)
    {
        SequenceRun run;
        OrvLoginSequenceHooks hooks;
        hooks.loginDialog = [&, dialogResult, askRegister](bool blocked, bool& reg) {
            ++run.dialogs;
            run.dialogBlocked = blocked;
            // reg is set to the case's choice before the dialog returns. The tests expect a closed
            // dialog with reg true to post ORV_EVENT_REGISTER_USER instead of
            // ORV_EVENT_CLOSE_APPLICATION.
            reg = askRegister;
            if (dialogResult == ZAF_DIALOG_OK) {
                EXPECT_EQ(S().Login("demo", "demo", 1), 0);
            }
            return dialogResult;
        };
        hooks.updateCheck = [&] {
            ++run.updateChecks;
            // The stubbed update check always returns 100, which means no update.
            return 100;
        };
        hooks.post = [&](int e) { run.posted.push_back(e); };
        run.result = OrvRunLoginSequence(S(), *config_, hooks);
        return run;
    }
    // Stores the start-up values the sequence reads. Remember-password is always "1", and the
    // other values come as strings like the configuration's own.
    void Store(const char* user, const char* password, const char* blocked, const char* updates)
    {
        config_->SetValue(ORVCFG_USERNAME, user);
        config_->SetValue(ORVCFG_PASSWORD, password);
        config_->SetValue(ORVCFG_REMEMBERPASSWORD, "1");
        config_->SetValue(ORVCFG_BLOCKED, blocked);
        config_->SetValue(ORVCFG_CHECKFORUPDATESONSTART, updates);
    }
};

TEST_F(LoginSequence, SilentLoginThenConfigurationAndCalendar)
{
    Store("demo", "demo", "0", "0");
    SequenceRun run = Run(0, false);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.dialogs, 0);
    EXPECT_EQ(run.updateChecks, 0);  // "CheckForUpdatesOnStart" cleared: no check
    // A silent login posts only the calendar download, and the sequence has already filled the
    // portal configuration.
    EXPECT_EQ(run.posted, (std::vector<int>{ORV_EVENT_DOWNLOAD_CALENDAR}));
    EXPECT_FALSE(static_cast<const json::Array&>(config_->PortalConfig()["pools"]).Empty());
    // No log row may name CheckUpdate, so the update request was not even sent.
    for (const auto& l : Log()) EXPECT_EQ(l.find("CheckUpdate"), std::string::npos) << l;
}

TEST_F(LoginSequence, Cases)
{
    struct {
        const char* name;
        const char *user, *password, *blocked, *updates;
        int dialogResult;
        bool askRegister;
        int result, dialogs;
        bool dialogBlocked;
        int updateChecks;
        std::vector<int> posted;
    } cases[] = {
        {"update check when configured", "demo", "demo", "0", "1", 0, false, 0, 0, false, 1,
         {ORV_EVENT_DOWNLOAD_CALENDAR}},
        {"blocked flag always shows the dialog", "demo", "demo", "1", "0", ZAF_DIALOG_OK, false, 0, 1, true, 0,
         {ORV_EVENT_DOWNLOAD_CALENDAR}},
        {"wrong stored password", "demo", "nope", "0", "0", ZAF_DIALOG_OK, false, 0, 1, false, 0,
         {ORV_EVENT_DOWNLOAD_CALENDAR}},
        {"no stored values, cancelled", "", "", "0", "1", ZAF_DIALOG_CLOSE, false, 100, 1, false, 0,
         {ORV_EVENT_CLOSE_APPLICATION}},
        {"cancelled to register", "", "", "0", "1", ZAF_DIALOG_CLOSE, true, 100, 1, false, 0,
         {ORV_EVENT_REGISTER_USER}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Closing the handles drops the previous case's session cookie, so each case starts logged
        // out.
        service_->CloseHandles();
        Store(c.user, c.password, c.blocked, c.updates);
        SequenceRun run = Run(c.dialogResult, c.askRegister);
        EXPECT_EQ(run.result, c.result);
        EXPECT_EQ(run.dialogs, c.dialogs);
        EXPECT_EQ(run.dialogBlocked, c.dialogBlocked);
        EXPECT_EQ(run.updateChecks, c.updateChecks);
        EXPECT_EQ(run.posted, c.posted);
    }
}

TEST_F(LoginSequence, BlockedAccountIsPassedToTheDialog)
{
    // The login fault makes the portal return -109. The sequence must then show the dialog with
    // blocked set, although the stored blocked flag is "0".
    ASSERT_TRUE(portal_->SetFault("retcode=-109:V001_User_Login"));
    Store("demo", "demo", "0", "0");
    SequenceRun run = Run(ZAF_DIALOG_CLOSE, false);
    EXPECT_EQ(run.dialogs, 1);
    EXPECT_TRUE(run.dialogBlocked);
    EXPECT_EQ(run.result, 100);
}

// --- broken replies ---------------------------------------------------------------------

TEST_F(PortalIntegration, BrokenRepliesFailCleanlyAndTheClientRecovers)
{
    // With these limits, the delayms=2500 case must fail as "no answer", and every case must end
    // within the 5 s checked below.
    S().SetTimeouts(2, 1);
    struct {
        const char* fault;
        const char* row;  // start of the last row
        bool window;      // reply text shown as "ERROR"
    } cases[] = {
        {"badjson", "Fehler|-1|Die Antwort des Servers ist kein gültiges JSON", false},
        {"html", "Fehler|-1|Server antwortet nicht mit 'content-type: application/json'", true},
        {"truncate", "Fehler|-1|Die Antwort des Servers ist kein gültiges JSON", false},
        {"empty", "Fehler|-1|Server antwortet nicht mit 'content-type: application/json'", true},
        {"status500", "Fehler|-1|Server antwortet nicht mit 'content-type: application/json'", true},
        {"drop=0", "Fehler|-1|Die Antwort des Servers ist unvollständig", false},
        {"drop=20", "Fehler|-1|Die Antwort des Servers ist unvollständig", false},
        {"delayms=2500", "Fehler|-1|Der Server antwortet nicht", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        // The fault applies only to V001_User_Login, so the CheckUpdate call at the end of each
        // case goes through.
        ASSERT_TRUE(portal_->SetFault(std::string(c.fault) + ":V001_User_Login"));
        shown_.clear();
        // State 4 is set before each case to show that a failed login writes no state of its own.
        config_->SetClientState(4);
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(S().Login("demo", "demo", 0), -1);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(S().ReturnCode(), -1);
        std::string last = LastLog();
        // Only the start of the last log row is compared; any detail that follows may vary.
        EXPECT_EQ(last.rfind(c.row, 0), 0u) << last;
        // shown_ is cleared per case. Only the reply kinds marked window must show the reply text
        // once.
        EXPECT_EQ(shown_.size(), c.window ? 1u : 0u);
        EXPECT_EQ(config_->GetClientState(), 4);  // no completed request, nothing replaced
        // Other methods are not affected, and the handle stays usable.
        std::string h, v;
        EXPECT_EQ(S().CheckUpdate(h, v), 100);
    }
    // After the faults are cleared, the same service logs in normally, and the client state
    // becomes the demo user's again.
    ASSERT_TRUE(portal_->SetFault("none"));
    EXPECT_EQ(S().Login("demo", "demo", 0), 0);
    EXPECT_EQ(config_->GetClientState(), 1);
}

TEST_F(PortalIntegration, LargeReplyIsReadWhole)
{
    // The huge fault makes the logout reply large. Content-Length must exceed 4 MiB, which is
    // 4194304 bytes, while the reply still parses to 0 and "OK".
    ASSERT_TRUE(portal_->SetFault("huge=4:V001_User_Logout"));
    EXPECT_EQ(S().Logout(), 0);
    EXPECT_EQ(LastLog(), "Antwort|0|OK");
    EXPECT_GT(std::strtoull(S().HeaderContentLength().c_str(), nullptr, 10), 4ull * 1024 * 1024);
}

}  // namespace
