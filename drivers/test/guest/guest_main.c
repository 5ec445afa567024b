/*
 * Guest side of the boot test: loads the test-only GPIO chip, runs the
 * scenario named on the kernel command line ("scenario=NAME") and prints
 * "N passed, N failed". The kernel log is scanned for warnings and oopses.
 */
#include "guest_tests.h"
#include "guest_util.h"

#include <stdio.h>
#include <string.h>

struct scenario {
	const char *name;
	void (*run)(void);
};

static const struct scenario scenarios[] = {
	{ "main", guest_gpio_main },
	{ "no_int5", guest_gpio_no_int5 },
	{ "no_out2", guest_gpio_no_out2 },
	{ "panel", guest_panel_main },
	{ "modem", guest_4g_main },
	{ "modem_no_p3v9", guest_4g_no_p3v9 },
};

static void scenario_from_cmdline(char *name, size_t size)
{
	char cmdline[1024];
	const char *p;
	size_t n = 0;

	name[0] = '\0';
	if (read_text("/proc/cmdline", cmdline, sizeof(cmdline)) < 0)
		return;
	p = strstr(cmdline, "scenario=");
	if (!p)
		return;
	p += strlen("scenario=");
	while (p[n] && p[n] != ' ' && p[n] != '\n' && n + 1 < size) {
		name[n] = p[n];
		n++;
	}
	name[n] = '\0';
}

int main(int argc, char **argv)
{
	static const char *const bad[] = {
		"BUG:", "WARNING:", "Oops", "Internal error", "Unable to handle",
		"general protection", "list_del corruption", "refcount_t",
	};
	char name[64];
	unsigned i;
	int found = 0;

	if (argc > 1)
		snprintf(name, sizeof(name), "%s", argv[1]);
	else
		scenario_from_cmdline(name, sizeof(name));
	printf("scenario %s\n", name);

	check(insmod("/modules/fake_gpio.ko", NULL) == 0, "insmod fake_gpio");
	for (i = 0; i < sizeof(scenarios) / sizeof(scenarios[0]); i++) {
		if (strcmp(scenarios[i].name, name) == 0) {
			scenarios[i].run();
			found = 1;
		}
	}
	check(found, "scenario \"%s\" is known", name);

	for (i = 0; i < sizeof(bad) / sizeof(bad[0]); i++)
		check(!klog_has(bad[i]), "no \"%s\" in the kernel log", bad[i]);
	if (results())
		klog_dump();
	return 0;
}
