/* Decoder of the panel MCU's frames and the key input device. */
#ifndef FRONTPANEL_H
#define FRONTPANEL_H

#include <linux/types.h>

#include "sim_spi_drv.h"

extern int fpga_log_level;
extern u32 mcu_version;
extern u32 g_power_info;

int keypad_input_init(INPUT_DATA *data);
void keypad_input_exit(INPUT_DATA *data);
int input_read_data(INPUT_DATA *priv, const u8 *rbuf);

#endif
