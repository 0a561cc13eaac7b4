#include "platform/ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>

#include "platform/FileNameCodec.h"
#include "platform/WinError.h"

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

// Starts the child; its pid, or -1 with the last error set. inputFd, when
// not negative, becomes the standard input of a child that is waited for.
pid_t Spawn(const QString& program, const QStringList& arguments, bool detached, int inputFd = -1)
{
    std::vector<QByteArray> words;
    std::vector<char*> argv;
    if (!MakeArgv(program, arguments, words, argv))
        return -1;
    const QByteArray& file = words.front();

    TSpawnSetup setup;
    if (detached) {
        ResetSignals(setup.attributes, POSIX_SPAWN_SETSID);
    } else {
        ResetSignals(setup.attributes, inputFd >= 0 ? POSIX_SPAWN_SETSID : 0);
        // No input: a tool that would ask a question gets an end of file and fails.
        for (int fd = 0; fd <= 2; ++fd) {
            if (fd == 0 && inputFd >= 0)
                posix_spawn_file_actions_adddup2(&setup.actions, inputFd, 0);
            else
                posix_spawn_file_actions_addopen(&setup.actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
        }
    }
    pid_t pid = -1;
    const int result = posix_spawnp(&pid, file.constData(), &setup.actions, &setup.attributes, argv.data(), environ);
    if (result != 0) {
        errno = result;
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
                          const QString& folder)
{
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
    if (output == eChildOutput::Pipe) {
        int fds[2] = {-1, -1};
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            SetLastErrorFromErrno();
            return false;
        }
        pipeRead_.Reset(fds[0]);
        pipeWrite.Reset(fds[1]);
    }
    const int outFd = output == eChildOutput::Pipe ? pipeWrite.Get() : output == eChildOutput::File ? outputFd : -1;

    TSpawnSetup setup;
    ResetSignals(setup.attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    if (!folderBytes.isEmpty())
        posix_spawn_file_actions_addchdir_np(&setup.actions, folderBytes.constData());
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    for (int fd = 1; fd <= 2; ++fd) {
        if (outFd >= 0)
            posix_spawn_file_actions_adddup2(&setup.actions, outFd, fd);
        else
            posix_spawn_file_actions_addopen(&setup.actions, fd, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    const int result =
        posix_spawnp(&pid, words.front().constData(), &setup.actions, &setup.attributes, argv.data(), environ);
    if (result != 0) {
        pipeRead_.Reset();
        errno = result;
        SetLastErrorFromErrno(program);
        return false;
    }
    pid_ = pid;
    pidFd_.Reset(OpenPidFd(pid));
    SetLastError(ERROR_SUCCESS);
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

int TChildProcess::Wait(const std::atomic<bool>* cancel)
{
    if (pid_ < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    bool cancelled = false;
    siginfo_t info{};
    if (cancel == nullptr) {
        // Ended, but left unreaped: its group is ended below while the id is ours.
        while (::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
        }
    } else {
        for (;;) {
            if (cancel->load(std::memory_order_relaxed)) {
                cancelled = true;
                break;
            }
            if (pidFd_.IsOpen()) {
                pollfd ready{pidFd_.Get(), POLLIN, 0};
                const int n = ::poll(&ready, 1, kCancelPollMs);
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
    }
    const int status = Reap(true);
    if (cancelled) {
        SetLastError(ERROR_CANCELLED);
        return -1;
    }
    SetLastError(ERROR_SUCCESS);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}
