/*
 * Pure logic of the modem power driver: the attribute's parsing and the
 * power-up and power-down sequences as data (line, level, wait before). The
 * module runs these; the user-space logic test checks them.
 */
#ifndef T836_4G_LOGIC_H
#define T836_4G_LOGIC_H

#include "../mainboard/t836_types.h"

#define T836_4G_GPIO_LIMIT 512

/* The four lines, in the order the read prints them after the supply. */
enum t836_4g_line {
	T836_4G_SUPPLY,   /* "4g-p3v9-power" */
	T836_4G_WAKEUP,   /* "4g-module-wakeup" */
	T836_4G_POWER,    /* "4g-module-power", the modem's power key */
	T836_4G_RESET,    /* "4g-module-reset" */
};

struct t836_4g_step {
	u8 line;
	u8 level;
	u16 wait_ms;      /* busy wait before this step */
};

static inline int t836_4g_gpio_valid(int gpio)
{
	return gpio >= 0 && gpio < T836_4G_GPIO_LIMIT;
}

static inline int t836_4g_enable_value(unsigned int flags)
{
	return flags == 1 ? 0 : 1;
}

/* A line's state: 1 when its raw level is its enable level. */
static inline int t836_4g_state(int raw, int enable_value)
{
	return enable_value ? (raw != 0) : (raw == 0);
}

static inline int t836_4g_digit(char c, int base)
{
	int d;

	if (c >= '0' && c <= '9')
		d = c - '0';
	else if (c >= 'a' && c <= 'f')
		d = c - 'a' + 10;
	else if (c >= 'A' && c <= 'F')
		d = c - 'A' + 10;
	else
		return -1;
	return d < base ? d : -1;
}

/*
 * Parses the attribute's text the way kstrtoint(buf, 0, ...) does: an
 * optional sign, then "0x" hexadecimal, a leading 0 octal or decimal, at
 * least one digit, at most one trailing newline. Returns 0 or -EINVAL (also
 * for values outside int).
 */
static inline int t836_4g_parse(const char *s, int *out)
{
	int neg = 0;
	int base = 10;
	int digits = 0;
	u64 v = 0;
	int d;

	if (*s == '+') {
		s++;
	} else if (*s == '-') {
		neg = 1;
		s++;
	}
	if (s[0] == '0') {
		if ((s[1] == 'x' || s[1] == 'X') && t836_4g_digit(s[2], 16) >= 0) {
			base = 16;
			s += 2;
		} else {
			base = 8;
		}
	}
	while ((d = t836_4g_digit(*s, base)) >= 0) {
		v = v * (u64)base + (u64)d;
		if (v > 0x80000000ULL)
			return -EINVAL;
		digits++;
		s++;
	}
	if (!digits)
		return -EINVAL;
	if (*s == '\n')
		s++;
	if (*s)
		return -EINVAL;
	if (!neg && v > 0x7fffffffULL)
		return -EINVAL;
	*out = neg ? (int)(-(long long)v) : (int)v;
	return 0;
}

/*
 * The line sequence of a write: 1 powers up (supply, wake-up and reset low,
 * then a 100 ms power-key pulse 100 ms later), 0 powers down. Returns the
 * number of steps, 0 for any other value.
 */
static inline int t836_4g_sequence(int value, const struct t836_4g_step **steps)
{
	static const struct t836_4g_step up[] = {
		{ T836_4G_SUPPLY, 1, 0 },
		{ T836_4G_WAKEUP, 0, 0 },
		{ T836_4G_RESET, 0, 0 },
		{ T836_4G_POWER, 0, 0 },
		{ T836_4G_POWER, 1, 100 },
		{ T836_4G_POWER, 0, 100 },
	};
	static const struct t836_4g_step down[] = {
		{ T836_4G_SUPPLY, 0, 0 },
		{ T836_4G_WAKEUP, 0, 0 },
		{ T836_4G_POWER, 0, 0 },
		{ T836_4G_RESET, 0, 0 },
	};

	if (value == 1) {
		*steps = up;
		return (int)(sizeof(up) / sizeof(up[0]));
	}
	if (value == 0) {
		*steps = down;
		return (int)(sizeof(down) / sizeof(down[0]));
	}
	*steps = 0;
	return 0;
}

#endif
