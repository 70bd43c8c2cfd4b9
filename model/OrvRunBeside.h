// Work split over two threads: a part on a thread of its own while the
// rest runs on the caller's. The callers make the part's result their own
// only when it finished, and do its work again otherwise.
#pragma once

#include <system_error>
#include <thread>

// Runs beside() on a second thread while own() runs on this one, and
// returns once both have ended. True when beside() finished; false when no
// thread could be had or beside() threw (its failure is the caller's to
// see when it does the work again). What own() throws passes on, after
// beside() has ended.
template <typename Beside, typename Own>
bool OrvRunBeside(Beside&& beside, Own&& own)
{
    bool finished = false;
    std::thread worker;
    try {
        worker = std::thread([&beside, &finished] {
            try {
                beside();
                finished = true;
            } catch (...) {
            }
        });
    } catch (const std::system_error&) {
        own();
        return false;
    }
    try {
        own();
    } catch (...) {
        worker.join();
        throw;
    }
    worker.join();
    return finished;
}
