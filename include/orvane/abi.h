/* Shared ABI helpers of the Orvane public headers: C linkage, exports, layout checks. */
#ifndef ORVANE_ABI_H
#define ORVANE_ABI_H

#ifdef __cplusplus
#define ORVANE_BEGIN_C extern "C" {
#define ORVANE_END_C }
#define ORVANE_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define ORVANE_BEGIN_C
#define ORVANE_END_C
#define ORVANE_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

/* Marks a function that a shared library exports; each library's export list decides which. */
#define ORVANE_EXPORT __attribute__((visibility("default")))

#endif
