/* Minimal check harness of the user-space logic test of the kernel modules. */
#ifndef LOGIC_CHECK_H
#define LOGIC_CHECK_H

#include <stdio.h>

/* Counts passed and failed checks of the user-space logic tests and prints only the failures. */
extern int g_passed;
extern int g_failed;

/* The message arguments are evaluated only on failure, so they must have no side effects. The
   do/while wrapper makes it one statement, usable in an if/else without braces. */
#define CHECK(cond, ...)                                                     \
	do {                                                                 \
		if (cond) {                                                  \
			g_passed++;                                          \
		} else {                                                     \
			g_failed++;                                          \
			printf("FAIL %s:%d: %s: ", __FILE__, __LINE__, #cond); \
			printf(__VA_ARGS__);                                 \
			printf("\n");                                        \
		}                                                            \
	} while (0)

#define ARRAY_LEN(a) (sizeof(a) / sizeof((a)[0]))

void test_gpio_logic(void);
void test_panel_logic(void);
void test_4g_logic(void);

#endif
