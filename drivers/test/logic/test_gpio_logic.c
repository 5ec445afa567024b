/* Event lines and trigger attributes: the logic the module runs. */
#include "logic_check.h"
#include "t836_gpio_logic.h"

#include <string.h>

/* Checks the GPIO driver's logic in user space: parsing of attribute text, line numbers and enable
   levels, trigger modes, and the one-event flag between interrupt and reader. Most cases are
   tables or direct calls with the expected result beside them. The event checks form a sequence on
   one flag, so their order must be kept. test_gpio_logic runs the groups. */
static void test_parse_hex(void)
{
	static const struct {
		const char *text;
		int ok;
		u32 value;
	} rows[] = {
		{ "0", 1, 0 },
		{ "1", 1, 1 },
		{ "1\n", 1, 1 },
		{ "10", 1, 0x10 },            /* hexadecimal even without a prefix */
		{ "0x10", 1, 0x10 },
		{ "0X1f\n", 1, 0x1f },
		{ "+7", 1, 7 },
		{ "ffffffff", 1, 0xffffffffu },
		{ "0x06000001", 1, 0x06000001 },
		{ "00000000ff", 1, 0xff },      /* leading zeros do not overflow */
		{ "100000000", 0, 0 },          /* does not fit 32 bits */
		{ "fffffffff", 0, 0 },
		{ "zz", 0, 0 },
		{ "", 0, 0 },
		{ "\n", 0, 0 },
		{ "0x", 0, 0 },
		{ "0x\n", 0, 0 },
		{ "-1", 0, 0 },
		{ " 1", 0, 0 },
		{ "1 ", 0, 0 },
		{ "1\n\n", 0, 0 },
		{ "12g", 0, 0 },
		{ "++1", 0, 0 },
	};
	unsigned i;

	for (i = 0; i < ARRAY_LEN(rows); i++) {
		/* A marker that no row expects; it must survive each refused text. */
		u32 v = 0xdeadbeef;
		int rv = t836_parse_hex_u32(rows[i].text, &v);

		if (rows[i].ok)
			CHECK(rv == 0 && v == rows[i].value, "\"%s\" -> rv %d value 0x%x", rows[i].text, rv, v);
		else
			CHECK(rv == -EINVAL && v == 0xdeadbeef, "\"%s\" must be refused untouched (rv %d)",
			      rows[i].text, rv);
	}
}

static void test_lines(void)
{
	CHECK(t836_gpio_valid(0) && t836_gpio_valid(511), "0 and 511 are valid");
	CHECK(!t836_gpio_valid(-1) && !t836_gpio_valid(-517) && !t836_gpio_valid(512),
	      "negative numbers and 512 are invalid");
	CHECK(t836_enable_value(1) == 0, "flags 1 (active low) enable at 0");
	/* The whole flags word is compared, not just its lowest bit: 3 has bit 0 set and still enables
	   at 1. */
	CHECK(t836_enable_value(0) == 1 && t836_enable_value(2) == 1 && t836_enable_value(3) == 1,
	      "every other flags word enables at 1");
}

static void test_trigger_modes(void)
{
	static const struct {
		u32 mode;
		int high;  /* signals when the line reads high */
		int low;   /* signals when it reads low */
	} rows[] = {
		{ 0, 1, 0 }, { 1, 0, 1 }, { 2, 0, 0 }, { 3, 0, 0 }, { 0x10, 0, 0 }, { 0xffffffffu, 0, 0 },
	};
	u32 tri[3] = { 0, 1, 2 };
	unsigned i;

	for (i = 0; i < ARRAY_LEN(rows); i++) {
		CHECK(t836_tri_signals(rows[i].mode, 1) == rows[i].high, "mode 0x%x, high", rows[i].mode);
		CHECK(t836_tri_signals(rows[i].mode, 0) == rows[i].low, "mode 0x%x, low", rows[i].mode);
	}
	for (i = 0; i < 4; i++)
		CHECK(t836_line_signals((int)i, tri, 0) && t836_line_signals((int)i, tri, 1),
		      "data-ready line %u always signals", i);
	CHECK(t836_line_signals(4, tri, 1) && !t836_line_signals(4, tri, 0), "line 4 follows tri0 (mode 0)");
	CHECK(!t836_line_signals(5, tri, 1) && t836_line_signals(5, tri, 0), "line 5 follows tri1 (mode 1)");
	CHECK(!t836_line_signals(6, tri, 1) && !t836_line_signals(6, tri, 0), "line 6 follows tri2 (mode 2)");
	CHECK(!t836_line_signals(7, tri, 1) && !t836_line_signals(-1, tri, 1), "no line outside 0..6");
}

static void test_events(void)
{
	/* The flag holds at most one event. Two interrupts before a read leave it at 1, and the read
	   that clears it makes the next one return 0. */
	u8 flag = 0;
	static const int irqs[7] = { 40, 41, 0, 43, 0, 45, 46 };

	CHECK(t836_event_signal(&flag) == 1 && flag == 1, "the first interrupt sets the flag and wakes");
	CHECK(t836_event_signal(&flag) == 0 && flag == 1, "a second interrupt changes nothing");
	CHECK(t836_event_take(&flag) == 1 && flag == 0, "a read takes one event");
	CHECK(t836_event_take(&flag) == 0, "a racing second reader gets 0");

	/* A read must ask for exactly 4 bytes, and its position must be a multiple of 4. */
	CHECK(t836_event_read_ok(4, 0) && t836_event_read_ok(4, 8), "4 bytes at a multiple of 4");
	CHECK(!t836_event_read_ok(8, 0) && !t836_event_read_ok(0, 0) && !t836_event_read_ok(3, 0),
	      "any other count is refused");
	CHECK(!t836_event_read_ok(4, 2) && !t836_event_read_ok(4, 1), "a position not a multiple of 4 is refused");

	CHECK(t836_find_line(irqs, 7, 43) == 3 && t836_find_line(irqs, 7, 46) == 6, "interrupt to line");
	CHECK(t836_find_line(irqs, 7, 44) == -1, "an unknown interrupt is not a line");
	CHECK(t836_find_line(irqs, 7, 0) == -1, "lines without an interrupt never match");
}

void test_gpio_logic(void)
{
	test_parse_hex();
	test_lines();
	test_trigger_modes();
	test_events();
}
