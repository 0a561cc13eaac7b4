#include "platform/TermSignals.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>

#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"

namespace {

// The write end for the handler; -1 when no object exists.
volatile std::sig_atomic_t gWriteFd = -1;

void OnSignal(int signal)
{
    const int saved = errno;
    const int fd = gWriteFd;
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signal);
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

TTermSignals::TTermSignals(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent)
    , onSignal_(std::move(onSignal))
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds_) != 0)
        throw ExceptionEx(QStringLiteral("TermSignals.cpp"), __LINE__, QStringLiteral("TTermSignals"),
                          QStringLiteral("Cannot create the signal pipe"), eLogLevel::Error, QString(), errno);
    gWriteFd = fds_[1];
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    notifier_ = std::make_unique<QSocketNotifier>(fds_[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { Read(); });
}

TTermSignals::~TTermSignals()
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    gWriteFd = -1;
    notifier_.reset();
    ::close(fds_[0]);
    ::close(fds_[1]);
}

void TTermSignals::Read()
{
    unsigned char byte = 0;
    while (::read(fds_[0], &byte, 1) == 1) {
        if (onSignal_)
            onSignal_(byte);
    }
}
