#include "common/DBLiteWait.h"

#include <chrono>
#include <thread>

#include "dblite/DBLiteDesc.h"

namespace testutil {

int WaitOpened(TDBLiteDesc& db)
{
    for (int k = 0; k < 10000; ++k) {
        const int state = db.GetOpenState();
        if (state != 1)
            return state;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return 1;
}

} // namespace testutil
