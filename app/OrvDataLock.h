// One running program per data directory. Two programs on the same
// "Calendar.ics", "Calendar.pending" and "user.db" would each write what
// the other just wrote over, and unconfirmed changes of one of them would
// be lost without a word; so the second one does not start.
#pragma once

#include <string>

class OrvDataLock {
public:
    // Name of the lock file in the data directory.
    static constexpr const char* FileName = "OrvCalendar.lock";

    enum Result {
        Taken = 0,   // this program holds the directory now
        Held = 1,    // another running program holds it (Holder() says which)
        Failed = 2,  // the lock file could not be made or locked (Reason() says why)
    };

    OrvDataLock() = default;
    ~OrvDataLock() { Release(); }
    OrvDataLock(const OrvDataLock&) = delete;
    OrvDataLock& operator=(const OrvDataLock&) = delete;

    // Takes the lock of the directory (the working directory when empty).
    // The system drops it when the process ends in any way, so a crash
    // leaves nothing that blocks the next start.
    Result Acquire(const std::string& directory = std::string());
    void Release();
    bool IsHeld() const { return fd_ >= 0; }

    // The process id the holder wrote into the lock file (0 when unknown).
    long Holder() const { return holder_; }
    const std::string& Reason() const { return reason_; }

private:
    int fd_ = -1;
    long holder_ = 0;
    std::string reason_;
};
