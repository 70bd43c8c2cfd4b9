#include "base/OrvSafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool WriteAll(int fd, const std::string& text)
{
    size_t written = 0;
    while (written < text.size()) {
        ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        written += static_cast<size_t>(n);
    }
    return true;
}

// The file a chain of symbolic links ends at; empty (errno set) when the
// chain is too long or cannot be read.
std::string FinalTarget(const std::string& path)
{
    std::string target = path;
    for (int hops = 0;; ++hops) {
        struct stat link {};
        if (::lstat(target.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return target;
        if (hops == 40) {
            errno = ELOOP;
            return {};
        }
        std::string next(link.st_size > 0 ? static_cast<size_t>(link.st_size) + 1 : 4096, '\0');
        ssize_t n = ::readlink(target.c_str(), next.data(), next.size());
        if (n < 0) return {};
        next.resize(static_cast<size_t>(n));
        // A relative link counts from the link's own directory.
        size_t slash = target.rfind('/');
        if (!next.empty() && next[0] != '/' && slash != std::string::npos) next = target.substr(0, slash + 1) + next;
        target = next;
    }
}

// The rename itself reaches the disk only with its directory.
void SyncDirectoryOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

int OrvReplaceFile(const std::string& path, const std::string& bytes)
{
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    // Through a symbolic link the file it points to is written and the
    // link stays a link: renaming over the link itself would replace it.
    const std::string target = FinalTarget(path);
    if (target.empty()) return -1;

    // Written beside the target under a name nobody else has (mkstemp
    // creates it, so a link of that name is never followed) and renamed
    // over it: a failed or interrupted write never destroys what is there,
    // and two writers at once each rename a whole file.
    std::string temporary = target + ".XXXXXX";
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) return -1;
    struct stat existing {};
    mode_t mode = 0;
    if (::stat(target.c_str(), &existing) == 0) {
        mode = existing.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    bool ok = WriteAll(fd, bytes) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(temporary.c_str(), target.c_str()) == 0) {
        SyncDirectoryOf(target);
        return 0;
    }
    int error = errno;  // the caller may want to tell why
    ::unlink(temporary.c_str());
    errno = error;
    return -1;
}
