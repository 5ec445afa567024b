/* Boot test of the event lines, outputs and trigger attributes. */
#include "guest_tests.h"
#include "guest_util.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* Moves input lines of the fake GPIO chip and watches how the mainboard module turns edges into
   events on the /dev/spi_int devices, and how its attributes steer trigger modes and an output. An
   edge made by fake_set becomes a pending event of its line, which take or a waiter then picks up
   through read or poll. guest_gpio_main runs its tests on one loaded module, so they leave the
   input lines low and no event pending for the next test. The other two entry points load the
   module themselves and cover a missing event line and a missing output. */
#define ATTR "/sys/devices/platform/t836_gpio/"
#define MAINBOARD_KO "/modules/mainboard.ko"

/* Fake-chip lines of the event lines 0..6, as the device trees wire them. */
static const int INT_LINE[7] = { 8, 9, 10, 11, 12, 13, 14 };

static int open_line(int n, int flags)
{
	char path[32];

	snprintf(path, sizeof(path), "/dev/spi_int%d", n);
	return open(path, O_RDONLY | flags);
}

/* Poll without waiting: the revents of a ready device, else 0. */
static int ready(int fd)
{
	/* The zero timeout makes this a pure query. Callers compare the result with the exact mask, so
	   an extra flag would show as a failure. */
	struct pollfd p = { fd, POLLIN | POLLRDNORM, 0 };

	return poll(&p, 1, 0) == 1 ? p.revents : 0;
}

/* Takes a pending event without blocking: its value, or -1 when none. */
static long take(int fd)
{
	uint32_t v;

	/* Asking first is necessary because a read without an event blocks, even on a descriptor
	   opened with O_NONBLOCK, and would hang the test. */
	if (!ready(fd))
		return -1;
	/* A failed or short read gives -2, which keeps it apart from "no event". */
	if (read(fd, &v, 4) != 4)
		return -2;
	return v;
}

/* One rising and one falling edge on a fake-chip input line. */
static void pulse(int line)
{
	/* The line ends low, ready for the next rising edge. On a line that takes one kind of edge
	   this makes one interrupt. */
	fake_set(line, 1);
	fake_set(line, 0);
}

static int proc_devices_has(const char *name)
{
	char buf[4096];
	char pat[64];

	if (read_text("/proc/devices", buf, sizeof(buf)) < 0)
		return 0;
	/* The leading space and the newline make the whole name match: " spi-int\n" does not match a
	   longer name that merely contains it. */
	snprintf(pat, sizeof(pat), " %s\n", name);
	return strstr(buf, pat) != NULL;
}

static int all_devices(int present)
{
	int i;
	char path[64];

	for (i = 0; i < 7; i++) {
		struct stat st;

		snprintf(path, sizeof(path), "/dev/spi_int%d", i);
		/* The left side is 0 or 1 and is compared directly, so present must be exactly 0 or 1. The
		   first device that differs ends the search, so all_devices(0) means that none of the
		   seven is left, not just that some are gone. */
		if ((stat(path, &st) == 0 && S_ISCHR(st.st_mode)) != present)
			return 0;
		snprintf(path, sizeof(path), "/sys/class/T836_drv/spi_int%d", i);
		if (path_exists(path) != present)
			return 0;
	}
	return 1;
}

static void test_devices_and_outputs(void)
{
	static const char *const attrs[] = { "external_trigger", "tri0_mod", "tri1_mod", "tri2_mod" };
	unsigned i;

	check(all_devices(1), "/dev/spi_int0../dev/spi_int6 and their class devices exist");
	check(proc_devices_has("spi-int"), "the spi-int character range is registered");
	for (i = 0; i < 4; i++) {
		char path[128];

		snprintf(path, sizeof(path), ATTR "%s", attrs[i]);
		check(path_exists(path), "attribute %s exists", attrs[i]);
	}
	/* The expected values are raw chip levels, which is why an output with flags 1 shows 0 where
	   one with flags 0 shows 1. */
	check(fake_is_out(0) == 1 && fake_value(0) == 1, "out0 (flags 0) is driven to 1");
	check(fake_is_out(1) == 1 && fake_value(1) == 0, "out1 (flags 1, active low) is driven to 0");
	check(fake_is_out(2) == 1 && fake_value(2) == 1, "out2 is driven to 1");
	check(fake_is_out(3) == 1 && fake_value(3) == 0, "out3 (active low) is driven to 0");
	check(fake_is_out(11) == 0, "event line 3 is an input");
	check(text_is(ATTR "tri0_mod", "0x0\n") && text_is(ATTR "tri1_mod", "0x0\n") &&
	      text_is(ATTR "tri2_mod", "0x0\n"), "trigger modes start at 0x0");
}

static void test_blocking_read(void)
{
	struct waiter w;
	int fd = open_line(3, 0);
	int before = klog_count("wait_event_interruptible=");

	check(fd >= 0, "open /dev/spi_int3");
	waiter_start(&w, fd, 4, 0);
	/* Still waiting after 300 ms counts as blocked. The edge must come after this check, or the
	   read could return at once and prove nothing. */
	check(!waiter_wait(&w, 300), "a read of /dev/spi_int3 blocks before line 3 fires");
	fake_set(INT_LINE[3], 1);
	check(waiter_wait(&w, 2000) && w.rv == 4, "the read returns 4 bytes once line 3 fires (rv %zd)", w.rv);
	/* Compared byte by byte, so the check does not depend on the byte order of the guest. */
	check(w.buf[0] == 1 && w.buf[1] == 0 && w.buf[2] == 0 && w.buf[3] == 0,
	      "the event reads as the word 1, little-endian");
	waiter_join(&w);
	/* The read above has consumed the event of the rising edge, so anything pending now would come
	   from this falling edge. */
	fake_set(INT_LINE[3], 0);
	check(ready(fd) == 0, "a falling edge on a rising-edge line gives no event");

	waiter_start(&w, fd, 4, 0);
	check(!waiter_wait(&w, 200), "the next read blocks again");
	waiter_interrupt(&w);
	check(w.done && w.rv < 0 && w.err == EINTR, "a signal ends the wait with EINTR");
	check(klog_count("wait_event_interruptible=") > before, "the interrupted wait is logged");
	waiter_join(&w);
	close(fd);
}

static void test_flag_not_counter(void)
{
	struct waiter w;
	int fd = open_line(2, 0);
	long v;

	fake_set(INT_LINE[2], 1);
	check(ready(fd) == 0, "a rising edge on falling-edge line 2 gives no event");
	fake_set(INT_LINE[2], 0);
	pulse(INT_LINE[2]);
	v = take(fd);
	check(v == 1, "two interrupts on line 2: the next read returns 1 at once (%ld)", v);
	waiter_start(&w, fd, 4, 0);
	/* A counter would still hold 1 here and let the read return at once. A flag was cleared by the
	   first read, so it blocks. */
	check(!waiter_wait(&w, 200), "two interrupts on line 2: the read after it blocks");
	waiter_join(&w);
	close(fd);
}

static void test_protocol_errors(void)
{
	int fd = open_line(0, 0);
	unsigned char buf[8];
	ssize_t n;

	/* One event serves the whole series of rejected reads, because a refused read must not consume
	   it. */
	pulse(INT_LINE[0]);
	n = read(fd, buf, 8);
	check(n < 0 && errno == EPROTO, "a read of 8 bytes fails with EPROTO");
	n = read(fd, buf, 3);
	check(n < 0 && errno == EPROTO, "a read of 3 bytes fails with EPROTO");
	n = pread(fd, buf, 4, 2);
	check(n < 0 && errno == EPROTO, "a read of 4 bytes at position 2 fails with EPROTO");
	/* Position 8 is accepted as 8 % 4 is 0, while position 2 above leaves a remainder. Getting the
	   event here shows that the three refused reads left it pending. */
	n = pread(fd, buf, 4, 8);
	check(n == 4 && buf[0] == 1, "a read at position 8 (a multiple of 4) takes the pending event");
	check(ready(fd) == 0, "the event is gone after it was read");
	pulse(INT_LINE[0]);
	check(take(fd) == 1, "the event survived the rejected reads");
	check(lseek(fd, 4, SEEK_SET) < 0 && errno == ESPIPE, "the device cannot be seeked");
	close(fd);
}

static void test_poll(void)
{
	struct waiter w;
	int fd = open_line(1, 0);
	int other = open_line(2, 0);

	check(ready(fd) == 0, "poll reports nothing without an event");
	/* With 1 as the last argument the waiter polls instead of reading, so w.rv is the number of
	   ready descriptors and w.revents is filled in. */
	waiter_start(&w, fd, 0, 1);
	check(!waiter_wait(&w, 200), "a poll without timeout waits for the line");
	pulse(INT_LINE[1]);
	check(waiter_wait(&w, 2000) && w.rv == 1 && w.revents == (POLLIN | POLLRDNORM),
	      "poll wakes with POLLIN|POLLRDNORM when line 1 fires (revents 0x%x)", w.revents);
	waiter_join(&w);
	check(ready(fd) == (POLLIN | POLLRDNORM), "poll does not consume the event");
	check(ready(other) == 0, "line 1 does not signal line 2");
	check(take(fd) == 1, "a read after poll still gets the event");
	check(ready(fd) == 0, "nothing pending after the read");
	close(other);
	close(fd);
}

static void test_nonblocking_open(void)
{
	struct waiter w;
	int fd = open_line(1, O_NONBLOCK);

	waiter_start(&w, fd, 4, 0);
	check(!waiter_wait(&w, 300), "O_NONBLOCK is ignored: the read blocks");
	pulse(INT_LINE[1]);
	check(waiter_wait(&w, 2000) && w.rv == 4, "the non-blocking read returns when line 1 fires");
	waiter_join(&w);
	close(fd);
}

static void test_two_readers(void)
{
	struct waiter a, b;
	/* Two separate opens of one line. The event belongs to the line and not to the descriptor, so
	   the readers compete for it. */
	int fa = open_line(3, 0);
	int fb = open_line(3, 0);
	int got;

	waiter_start(&a, fa, 4, 0);
	waiter_start(&b, fb, 4, 0);
	/* Gives both readers time to block before the edge. */
	sleep_ms(100);
	fake_set(INT_LINE[3], 1);
	fake_set(INT_LINE[3], 0);
	/* Waits up to 200 times 10 ms, 2 s, for the first reader to finish. Here got is just the loop
	   counter; it is set anew below. */
	for (got = 0; got < 200 && !a.done && !b.done; got++)
		sleep_ms(10);
	sleep_ms(200);   /* time for a second, wrong wake-up to show */
	got = (a.done && a.rv == 4 && a.buf[0] == 1) + (b.done && b.rv == 4 && b.buf[0] == 1);
	check(got == 1, "two readers of one line: exactly one takes the event (%d)", got);
	/* One of the two readers is still blocked at this point, so waiter_join has to end a wait as
	   well as collect the thread. */
	waiter_join(&a);
	waiter_join(&b);
	close(fa);
	close(fb);
}

/* One attribute write with its expected effect. The edge fields are compared with the result of
   ==, so they must be 0 or 1. The label stands in for the written text in messages, as that text
   can contain a newline. */
struct mode_case {
	const char *label;
	const char *write;
	const char *readback;
	int rising;   /* an event after a rising edge (level high) */
	int falling;  /* an event after a falling edge (level low) */
};

static void test_trigger_modes(void)
{
	/* Mode 0 takes rising edges and mode 1 falling ones; the other values listed are stored and
	   read back but silence the line. "10" reads back as 0x10, so the text is hexadecimal without
	   a prefix too. */
	static const struct mode_case cases[] = {
		{ "1", "1", "0x1\n", 0, 1 },
		{ "0", "0", "0x0\n", 1, 0 },
		{ "2", "2", "0x2\n", 0, 0 },
		{ "0x1 and newline", "0x1\n", "0x1\n", 0, 1 },
		{ "10 (hexadecimal)", "10", "0x10\n", 0, 0 },
		{ "ffffffff", "ffffffff", "0xffffffff\n", 0, 0 },
	};
	static const char *const names[3] = { "tri0_mod", "tri1_mod", "tri2_mod" };
	int t;
	unsigned c;

	for (t = 0; t < 3; t++) {
		char path[128];
		int fd = open_line(4 + t, 0);
		int line = INT_LINE[4 + t];

		snprintf(path, sizeof(path), ATTR "%s", names[t]);
		for (c = 0; c < sizeof(cases) / sizeof(cases[0]); c++) {
			const struct mode_case *k = &cases[c];
			int err = write_text(path, k->write);
			int back = text_is(path, k->readback);
			long r, f;

			fake_set(line, 1);
			/* Taken between the two edges, so that an event can be assigned to its edge. It also
			   leaves nothing pending for the next case. */
			r = take(fd);
			fake_set(line, 0);
			f = take(fd);
			check(err == 0 && back && (r == 1) == k->rising && (f == 1) == k->falling,
			      "%s written %s: read back %s, rising edge %s, falling edge %s",
			      names[t], k->label, back ? "as expected" : "WRONG",
			      (r == 1) ? "signals" : "silent", (f == 1) ? "signals" : "silent");
		}
		close(fd);
		/* The last case silenced the line, so mode 0 is put back for what follows. */
		write_text(path, "0");
	}
}

static void test_bad_attribute_text(void)
{
	/* "100000000" is nine hexadecimal digits, one above the ffffffff that test_trigger_modes
	   expects to be accepted. "12 " fails for its trailing space and "1\n\n" for its second
	   newline. */
	static const char *const bad[] = { "zz", "", "0x", "12 ", "-1", "100000000", "1\n\n" };
	unsigned i;

	/* Starts from 1 and not from the default 0, so a refused write that reset the mode would be
	   noticed. */
	write_text(ATTR "tri0_mod", "1");
	for (i = 0; i < sizeof(bad) / sizeof(bad[0]); i++) {
		int before = klog_count("kstrtouinti err");
		int err = write_text(ATTR "tri0_mod", bad[i]);

		if (bad[i][0] == '\0') {
			/* An empty write never reaches the store. */
			check(text_is(ATTR "tri0_mod", "0x1\n"), "an empty write leaves tri0_mod alone");
			continue;
		}
		check(err == EINVAL && klog_count("kstrtouinti err") > before &&
		      text_is(ATTR "tri0_mod", "0x1\n"),
		      "tri0_mod written \"%s\": EINVAL, logged, mode kept (err %d)", bad[i], err);
	}
	write_text(ATTR "tri0_mod", "0");
	check(write_text(ATTR "external_trigger", "zz") == EINVAL, "external_trigger refuses \"zz\"");
}

static void test_external_trigger(void)
{
	char buf[16];

	/* The number is not used as a level itself: 0x10 drives the line to 1 just as 1 does. */
	check(write_text(ATTR "external_trigger", "0x10") == 0 && fake_value(3) == 1,
	      "external_trigger \"0x10\" drives out3 high");
	check(write_text(ATTR "external_trigger", "0") == 0 && fake_value(3) == 0,
	      "external_trigger \"0\" drives out3 low");
	check(write_text(ATTR "external_trigger", "1\n") == 0 && fake_value(3) == 1,
	      "external_trigger \"1\\n\" drives out3 high");
	/* read_text returns a negative errno, whereas write_text results are compared with positive
	   ones. */
	check(read_text(ATTR "external_trigger", buf, sizeof(buf)) == -EIO,
	      "reading external_trigger fails with EIO");
	write_text(ATTR "external_trigger", "0");
	check(fake_value(0) == 1 && fake_value(1) == 0 && fake_value(2) == 1,
	      "outputs 0 to 2 keep their enable levels");
}

static void test_reload(void)
{
	int cycle;

	/* The second cycle unloads a module that was itself reloaded, so remains of the first unload
	   or load would show. */
	for (cycle = 1; cycle <= 2; cycle++) {
		int fd = open_line(0, 0);
		struct waiter w;

		/* The open descriptor holds a reference to the module, so rmmod can succeed only after the
		   close below. */
		check(rmmod("mainboard") != 0, "cycle %d: rmmod is refused while a device is open", cycle);
		close(fd);
		check(rmmod("mainboard") == 0, "cycle %d: rmmod mainboard", cycle);
		check(all_devices(0), "cycle %d: no spi_int device or class device is left", cycle);
		check(!path_exists("/sys/class/T836_drv"), "cycle %d: the class is gone", cycle);
		check(!proc_devices_has("spi-int"), "cycle %d: the character range is released", cycle);
		check(!path_exists(ATTR "tri2_mod") && !path_exists(ATTR "external_trigger"),
		      "cycle %d: the attributes are gone", cycle);
		check(gpio_requested("out0-gpio") == 0 && gpio_requested("int3-irq-gpio") == 0,
		      "cycle %d: the GPIO lines are released", cycle);
		pulse(INT_LINE[3]);       /* an interrupt after unloading must be harmless */
		pulse(INT_LINE[6]);

		check(insmod(MAINBOARD_KO, NULL) == 0, "cycle %d: insmod mainboard", cycle);
		check(all_devices(1) && path_exists(ATTR "tri2_mod"), "cycle %d: devices and attributes are back", cycle);
		check(text_is(ATTR "tri2_mod", "0x0\n"), "cycle %d: the trigger modes start at 0 again", cycle);
		fd = open_line(3, 0);
		waiter_start(&w, fd, 4, 0);
		check(!waiter_wait(&w, 100), "cycle %d: no stale event on line 3", cycle);
		pulse(INT_LINE[3]);
		check(waiter_wait(&w, 2000) && w.rv == 4, "cycle %d: line 3 wakes its reader again", cycle);
		waiter_join(&w);
		/* Must be closed before the next cycle, whose rmmod would otherwise be refused. */
		close(fd);
	}
}

void guest_gpio_main(void)
{
	check(insmod(MAINBOARD_KO, NULL) == 0, "insmod mainboard");
	check(klog_has("rockchip gpio driver init!"), "the module logs its start");
	test_devices_and_outputs();
	test_blocking_read();
	test_flag_not_counter();
	test_protocol_errors();
	test_poll();
	test_nonblocking_open();
	test_two_readers();
	test_trigger_modes();
	test_bad_attribute_text();
	test_external_trigger();
	test_reload();
}

void guest_gpio_no_int5(void)
{
	int i;
	struct waiter w;
	int fd;

	check(insmod(MAINBOARD_KO, NULL) == 0, "insmod mainboard");
	check(all_devices(1), "all seven devices exist without event line 5");
	check(klog_has("int5-irq-gpio") && klog_has("is invalid"), "the missing line is logged");
	check(gpio_requested("int4-irq-gpio") == 1 && gpio_requested("int6-irq-gpio") == 0,
	      "lines after the missing one stay unconfigured");
	for (i = 0; i <= 6; i++) {
		int f = open_line(i, 0);
		long v;

		if (i == 2) {
			fake_set(INT_LINE[i], 1);
			fake_set(INT_LINE[i], 0);
		} else {
			fake_set(INT_LINE[i], 1);   /* rising; mode 0 takes it on 4..6 */
		}
		v = take(f);
		fake_set(INT_LINE[i], 0);
		/* Discards an event the falling edge may have left, so the result does not matter. */
		take(f);
		check(i < 5 ? v == 1 : v == -1, "line %d %s", i, i < 5 ? "signals" : "never signals");
		close(f);
	}
	/* The device without an interrupt can still be opened, but no edge can wake its reader, so the
	   test ends the wait with a signal. */
	fd = open_line(5, 0);
	waiter_start(&w, fd, 4, 0);
	check(!waiter_wait(&w, 200), "a read of the line without interrupt waits");
	waiter_interrupt(&w);
	check(w.done && w.rv < 0 && w.err == EINTR, "and a signal ends it");
	waiter_join(&w);
	close(fd);
	check(rmmod("mainboard") == 0 && all_devices(0), "rmmod leaves nothing behind");
}

void guest_gpio_no_out2(void)
{
	check(insmod(MAINBOARD_KO, NULL) == 0, "insmod mainboard (the probe fails, the module loads)");
	check(klog_has("out2-gpio: -2 is invalid"), "the missing output is logged");
	check(all_devices(0) && !path_exists(ATTR "tri0_mod"), "no device and no attribute without output 2");
	/* Outputs 0 and 1 come before the missing one, so a failing probe has to give them back. */
	check(gpio_requested("out0-gpio") == 0 && gpio_requested("out1-gpio") == 0,
	      "outputs requested before the failure are released");
	/* The module stayed loaded without a bound device and must still unload. */
	check(rmmod("mainboard") == 0, "rmmod mainboard");
}
