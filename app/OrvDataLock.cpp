#include "OrvDataLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

OrvDataLock::Result OrvDataLock::Acquire(const std::string& directory)
{
    Release();
    holder_ = 0;
    reason_.clear();
    const std::string path = (directory.empty() ? std::string(".") : directory) + "/" + FileName;
    // A link in its place is refused rather than followed: the lock must
    // be a file of this directory.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0644);
    if (fd < 0) {
        reason_ = path + ": " + std::strerror(errno);
        return Failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        reason_ = path + ": " + std::strerror(EINVAL);
        ::close(fd);
        return Failed;
    }
    int rc;
    do rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK) {
            char text[32] = {0};
            const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
            if (n > 0) holder_ = std::strtol(text, nullptr, 10);
            ::close(fd);
            return Held;
        }
        reason_ = path + ": " + std::strerror(error);
        ::close(fd);
        return Failed;
    }
    // Who holds it, for the message the next program shows.
    const std::string pid = std::to_string(static_cast<long>(::getpid())) + "\n";
    if (::ftruncate(fd, 0) == 0) {
        ssize_t written = ::pwrite(fd, pid.data(), pid.size(), 0);
        (void)written;  // only informative
    }
    fd_ = fd;
    return Taken;
}

void OrvDataLock::Release()
{
    if (fd_ < 0) return;
    // The file stays: removed, it would let a third program lock a new
    // file while a second one locks the old one it has open.
    ::close(fd_);
    fd_ = -1;
}
