/*
 * Front-panel link: a bit-banged SPI link to the panel MCU on five GPIOs.
 * Registered by the board I/O probe, unregistered first when the board I/O
 * device goes away or the module is unloaded.
 */
#ifndef SIM_SPI_DRV_H
#define SIM_SPI_DRV_H

#include <linux/input.h>
#include <linux/types.h>
#include <linux/workqueue.h>

/* The pin set. */
typedef struct sim_spi_info {
	int gpio_cs;
	int cs_enable_value;
	int gpio_clk;
	int clk_enable_value;
	int gpio_mosi;
	int mosi_enable_value;
	int gpio_miso;
	int spi_irq_gpio;
	int spi_irq;
	int spi_irq_mode;
	unsigned int requested;      /* bit per pin held, for the release */
} STRU_SPI_SIM;

/* The link state. */
typedef struct input_data {
	STRU_SPI_SIM *sim_spi;
	struct input_dev *input_dev;
	struct delayed_work pen_event_work;
	struct workqueue_struct *input_workqueue;
	bool irq_requested;
	bool attr_group;
} INPUT_DATA;

int sim_spi_init(void);
void sim_spi_exit(void);

#endif
