/* Fixed-width types for the driver logic headers, so that the same headers
 * build inside the kernel and in the user-space logic test. */
#ifndef T836_TYPES_H
#define T836_TYPES_H

#ifdef __KERNEL__
#include <linux/types.h>
#include <linux/errno.h>
#else
#include <stddef.h>
#include <stdint.h>
#include <errno.h>
typedef uint8_t u8;
typedef uint16_t u16;
typedef uint32_t u32;
typedef int32_t s32;
typedef uint64_t u64;
#ifndef EPROTO
#define EPROTO 71
#endif
#endif

#endif
