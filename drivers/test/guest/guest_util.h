/* Helpers of the guest-side test program of the boot test. */
#ifndef GUEST_UTIL_H
#define GUEST_UTIL_H

#include <pthread.h>
#include <stddef.h>
#include <sys/types.h>

#define FAKE_BASE 400
#define FAKE_GPIO(line) (FAKE_BASE + (line))

void check(int ok, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
int results(void);

int write_text(const char *path, const char *text);          /* 0 or errno */
int read_text(const char *path, char *buf, size_t size);       /* bytes or -errno */
int text_is(const char *path, const char *expected);
int path_exists(const char *path);
int run(const char *prog, ...);                                /* exit status */
int insmod(const char *ko, const char *params);
int rmmod(const char *name);
void sleep_ms(int ms);
long long now_ns(void);

/* Test-only GPIO chip. */
void fake_set(int line, int value);
void fake_fire(int line);
int fake_value(int line);
int fake_is_out(int line);
void fake_log_clear(void);
/* Set log entries of one line since the last clear: times (ns) and values. */
int fake_log(int *lines, int *values, long long *ns, int max);
int gpio_requested(const char *label);

/* Kernel log. */
void klog_clear(void);
int klog_has(const char *text);
int klog_count(const char *text);
void klog_dump(void);

/* A read (or poll) on its own thread, to see whether it blocks. */
struct waiter {
	pthread_t th;
	int fd;
	size_t count;
	int poll_only;
	volatile int done;
	ssize_t rv;
	int err;
	short revents;
	unsigned char buf[16];
};
void waiter_start(struct waiter *w, int fd, size_t count, int poll_only);
int waiter_wait(struct waiter *w, int ms);      /* 1 once done */
void waiter_interrupt(struct waiter *w);         /* signal without restart */
void waiter_join(struct waiter *w);

#endif
