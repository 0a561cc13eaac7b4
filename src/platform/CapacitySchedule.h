#pragma once

// The capacities that the program's growable arrays take, one schedule for
// all of them: small steps first, then about 1.5 times each step up to 40965;
// after that the schedule nearly doubles once, then grows by 1.2, about 1.36
// and from 134105 on by about 1.3, up to the largest int32. 67 steps. An
// array keeps no capacity field: it holds the capacity of the schedule for
// its count, so only a count that crosses a step reallocates. Pure.

#include <cstdint>

// The schedule's first step.
constexpr std::int32_t kFirstScheduledCapacity = 3;

// The step after capacity; 0 when capacity is no step of the schedule, or its
// last (2147483647).
std::int32_t CapacityAfter(std::int32_t capacity);
