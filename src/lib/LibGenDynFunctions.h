#pragma once

// System functions that not every system offers, reached through one table
// of entry points filled once, at the first call: an entry is null when the
// source it reads (/proc, /sys) is missing, and its wrapper then answers
// with a fixed value instead of failing.
//
// Thread safety: the table is filled under a one-time initialisation and
// never changes; every wrapper may run on any thread.

#include <cstdint>

#include "platform/ProcSys.h"

// The program's own scale factor for the primary display, in percent: 100,
// because Qt scales by itself and nothing may be scaled twice; 0 when the
// entry is missing.
int DynGetScaleFactorForDevice();

// The firmware type (1 BIOS, 2 UEFI); 0 when the call fails; -1 when the
// entry is missing.
int DynGetFirmwareType();

// The current process's counters: 0, the error, or -1 when the entry is missing.
int DynGetProcessMemoryInfo(PROCESS_MEMORY_COUNTERS_EX& counters);

// 0, the error, or -1 when the entry is missing.
int DynGetPerformanceInfo(PERFORMANCE_INFORMATION& info);

// Fills the caller's buffer (malloc'ed; the caller frees it with free):
// while the system answers ERROR_INSUFFICIENT_BUFFER, the buffer is freed
// and one of the length the system asked for is allocated, and the call is
// made again. 0 on success; the error otherwise; ERROR_NOT_ENOUGH_MEMORY
// when the allocation fails (*buffer is then null); -1 when the entry is
// missing.
int DynGetLogicalProcessorInformation(SYSTEM_LOGICAL_PROCESSOR_INFORMATION** buffer, std::uint32_t* length);
