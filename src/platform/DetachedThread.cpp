#include "platform/DetachedThread.h"

#include <limits.h>
#include <pthread.h>

#include <memory>

#include "platform/WinError.h"

namespace {

void* RunBody(void* arg)
{
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
    (*body)();
    return nullptr;
}

} // namespace

int StartDetachedThread(std::function<void()> body, std::size_t stackBytes)
{
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    pthread_attr_t attr;
    if (const int code = ::pthread_attr_init(&attr); code != 0)
        return ErrnoToWinError(code);
    ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    const std::size_t least = std::size_t(PTHREAD_STACK_MIN);
    ::pthread_attr_setstacksize(&attr, stackBytes < least ? least : stackBytes);
    pthread_t thread;
    const int code = ::pthread_create(&thread, &attr, &RunBody, owned.get());
    ::pthread_attr_destroy(&attr);
    if (code != 0)
        return ErrnoToWinError(code);
    owned.release(); // the thread owns it now
    return ERROR_SUCCESS;
}
