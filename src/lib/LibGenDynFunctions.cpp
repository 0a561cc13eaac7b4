#include "lib/LibGenDynFunctions.h"

#include <cstdlib>

#include <QFileInfo>

#include "platform/WinError.h"

namespace {

struct sDynFunctions
{
    int (*getScaleFactorForDevice)() = nullptr;
    bool (*getProcessMemoryInfo)(PROCESS_MEMORY_COUNTERS_EX&, std::uint32_t) = nullptr;
    bool (*getPerformanceInfo)(PERFORMANCE_INFORMATION&, std::uint32_t) = nullptr;
    bool (*getLogicalProcessorInformation)(SYSTEM_LOGICAL_PROCESSOR_INFORMATION*, std::uint32_t*) = nullptr;
    bool (*getFirmwareType)(FIRMWARE_TYPE*) = nullptr;
};

int ScaleFactorOfQt()
{
    return 100;
}

const sDynFunctions& DynFunctions()
{
    static const sDynFunctions table = [] {
        const auto present = [](const char* path) { return QFileInfo::exists(QLatin1String(path)); };
        sDynFunctions t;
        t.getScaleFactorForDevice = ScaleFactorOfQt;
        if (present("/proc/self/status"))
            t.getProcessMemoryInfo = GetProcessMemoryInfo;
        if (present("/proc/meminfo"))
            t.getPerformanceInfo = GetPerformanceInfo;
        if (present("/sys/devices/system/cpu"))
            t.getLogicalProcessorInformation = GetLogicalProcessorInformation;
        if (present("/sys/firmware"))
            t.getFirmwareType = GetFirmwareType;
        return t;
    }();
    return table;
}

} // namespace

int DynGetScaleFactorForDevice()
{
    const auto fn = DynFunctions().getScaleFactorForDevice;
    return fn != nullptr ? fn() : 0;
}

int DynGetFirmwareType()
{
    const auto fn = DynFunctions().getFirmwareType;
    if (fn == nullptr)
        return -1;
    FIRMWARE_TYPE type = FirmwareTypeUnknown;
    return fn(&type) ? int(type) : 0;
}

int DynGetProcessMemoryInfo(PROCESS_MEMORY_COUNTERS_EX& counters)
{
    const auto fn = DynFunctions().getProcessMemoryInfo;
    if (fn == nullptr)
        return -1;
    return fn(counters, sizeof counters) ? 0 : GetLastError();
}

int DynGetPerformanceInfo(PERFORMANCE_INFORMATION& info)
{
    const auto fn = DynFunctions().getPerformanceInfo;
    if (fn == nullptr)
        return -1;
    return fn(info, sizeof info) ? 0 : GetLastError();
}

int DynGetLogicalProcessorInformation(SYSTEM_LOGICAL_PROCESSOR_INFORMATION** buffer, std::uint32_t* length)
{
    const auto fn = DynFunctions().getLogicalProcessorInformation;
    if (fn == nullptr)
        return -1;
    if (buffer == nullptr || length == nullptr)
        return ERROR_INVALID_PARAMETER;
    while (!fn(*buffer, length)) {
        const int error = GetLastError();
        if (error != ERROR_INSUFFICIENT_BUFFER)
            return error;
        std::free(*buffer);
        *buffer = static_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION*>(std::malloc(*length));
        if (*buffer == nullptr)
            return ERROR_NOT_ENOUGH_MEMORY;
    }
    return 0;
}
