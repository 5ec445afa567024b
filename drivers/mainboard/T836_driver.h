/* Main board I/O: the seven event lines with their character devices, the
 * four general outputs and the trigger attributes. */
#ifndef T836_DRIVER_H
#define T836_DRIVER_H

#include <linux/cdev.h>
#include <linux/device.h>
#include <linux/spinlock.h>
#include <linux/types.h>
#include <linux/wait.h>

#include "t836_gpio_logic.h"

#define BOARD_DEV_MAGIC 0xddddddddUL
#define SPI_CHAR_MAGIC 0xccccccccUL

struct board_dev;

struct board_irq {
	struct board_dev *lro;
	u8 events_irq;                  /* 1 while an event is pending */
	spinlock_t events_lock;         /* guards events_irq, irqs disabled */
	wait_queue_head_t events_wq;    /* readers sleep here */
};

struct spi_char {
	unsigned long magic;
	struct board_dev *lro;
	dev_t cdevno;
	struct cdev cdev;
	struct board_irq *user_irq;
	struct device *sys_device;
	bool cdev_added;
};

struct board_dev {
	unsigned long magic;
	int major;
	int rockchip_gpio[T836_OUT_NUM];
	int gpio_enable_value[T836_OUT_NUM];
	int rockchip_irq_gpio[T836_IRQ_NUM];
	int rockchip_irq[T836_IRQ_NUM];
	int rockchip_irq_mode[T836_IRQ_NUM];
	struct spi_char *events_char_dev[T836_IRQ_NUM];
	struct board_irq user_irq[T836_IRQ_NUM];

	/* What the probe acquired, so that removal releases exactly that. */
	bool irq_gpio_requested[T836_IRQ_NUM];
	bool irq_requested[T836_IRQ_NUM];
	bool chrdev_region;
	bool attr_group;
};

#endif
