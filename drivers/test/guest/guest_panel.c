/* Boot test of the front-panel link and the key input device. */
#include "guest_tests.h"
#include "guest_util.h"

#include "frontpanel_logic.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

/* Drives the panel driver in mainboard.ko from both ends: frames go in through the fake GPIO
   chip's debugfs control file, and results come back through evdev, the sysfs attributes, the
   kernel log and the log of transfers the emulated MCU saw. guest_panel_main loads the modules and
   runs the tests in a fixed order on one event descriptor. The order matters, because test_setup
   expects the state right after the probe, which later tests change. Tests that cause key events
   drain them with collect, so that the next comparison starts from an empty queue. test_reload
   comes last and opens its own descriptors, since it removes the device. */
#define PANEL "/sys/devices/platform/t836_simulate_spi/"
#define MAINBOARD_KO "/modules/mainboard.ko"
/* Counted within the fake chip, as fake_value expects, not as a global GPIO number. */
#define MCU_CLK_LINE 17

/* ---- emulated MCU ---- */

static int mcu_pending(void)
{
	char buf[8];

	/* A failed read gives -1, which is not 1 and so ends the wait loop in mcu_fire at once. */
	if (read_text("/sys/kernel/debug/fake_gpio/mcu_pending", buf, sizeof(buf)) < 0)
		return -1;
	return atoi(buf);
}

/*
 * Loads a frame (byte 6 = its CRC, or a wrong one) and raises the interrupt;
 * wait 1 waits until the frame was read, 2 also gives it time to be decoded.
 */
static void mcu_fire(const u8 *six, int good_crc, int wait)
{
	u8 f[7];
	char cmd[96];
	int i;

	memcpy(f, six, 6);
	/* The CRC covers the first six bytes only; byte 6 carries it. */
	f[6] = crc8_cal(f, 6);
	/* XOR with a nonzero constant always changes the byte, so this CRC can never be right by
	   chance. */
	if (!good_crc)
		f[6] ^= 0x5a;
	snprintf(cmd, sizeof(cmd), "mcu_frame %x %x %x %x %x %x %x", f[0], f[1], f[2], f[3], f[4],
		 f[5], f[6]);
	/* check is called on failure only, so a loaded frame does not add to the number of passed
	   checks. */
	if (write_text("/sys/kernel/debug/fake_gpio/ctl", cmd))
		check(0, "load an MCU frame");
	if (!wait)
		return;
	/* Gives up after 400 polls of 2 ms, about 0.8 s, and returns without an error; a frame that
	   was not read then shows in the caller's own checks. */
	for (i = 0; i < 400 && mcu_pending() == 1; i++)
		sleep_ms(2);
	if (wait > 1)
		sleep_ms(20);   /* decoding follows the transfer on the same worker */
}

/* Sends a frame and waits until it is read and decoded. */
static void mcu_send(u8 b0, u8 b1, u8 b2, u8 b3, u8 b4, u8 b5)
{
	const u8 six[6] = { b0, b1, b2, b3, b4, b5 };

	mcu_fire(six, 1, 2);
}

/* One line of the MCU log: the number of bits clocked, in decimal, and the seven bytes the MCU
   received, in hex. */
struct transfer {
	unsigned bits;
	unsigned rx[7];
};

/* Fills t from the top of the log and returns the number of entries, or -1 when the log can't be
   read. Lines after the first max entries are ignored. */
static int mcu_transfers(struct transfer *t, int max)
{
	static char buf[65536];
	char *p;
	int n = 0;

	if (read_text("/sys/kernel/debug/fake_gpio/mcu_log", buf, sizeof(buf)) < 0)
		return -1;
	/* Steps to the character after the next newline; a last line without one makes p NULL and ends
	   the loop. */
	for (p = buf; p && *p && n < max; p = strchr(p, '\n'), p = p ? p + 1 : NULL) {
		/* Only a line with all eight fields counts. The slot of a partly parsed line is reused by
		   the next one. */
		if (sscanf(p, "%u %x %x %x %x %x %x %x", &t[n].bits, &t[n].rx[0], &t[n].rx[1],
			   &t[n].rx[2], &t[n].rx[3], &t[n].rx[4], &t[n].rx[5], &t[n].rx[6]) == 8)
			n++;
	}
	return n;
}

static int transfer_is(const struct transfer *t, const unsigned *bytes)
{
	int i;

	/* Seven bytes are 56 bits, so a transfer cut short or run together with another fails here
	   whatever its bytes are. */
	if (t->bits != 56)
		return 0;
	for (i = 0; i < 7; i++)
		if (t->rx[i] != bytes[i])
			return 0;
	return 1;
}

/* Whether the newest transfer carried exactly these seven bytes. */
static int last_transfer_is(unsigned b0, unsigned b1, unsigned b2, unsigned b3, unsigned b4,
			    unsigned b5, unsigned b6)
{
	/* Static because 1024 entries of 32 bytes would put 32 KiB on the stack; the function
	   therefore must not run on two threads at once. */
	static struct transfer t[1024];
	const unsigned want[7] = { b0, b1, b2, b3, b4, b5, b6 };
	int n = mcu_transfers(t, 1024);

	return n > 0 && transfer_is(&t[n - 1], want);
}

/* Compared before and after an action, this shows whether the action caused any transfer. */
static int transfer_count(void)
{
	static struct transfer t[1024];

	return mcu_transfers(t, 1024);
}

/* ---- evdev ---- */

static int open_keys(void)
{
	/* Finds the device by its name in sysfs, because the number in eventN depends on the order of
	   registration. Returns -1 if no node matches or the open fails. */
	DIR *d = opendir("/sys/class/input");
	struct dirent *e;
	int fd = -1;

	if (!d)
		return -1;
	while ((e = readdir(d)) != NULL) {
		char path[300], name[128];

		if (strncmp(e->d_name, "event", 5))
			continue;
		snprintf(path, sizeof(path), "/sys/class/input/%s/device/name", e->d_name);
		/* The sysfs name ends in a newline, which the comparison must include. */
		if (read_text(path, name, sizeof(name)) > 0 && !strcmp(name, "T836_KB & TP\n")) {
			int clk = CLOCK_MONOTONIC;

			snprintf(path, sizeof(path), "/dev/input/%s", e->d_name);
			/* Non-blocking mode is what lets the inner read loop of collect end once the queue is
			   empty. */
			fd = open(path, O_RDONLY | O_NONBLOCK);
			/* Monotonic time stamps keep the differences taken in test_encoders free of changes to
			   the wall clock. */
			if (fd >= 0)
				ioctl(fd, EVIOCSCLOCKID, &clk);
			break;
		}
	}
	closedir(d);
	return fd;
}

/* The text records all event types in order, while the arrays hold key reports only and stop at
   64. An array index therefore counts key reports without the syncs between them. */
struct events {
	char text[1024];               /* "29:1 S 6:1 S": key code:value, S a sync */
	long long key_us[64];          /* time of each key report */
	int key_code[64];
	int key_value[64];
	int keys;
};

/* Collects events until none arrives for quiet_ms. */
static void collect(int fd, struct events *ev, int quiet_ms)
{
	struct input_event ie;
	struct pollfd p = { fd, POLLIN, 0 };

	memset(ev, 0, sizeof(*ev));
	/* The timeout starts anew on each pass, so the call lasts at least quiet_ms and longer while
	   events keep coming. */
	while (poll(&p, 1, quiet_ms) == 1) {
		while (read(fd, &ie, sizeof(ie)) == (ssize_t)sizeof(ie)) {
			char item[32];

			if (ie.type == EV_SYN) {
				snprintf(item, sizeof(item), "S ");
			} else if (ie.type == EV_KEY) {
				snprintf(item, sizeof(item), "%d:%d ", ie.code, ie.value);
				if (ev->keys < 64) {
					ev->key_us[ev->keys] = (long long)ie.input_event_sec * 1000000LL +
							       ie.input_event_usec;
					ev->key_code[ev->keys] = ie.code;
					ev->key_value[ev->keys] = ie.value;
					ev->keys++;
				}
			} else {
				/* Other event types go into the text too, so an unexpected one makes the
				   comparison with the wanted string fail. */
				snprintf(item, sizeof(item), "?%d:%d:%d ", ie.type, ie.code, ie.value);
			}
			/* An item is added whole or not at all, with room kept for the terminating zero. */
			if (strlen(ev->text) + strlen(item) < sizeof(ev->text))
				strcat(ev->text, item);
		}
	}
	/* Each item ends in a space; dropping the last one lets expected strings be written without
	   it. The test for empty text avoids an index of -1. */
	if (ev->text[0])
		ev->text[strlen(ev->text) - 1] = '\0';
}

/* Sends one key frame and compares all that follows, syncs included. An empty want thus means that
   no event may arrive within 100 ms. */
static int keys_give(int fd, u8 b0, u8 key, const char *want, struct events *ev)
{
	mcu_send(b0, key, 0, 0, 0, 0);
	collect(fd, ev, 100);
	return !strcmp(ev->text, want);
}

/* ---- tests ---- */

static void test_setup(void)
{
	/* These checks must precede any frame or attribute write, as they look at the newest transfer
	   and at values the MCU has not yet reported. */
	static const char *const attrs[] = { "spi_test", "frontpanel_ctrol", "drv_version", "mcu_ver",
					     "power_off", "power_mode", "extern_gpio_ctrl" };
	unsigned i;
	char buf[4096];

	for (i = 0; i < sizeof(attrs) / sizeof(attrs[0]); i++) {
		char path[128];

		snprintf(path, sizeof(path), PANEL "%s", attrs[i]);
		check(path_exists(path), "attribute %s exists", attrs[i]);
	}
	check(read_text("/proc/bus/input/devices", buf, sizeof(buf)) > 0 &&
	      strstr(buf, "N: Name=\"T836_KB & TP\""), "the input device \"T836_KB & TP\" is registered");
	check(last_transfer_is(0xc0, 0x05, 0, 0, 0, 0, 0), "the probe sent command 5 (C0 05 00 00 00 00 00)");
	check(fake_is_out(16) == 1 && fake_is_out(17) == 1 && fake_is_out(18) == 1 &&
	      fake_is_out(19) == 0, "cs, clk and mosi are outputs, miso an input");
	check(fake_value(16) == 1 && fake_value(MCU_CLK_LINE) == 0,
	      "after a transfer chip select is high and the clock idles low");
	check(text_is(PANEL "mcu_ver", "0\n") && text_is(PANEL "power_mode", "0\n"),
	      "mcu_ver and power_mode read 0 before the MCU reports");
	check(text_is(PANEL "drv_version", "104\n"), "drv_version reads 104");
}

static void test_key5_and_crc(int fd)
{
	static const u8 press[6] = { 0x91, 0x05, 0, 0, 0, 0 };
	struct events ev;
	/* Counts are taken first because the log may already hold such lines; only the growth is
	   checked. The ID line must grow by one in all, so the valid press with the same bytes must
	   not log it. */
	int crc_before = klog_count("pen_event_irq_work, crc err, crc:");
	int id_before = klog_count("pen_event_irq_work ID = 91 05 00 00 00 00");

	/* ev.text is passed as a pointer and formatted inside check, after keys_give has filled it, so
	   the message shows the events of this very frame. */
	check(keys_give(fd, 0x91, 5, "29:1 S 6:1 S", &ev), "key 5 press: Ctrl down, 5 down (%s)", ev.text);
	check(keys_give(fd, 0x90, 5, "6:0 S 29:0 S", &ev), "key 5 release 90 05 00 00 00 00: 5 up, Ctrl up (%s)",
	      ev.text);
	mcu_fire(press, 0, 2);
	collect(fd, &ev, 150);
	check(ev.text[0] == '\0', "a frame with a wrong CRC gives no event (%s)", ev.text);
	check(klog_count("pen_event_irq_work, crc err, crc:") == crc_before + 1 &&
	      klog_count("pen_event_irq_work ID = 91 05 00 00 00 00") == id_before + 1,
	      "the wrong CRC is logged with both values and the seven bytes");
	/* Both values are one bit away from a valid press: 0x91 without 0x10 is 0x81, and without 0x80
	   it is 0x11. Key and CRC are right, so only the first byte can cause the refusal. */
	check(keys_give(fd, 0x81, 5, "", &ev) && keys_give(fd, 0x11, 5, "", &ev),
	      "frames with another event type or without the flag bit give nothing");
}

static void test_power_and_ack(void)
{
	static const struct {
		int bit;
		const char *w;
	} rows[] = { { 5, "20\n" }, { 12, "100000\n" }, { 24, "40000\n" }, { 26, "1000\n" }, { 30, "0\n" } };
	unsigned i;

	for (i = 0; i < sizeof(rows) / sizeof(rows[0]); i++) {
		unsigned v = 1u << rows[i].bit;

		/* The mode word travels low byte first: bit 12 is 0x1000 and goes out as 00 10 00 00, bit
		   26 as 00 00 00 04. */
		mcu_send(0xD0, v & 0xff, (v >> 8) & 0xff, (v >> 16) & 0xff, v >> 24, 0);
		/* The precision drops the newline of the expected text, so "20\n" prints as its first 2
		   characters. */
		check(text_is(PANEL "power_mode", rows[i].w), "power bit %d reads back as %.*s", rows[i].bit,
		      (int)strlen(rows[i].w) - 1, rows[i].w);
	}
	/* Low byte first, 04 01 is 0x0104, whose hex digits are the 104 expected in mcu_ver. */
	mcu_send(0xC0, 0x03, 0x04, 0x01, 0, 0);
	check(text_is(PANEL "mcu_ver", "104\n"), "the acknowledgement C0 03 04 01 makes mcu_ver read 104");
	mcu_send(0xC0, 0x05, 0, 0, 0, 0);
	check(klog_has("[INPUT] panel cmd ERR"), "an unknown acknowledgement logs panel cmd ERR");
	/* 0xff tells signed from unsigned handling: a signed byte would be logged as -1. */
	mcu_send(0xC0, 0x01, 0xff, 0, 0, 0);
	check(klog_has("[INPUT] get calibrate step 255"), "calibration step 255 stays 255");
}

static void test_commands(void)
{
	char buf[32];
	int before;

	/* The value follows C0 04 low byte first, so 0x06000001 becomes 01 00 00 06. Looking at the
	   log right after the write also requires that the transfer is finished when the write
	   returns. */
	check(write_text(PANEL "frontpanel_ctrol", "0x06000001") == 0 &&
	      last_transfer_is(0xc0, 0x04, 0x01, 0, 0, 0x06, 0),
	      "frontpanel_ctrol 0x06000001 reaches the MCU as C0 04 01 00 00 06 00");
	check(text_is(PANEL "frontpanel_ctrol", "0x00000055\n"), "frontpanel_ctrol reads 0x00000055");
	check(write_text(PANEL "power_off", "1") == 0 && last_transfer_is(0xc0, 0x08, 0x01, 0, 0, 0, 0),
	      "power_off 1 reaches the MCU as C0 08 01 00 00 00 00");
	check(write_text(PANEL "extern_gpio_ctrl", "0x1234") == 0 &&
	      last_transfer_is(0xc0, 0x09, 0x34, 0x12, 0, 0, 0) && text_is(PANEL "extern_gpio_ctrl", "0\n"),
	      "extern_gpio_ctrl 0x1234 sends C0 09 34 12 00 00 00 and still reads 0");
	check(text_is(PANEL "spi_test", "0x00000055\n"), "spi_test reads 0x00000055");
	check(write_text(PANEL "spi_test", "A5") == 0 && last_transfer_is(0, 1, 2, 3, 4, 5, 6),
	      "spi_test A5 makes one 7-byte exchange");
	check(write_text(PANEL "spi_test", "0x11") == 0 && fake_value(MCU_CLK_LINE) == 1,
	      "spi_test 0x11 sets the clock high");
	check(write_text(PANEL "spi_test", "0x10") == 0 && fake_value(MCU_CLK_LINE) == 0,
	      "spi_test 0x10 sets it low");

	before = transfer_count();
	/* The && chain runs from left to right, so transfer_count is read after all four refused
	   writes and covers each of them. */
	check(write_text(PANEL "frontpanel_ctrol", "zz") == EINVAL &&
	      write_text(PANEL "power_off", "x1") == EINVAL &&
	      write_text(PANEL "extern_gpio_ctrl", "0x") == EINVAL &&
	      write_text(PANEL "spi_test", "-5") == EINVAL && transfer_count() == before,
	      "unparsable text gives EINVAL and sends nothing");
	/* write_text returns a positive errno and read_text a negative one, hence EIO for the writes
	   and -EIO for the read. */
	check(write_text(PANEL "drv_version", "1") == EIO && write_text(PANEL "mcu_ver", "1") == EIO &&
	      write_text(PANEL "power_mode", "1") == EIO &&
	      read_text(PANEL "power_off", buf, sizeof(buf)) == -EIO,
	      "read-only attributes refuse writes, power_off refuses reads (EIO)");
}

static void test_key_table(int fd)
{
	/* Codes are those of linux/input.h: 29 is left Ctrl, 56 left Alt, 28 Enter and 19 R. A
	   combination presses its modifier first and releases it last, with a sync after each change.
	   Rows with empty strings are keys that must give no event. */
	static const struct {
		int key;
		const char *down;
		const char *up;
	} rows[] = {
		{ 14, "29:1 S 28:1 S", "28:0 S 29:0 S" },
		{ 41, "56:1 S", "56:0 S" },
		{ 29, "29:1 S", "29:0 S" },
		{ 34, "29:1 S 19:1 S", "19:0 S 29:0 S" },
		{ 0, "", "" },
		{ 50, "", "" },
		{ 200, "", "" },
		{ 255, "", "" },
	};
	unsigned i;
	struct events ev;

	for (i = 0; i < sizeof(rows) / sizeof(rows[0]); i++) {
		int down = keys_give(fd, 0x91, (u8)rows[i].key, rows[i].down, &ev);
		char got[sizeof(ev.text)];

		/* The second keys_give overwrites ev, so the press text is copied to let the message show
		   both halves. */
		snprintf(got, sizeof(got), "%s", ev.text);
		check(down && keys_give(fd, 0x90, (u8)rows[i].key, rows[i].up, &ev),
		      "key %d gives \"%s\" / \"%s\" (got \"%s\" / \"%s\")", rows[i].key, rows[i].down,
		      rows[i].up, got, ev.text);
	}
	check(klog_has("key 200 has no key code"), "key 200 is logged and dropped");
}

static void test_encoders(int fd)
{
	struct events ev;
	long long alt_after;
	int i;

	/* A quick burst: only wait until each step has been read. */
	for (i = 0; i < 3; i++) {
		static const u8 step[6] = { 0xB1, 1, 0, 0, 0, 0 };

		/* Waiting for the read only keeps the steps close together, within the time Alt stays
		   held. */
		mcu_fire(step, 1, 1);
	}
	/* The quiet time must be longer than the 72 ms Alt hold, or collect would return before the
	   release arrives. */
	collect(fd, &ev, 400);
	check(!strcmp(ev.text, "56:1 S 103:1 S 103:0 S 103:1 S 103:0 S 103:1 S 103:0 S 56:0 S"),
	      "encoder 1, three steps in direction 1: one Alt press, three Up taps, one Alt release (%s)",
	      ev.text);
	/* Of the eight key reports, index 6 is the last Up release and index 7 the Alt release. Any
	   other number gives -1, which fails the range check. The lower limit of 64 ms is 16 ticks of
	   4 ms, two fewer than the nominal 18. */
	alt_after = ev.keys == 8 ? ev.key_us[7] - ev.key_us[6] : -1;
	/* 18 ticks at the guest's HZ of 250 are 72 ms. */
	check(alt_after >= 64000 && alt_after < 400000, "Alt is released 18 ticks after the last step (%lld us)",
	      alt_after);

	mcu_send(0xB1, 1, 0, 0, 0, 0);
	/* 150 ms is about twice the 72 ms hold, so Alt has been released before the second step. */
	sleep_ms(150);
	mcu_send(0xB1, 1, 0, 0, 0, 0);
	collect(fd, &ev, 400);
	check(!strcmp(ev.text, "56:1 S 103:1 S 103:0 S 56:0 S 56:1 S 103:1 S 103:0 S 56:0 S"),
	      "steps more than 18 ticks apart give two Alt cycles (%s)", ev.text);

	/* The low bit of the first byte is the direction: 0xB1 is direction 1, 0xB0 direction 0. */
	mcu_send(0xB0, 2, 0, 0, 0, 0);
	collect(fd, &ev, 400);
	check(!strcmp(ev.text, "56:1 S 2:1 S 2:0 S 56:0 S"), "encoder 2 in direction 0 gives Alt+1 (%s)", ev.text);

	mcu_send(0xB1, 5, 0, 0, 0, 0);
	collect(fd, &ev, 200);
	check(ev.text[0] == '\0' && klog_has("[INPUT] rotate:---------------5_Left"),
	      "encoder 5 is only logged");
}

/* Alternates two values, starting with the one ending in 1, for 20 writes of each. Results are not
   looked at here, because the transfer log must show exactly 40 commands. */
static void *writer_main(void *arg)
{
	int i;

	(void)arg;
	for (i = 0; i < 40; i++)
		write_text(PANEL "frontpanel_ctrol", i & 1 ? "0x02000000" : "0x02000001");
	return NULL;
}

static void test_no_interleave(int fd)
{
	static struct transfer t[1024];
	/* The bytes the MCU sees while a frame is read; the two patterns below are the writer's
	   commands, so 0x02000001 is C0 04 01 00 00 02 00. */
	static const unsigned rd[7] = { 0, 1, 2, 3, 4, 5, 6 };
	static const unsigned on[7] = { 0xc0, 4, 1, 0, 0, 2, 0 };
	static const unsigned off[7] = { 0xc0, 4, 0, 0, 0, 2, 0 };
	static const u8 press[6] = { 0x91, 14, 0, 0, 0, 0 };
	pthread_t th;
	struct events ev;
	int i, n, bad = 0, cmds = 0, reads = 0;

	/* Empties the log before the thread starts; earlier transfers would otherwise be counted as
	   garbled. */
	write_text("/sys/kernel/debug/fake_gpio/ctl", "clear");
	pthread_create(&th, NULL, writer_main, NULL);
	for (i = 0; i < 40; i++) {
		/* Frames are fired without waiting for their read, so the number of reads is not fixed and
		   the check asks for at least one. */
		mcu_fire(press, 1, 0);
		sleep_ms(1);
	}
	pthread_join(th, NULL);
	/* Gives the last frame time to be read before the log is evaluated. */
	sleep_ms(200);
	collect(fd, &ev, 100);
	n = mcu_transfers(t, 1024);
	for (i = 0; i < n; i++) {
		if (transfer_is(&t[i], rd))
			reads++;
		else if (transfer_is(&t[i], on) || transfer_is(&t[i], off))
			cmds++;
		else
			bad++;
	}
	check(bad == 0 && cmds == 40 && reads >= 1,
	      "frames fired while attributes are written never interleave (%d reads, %d commands, %d garbled)",
	      reads, cmds, bad);
	/* Releases key 14, which the loop above only ever pressed, and drains the events. */
	mcu_send(0x90, 14, 0, 0, 0, 0);
	collect(fd, &ev, 100);
}

static void test_reload(void)
{
	int cycle;
	char buf[4096];

	for (cycle = 1; cycle <= 3; cycle++) {
		/* Opened before rmmod and closed after it, so the device is removed while a reader still
		   holds its node. */
		int fd = open_keys();
		struct events ev;

		/* Leave the Alt timer armed and a frame queued while unloading. */
		mcu_send(0xB1, 1, 0, 0, 0, 0);
		mcu_send(0xB1, 4, 0, 0, 0, 0);
		check(rmmod("mainboard") == 0, "cycle %d: rmmod with the Alt timer armed and evdev open", cycle);
		check(!path_exists(PANEL "spi_test") && !path_exists(PANEL "power_mode"),
		      "cycle %d: the panel attributes are gone", cycle);
		check(read_text("/proc/bus/input/devices", buf, sizeof(buf)) >= 0 && !strstr(buf, "T836_KB"),
		      "cycle %d: the input device is gone", cycle);
		/* gpio_requested gives -1 if the list can't be read, so comparing with 0 fails in that
		   case too. */
		check(gpio_requested("mcu-spi-cs") == 0 && gpio_requested("mcu-spi-int") == 0,
		      "cycle %d: the panel pins are released", cycle);
		mcu_send(0x91, 5, 0, 0, 0, 0);   /* an interrupt with nobody bound */
		sleep_ms(150);                    /* past the Alt timer's expiry */
		if (fd >= 0)
			close(fd);

		check(insmod(MAINBOARD_KO, NULL) == 0, "cycle %d: insmod mainboard", cycle);
		check(path_exists(PANEL "spi_test") && last_transfer_is(0xc0, 0x05, 0, 0, 0, 0, 0),
		      "cycle %d: the link is back and sent its start command", cycle);
		/* The old descriptor belonged to the removed device, so the node is looked up again; its
		   number may have changed. */
		fd = open_keys();
		check(fd >= 0 && keys_give(fd, 0x91, 5, "29:1 S 6:1 S", &ev) &&
		      keys_give(fd, 0x90, 5, "6:0 S 29:0 S", &ev), "cycle %d: keys work again", cycle);
		if (fd >= 0)
			close(fd);
	}
}

void guest_panel_main(void)
{
	int fd;

	/* evdev provides the event nodes that open_keys searches for. */
	check(insmod("/modules/evdev.ko", NULL) == 0, "insmod evdev");
	check(insmod(MAINBOARD_KO, NULL) == 0, "insmod mainboard");
	test_setup();
	fd = open_keys();
	check(fd >= 0, "open the key input device's event node");
	test_key5_and_crc(fd);
	test_power_and_ack();
	test_commands();
	test_key_table(fd);
	test_encoders(fd);
	test_no_interleave(fd);
	close(fd);
	test_reload();
}
