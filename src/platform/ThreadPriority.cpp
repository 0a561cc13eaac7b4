#include "platform/ThreadPriority.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/WinError.h"

bool SetCurrentThreadPriority(eThreadPriority priority)
{
    const pid_t tid = pid_t(::syscall(SYS_gettid));
    sched_param param{};
    if (priority == eThreadPriority::Idle) {
        if (::sched_setscheduler(0, SCHED_IDLE, &param) != 0) {
            SetLastErrorFromErrno();
            return false;
        }
        return true;
    }
    if (priority > eThreadPriority::Normal) {
        static std::atomic<bool> logged{false};
        if (!logged.exchange(true))
            LogAdd(QStringLiteral("ThreadPriority.cpp"), __LINE__, QStringLiteral("SetCurrentThreadPriority"),
                   QStringLiteral("Priorities above normal run as normal"), eLogLevel::Info);
    }
    const int nice = priority == eThreadPriority::Lowest ? 10 : priority == eThreadPriority::Lower ? 5 : 0;
    // Back from idle first: a nice value means nothing under SCHED_IDLE.
    if (::sched_getscheduler(0) == SCHED_IDLE)
        ::sched_setscheduler(0, SCHED_OTHER, &param);
    if (::setpriority(PRIO_PROCESS, id_t(tid), nice) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    return true;
}
