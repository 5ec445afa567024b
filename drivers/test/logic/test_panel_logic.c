/* Front-panel link and key input: the logic the module runs. */
#include "logic_check.h"
#include "frontpanel_logic.h"

#include <string.h>

static void test_crc(void)
{
	/* The array also holds the terminating NUL, so the length 9 is passed by hand; 0xA1 is the
	   standard's check value for these nine digits. */
	const u8 check_str[] = "123456789";
	u8 frame[7] = { 0x90, 0x05, 0, 0, 0, 0, 0 };
	u8 zero[6] = { 0 };

	CHECK(crc8_cal(check_str, 9) == 0xA1, "CRC-8/MAXIM check value 0x%02x", crc8_cal(check_str, 9));
	CHECK(crc8_cal(zero, 6) == 0, "six zero bytes give 0");
	frame[6] = crc8_cal(frame, 6);
	CHECK(fp_crc_ok(frame), "a frame with its CRC in byte 6 passes");
	/* This holds because the CRC has no final XOR: running it over its own value brings the
	   register back to 0. */
	CHECK(crc8_cal(frame, 7) == 0, "the CRC over the frame and its CRC is 0");
	frame[6] ^= 1;
	CHECK(!fp_crc_ok(frame), "a wrong CRC byte fails");
	/* Toggling the same bit again restores the good CRC, so that the next check fails by the data
	   bit alone. */
	frame[6] ^= 1;
	frame[3] ^= 0x80;
	CHECK(!fp_crc_ok(frame), "a flipped data bit fails");
}

static void test_frames(void)
{
	static const u8 key[7] = { 0x91, 0x05, 0, 0, 0, 0, 0 };
	static const u8 power[7] = { 0xD0, 0x78, 0x56, 0x34, 0x12, 0xEE, 0 };
	/* 0xB1 | 0x0A is 0xBB: flag 1 in the top bit, type 3 in the next three, index 5 in the three
	   below and direction 1 in the lowest. */
	static const u8 rot[7] = { 0xB1 | (5 << 1), 0x02, 0, 0, 0, 0, 0 };
	struct package_data p;
	u8 cmd[7];
	static const u8 ctrl[7] = { 0xC0, 0x04, 0x01, 0x00, 0x00, 0x06, 0x00 };
	static const u8 off[7] = { 0xC0, 0x08, 0x01, 0x00, 0x00, 0x00, 0x00 };
	static const u8 gpio[7] = { 0xC0, 0x09, 0x34, 0x12, 0x00, 0x00, 0x00 };

	fp_unpack(key, &p);
	CHECK(p.flag == 1 && p.event_type == FP_EV_KEY && p.direction == 1 && p.raw[0] == 5, "key frame fields");
	fp_unpack(power, &p);
	CHECK(p.event_type == FP_EV_POWER && p.direction == 0 && fp_data(&p) == 0x12345678 && p.ext_type == 0xEE,
	      "power word little-endian: 0x%08x", fp_data(&p));
	fp_unpack(rot, &p);
	CHECK(p.event_type == FP_EV_ROTARY && p.index == 5 && p.direction == 1, "index bits are separate");

	/* cmd starts uninitialised and is reused, so comparing all seven bytes also shows that
	   fp_build_cmd writes each one. */
	fp_build_cmd(cmd, FP_CMD_KEYLED, 0x06000001);
	CHECK(!memcmp(cmd, ctrl, 7), "0x06000001 to command 4 is C0 04 01 00 00 06 00");
	fp_build_cmd(cmd, FP_CMD_POWER_OFF, 1);
	CHECK(!memcmp(cmd, off, 7), "power off 1 is C0 08 01 00 00 00 00");
	fp_build_cmd(cmd, FP_CMD_EXTERN_GPIO, 0x1234);
	CHECK(!memcmp(cmd, gpio, 7), "extern gpio 0x1234 is C0 09 34 12 00 00 00");
	fp_unpack(cmd, &p);
	CHECK(p.flag == 1 && p.event_type == FP_EV_ACK && p.direction == 0 && p.index == 0,
	      "a command is flag 1, type 4, index 0, direction 0");
}

/* Where each power bit lands in the word the program reads (-1: dropped). */
static int power_bit_target(int bit)
{
	if (bit < 12)
		return bit;
	/* Bits 12 to 23 go to 20 to 31: bit 12 becomes 0x100000. */
	if (bit < 24)
		return bit + 8;
	if (bit < 26)
		return bit - 6;
	/* Bits 26 and 27 go to 12 and 13, and 24 and 25 to 18 and 19, which leaves 14 to 17 unfilled. */
	if (bit < 28)
		return bit - 14;
	return -1;
}

static void test_power_word(void)
{
	int bit;

	for (bit = 0; bit < 32; bit++) {
		int t = power_bit_target(bit);
		/* The test for -1 comes first because a shift by a negative count is undefined; 1u keeps
		   the shift to bit 31 valid. */
		u32 want = t < 0 ? 0 : 1u << t;

		CHECK(fp_power_word(1u << bit) == want, "power bit %d -> 0x%x, want 0x%x", bit,
		      fp_power_word(1u << bit), want);
	}
	CHECK((fp_power_word(0xffffffffu) & 0x3c000u) == 0, "W bits 14-17 are always 0");
	CHECK(fp_power_word(1u << 5) == 0x20 && fp_power_word(1u << 12) == 0x100000 &&
	      fp_power_word(1u << 24) == 0x40000 && fp_power_word(1u << 26) == 0x1000 &&
	      fp_power_word(1u << 30) == 0, "the documented single bits");
}

static void test_acks(void)
{
	/* Type 1 reports d0 + 1 held at 255, so 4 gives 5 and 255 does not wrap to 0. Type 2 is on for
	   1 and off for 0 and 2. Types 4 and 7 take d0 as the low byte and d1 as the high one. Type 3
	   is checked after the loop because it changes version. */
	static const struct {
		u8 type, d0, d1;
		enum fp_ack_msg msg;
		u32 value;
	} rows[] = {
		{ 0, 0, 0, FP_ACK_KBD_RESET, 0 },
		{ 1, 4, 0, FP_ACK_CALIBRATE, 5 },
		{ 1, 254, 0, FP_ACK_CALIBRATE, 255 },
		{ 1, 255, 0, FP_ACK_CALIBRATE, 255 },
		{ 2, 1, 0, FP_ACK_BUZZER_ON, 0 },
		{ 2, 0, 0, FP_ACK_BUZZER_OFF, 0 },
		{ 2, 2, 0, FP_ACK_BUZZER_OFF, 0 },
		{ 4, 0x34, 0x12, FP_ACK_KEYLED, 0x1234 },
		{ 5, 0, 0, FP_ACK_ERR, 0 },
		{ 6, 1, 0, FP_ACK_TOUCH, 1 },
		{ 7, 0xcd, 0xab, FP_ACK_BOARD, 0xabcd },
		{ 8, 0, 0, FP_ACK_POWER_OFF, 0 },
		{ 9, 0, 0, FP_ACK_ERR, 0 },
		{ 255, 0, 0, FP_ACK_ERR, 0 },
	};
	unsigned i;
	u32 version = 0x77;
	/* Left unset: fp_ack must write it for each row, also the 0 of an error, or the value of the
	   row before would show through. */
	u32 value;
	u8 f[7] = { 0xC0, 3, 0x04, 0x01, 0, 0, 0 };

	for (i = 0; i < ARRAY_LEN(rows); i++) {
		u8 a[7] = { 0xC0, rows[i].type, rows[i].d0, rows[i].d1, 0, 0, 0 };
		enum fp_ack_msg m = fp_ack(a, &value, &version);

		CHECK(m == rows[i].msg && value == rows[i].value && version == 0x77,
		      "ack type %u: message %d value %u, version untouched", rows[i].type, m, value);
	}
	CHECK(fp_ack(f, &value, &version) == FP_ACK_VERSION && version == 0x104,
	      "C0 03 04 01 sets the MCU version to 0x104 (0x%x)", version);
}

/* The key table as the panel's documentation gives it, in plain numbers. */
static void test_key_tables(void)
{
	/* The list ends at key 34; keys 35 to 59 are zero-filled and so have no main code. */
	static const u32 main_keys[60] = {
		0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 103, 108, 105, 106, 28, 1, 33, 34, 35, 23,
		36, 37, 38, 50, 25, 31, 47, 17, 49, 0, 24, 0, 16, 0, 19,
	};
	unsigned k;

	for (k = 0; k < 60; k++) {
		/* 29 is Left Ctrl and 56 Left Alt in the Linux key codes. Keys 41 to 43 have no main code,
		   so they send Alt alone. */
		u32 mod = (k >= 1 && k <= 40) ? 29 : (k >= 41 && k <= 43) ? 56 : 0;

		CHECK(fp_comb_keycode(k) == mod, "modifier of key %u", k);
		CHECK(fp_keypad_keycode(k) == main_keys[k], "main key of key %u", k);
	}
	CHECK(fp_keypad_keycode(60) == 0 && fp_keypad_keycode(255) == 0 && fp_comb_keycode(200) == 0,
	      "no code beyond the tables");
	CHECK(fp_encoder_code(1, 1) == 103 && fp_encoder_code(1, 0) == 108 && fp_encoder_code(2, 1) == 3 &&
	      fp_encoder_code(2, 0) == 2 && fp_encoder_code(3, 1) == 6 && fp_encoder_code(3, 0) == 5 &&
	      fp_encoder_code(4, 1) == 105 && fp_encoder_code(4, 0) == 106, "encoder table");
	CHECK(fp_encoder_code(0, 1) == 0 && fp_encoder_code(5, 1) == 0 && fp_encoder_code(255, 0) == 0,
	      "no encoder outside 1-4");
}

/* A recording input sink with a fake tick clock for the Alt timer. */
struct rec {
	/* Holds the reports in order, separated by spaces: "code:value" for a key and "S" for a sync.
	   Text past the end is cut off. */
	char text[512];
	int now;
	int deadline;     /* -1: timer not armed */
	int arms;
	struct fp_rotary rot;
};

static void rec_append(struct rec *r, const char *s)
{
	if (r->text[0])
		strncat(r->text, " ", sizeof(r->text) - strlen(r->text) - 1);
	strncat(r->text, s, sizeof(r->text) - strlen(r->text) - 1);
}

static void rec_key(void *ctx, unsigned int code, int value)
{
	char item[32];

	snprintf(item, sizeof(item), "%u:%d", code, value);
	rec_append(ctx, item);
}

static void rec_sync(void *ctx)
{
	rec_append(ctx, "S");
}

static void rec_arm(void *ctx)
{
	struct rec *r = ctx;

	/* Arming again moves the one deadline, so each step puts the Alt release off instead of adding
	   a second one. */
	r->deadline = r->now + FP_ALT_TICKS;
	r->arms++;
}

static void rec_init(struct rec *r, struct fp_sink *s)
{
	memset(r, 0, sizeof(*r));
	/* The 0 left by memset would count as an armed timer, due at the first tick. */
	r->deadline = -1;
	s->key = rec_key;
	s->sync = rec_sync;
	s->arm = rec_arm;
	s->ctx = r;
}

/* Advances the clock tick by tick, running the timer when it is due. */
static void rec_ticks(struct rec *r, const struct fp_sink *s, int n)
{
	while (n--) {
		r->now++;
		if (r->deadline >= 0 && r->now >= r->deadline) {
			/* Disarmed before the call, so that a deadline set during the expiry would not be
			   wiped out. */
			r->deadline = -1;
			fp_rotary_expire(&r->rot, s);
		}
	}
}

static void test_key_sequences(void)
{
	/* A press reports the modifier before the main key and a release goes the other way round,
	   each followed by its own sync. Keys below 60 without codes return 0 silently; from 60 on the
	   key is refused. */
	static const struct {
		unsigned key;
		int pressed;
		int rv;
		const char *want;
	} rows[] = {
		{ 14, 1, 0, "29:1 S 28:1 S" },
		{ 14, 0, 0, "28:0 S 29:0 S" },
		{ 41, 1, 0, "56:1 S" },
		{ 41, 0, 0, "56:0 S" },
		{ 29, 1, 0, "29:1 S" },
		{ 5, 1, 0, "29:1 S 6:1 S" },
		{ 5, 0, 0, "6:0 S 29:0 S" },
		{ 0, 1, 0, "" },
		{ 50, 1, 0, "" },
		{ 59, 0, 0, "" },
		{ 60, 1, -EINVAL, "" },
		{ 200, 1, -EINVAL, "" },
		{ 255, 0, -EINVAL, "" },
	};
	unsigned i;

	for (i = 0; i < ARRAY_LEN(rows); i++) {
		struct rec r;
		struct fp_sink s;
		int rv;

		/* A fresh recorder for each row keeps the reports of one key out of the next comparison. */
		rec_init(&r, &s);
		rv = fp_key_frame(&s, rows[i].key, rows[i].pressed);
		CHECK(rv == rows[i].rv && !strcmp(r.text, rows[i].want), "key %u %s: \"%s\"", rows[i].key,
		      rows[i].pressed ? "down" : "up", r.text);
	}
}

static void test_encoder_sequences(void)
{
	struct rec r;
	struct fp_sink s;
	int i;

	rec_init(&r, &s);
	for (i = 0; i < 3; i++) {
		CHECK(fp_rotary_step(&r.rot, &s, 1, 1) == 0, "step %d taken", i);
		rec_ticks(&r, &s, 1);
	}
	CHECK(!strcmp(r.text, "56:1 S 103:1 S 103:0 S 103:1 S 103:0 S 103:1 S 103:0 S"),
	      "three steps: one Alt press and three Up taps: \"%s\"", r.text);
	rec_ticks(&r, &s, 16);    /* last step at tick 2; now tick 19 */
	CHECK(r.rot.rotary_sw_mdfr_pressed == 1 && !strstr(r.text, "56:0"), "Alt still held 17 ticks after");
	/* The last step, at tick 2, armed the timer for 2 + 18 = 20, and this tick reaches it. */
	rec_ticks(&r, &s, 1);
	CHECK(r.rot.rotary_sw_mdfr_pressed == 0 && strstr(r.text, "103:0 S 56:0 S") != NULL &&
	      r.now == 2 + FP_ALT_TICKS, "Alt released 18 ticks after the last step: \"%s\"", r.text);
	rec_ticks(&r, &s, 40);
	/* The last colon minus two is the start of the last two-digit key report. If the first "56:0"
	   is found there, no other release came before it and no key report after it. */
	CHECK(strstr(r.text, "56:0") == strrchr(r.text, ':') - 2 && r.deadline == -1,
	      "exactly one Alt release, timer idle");

	/* The first release falls at tick 18, before the second step at tick 20, so Alt has to be
	   pressed anew; the second release falls at tick 38. */
	rec_init(&r, &s);
	fp_rotary_step(&r.rot, &s, 1, 1);
	rec_ticks(&r, &s, 20);
	fp_rotary_step(&r.rot, &s, 1, 1);
	rec_ticks(&r, &s, 20);
	CHECK(!strcmp(r.text, "56:1 S 103:1 S 103:0 S 56:0 S 56:1 S 103:1 S 103:0 S 56:0 S"),
	      "steps 20 ticks apart: two Alt cycles: \"%s\"", r.text);

	rec_init(&r, &s);
	CHECK(fp_rotary_step(&r.rot, &s, 5, 1) == -EINVAL && fp_rotary_step(&r.rot, &s, 0, 0) == -EINVAL &&
	      r.text[0] == '\0' && r.arms == 0, "encoders 0 and 5 report nothing and arm nothing");
	fp_rotary_expire(&r.rot, &s);
	CHECK(r.text[0] == '\0', "an expiry without Alt held reports nothing");
	/* The transcript is still empty here, so the comparison sees this step alone. */
	fp_rotary_step(&r.rot, &s, 4, 0);
	CHECK(!strcmp(r.text, "56:1 S 106:1 S 106:0 S") && r.arms == 1, "encoder 4 direction 0 is Right");
}

/* A software SPI slave in mode 1: drives MISO after the rising edge, samples MOSI after the falling one. */
struct slave {
	int cs, clk, mosi, miso;
	int bit;
	/* One byte more than a frame, so that surplus clocks 57 to 64 stay inside the arrays and show
	   up in the bit count. */
	u8 tx[8];
	u8 rx[8];
	int delays;
	int transfers;
	int edges_while_idle;
};

/* Chip select is active low: its falling edge starts a transfer with a cleared receive buffer, its
   rising edge counts one as finished. */
static void sl_cs(void *ctx, int v)
{
	struct slave *s = ctx;

	if (s->cs && !v) {
		s->bit = 0;
		memset(s->rx, 0, sizeof(s->rx));
	}
	if (!s->cs && v)
		s->transfers++;
	s->cs = v;
}

static void sl_clk(void *ctx, int v)
{
	struct slave *s = ctx;

	if (s->cs) {
		/* With chip select high an edge is only counted; it shifts no data. */
		if (v != s->clk)
			s->edges_while_idle++;
	} else if (!s->clk && v) {
		/* The top bit goes first: bit 0 is shifted down by 7, and bit 10 is in byte 1, shifted
		   down by 5. */
		s->miso = (s->tx[s->bit / 8] >> (7 - s->bit % 8)) & 1;
	} else if (s->clk && !v) {
		if (s->mosi)
			s->rx[s->bit / 8] |= (u8)(1 << (7 - s->bit % 8));
		/* Advances only after the falling edge, so that both edges of a clock work on the same bit
		   number. */
		s->bit++;
	}
	/* Stored last, since the edge tests above need the previous level. */
	s->clk = v;
}

static void sl_mosi(void *ctx, int v)
{
	((struct slave *)ctx)->mosi = v;
}

static int sl_miso(void *ctx)
{
	return ((struct slave *)ctx)->miso;
}

static void sl_delay(void *ctx)
{
	((struct slave *)ctx)->delays++;
}

static void test_bit_engine(void)
{
	static const u8 cmd[7] = { 0xC0, 0x04, 0x01, 0x00, 0x00, 0x06, 0x00 };
	static const u8 frame[7] = { 0x91, 0x05, 0xA5, 0x5A, 0xFF, 0x00, 0x3C };
	struct slave sl;
	struct fp_pins p = { sl_cs, sl_clk, sl_mosi, sl_miso, sl_delay, &sl };
	u8 rbuf[7];

	memset(&sl, 0, sizeof(sl));
	/* Starts deselected; with the 0 from memset the slave would miss the falling edge that begins
	   the transfer. */
	sl.cs = 1;
	memcpy(sl.tx, frame, 7);
	CHECK(fp_spi_write_and_read(&p, cmd, rbuf, 7) == 7, "seven bytes exchanged");
	CHECK(!memcmp(sl.rx, cmd, 7), "the slave received the command, MSB first");
	CHECK(!memcmp(rbuf, frame, 7), "the master received the slave's frame");
	CHECK(sl.bit == 56 && sl.transfers == 1 && sl.cs == 1 && sl.clk == 0,
	      "56 clocks inside one chip select; the clock ends low");
	/* The slave counts the waits without sleeping: 56 bits with three each make 168. */
	CHECK(sl.delays == 56 * 3, "three 2 us waits per bit (%d)", sl.delays);
	CHECK(sl.edges_while_idle == 0, "no clock edge outside chip select");
}

void test_panel_logic(void)
{
	test_crc();
	test_frames();
	test_power_word();
	test_acks();
	test_key_tables();
	test_key_sequences();
	test_encoder_sequences();
	test_bit_engine();
}
