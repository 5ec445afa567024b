/* Modem power driver: parsing and the line sequences the module runs. */
#include "logic_check.h"
#include "t836_4g_logic.h"

/* Checks the modem driver's logic functions without a kernel, by comparing their results with
   tables written out here. The parser must take decimal, octal and hex text within the range of an
   int, with one trailing newline at most. The power sequences are compared step by step, including
   the waits. test_4g_logic runs the groups, which share nothing but the check totals. */
static void test_parse(void)
{
	static const struct {
		const char *text;
		int ok;
		int value;
	} rows[] = {
		{ "1", 1, 1 }, { "0", 1, 0 }, { "1\n", 1, 1 }, { "0x1", 1, 1 }, { "0X1", 1, 1 },
		{ "01", 1, 1 }, { "+1", 1, 1 }, { "-0", 1, 0 }, { "-1", 1, -1 }, { "2", 1, 2 },
		{ "10", 1, 10 }, { "010", 1, 8 }, { "0x10", 1, 16 },
		{ "2147483647", 1, 2147483647 }, { "-2147483648", 1, -2147483647 - 1 },
		{ "2147483648", 0, 0 }, { "-2147483649", 0, 0 }, { "99999999999", 0, 0 },
		{ "x", 0, 0 }, { "", 0, 0 }, { "\n", 0, 0 }, { "0x", 0, 0 }, { "08", 0, 0 },
		{ "1 ", 0, 0 }, { " 1", 0, 0 }, { "1\n\n", 0, 0 }, { "--1", 0, 0 }, { "0xg", 0, 0 },
	};
	unsigned i;

	for (i = 0; i < ARRAY_LEN(rows); i++) {
		/* A value no row expects, so a refused text that still writes to v is noticed. */
		int v = 12345;
		int rv = t836_4g_parse(rows[i].text, &v);

		if (rows[i].ok)
			CHECK(rv == 0 && v == rows[i].value, "\"%s\" -> rv %d value %d", rows[i].text, rv, v);
		else
			CHECK(rv == -EINVAL && v == 12345, "\"%s\" refused (rv %d)", rows[i].text, rv);
	}
}

static void test_sequences(void)
{
	/* Each step is line, level and wait in ms; the power line goes 0, 1, 0. */
	static const struct t836_4g_step up[6] = {
		{ T836_4G_SUPPLY, 1, 0 }, { T836_4G_WAKEUP, 0, 0 }, { T836_4G_RESET, 0, 0 },
		{ T836_4G_POWER, 0, 0 }, { T836_4G_POWER, 1, 100 }, { T836_4G_POWER, 0, 100 },
	};
	static const struct t836_4g_step down[4] = {
		{ T836_4G_SUPPLY, 0, 0 }, { T836_4G_WAKEUP, 0, 0 }, { T836_4G_POWER, 0, 0 },
		{ T836_4G_RESET, 0, 0 },
	};
	const struct t836_4g_step *s;
	int n, i, wait = 0;

	n = t836_4g_sequence(1, &s);
	CHECK(n == 6, "power-up has six steps");
	/* The second limit keeps the index inside the expected table if the sequence is longer. */
	for (i = 0; i < n && i < 6; i++) {
		CHECK(s[i].line == up[i].line && s[i].level == up[i].level && s[i].wait_ms == up[i].wait_ms,
		      "power-up step %d", i);
		wait += s[i].wait_ms;
	}
	/* The waits are 0 + 0 + 0 + 0 + 100 + 100. */
	CHECK(wait == 200, "a power-up takes 200 ms of waiting");
	n = t836_4g_sequence(0, &s);
	CHECK(n == 4, "power-down has four steps");
	for (i = 0; i < n && i < 4; i++)
		CHECK(s[i].line == down[i].line && s[i].level == 0 && s[i].wait_ms == 0, "power-down step %d", i);
	CHECK(t836_4g_sequence(2, &s) == 0 && t836_4g_sequence(-1, &s) == 0, "no sequence for other values");
}

static void test_states(void)
{
	CHECK(t836_4g_state(1, 1) == 1 && t836_4g_state(0, 1) == 0, "active-high line reads its level");
	CHECK(t836_4g_state(0, 0) == 1 && t836_4g_state(1, 0) == 0, "active-low line reads inverted");
	CHECK(t836_4g_enable_value(1) == 0 && t836_4g_enable_value(0) == 1 && t836_4g_enable_value(4) == 1,
	      "enable value from the flags cell");
	CHECK(!t836_4g_gpio_valid(-2) && !t836_4g_gpio_valid(512) && t836_4g_gpio_valid(511),
	      "GPIO numbers 0 to 511");
}

void test_4g_logic(void)
{
	test_parse();
	test_sequences();
	test_states();
}
