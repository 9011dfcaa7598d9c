// The platform layer's public surface, used by programs other than xq as well.
//
// How large the arguments of a started program may be on this system.
#ifndef XQ_PLATFORM_PROCESS_LIMITS_H
#define XQ_PLATFORM_PROCESS_LIMITS_H

#include <cstddef>

// The longest single argument, its final NUL included (Linux's
// MAX_ARG_STRLEN: 32 pages of 4 KiB).
constexpr size_t kProcMaxArgument = 128 * 1024;

// What one argument costs of the space below: its bytes, its NUL and its
// pointer in the argument vector.
constexpr size_t ProcArgumentCost(size_t cch) { return cch + 1 + sizeof(char*); }

// The bytes left for the arguments of a started program, each counted with
// ProcArgumentCost: the system's ARG_MAX less 2048 bytes of headroom (as
// xargs keeps) and less this process's environment, counted the same way,
// which every child receives. At least 4 KiB.
size_t ProcArgumentSpace();

#endif
