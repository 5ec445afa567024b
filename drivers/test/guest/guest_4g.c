/* Boot test of the modem power driver. */
#include "guest_tests.h"
#include "guest_util.h"

#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

/* Writes texts to the modem's sysfs power attribute and compares what the driver does on the fake
   GPIO chip with expected line sequences, waits, read-back text and kernel log lines.
   guest_4g_main loads the module and runs its tests in a fixed order on it, while guest_4g_no_p3v9
   covers a probe that has to fail. The tests share the driver's state and the chip's log, so a
   test that inspects the log clears it first. */
#define STATUS "/sys/devices/platform/t836_4g/gps_4g_status"
#define KO "/modules/T836_4g.ko"

/* Fake-chip lines as modem.dtsi wires them. */
enum { RESET = 24, POWER = 25, WAKEUP = 26, SUPPLY = 27 };

/* UP_LINE and UP_LEVEL are read in parallel, one pair per step: supply to 1, wake-up and reset to
   0, then power to 0, 1 and 0. The last three steps are the pulse whose edges is_power_up times. */
static const int UP_LINE[6] = { SUPPLY, WAKEUP, RESET, POWER, POWER, POWER };
static const int UP_LEVEL[6] = { 1, 0, 0, 0, 1, 0 };
/* Power comes before reset here, the reverse of UP_LINE. The expected level is 0 at each step, so
   there is no level table. */
static const int DOWN_LINE[4] = { SUPPLY, WAKEUP, POWER, RESET };

/* Entry i of the three arrays describes one line set. The longest expected log has 12 entries, so
   64 leaves room for surplus sets to be counted. */
struct setlog {
	int n;
	int line[64];
	int value[64];
	long long ns[64];
};

static void read_log(struct setlog *l)
{
	l->n = fake_log(l->line, l->value, l->ns, 64);
}

/* Whether entries from..from+5 are the power-up sequence with its waits. */
static int is_power_up(const struct setlog *l, int from)
{
	int i;

	/* Checked first because entries from n on may be uninitialised. With from = 6 the log needs at
	   least 12 entries. */
	if (l->n < from + 6)
		return 0;
	for (i = 0; i < 6; i++)
		if (l->line[from + i] != UP_LINE[i] || l->value[from + i] != UP_LEVEL[i])
			return 0;
	/* 100000000 ns is 100 ms. Both waits are lower bounds, so a slow guest does not fail the test. */
	return l->ns[from + 4] - l->ns[from + 3] >= 100000000LL &&
	       l->ns[from + 5] - l->ns[from + 4] >= 100000000LL;
}

static int write_timed(const char *text, long long *end_ns)
{
	int err = write_text(STATUS, text);

	*end_ns = now_ns();
	return err;
}

static void test_probe_state(void)
{
	struct stat st;
	int i;

	check(stat(STATUS, &st) == 0 && (st.st_mode & 0777) == 0664, "gps_4g_status exists with mode 0664");
	/* Relies on the enum values being consecutive, 24 to 27. */
	for (i = RESET; i <= SUPPLY; i++)
		check(fake_is_out(i) == 1 && fake_value(i) == 0, "line %d is an output driven low", i);
	check(text_is(STATUS, "0 0 0 1\n"), "after probe the read is \"0 0 0 1\" (reset active low)");
	check(klog_has("T836 4G GPIO + sysfs (func) ready"), "the probe logs its readiness");
	check(gpio_requested("4g-p3v9-power") == 1 && gpio_requested("4g-module-reset") == 1,
	      "the lines are requested under their property names");
}

static void test_power_up(void)
{
	/* Five spellings of 1. The base follows the prefix, so "01" is read as octal. */
	static const char *const ones[] = { "1", "0x1", "01", "1\n", "+1" };
	struct setlog l;
	long long start, end;
	unsigned i;

	for (i = 0; i < sizeof(ones) / sizeof(ones[0]); i++) {
		/* The kernel log keeps growing over the passes, so the check compares with this count and
		   not with a fixed number. */
		int before = klog_count("gpio id ");

		fake_log_clear();
		start = now_ns();
		check(write_timed(ones[i], &end) == 0, "write \"%s\"", ones[i][1] == '\n' ? "1\\n" : ones[i]);
		read_log(&l);
		check(l.n == 6 && is_power_up(&l, 0),
		      "\"%s\": six line sets in order, 100 ms before the fifth and the sixth (%d sets)",
		      ones[i][1] == '\n' ? "1\\n" : ones[i], l.n);
		/* The length test guards ns[5]. The last set must lie before the return, and two waits of
		   100 ms make 200 ms the least duration. */
		check(l.n == 6 && end >= l.ns[5] && end - start >= 200000000LL,
		      "the write returns after the pulse (%lld ms)", (end - start) / 1000000);
		check(klog_count("gpio id ") == before + 6, "six \"gpio id\" lines are logged");
		check(text_is(STATUS, "1 0 0 1\n"), "after a power-up the read is \"1 0 0 1\"");
	}
}

static void test_power_down(void)
{
	struct setlog l;
	int i, ok;

	fake_log_clear();
	check(write_text(STATUS, "0") == 0, "write \"0\"");
	read_log(&l);
	/* A wrong length skips the loop, and the first mismatch ends it. */
	ok = l.n == 4;
	for (i = 0; ok && i < 4; i++)
		ok = l.line[i] == DOWN_LINE[i] && l.value[i] == 0;
	check(ok, "\"0\" drives supply, wake-up, power and reset low in that order (%d sets)", l.n);
	check(text_is(STATUS, "0 0 0 1\n"), "after a power-down the read is \"0 0 0 1\"");
}

static void test_refused(void)
{
	/* "2", "-1" and "10" are numbers but neither 0 nor 1, "08" has a digit that octal lacks,
	   2147483648 is one above the largest 32-bit int, and "1\n\n" has one newline too many. */
	static const char *const bad[] = { "2", "-1", "x", "0x", "08", "1 ", "10", "2147483648", "1\n\n" };
	unsigned i;

	fake_log_clear();
	for (i = 0; i < sizeof(bad) / sizeof(bad[0]); i++) {
		int before = klog_count("gps_4g_store err");
		int err = write_text(STATUS, bad[i]);
		struct setlog l;

		read_log(&l);
		check(err == EINVAL && l.n == 0 && klog_count("gps_4g_store err") == before + 1,
		      "\"%s\" gives EINVAL, is logged and sets no line", bad[i][1] == '\n' ? "1\\n\\n" : bad[i]);
	}
	check(write_text(STATUS, "-0") == 0 && text_is(STATUS, "0 0 0 1\n"), "\"-0\" is 0");
}

static void *writer(void *arg)
{
	(void)arg;
	write_text(STATUS, "1");
	return NULL;
}

static void test_concurrent(void)
{
	pthread_t a, b;
	struct setlog l;

	fake_log_clear();
	pthread_create(&a, NULL, writer, NULL);
	pthread_create(&b, NULL, writer, NULL);
	pthread_join(a, NULL);
	pthread_join(b, NULL);
	read_log(&l);
	/* Interleaved writers would break the line order in entries 0 to 5 or 6 to 11, even with the
	   total still at 12. */
	check(l.n == 12 && is_power_up(&l, 0) && is_power_up(&l, 6),
	      "two concurrent writers give two whole sequences (%d sets)", l.n);
}

static void test_reload_and_unbind(void)
{
	check(rmmod("T836_4g") == 0, "rmmod T836_4g");
	check(!path_exists(STATUS), "no attribute is left");
	check(gpio_requested("4g-module-reset") == 0 && gpio_requested("4g-p3v9-power") == 0,
	      "the lines are released");
	/* The modem was powered up by the test before, so this read shows that the state does not
	   carry over a reload. */
	check(insmod(KO, NULL) == 0 && path_exists(STATUS) && text_is(STATUS, "0 0 0 1\n"),
	      "insmod probes again, lines low");
	/* Unbinding goes through sysfs and leaves the module loaded, which is why bind can follow
	   without insmod. */
	check(write_text("/sys/bus/platform/drivers/t836-4g/unbind", "t836_4g") == 0 && !path_exists(STATUS) &&
	      gpio_requested("4g-module-power") == 0, "unbinding removes the attribute and frees the lines");
	check(write_text("/sys/bus/platform/drivers/t836-4g/bind", "t836_4g") == 0 && path_exists(STATUS),
	      "binding again brings it back");
	check(write_text(STATUS, "1") == 0 && text_is(STATUS, "1 0 0 1\n"), "and it powers up");
}

void guest_4g_main(void)
{
	check(insmod(KO, NULL) == 0, "insmod T836_4g");
	test_probe_state();
	test_power_up();
	test_power_down();
	test_refused();
	test_concurrent();
	test_reload_and_unbind();
}

void guest_4g_no_p3v9(void)
{
	/* Registering a platform driver succeeds even if the probe of a device fails, so insmod still
	   returns 0. */
	check(insmod(KO, NULL) == 0, "insmod T836_4g (the probe fails, the module loads)");
	check(!path_exists(STATUS), "no attribute without the supply line");
	check(!path_exists("/sys/bus/platform/devices/t836_4g/driver"), "the device stays unbound");
	check(gpio_requested("4g-module-reset") == 0 && gpio_requested("4g-module-wakeup") == 0,
	      "lines requested before the failure are released");
	check(rmmod("T836_4g") == 0, "rmmod T836_4g");
}
