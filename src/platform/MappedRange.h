#pragma once

// Guarded reads of mapped user files. A file that another process truncates
// while it is mapped makes the next read of a vanished page raise SIGBUS. A
// mapped range registered here is protected: the fault replaces that page with
// zeros and raises the range's flag, so the reader goes on and its owner turns
// the flag into an error instead of the program being killed.

#include <atomic>
#include <cstddef>
#include <cstdint>

// Registers [base, base + size); returns the slot to unregister, or -1 when
// every slot is taken (the range is then unguarded).
int RegisterMappedRange(const void* base, std::size_t size, std::atomic<bool>* faulted);
void UnregisterMappedRange(int slot);

// Sets the count of registrations made so far, which picks the slot where
// the next search begins; for tests of a long run.
void SetMappedRangeRegistrationCount(std::uint32_t count);
