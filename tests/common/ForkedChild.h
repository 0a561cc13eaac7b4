#pragma once

// A child process forked by a test that does something (takes a claim, holds
// a lock) and then lives on until it is killed: the test goes on once the
// child says it is ready, and the child is killed and waited for at the
// object's end at the latest.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace testutil {

class TForkedChild
{
public:
    // Runs then in the child, which calls Ready(ready) once it has done its
    // part (and never returns from it); waits until it has. Pid() is 0 or
    // less when the child could not be made or ended unready.
    explicit TForkedChild(const std::function<void(int ready)>& then)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            then(ready[1]);
            ::_exit(0);
        }
        ::close(ready[1]);
        char done = 0;
        if (pid_ > 0 && ::read(ready[0], &done, 1) != 1)
            Kill();
        ::close(ready[0]);
    }
    ~TForkedChild() { Kill(); }
    TForkedChild(const TForkedChild&) = delete;
    TForkedChild& operator=(const TForkedChild&) = delete;

    pid_t Pid() const { return pid_; }
    void Kill()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // In the child: says it is ready and waits to be killed.
    [[noreturn]] static void Ready(int ready)
    {
        const char done = 1;
        (void)!::write(ready, &done, 1);
        for (;;)
            ::pause();
    }

private:
    pid_t pid_ = -1;
};

} // namespace testutil
