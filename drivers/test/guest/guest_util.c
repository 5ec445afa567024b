/*
 * Gives the guest tests their checks, file access, module loading, fake GPIO control, kernel log
 * search and threads for blocking calls. check counts into two static totals, which results
 * prints. The fake chip is reached through write_text and read_text on debugfs files, and each log
 * search first copies the kernel log into one static buffer. Helpers with static buffers take no
 * lock and must stay on one thread. A waiter goes through start, then wait or interrupt, then
 * join, and its struct must live until the join.
 */
#include "guest_util.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/klog.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static int g_passed;
static int g_failed;

void check(int ok, const char *fmt, ...)
{
	va_list ap;

	printf(ok ? "ok - " : "FAIL - ");
	va_start(ap, fmt);
	vprintf(fmt, ap);
	va_end(ap);
	printf("\n");
	/* Flushed per line so that the result is out even if the guest stops in the next step. */
	fflush(stdout);
	if (ok)
		g_passed++;
	else
		g_failed++;
}

/* The return value is the number of failures, so 0 means that all checks passed. */
int results(void)
{
	printf("%d passed, %d failed\n", g_passed, g_failed);
	fflush(stdout);
	return g_failed;
}

int write_text(const char *path, const char *text)
{
	int fd = open(path, O_WRONLY);
	ssize_t n;
	int err = 0;

	if (fd < 0)
		return errno;
	/* One write call hands a sysfs attribute the whole text at once. A short write is reported as
	   EIO rather than continued. */
	n = write(fd, text, strlen(text));
	if (n < 0)
		err = errno;
	else if ((size_t)n != strlen(text))
		err = EIO;
	close(fd);
	return err;
}

/* Reads until end of file or size - 1 bytes and ends the text with a zero, so size must be at
   least 1. Longer content is cut without an error. If the open fails, buf is left untouched. */
int read_text(const char *path, char *buf, size_t size)
{
	int fd = open(path, O_RDONLY);
	ssize_t n;
	size_t got = 0;

	if (fd < 0)
		return -errno;
	while (got + 1 < size) {
		n = read(fd, buf + got, size - 1 - got);
		if (n < 0) {
			/* Saved first because close may change errno. */
			int err = errno;

			close(fd);
			buf[got] = '\0';
			return -err;
		}
		if (n == 0)
			break;
		got += (size_t)n;
	}
	buf[got] = '\0';
	close(fd);
	return (int)got;
}

/* Compares the complete content, so expected must include the newline that sysfs attributes print. */
int text_is(const char *path, const char *expected)
{
	char buf[256];

	if (read_text(path, buf, sizeof(buf)) < 0)
		return 0;
	return strcmp(buf, expected) == 0;
}

int path_exists(const char *path)
{
	struct stat st;

	return stat(path, &st) == 0;
}

/* The argument list must end in a null const char pointer. At most 14 arguments after prog fit,
   since slot 15 is kept for the terminator. */
int run(const char *prog, ...)
{
	const char *argv[16];
	va_list ap;
	int argc = 0;
	pid_t pid;
	int status;

	argv[argc++] = prog;
	va_start(ap, prog);
	while (argc < 15 && (argv[argc] = va_arg(ap, const char *)) != NULL)
		argc++;
	va_end(ap);
	argv[argc] = NULL;

	pid = fork();
	if (pid == 0) {
		execv(prog, (char *const *)argv);
		/* Reached only if execv fails. _exit leaves the output buffers copied from the parent
		   unflushed. */
		_exit(127);
	}
	if (pid < 0 || waitpid(pid, &status, 0) < 0)
		return -1;
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int insmod(const char *ko, const char *params)
{
	/* With params NULL the list ends there, and insmod gets only the file name. */
	return run("/bin/insmod", ko, params, (const char *)NULL);
}

int rmmod(const char *name)
{
	return run("/bin/rmmod", name, (const char *)NULL);
}

void sleep_ms(int ms)
{
	struct timespec ts = { ms / 1000, (long)(ms % 1000) * 1000000L };

	/* nanosleep writes the remaining time back into ts, so a signal does not shorten or restart
	   the sleep. */
	while (nanosleep(&ts, &ts) < 0 && errno == EINTR)
		;
}

long long now_ns(void)
{
	struct timespec ts;

	clock_gettime(CLOCK_MONOTONIC, &ts);
	return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

static void fake_ctl(const char *cmd)
{
	int err = write_text("/sys/kernel/debug/fake_gpio/ctl", cmd);

	if (err)
		check(0, "fake gpio command '%s': %s", cmd, strerror(err));
}

void fake_set(int line, int value)
{
	char cmd[32];

	snprintf(cmd, sizeof(cmd), "set %d %d", line, value);
	fake_ctl(cmd);
}

void fake_fire(int line)
{
	char cmd[32];

	snprintf(cmd, sizeof(cmd), "fire %d", line);
	fake_ctl(cmd);
}

/* Looks up one line in the chip's state table and returns 0 if found, otherwise -1 with out and
   value unset. */
static int fake_state(int line, int *out, int *value)
{
	static char buf[8192];
	char *p;

	if (read_text("/sys/kernel/debug/fake_gpio/state", buf, sizeof(buf)) < 0)
		return -1;
	for (p = buf; p && *p; p = strchr(p, '\n'), p = p ? p + 1 : NULL) {
		int l, v;
		char dir[8];

		if (sscanf(p, "%d %7s %d", &l, dir, &v) == 3 && l == line) {
			*out = strcmp(dir, "out") == 0;
			*value = v;
			return 0;
		}
	}
	return -1;
}

int fake_value(int line)
{
	int out, value;

	return fake_state(line, &out, &value) ? -1 : value;
}

int fake_is_out(int line)
{
	int out, value;

	return fake_state(line, &out, &value) ? -1 : out;
}

void fake_log_clear(void)
{
	fake_ctl("clear");
}

int fake_log(int *lines, int *values, long long *ns, int max)
{
	static char buf[32768];
	char *p;
	int n = 0;

	if (read_text("/sys/kernel/debug/fake_gpio/log", buf, sizeof(buf)) < 0)
		return -1;
	for (p = buf; p && *p && n < max; p = strchr(p, '\n'), p = p ? p + 1 : NULL) {
		long long t;
		int l, v;

		if (sscanf(p, "%lld %d %d", &t, &l, &v) == 3) {
			lines[n] = l;
			values[n] = v;
			ns[n] = t;
			n++;
		}
	}
	return n;
}

int gpio_requested(const char *label)
{
	static char buf[16384];

	if (read_text("/sys/kernel/debug/gpio", buf, sizeof(buf)) < 0)
		return -1;
	return strstr(buf, label) != NULL;
}

static char g_klog[1 << 17];

static int klog_read(void)
{
	/* Action 3 copies the log without consuming it, so each call sees the earlier lines again. One
	   byte is kept for the zero. */
	int n = klogctl(3, g_klog, sizeof(g_klog) - 1);

	if (n < 0)
		n = 0;
	g_klog[n] = '\0';
	return n;
}

void klog_clear(void)
{
	klogctl(5, NULL, 0);
}

int klog_has(const char *text)
{
	klog_read();
	return strstr(g_klog, text) != NULL;
}

int klog_count(const char *text)
{
	const char *p = g_klog;
	int n = 0;

	klog_read();
	while ((p = strstr(p, text)) != NULL) {
		n++;
		/* Skips the whole match, so overlapping ones count once; text must not be empty, or p
		   would never advance. */
		p += strlen(text);
	}
	return n;
}

void klog_dump(void)
{
	klog_read();
	printf("---- kernel log ----\n%s\n---- end of kernel log ----\n", g_klog);
	fflush(stdout);
}

/* Does nothing, but must be installed, because SIGUSR1 by default ends the process. */
static void on_signal(int sig)
{
	(void)sig;
}

static void *waiter_main(void *arg)
{
	struct waiter *w = arg;

	if (w->poll_only) {
		struct pollfd pfd = { w->fd, POLLIN | POLLRDNORM, 0 };

		w->rv = poll(&pfd, 1, -1);
		w->err = w->rv < 0 ? errno : 0;
		w->revents = pfd.revents;
	} else {
		w->rv = read(w->fd, w->buf, w->count);
		w->err = w->rv < 0 ? errno : 0;
	}
	/* Set last, so that whoever sees done also sees rv, err and revents. */
	__atomic_store_n(&w->done, 1, __ATOMIC_SEQ_CST);
	return NULL;
}

void waiter_start(struct waiter *w, int fd, size_t count, int poll_only)
{
	static int installed;

	if (!installed) {
		struct sigaction sa;

		memset(&sa, 0, sizeof(sa));
		sa.sa_handler = on_signal;   /* no SA_RESTART: the call returns EINTR */
		sigaction(SIGUSR1, &sa, NULL);
		installed = 1;
	}
	memset(w, 0, sizeof(*w));
	w->fd = fd;
	w->count = count;
	w->poll_only = poll_only;
	pthread_create(&w->th, NULL, waiter_main, w);
}

int waiter_wait(struct waiter *w, int ms)
{
	int waited = 0;

	while (!__atomic_load_n(&w->done, __ATOMIC_SEQ_CST) && waited < ms) {
		sleep_ms(10);
		waited += 10;
	}
	return __atomic_load_n(&w->done, __ATOMIC_SEQ_CST);
}

void waiter_interrupt(struct waiter *w)
{
	int i;

	/* Repeat: the signal may land before the thread has gone to sleep. */
	for (i = 0; i < 100 && !w->done; i++) {
		pthread_kill(w->th, SIGUSR1);
		if (waiter_wait(w, 50))
			break;
	}
}

void waiter_join(struct waiter *w)
{
	/* A thread still blocked has to be woken first, or pthread_join would wait for it without
	   limit. */
	if (!w->done)
		waiter_interrupt(w);
	pthread_join(w->th, NULL);
}
