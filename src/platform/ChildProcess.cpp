#include "platform/ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>

#include "platform/FileNameCodec.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/SystemPath.h"
#include "platform/WinError.h"
#include "platform/WinEvent.h"

extern char** environ;

namespace {

// posix_spawn's attributes and file actions, released on every path.
class TSpawnSetup
{
public:
    TSpawnSetup()
    {
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_init(&actions);
    }
    ~TSpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    TSpawnSetup(const TSpawnSetup&) = delete;
    TSpawnSetup& operator=(const TSpawnSetup&) = delete;

    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
};

// The child starts with no signal blocked and the broken-pipe signal at its
// default, whatever this process set for itself.
void ResetSignals(posix_spawnattr_t& attributes, short flags)
{
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, short(flags | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
}

// The program's and the arguments' bytes, and the vector of pointers into
// them that the spawn takes. False with the last error set when a text
// names nothing.
bool MakeArgv(const QString& program, const QStringList& arguments, std::vector<QByteArray>& words,
              std::vector<char*>& argv)
{
    QByteArray file;
    if (!EncodePath(program, file))
        return false;
    words.clear();
    words.reserve(std::size_t(arguments.size()) + 1);
    words.push_back(std::move(file));
    for (const QString& argument : arguments) {
        QByteArray bytes;
        if (!EncodeFileName(argument, bytes))
            return false;
        words.push_back(std::move(bytes));
    }
    argv.clear();
    argv.reserve(words.size() + 1);
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    return true;
}

// The program's file: a path as it stands, a bare name looked up in PATH
// (as execvp looks), so that the child only has to exec. False with errno
// set when no executable file has the name.
bool ResolveProgram(const QByteArray& file, QByteArray& path)
{
    if (file.isEmpty()) {
        errno = ENOENT;
        return false;
    }
    if (file.contains('/')) {
        path = file;
        return true;
    }
    const char* variable = ::getenv("PATH");
    const QByteArray folders = variable != nullptr ? QByteArray(variable) : QByteArray("/bin:/usr/bin");
    int error = ENOENT;
    for (const QByteArray& folder : folders.split(':')) {
        const QByteArray candidate = (folder.isEmpty() ? QByteArray(".") : folder) + '/' + file;
        struct stat facts;
        if (::stat(candidate.constData(), &facts) != 0 || !S_ISREG(facts.st_mode))
            continue;
        if (::access(candidate.constData(), X_OK) == 0) {
            path = candidate;
            return true;
        }
        error = EACCES;
    }
    errno = error;
    return false;
}

// What the child does between its start and its exec, all prepared by the
// parent: the child shares the parent's memory until the exec, and makes
// system calls only.
struct sChildPlan
{
    const char* path = nullptr;
    char* const* argv = nullptr;
    char* const* envp = nullptr;
    const char* folder = nullptr; // null: ours
    int inputFd = -1;             // -1: the null device
    int outputFd = -1;            // standard output and error; -1: the null device
    int errorFd = -1;             // standard error instead, when not -1
    bool session = false;         // a session of its own
    bool group = false;           // else, a process group of its own
    std::int64_t fileSizeLimit = -1;
    pid_t parent = 0;
    volatile int error = 0; // the errno of the step that failed
};

[[noreturn]] void ChildFails(sChildPlan* plan)
{
    plan->error = errno != 0 ? errno : EINVAL;
    ::_exit(127);
}

// Puts the null device, or fd, at target.
bool ChildDescriptor(int fd, int target, int flags)
{
    if (fd >= 0)
        return ::dup2(fd, target) == target;
    const int opened = ::open("/dev/null", flags | O_CLOEXEC);
    if (opened < 0)
        return false;
    const bool placed = ::dup2(opened, target) == target;
    ::close(opened);
    return placed;
}

// The descriptor numbers a child closes one by one when it cannot ask for
// all of them at once nor list them: every number below its limit, at most
// as many as a process may ever hold by the system's default.
constexpr rlim_t kMostDescriptors = rlim_t(1) << 20;

// The number /proc/self/fd names an entry by; -1 for "." and "..".
int DescriptorOfEntry(const char* name)
{
    if (*name == 0)
        return -1;
    int fd = 0;
    for (; *name != 0; ++name) {
        if (*name < '0' || *name > '9' || fd > (std::numeric_limits<int>::max() - 9) / 10)
            return -1;
        fd = fd * 10 + (*name - '0');
    }
    return fd;
}

// Closes each descriptor above 2 that the folder open at dir (/proc/self/fd)
// lists, but dir itself; false when the folder cannot be read. System calls
// alone: after each batch that closed any, the listing starts over, as the
// entries it had read ahead may have changed.
bool CloseListedDescriptors(int dir)
{
    alignas(struct dirent64) char buffer[4096];
    for (;;) {
        const long read = ::syscall(SYS_getdents64, dir, buffer, sizeof buffer);
        if (read < 0)
            return false;
        if (read == 0)
            return true;
        bool closed = false;
        for (long at = 0; at < read;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
            at += entry->d_reclen;
            const int fd = DescriptorOfEntry(entry->d_name);
            if (fd > 2 && fd != dir) {
                ::close(fd);
                closed = true;
            }
        }
        if (closed && ::lseek(dir, 0, SEEK_SET) != 0)
            return false;
    }
}

// Closes every descriptor above the child's three: with close_range, or
// where the kernel has no such call or a filter refuses it, each one
// /proc/self/fd lists, or without that list every number below the limit.
void CloseAboveThree()
{
    if (::close_range(3, ~0U, 0) == 0)
        return;
    const int dir = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        const bool closed = CloseListedDescriptors(dir);
        ::close(dir);
        if (closed)
            return;
    }
    rlimit limit{};
    rlim_t most = kMostDescriptors;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        most = std::min(limit.rlim_cur, kMostDescriptors);
    for (rlim_t fd = 3; fd < most; ++fd)
        ::close(int(fd));
}

int ChildMain(void* argument)
{
    auto* plan = static_cast<sChildPlan*>(argument);
    // Every signal is blocked since before the child began. No handler of
    // ours may run in it: those go back to their defaults; the broken pipe
    // gets its default too, whatever we set for it.
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction current;
        if (::sigaction(sig, nullptr, &current) != 0)
            continue;
        const bool handled = (current.sa_flags & SA_SIGINFO) != 0
                             || (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN);
        struct sigaction wanted = {};
        ::sigemptyset(&wanted.sa_mask);
        if (sig == SIGXFSZ && plan->fileSizeLimit >= 0)
            wanted.sa_handler = SIG_IGN; // a write past the limit fails instead of killing
        else if (handled || sig == SIGPIPE)
            wanted.sa_handler = SIG_DFL;
        else
            continue;
        ::sigaction(sig, &wanted, nullptr);
    }
    if (plan->session ? ::setsid() < 0 : plan->group && ::setpgid(0, 0) != 0)
        ChildFails(plan);
    // Dies with the thread that started it; a parent gone already is seen
    // as a new parent.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != plan->parent)
        ChildFails(plan);
    if (plan->folder != nullptr && ::chdir(plan->folder) != 0)
        ChildFails(plan);
    if (!ChildDescriptor(plan->inputFd, 0, O_RDONLY) || !ChildDescriptor(plan->outputFd, 1, O_WRONLY)
        || !ChildDescriptor(plan->errorFd >= 0 ? plan->errorFd : plan->outputFd, 2, O_WRONLY))
        ChildFails(plan);
    if (plan->fileSizeLimit >= 0) {
        const rlimit limit{rlim_t(plan->fileSizeLimit), rlim_t(plan->fileSizeLimit)};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ChildFails(plan);
    }
    // Nothing else of ours goes with it, not even a descriptor this process
    // was given without close-on-exec by whatever started it.
    CloseAboveThree();
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(plan->path, plan->argv, plan->envp);
    ChildFails(plan);
}

// Starts the child of the plan, which shares our memory and stops this
// thread until its exec (CLONE_VFORK): nothing is copied, however large we
// are. Its pid, or -1 with errno set.
pid_t SpawnChild(sChildPlan& plan)
{
    constexpr std::size_t kStackBytes = 64 * 1024;
    const std::unique_ptr<char[]> stack(new char[kStackBytes]);
    plan.parent = ::getpid();
    plan.error = 0;
    sigset_t all;
    sigset_t previous;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t pid = ::clone(ChildMain, stack.get() + kStackBytes, CLONE_VM | CLONE_VFORK | SIGCHLD, &plan);
    const int cloneError = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (pid < 0) {
        errno = cloneError;
        return -1;
    }
    if (plan.error != 0) {
        const int error = plan.error;
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        errno = error;
        return -1;
    }
    return pid;
}

// Starts the child; its pid, or -1 with the last error set. inputFd, when
// not negative, becomes the standard input of a child that is waited for.
pid_t Spawn(const QString& program, const QStringList& arguments, bool detached, int inputFd = -1)
{
    std::vector<QByteArray> words;
    std::vector<char*> argv;
    if (!MakeArgv(program, arguments, words, argv))
        return -1;
    const QByteArray& file = words.front();
    pid_t pid = -1;
    if (detached) {
        // Meant to outlive us: no parent-death signal.
        TSpawnSetup setup;
        ResetSignals(setup.attributes, POSIX_SPAWN_SETSID);
        const int result = posix_spawnp(&pid, file.constData(), &setup.actions, &setup.attributes, argv.data(), environ);
        if (result != 0) {
            errno = result;
            SetLastErrorFromErrno(program);
            return -1;
        }
        return pid;
    }
    QByteArray path;
    sChildPlan plan;
    plan.argv = argv.data();
    plan.envp = environ;
    // No input: a tool that would ask a question gets an end of file and fails.
    plan.inputFd = inputFd;
    plan.session = inputFd >= 0;
    if (ResolveProgram(file, path)) {
        plan.path = path.constData();
        pid = SpawnChild(plan);
    }
    if (pid < 0) {
        SetLastErrorFromErrno(program);
        return -1;
    }
    return pid;
}

int WaitFor(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return 255;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

} // namespace

int RunProcessAndWait(const QString& program, const QStringList& arguments, const QByteArray& input)
{
    int pipeFds[2] = {-1, -1};
    if (!input.isEmpty()) {
        // The input goes into the pipe before the child exists: it fits, and
        // with our own reading end open no write can meet a closed pipe.
        if (input.size() > kMaxChildInput) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return -1;
        }
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
            SetLastErrorFromErrno();
            return -1;
        }
        const bool written = ::write(pipeFds[1], input.constData(), std::size_t(input.size())) == input.size();
        ::close(pipeFds[1]);
        if (!written) {
            ::close(pipeFds[0]);
            SetLastError(ERROR_INVALID_PARAMETER);
            return -1;
        }
    }
    const pid_t pid = Spawn(program, arguments, false, pipeFds[0]);
    if (pipeFds[0] >= 0)
        ::close(pipeFds[0]);
    if (pid < 0)
        return -1;
    const int code = WaitFor(pid);
    SetLastError(ERROR_SUCCESS);
    return code;
}

void DieWithParent(int parent)
{
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
        ::_exit(127);
}

bool StartProcessDetached(const QString& program, const QStringList& arguments)
{
    const pid_t pid = Spawn(program, arguments, true);
    if (pid < 0)
        return false;
    // Collected when it ends, so that it never lingers as a zombie; the
    // program may outlive us, and then nobody here waits any more.
    std::thread([pid] { WaitFor(pid); }).detach();
    SetLastError(ERROR_SUCCESS);
    return true;
}

// --- A child with its output ----------------------------------------------------------

namespace {

// How often a wait that can be cancelled looks at its flag.
constexpr int kCancelPollMs = 20;
// How often a wait with a bound on the child's writes looks at them.
constexpr int kWritePollMs = 4;

// The bytes the process wrote (the "wchar" its /proc entry counts, of every
// thread it ran, an unreaped child's too); -1 when they cannot be read.
std::int64_t WrittenBytes(pid_t pid)
{
    char path[48];
    std::snprintf(path, sizeof path, "/proc/%d/io", int(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[512];
    const ssize_t size = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (size <= 0)
        return -1;
    text[size] = '\0';
    const char* field = std::strstr(text, "wchar:");
    if (field == nullptr)
        return -1;
    return std::strtoll(field + 6, nullptr, 10);
}

int OpenPidFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

} // namespace

TChildProcess::~TChildProcess()
{
    if (pid_ >= 0)
        Reap(true);
}

bool TChildProcess::Start(const QString& program, const QStringList& arguments, eChildOutput output, int outputFd,
                          const QString& folder, std::int64_t fileSizeLimit)
{
    const int errnoBefore = errno;
    if (pid_ >= 0 || (output == eChildOutput::File && outputFd < 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::vector<QByteArray> words;
    std::vector<char*> argv;
    if (!MakeArgv(program, arguments, words, argv))
        return false;
    QByteArray folderBytes;
    if (!folder.isEmpty() && !EncodePath(folder, folderBytes))
        return false;
    // Both ends close on exec: a child that other threads start meanwhile
    // never holds this pipe open.
    TFileHandle pipeWrite;
    TFileHandle errorWrite;
    const auto makePipe = [](TFileHandle& readEnd, TFileHandle& writeEnd) {
        int fds[2] = {-1, -1};
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        readEnd.Reset(fds[0]);
        writeEnd.Reset(fds[1]);
        return true;
    };
    if ((output == eChildOutput::Pipe || output == eChildOutput::Pipes) && !makePipe(pipeRead_, pipeWrite)) {
        SetLastErrorFromErrno();
        return false;
    }
    if (output == eChildOutput::Pipes && !makePipe(errorRead_, errorWrite)) {
        SetLastErrorFromErrno();
        pipeRead_.Reset();
        return false;
    }
    QByteArray path;
    sChildPlan plan;
    plan.argv = argv.data();
    plan.envp = environ;
    plan.folder = folderBytes.isEmpty() ? nullptr : folderBytes.constData();
    plan.outputFd = pipeWrite.IsOpen() ? pipeWrite.Get() : output == eChildOutput::File ? outputFd : -1;
    plan.errorFd = errorWrite.IsOpen() ? errorWrite.Get() : -1;
    plan.group = true;
    plan.fileSizeLimit = fileSizeLimit;
    pid_t pid = -1;
    if (ResolveProgram(words.front(), path)) {
        plan.path = path.constData();
        pid = SpawnChild(plan);
    }
    if (pid < 0) {
        SetLastErrorFromErrno(program);
        pipeRead_.Reset();
        errorRead_.Reset();
        return false;
    }
    pid_ = pid;
    starter_ = std::this_thread::get_id();
    pidFd_.Reset(OpenPidFd(pid));
    SetLastError(ERROR_SUCCESS);
    errno = errnoBefore;
    return true;
}

qsizetype TChildProcess::ReadOutput(char* buffer, qsizetype size)
{
    if (!pipeRead_.IsOpen() || size < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    for (;;) {
        const ssize_t n = ::read(pipeRead_.Get(), buffer, std::size_t(size));
        if (n >= 0)
            return qsizetype(n);
        if (errno != EINTR) {
            SetLastErrorFromErrno();
            return -1;
        }
    }
}

void TChildProcess::ReadPipes(const TWinEvent& ended, QByteArray& output, QByteArray* errors, qsizetype bound) const
{
    pollfd fds[3] = {{pipeRead_.Get(), POLLIN, 0}, {errorRead_.Get(), POLLIN, 0}, {ended.Handle(), POLLIN, 0}};
    QByteArray* const targets[2] = {&output, errors};
    const qsizetype most = std::max<qsizetype>(bound, 0);
    char buffer[4096];
    // One read of pipe i, kept within the bound: the count read, 0 at the
    // pipe's end, -1 on failure.
    const auto readOnce = [&](int i, std::size_t size) {
        ssize_t n = -1;
        do {
            n = ::read(fds[i].fd, buffer, size);
        } while (n < 0 && errno == EINTR);
        QByteArray* const target = targets[i];
        if (n > 0 && target != nullptr && target->size() < most)
            target->append(buffer, std::min<qsizetype>(n, most - target->size()));
        return n;
    };
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[2].revents != 0) {
            // The child is gone: what the pipes hold now, and no more, however
            // long a writer outside its group goes on.
            for (int i = 0; i < 2; ++i) {
                int left = 0;
                if (fds[i].fd < 0 || ::ioctl(fds[i].fd, FIONREAD, &left) != 0)
                    continue;
                while (left > 0) {
                    const ssize_t n = readOnce(i, std::min(sizeof buffer, std::size_t(left)));
                    if (n <= 0)
                        break;
                    left -= int(n);
                }
            }
            return;
        }
        for (int i = 0; i < 2; ++i)
            if (fds[i].fd >= 0 && fds[i].revents != 0 && readOnce(i, sizeof buffer) <= 0)
                fds[i].fd = -1; // poll passes over it from now on
    }
}

int TChildProcess::Reap(bool kill)
{
    // The child is not reaped yet, so its id still names its group.
    if (kill)
        ::kill(-pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    pidFd_.Reset();
    return status;
}

int TChildProcess::Wait(const std::atomic<bool>* cancel, int timeoutMs, std::int64_t writeLimit)
{
    if (pid_ < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    // Waited for elsewhere, the child would die with its starting thread
    // and the wait would report a kill: a fault of the caller, refused in
    // every build, the child left to its owner.
    if (starter_ != std::this_thread::get_id()) {
        LogAdd(QStringLiteral("ChildProcess"), __LINE__, QStringLiteral("Wait"),
               QStringLiteral("Child waited for on another thread than the one that started it"), eLogLevel::Error,
               QStringLiteral("Pid=") + QString::number(pid_), ERROR_INVALID_THREAD_ID);
        SetLastError(ERROR_INVALID_THREAD_ID);
        return -1;
    }
    int failure = ERROR_SUCCESS;
    siginfo_t info{};
    const bool watched = writeLimit >= 0;
    const auto passed = [&] { return watched && WrittenBytes(pid_) > writeLimit; };
    if (cancel == nullptr && timeoutMs < 0 && !watched) {
        // Ended, but left unreaped: its group is ended below while the id is ours.
        while (::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
        }
    } else {
        using TClock = std::chrono::steady_clock;
        const auto deadline = timeoutMs >= 0 ? TClock::now() + std::chrono::milliseconds(timeoutMs) : TClock::time_point::max();
        for (;;) {
            if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) {
                failure = ERROR_CANCELLED;
                break;
            }
            if (passed()) {
                failure = ERROR_DISK_QUOTA_EXCEEDED;
                break;
            }
            const auto now = TClock::now();
            if (now >= deadline) {
                failure = ERROR_TIMEOUT;
                break;
            }
            // A flag rings no bell: it is looked at now and then.
            int slice = watched ? kWritePollMs : cancel != nullptr ? kCancelPollMs : std::numeric_limits<int>::max();
            if (deadline != TClock::time_point::max())
                slice = int(std::min<std::int64_t>(
                    slice, std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count()));
            if (pidFd_.IsOpen()) {
                pollfd ready{pidFd_.Get(), POLLIN, 0};
                const int n = ::poll(&ready, 1, slice);
                if (n > 0)
                    break;
                if (n < 0 && errno != EINTR)
                    pidFd_.Reset(); // look by waitid from now on
                continue;
            }
            info.si_pid = 0;
            if (::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOWAIT | WNOHANG) < 0 ? errno != EINTR
                                                                                    : info.si_pid != 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Ended, not reaped yet: what it wrote last still counts.
        if (failure == ERROR_SUCCESS && passed())
            failure = ERROR_DISK_QUOTA_EXCEEDED;
    }
    const int status = Reap(true);
    if (failure != ERROR_SUCCESS) {
        SetLastError(failure);
        return -1;
    }
    SetLastError(ERROR_SUCCESS);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}
