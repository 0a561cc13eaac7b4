#include "platform/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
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

// Starts the child; its pid, or -1 with the last error set. inputFd, when
// not negative, becomes the standard input of a child that is waited for.
pid_t Spawn(const QString& program, const QStringList& arguments, bool detached, int inputFd = -1)
{
    QByteArray file;
    if (!EncodePath(program, file))
        return -1;
    std::vector<QByteArray> words{file};
    words.reserve(std::size_t(arguments.size()) + 1);
    for (const QString& argument : arguments) {
        QByteArray bytes;
        if (!EncodeFileName(argument, bytes))
            return -1;
        words.push_back(std::move(bytes));
    }
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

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
