/* Pure logic of the main board's event lines and trigger attributes.
 * No kernel calls here: the module and the user-space logic test both
 * compile this header, so what the test checks is what the module runs. */
#ifndef T836_GPIO_LOGIC_H
#define T836_GPIO_LOGIC_H

#include "t836_types.h"

#define T836_OUT_NUM 4
#define T836_IRQ_NUM 7
#define T836_TRI_FIRST_LINE 4   /* lines 4..6 are the external trigger inputs */
#define T836_TRI_NUM 3
#define T836_GPIO_LIMIT 512     /* GPIO numbers the board accepts: 0..511 */
#define T836_EVENT_SIZE 4       /* one event is read as a 32-bit word */

static inline int t836_gpio_valid(int gpio)
{
	return gpio >= 0 && gpio < T836_GPIO_LIMIT;
}

/* The device-tree flags cell: exactly 1 marks the line active low. */
static inline int t836_enable_value(unsigned int flags)
{
	return flags == 1 ? 0 : 1;
}

static inline int t836_hex_digit(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

/*
 * Parses an attribute write the way kstrtouint(buf, 16, ...) does: an
 * optional '+', an optional "0x", at least one hexadecimal digit, at most one
 * trailing newline and nothing else. Returns 0 or -EINVAL (also for values
 * that do not fit 32 bits, which do not parse as a u32 either).
 */
static inline int t836_parse_hex_u32(const char *s, u32 *out)
{
	u64 v = 0;
	int digits = 0;
	int d;

	if (*s == '+')
		s++;
	if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
		s += 2;
	while ((d = t836_hex_digit(*s)) >= 0) {
		v = v * 16 + (u64)d;
		if (v > 0xffffffffULL)
			return -EINVAL;
		digits++;
		s++;
	}
	if (digits == 0)
		return -EINVAL;
	if (*s == '\n')
		s++;
	if (*s != '\0')
		return -EINVAL;
	*out = (u32)v;
	return 0;
}

/* Index of the event line whose interrupt is irq, or -1. */
static inline int t836_find_line(const int *irqs, int n, int irq)
{
	int i;

	for (i = 0; i < n; i++)
		if (irqs[i] != 0 && irqs[i] == irq)
			return i;
	return -1;
}

/*
 * Whether a trigger input with mode `mode` signals an interrupt at which its
 * line reads `level`: mode 0 only when high, mode 1 only when low, any other
 * mode never (it is stored all the same and reads back as written).
 */
static inline int t836_tri_signals(u32 mode, int level)
{
	if (mode == 0)
		return level != 0;
	if (mode == 1)
		return level == 0;
	return 0;
}

/* Whether line `line` signals at an interrupt: lines 0..3 always, 4..6 by mode. */
static inline int t836_line_signals(int line, const u32 *tri_mod, int level)
{
	if (line < 0 || line >= T836_TRI_FIRST_LINE + T836_TRI_NUM)
		return 0;
	if (line < T836_TRI_FIRST_LINE)
		return 1;
	return t836_tri_signals(tri_mod[line - T836_TRI_FIRST_LINE], level);
}

/*
 * The event is a flag, not a counter. Signal returns 1 when the flag went
 * from clear to set (sleepers must be woken), 0 when it was already set.
 * Both run under the line's lock.
 */
static inline int t836_event_signal(u8 *flag)
{
	if (*flag)
		return 0;
	*flag = 1;
	return 1;
}

static inline u32 t836_event_take(u8 *flag)
{
	u32 v = *flag;

	*flag = 0;
	return v;
}

/* A read must ask for exactly one word at a word-aligned position. */
static inline int t836_event_read_ok(size_t count, long long pos)
{
	return count == T836_EVENT_SIZE && (pos % T836_EVENT_SIZE) == 0;
}

#endif
