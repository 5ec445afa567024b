/*
 * User-space test of the kernel modules' pure logic: the same headers the
 * modules compile. Prints "N passed, N failed" and fails on any failure.
 */
#include "logic_check.h"

int g_passed;
int g_failed;

int main(void)
{
	test_gpio_logic();
	test_panel_logic();
	test_4g_logic();
	printf("%d passed, %d failed\n", g_passed, g_failed);
	return g_failed ? 1 : 0;
}
