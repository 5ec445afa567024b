/* Scenarios of the boot test; each runs against its own device tree. */
#ifndef GUEST_TESTS_H
#define GUEST_TESTS_H

void guest_gpio_main(void);
void guest_gpio_no_int5(void);
void guest_gpio_no_out2(void);
void guest_panel_main(void);
void guest_4g_main(void);
void guest_4g_no_p3v9(void);

#endif
