// orvportal: the local portal service the desktop client talks to in
// development and in its integration tests.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <pthread.h>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "PortalHttp.h"
#include "PortalService.h"

namespace {

// Prints the option summary to standard output. It is called for --help, and after an error on
// standard error for an unknown option or a missing --db.
void Usage() {
    std::cout << "usage: orvportal --db FILE [--port N] [--bind 127.0.0.1] [--seed-demo]\n"
                 "                 [--test-faults] [--fault MODE[=N][:METHOD]]... [--block-new-users]\n"
                 "                 [--update-version V [--update-file PATH] [--update-history TEXT]\n"
                 "                  [--update-name NAME]]\n"
                 "                 [--clear-update] [--allow-handover SENDER:RECEIVER]...\n"
                 "  --port 0 picks a free port; the first output line is \"listening on PORT\".\n"
                 "  --seed-demo adds the demo data once: the users \"demo\" (password \"demo\") and\n"
                 "  \"anna\" (password \"anna\"), who may hand events to each other.\n"
                 "  --allow-handover lets user SENDER hand events over to user RECEIVER.\n"
                 "  --test-faults switches fault injection on (a --fault rule does too); without\n"
                 "  it the service refuses every request for a fault.\n"
                 "  Fault modes (several --fault options, or rules joined by \",\"):\n"
                 "    badjson     garbage body declared as application/json\n"
                 "    html        JSON body declared as text/html\n"
                 "    truncate    first half of the body only\n"
                 "    drop[=N]    headers, N bytes of the body (default 0), then the connection closes\n"
                 "    delay[=S]   reply held back S seconds (default 5); delayms[=MS] likewise\n"
                 "    huge[=MiB]  valid JSON padded to MiB (default 16)\n"
                 "    empty       empty body\n"
                 "    status500   HTTP 500 with an HTML page\n"
                 "    noattach    file replies without Content-Disposition\n"
                 "    retcode[=N] JSON replies carry return code N (default -1)\n"
                 "  \":METHOD\" limits a rule to one method, e.g. drop:V001_User_Login.\n"
                 "  POST /orv-test/fault with mode=RULES switches the rules of a running server,\n"
                 "  and the header X-Orv-Fault or the field orv_fault sets one request's fault.\n";
}

// Reads the whole file as raw bytes into out, replacing its previous contents. Returns false only
// when the file cannot be opened.
bool ReadFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string db, bind = "127.0.0.1", fault, updVersion, updFile, updHistory, updName;
    int port = 8080;
    bool seed = false, blockNew = false, clearUpdate = false, testFaults = false;
    std::vector<std::pair<std::string, std::string>> handOvers;
    // Options are read left to right. A repeated value option keeps its last value, while --fault
    // and --allow-handover accumulate.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the argument after the current option and advances i by reference, so the loop
        // skips it. A missing argument ends the process with exit code 2.
        auto next = [&](const char* what) -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "orvportal: " << a << " needs " << what << "\n";
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--db") db = next("a file name");
        else if (a == "--port") {
            std::string v = next("a number");
            char* end = nullptr;
            long p = std::strtol(v.c_str(), &end, 10);
            // Rejects empty text, trailing characters and values outside 0..65535. "80x" leaves
            // end at 'x' and fails, while "0" passes and asks for a free port.
            if (v.empty() || *end || p < 0 || p > 65535) {
                std::cerr << "orvportal: bad port '" << v << "'\n";
                return 2;
            }
            port = static_cast<int>(p);
        } else if (a == "--bind") bind = next("an address");
        else if (a == "--seed-demo") seed = true;
        else if (a == "--test-faults") testFaults = true;
        else if (a == "--fault") {
            std::string f = next("a mode");
            // Several --fault options become one comma-joined rule list, the same form as rules
            // joined inside one option. For example, "--fault drop --fault delay=2" is parsed as
            // "drop,delay=2".
            fault = fault.empty() ? f : fault + "," + f;
            testFaults = true;
        }
        else if (a == "--block-new-users") blockNew = true;
        else if (a == "--update-version") updVersion = next("a version");
        else if (a == "--update-file") updFile = next("a file name");
        else if (a == "--update-history") updHistory = next("a text");
        else if (a == "--update-name") updName = next("a file name");
        else if (a == "--clear-update") clearUpdate = true;
        else if (a == "--allow-handover") {
            std::string v = next("SENDER:RECEIVER");
            size_t colon = v.find(':');
            // Only the first colon splits, so "a:b:c" gives sender "a" and receiver "b:c". Both
            // ":b" and "a:" are rejected.
            if (colon == std::string::npos || colon == 0 || colon + 1 == v.size()) {
                std::cerr << "orvportal: --allow-handover needs SENDER:RECEIVER, not '" << v << "'\n";
                return 2;
            }
            handOvers.emplace_back(v.substr(0, colon), v.substr(colon + 1));
        }
        else if (a == "--help" || a == "-h") {
            Usage();
            return 0;
        } else {
            std::cerr << "orvportal: unknown option '" << a << "'\n";
            Usage();
            return 2;
        }
    }
    // Checked after the loop so that --help works without --db. Exit code 2 marks usage errors, 1
    // marks failures at run time.
    if (db.empty()) {
        std::cerr << "orvportal: --db FILE is required\n";
        Usage();
        return 2;
    }
    if (bind != "127.0.0.1" && bind != "localhost") {
        std::cerr << "orvportal: refusing to listen on '" << bind << "': only 127.0.0.1 is allowed\n";
        return 2;
    }
    orvportal::FaultConfig faultConfig;
    // Without rules, faultConfig keeps its default. Parse errors are reported before any file or
    // socket is touched.
    if (!fault.empty()) {
        std::string err;
        if (!orvportal::ParseFault(fault, faultConfig, err)) {
            std::cerr << "orvportal: " << err << "\n";
            return 2;
        }
    }

    // Signals are taken by a dedicated thread so that the server stops cleanly.
    sigset_t sigs;
    sigemptyset(&sigs);
    sigaddset(&sigs, SIGINT);
    sigaddset(&sigs, SIGTERM);
    // The mask is set before any thread is created, so every later thread inherits the block.
    // SIGINT and SIGTERM then reach only the sigwait in the stopper thread.
    pthread_sigmask(SIG_BLOCK, &sigs, nullptr);
    // With SIGPIPE ignored, a write to a peer that has closed its socket fails with EPIPE instead
    // of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    try {
        // "--db run/portal.db" on a fresh checkout: the folder is made here.
        std::filesystem::path parent = std::filesystem::path(db).parent_path();
        std::error_code ec;
        // The error_code overloads do not throw, so a failure to create the folder is not reported
        // at this point.
        if (!parent.empty() && !std::filesystem::exists(parent, ec)) std::filesystem::create_directories(parent, ec);
        orvportal::PortalService service(db);
        service.SetBlockNewUsers(blockNew);
        // Seeding comes before the hand-over rules so that --allow-handover can name the demo
        // users in the same run.
        if (seed) service.SeedDemo();
        if (clearUpdate) service.ClearUpdateOffers();
        for (const auto& h : handOvers)
            if (!service.AllowHandOver(h.first, h.second)) {
                std::cerr << "orvportal: --allow-handover: no user '" << h.first << "' or '" << h.second << "'\n";
                return 1;
            }
        // The other update options take effect only together with --update-version. Without
        // --update-file the offer carries no data.
        if (!updVersion.empty()) {
            orvportal::UpdateOffer offer;
            offer.version = updVersion;
            offer.history = updHistory;
            offer.filename = updName;
            if (!updFile.empty()) {
                if (!ReadFile(updFile, offer.data)) {
                    std::cerr << "orvportal: cannot read update file '" << updFile << "'\n";
                    return 1;
                }
            }
            service.SetUpdateOffer(offer);
        }
        orvportal::PortalHttpServer server(service);
        // --test-faults alone passes the default configuration with no rules, which leaves only
        // per-request faults to act.
        if (testFaults) server.SetFault(faultConfig);
        // Bind returns the port actually bound, which differs from port when port is 0, or a
        // negative value on failure.
        int bound = server.Bind(bind, port);
        if (bound < 0) {
            std::cerr << "orvportal: cannot listen on " << bind << ":" << port << "\n";
            return 1;
        }
        // std::endl flushes the line, so a test reading the pipe sees the port at once and can
        // connect.
        std::cout << "listening on " << bound << std::endl;
        // Waits for SIGINT or SIGTERM, then asks the server to stop, which lets Run return and
        // main end with 0.
        std::thread stopper([&] {
            int sig = 0;
            sigwait(&sigs, &sig);
            server.Stop();
        });
        // Detached rather than joined, so after Run returns, main exits without waiting for a
        // signal.
        stopper.detach();
        server.Run();
    } catch (const std::exception& e) {
        std::cerr << "orvportal: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
