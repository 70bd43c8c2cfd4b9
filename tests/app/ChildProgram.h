// A test's second program: a child process with a pipe to its standard
// input and one from its standard output.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

class ChildProgram {
public:
    ChildProgram(const std::string& program, const std::vector<std::string>& args)
    {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<std::string> all = {program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        toChild_ = in[1];
        fromChild_ = out[0];
    }
    ~ChildProgram()
    {
        CloseInput();
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
        if (fromChild_ >= 0) ::close(fromChild_);
    }
    pid_t Pid() const { return pid_; }  // 0 once it ended
    // One line of its output (without the line end); empty after 10 s.
    std::string Line()
    {
        std::string line;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        char c;
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{fromChild_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            if (::read(fromChild_, &c, 1) != 1 || c == '\n') break;
            line += c;
        }
        return line;
    }
    void CloseInput()
    {
        if (toChild_ >= 0) ::close(toChild_);
        toChild_ = -1;
    }
    // Exit status, -1 when it did not end normally within 60 s.
    int Wait()
    {
        for (int waited = 0; waited < 60000 && Running(); waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return pid_ == 0 && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }
    bool Running()
    {
        if (pid_ <= 0) return false;
        if (::waitpid(pid_, &status_, WNOHANG) != pid_) return true;
        pid_ = 0;  // ended; status_ says how
        return false;
    }

private:
    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    int status_ = 0;
};

