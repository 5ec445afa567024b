// SPDX-License-Identifier: GPL-2.0
/*
 * Main board I/O of the recorder: seven event lines (data-ready lines of the
 * card slots and the external trigger inputs) as the character devices
 * /dev/spi_int0../dev/spi_int6, four general outputs and the trigger
 * attributes under /sys/devices/platform/t836_gpio/.
 *
 * The acquisition waits on these devices, so the read semantics are kept
 * exactly as the program expects them, including the ones that look odd:
 * a read always blocks (O_NONBLOCK is not honoured), an event is a flag and
 * not a counter, and a malformed read leaves the event pending.
 */
#include <linux/bug.h>
#include <linux/fs.h>
#include <linux/gpio.h>
#include <linux/interrupt.h>
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/of.h>
#include <linux/of_gpio.h>
#include <linux/platform_device.h>
#include <linux/poll.h>
#include <linux/sched.h>
#include <linux/slab.h>
#include <linux/uaccess.h>
#include <linux/version.h>

#include "T836_driver.h"
#include "t836_kcompat.h"
#include "sim_spi_drv.h"

#define SPI_INT_MINORS 256

static struct class *g_drv_class;

/*
 * Trigger modes of event lines 4, 5 and 6, shared by all bound devices.
 * Written by the attribute stores and read by the interrupt handler without
 * a lock: each is one aligned 32-bit word.
 */
static u32 g_tri_mod[T836_TRI_NUM];

static const char *const out_names[T836_OUT_NUM] = {
	"out0-gpio", "out1-gpio", "out2-gpio", "out3-gpio",
};

static const char *const irq_names[T836_IRQ_NUM] = {
	"int0-irq-gpio", "int1-irq-gpio", "int2-irq-gpio", "int3-irq-gpio",
	"int4-irq-gpio", "int5-irq-gpio", "int6-irq-gpio",
};

/* ---- character devices ------------------------------------------------ */

static void check_spi_char(const struct spi_char *sc)
{
	BUG_ON(!sc || sc->magic != SPI_CHAR_MAGIC || !sc->user_irq);
	BUG_ON(!sc->lro || sc->lro->magic != BOARD_DEV_MAGIC);
}

static int char_open(struct inode *inode, struct file *file)
{
	struct spi_char *sc = container_of(inode->i_cdev, struct spi_char, cdev);

	check_spi_char(sc);
	file->private_data = sc;
	return 0;
}

static int char_close(struct inode *inode, struct file *file)
{
	check_spi_char(file->private_data);
	return 0;
}

static ssize_t char_events_read(struct file *file, char __user *buf,
				size_t count, loff_t *pos)
{
	struct spi_char *sc = file->private_data;
	struct board_irq *ev;
	unsigned long flags;
	u32 value;
	int rv;

	check_spi_char(sc);
	ev = sc->user_irq;

	if (!t836_event_read_ok(count, *pos))
		return -EPROTO;

	/* A read always waits for the line, even on a non-blocking open. */
	rv = wait_event_interruptible(ev->events_wq, READ_ONCE(ev->events_irq) != 0);
	if (rv) {
		pr_info("wait_event_interruptible=%d\n", rv);
		return -ERESTARTSYS;
	}

	spin_lock_irqsave(&ev->events_lock, flags);
	value = t836_event_take(&ev->events_irq);
	spin_unlock_irqrestore(&ev->events_lock, flags);

	if (copy_to_user(buf, &value, sizeof(value)))
		pr_err("Copy to user failed but continuing\n");
	return T836_EVENT_SIZE;
}

static __poll_t char_events_poll(struct file *file, poll_table *wait)
{
	struct spi_char *sc = file->private_data;
	struct board_irq *ev;

	check_spi_char(sc);
	ev = sc->user_irq;
	poll_wait(file, &ev->events_wq, wait);
	if (READ_ONCE(ev->events_irq))
		return EPOLLIN | EPOLLRDNORM;
	return 0;
}

static const struct file_operations events_fops = {
	.owner = THIS_MODULE,
	.open = char_open,
	.release = char_close,
	.read = char_events_read,
	.poll = char_events_poll,
};

static int create_sg_char(struct board_dev *bd, struct device *parent, int line)
{
	struct spi_char *sc;
	int rv;

	sc = kzalloc(sizeof(*sc), GFP_KERNEL);
	if (!sc)
		return -ENOMEM;
	sc->magic = SPI_CHAR_MAGIC;

	if (!bd->major) {
		dev_t first;

		/*
		 * A range without a catch-all cdev: a node made by hand for a
		 * minor above 6 then fails to open instead of reaching these
		 * operations without a line behind it.
		 */
		rv = alloc_chrdev_region(&first, 0, SPI_INT_MINORS, "spi-int");
		if (rv < 0) {
			pr_err("spi-int: cannot register the character range: %d\n", rv);
			kfree(sc);
			return rv;
		}
		bd->major = MAJOR(first);
		bd->chrdev_region = true;
	}

	sc->cdevno = MKDEV(bd->major, line);
	cdev_init(&sc->cdev, &events_fops);
	sc->cdev.owner = THIS_MODULE;
	sc->lro = bd;
	sc->user_irq = &bd->user_irq[line];

	rv = cdev_add(&sc->cdev, sc->cdevno, 1);
	if (rv < 0)
		pr_err("cdev_add error!errno = %d", rv);
	else
		sc->cdev_added = true;

	if (g_drv_class) {
		struct device *d = device_create(g_drv_class, parent, sc->cdevno,
						 NULL, "spi_int%d", line);

		sc->sys_device = IS_ERR(d) ? NULL : d;
	}
	bd->events_char_dev[line] = sc;
	return 0;
}

static void create_interfaces(struct board_dev *bd, struct device *parent)
{
	int i;

	for (i = 0; i < T836_IRQ_NUM; i++) {
		if (create_sg_char(bd, parent, i) < 0) {
			pr_err("Creating event %d failed\n", i);
			break;
		}
	}
}

static void destroy_interfaces(struct board_dev *bd)
{
	int i;

	for (i = 0; i < T836_IRQ_NUM; i++) {
		struct spi_char *sc = bd->events_char_dev[i];

		if (!sc)
			continue;
		if (sc->sys_device)
			device_destroy(g_drv_class, sc->cdevno);
		if (sc->cdev_added)
			cdev_del(&sc->cdev);
		bd->events_char_dev[i] = NULL;
		kfree(sc);
	}
	if (bd->chrdev_region) {
		unregister_chrdev_region(MKDEV(bd->major, 0), SPI_INT_MINORS);
		bd->chrdev_region = false;
	}
	bd->major = 0;
}

/* ---- interrupt ---------------------------------------------------------- */

static void user_irq_service(struct board_irq *ev)
{
	unsigned long flags;

	spin_lock_irqsave(&ev->events_lock, flags);
	if (t836_event_signal(&ev->events_irq))
		wake_up_interruptible(&ev->events_wq);
	spin_unlock_irqrestore(&ev->events_lock, flags);
}

static irqreturn_t rockchip_gpio_irq(int irq, void *dev_id)
{
	struct board_dev *bd = dev_id;
	int line = t836_find_line(bd->rockchip_irq, T836_IRQ_NUM, irq);
	int level = 0;

	if (line < 0) {
		pr_info("irq not finded, return!\n");
		return IRQ_HANDLED;
	}
	if (line >= T836_TRI_FIRST_LINE)
		level = gpio_get_value(bd->rockchip_irq_gpio[line]);
	if (t836_line_signals(line, g_tri_mod, level))
		user_irq_service(&bd->user_irq[line]);
	return IRQ_HANDLED;
}

static void int_isr_init(struct board_dev *bd, struct device_node *np)
{
	int i;

	for (i = 0; i < T836_IRQ_NUM; i++) {
		const char *name = irq_names[i];
		int flags = 0;
		int gpio = t836_of_gpio(np, name, &flags);
		int irq;
		int rv;

		if (!t836_gpio_valid(gpio)) {
			pr_info("%s %d is invalid\n", name, gpio);
			break;
		}
		bd->rockchip_irq_gpio[i] = gpio;
		bd->rockchip_irq_mode[i] = flags;
		irq = gpio_to_irq(gpio);
		if (irq < 0)
			irq = 0;

		if (irq) {
			/*
			 * A line someone else holds is left alone: freeing it
			 * here would release the other owner's request.
			 */
			rv = gpio_request(gpio, name);
			if (rv) {
				pr_err("%s: %d request failed!\n", name, gpio);
				break;
			}
			bd->irq_gpio_requested[i] = true;
		}
		gpio_direction_input(gpio);
		bd->rockchip_irq[i] = irq;

		if (irq) {
			bd->user_irq[i].lro = bd;
			pr_info("rockchip_gpio_probe, i:%d, irq:%d!\n", i, irq);
			rv = request_irq(irq, rockchip_gpio_irq, flags, name, bd);
			if (rv)
				pr_err("Failed to request IRQ: %d\n", rv);
			else
				bd->irq_requested[i] = true;
		}
		pr_info("rockchip %s gpio finish \n", name);
	}
}

static void release_lines(struct board_dev *bd)
{
	int i;

	for (i = 0; i < T836_IRQ_NUM; i++) {
		if (bd->irq_requested[i])
			free_irq(bd->rockchip_irq[i], bd);
		bd->irq_requested[i] = false;
		if (bd->irq_gpio_requested[i])
			gpio_free(bd->rockchip_irq_gpio[i]);
		bd->irq_gpio_requested[i] = false;
		bd->rockchip_irq[i] = 0;
	}
}

static void release_outputs(struct board_dev *bd, int count)
{
	int i;

	for (i = 0; i < count; i++)
		gpio_free(bd->rockchip_gpio[i]);
}

/* ---- attributes --------------------------------------------------------- */

static int parse_attr(const char *buf, u32 *value)
{
	if (t836_parse_hex_u32(buf, value)) {
		pr_err("kstrtouinti err\n");
		return -EINVAL;
	}
	return 0;
}

static ssize_t external_trigger_store(struct device *dev,
				      struct device_attribute *attr,
				      const char *buf, size_t count)
{
	struct board_dev *bd = dev_get_drvdata(dev);
	u32 value;
	int rv = parse_attr(buf, &value);

	if (rv)
		return rv;
	pr_info("external_trigger_store: %x\n", value);
	/* Raw level, whatever the output's enable value. */
	gpio_set_value(bd->rockchip_gpio[3], value ? 1 : 0);
	return count;
}

static ssize_t tri_mod_show(char *buf, int index)
{
	return scnprintf(buf, PAGE_SIZE, "0x%x\n", READ_ONCE(g_tri_mod[index]));
}

static ssize_t tri_mod_store(const char *buf, size_t count, int index)
{
	u32 value;
	int rv = parse_attr(buf, &value);

	if (rv)
		return rv;
	pr_info("tri%d_mod_store: %x\n", index, value);
	WRITE_ONCE(g_tri_mod[index], value);
	return count;
}

#define TRI_MOD_ATTR(n)							\
static ssize_t tri##n##_mod_show(struct device *dev,			\
				 struct device_attribute *attr, char *buf) \
{									\
	return tri_mod_show(buf, n);					\
}									\
static ssize_t tri##n##_mod_store(struct device *dev,			\
				  struct device_attribute *attr,	\
				  const char *buf, size_t count)	\
{									\
	return tri_mod_store(buf, count, n);				\
}									\
static DEVICE_ATTR(tri##n##_mod, 0660, tri##n##_mod_show, tri##n##_mod_store)

static DEVICE_ATTR(external_trigger, 0660, NULL, external_trigger_store);
TRI_MOD_ATTR(0);
TRI_MOD_ATTR(1);
TRI_MOD_ATTR(2);

static struct attribute *t836_attrs[] = {
	&dev_attr_external_trigger.attr,
	&dev_attr_tri0_mod.attr,
	&dev_attr_tri1_mod.attr,
	&dev_attr_tri2_mod.attr,
	NULL,
};

static const struct attribute_group t836_attr_group = {
	.attrs = t836_attrs,
};

/* ---- platform driver ---------------------------------------------------- */

static int rockchip_gpio_probe(struct platform_device *pdev)
{
	struct device *dev = &pdev->dev;
	struct device_node *np = dev->of_node;
	struct board_dev *bd;
	int i;

	pr_info("rockchip GPIO Test Program Probe\n");
	bd = devm_kzalloc(dev, sizeof(*bd), GFP_KERNEL);
	if (!bd) {
		pr_err("devm_kzalloc failed!\n");
		return -ENOMEM;
	}
	/*
	 * Every line's lock and wait queue are usable from the start, so the
	 * device of a line without an interrupt can be read: it waits until a
	 * signal arrives.
	 */
	for (i = 0; i < T836_IRQ_NUM; i++) {
		bd->user_irq[i].lro = bd;
		spin_lock_init(&bd->user_irq[i].events_lock);
		init_waitqueue_head(&bd->user_irq[i].events_wq);
	}

	for (i = 0; i < T836_OUT_NUM; i++) {
		const char *name = out_names[i];
		int flags = 0;
		int gpio = t836_of_gpio(np, name, &flags);

		if (!t836_gpio_valid(gpio)) {
			pr_err("%s: %d is invalid\n", name, gpio);
			release_outputs(bd, i);
			return -ENODEV;
		}
		if (gpio_request(gpio, name)) {
			pr_err("%s: %d request failed!\n", name, gpio);
			release_outputs(bd, i);
			return -ENODEV;
		}
		bd->rockchip_gpio[i] = gpio;
		bd->gpio_enable_value[i] = t836_enable_value(flags);
		gpio_direction_output(gpio, bd->gpio_enable_value[i]);
		pr_info("%s gpio putout finish \n", name);
	}

	platform_set_drvdata(pdev, bd);
	int_isr_init(bd, np);
	bd->magic = BOARD_DEV_MAGIC;
	create_interfaces(bd, dev);

	if (sysfs_create_group(&dev->kobj, &t836_attr_group))
		pr_err("%s:sysfs_create_group failed\n", "rockchip_gpio_probe");
	else
		bd->attr_group = true;

	/* The panel link exists only once this device is bound. */
	sim_spi_init();
	return 0;
}

/*
 * Removal releases everything the probe acquired: the panel link first (it
 * was registered last), then the attributes, the interrupts (so no handler
 * runs on freed state), the devices and the lines. Open devices hold the
 * module, and manual unbinding is switched off, so no reader can still be
 * inside the operations here.
 */
static void rockchip_gpio_teardown(struct platform_device *pdev)
{
	struct board_dev *bd = platform_get_drvdata(pdev);

	sim_spi_exit();
	if (bd->attr_group)
		sysfs_remove_group(&pdev->dev.kobj, &t836_attr_group);
	bd->attr_group = false;
	release_lines(bd);
	destroy_interfaces(bd);
	release_outputs(bd, T836_OUT_NUM);
	bd->magic = 0;
}

T836_DEFINE_REMOVE(rockchip_gpio_remove, rockchip_gpio_teardown)

static const struct of_device_id rockchip_match_table[] = {
	{ .compatible = "rockchip,t836-gpio" },
	{ },
};

static struct platform_driver rockchip_gpio_driver = {
	.probe = rockchip_gpio_probe,
	.remove = rockchip_gpio_remove,
	.driver = {
		.name = "t836-gpio",
		.of_match_table = rockchip_match_table,
		.suppress_bind_attrs = true,
	},
};

static int __init rockchip_gpio_init(void)
{
	int rv;

	pr_info("rockchip gpio driver init!\n");
#if LINUX_VERSION_CODE >= KERNEL_VERSION(6, 4, 0)
	g_drv_class = class_create("T836_drv");
#else
	g_drv_class = class_create(THIS_MODULE, "T836_drv");
#endif
	if (IS_ERR(g_drv_class)) {
		g_drv_class = NULL;
		pr_err(": failed to create class");
		return -1;
	}
	rv = platform_driver_register(&rockchip_gpio_driver);
	pr_info("rockchip gpio driver register return : %d \n", rv);
	if (rv) {
		class_destroy(g_drv_class);
		g_drv_class = NULL;
	}
	return rv;
}

static void __exit rockchip_gpio_exit(void)
{
	sim_spi_exit();
	platform_driver_unregister(&rockchip_gpio_driver);
	class_destroy(g_drv_class);
	g_drv_class = NULL;
}

module_init(rockchip_gpio_init);
module_exit(rockchip_gpio_exit);

MODULE_LICENSE("GPL");
MODULE_DESCRIPTION("rockchip GPIO driver");
MODULE_ALIAS("platform:rockchip-gpio");
