// SPDX-License-Identifier: GPL-2.0
/*
 * Modem power driver: switches the 4G/GNSS modem on and off through four
 * GPIO lines (3.9 V supply, power key, reset, wake-up) and shows their state
 * in /sys/devices/platform/t836_4g/gps_4g_status.
 */
#include <linux/delay.h>
#include <linux/device.h>
#include <linux/gpio.h>
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/mutex.h>
#include <linux/of.h>
#include <linux/of_gpio.h>
#include <linux/platform_device.h>
#include <linux/version.h>

#include "t836_4g_logic.h"
#include "t836_kcompat.h"

// Drives the modem's GPIO lines from one sysfs attribute. Probe claims each line as an output at
// raw low, derives its enable value from the device tree and then publishes the attribute. A write
// is parsed, turned into a list of steps and played under the mutex as raw levels; a read samples
// the lines without the mutex and reports each as enabled or not. Enable values therefore shape
// what a read prints, not what a write drives. Memory and lines are device-managed, so removal
// only has to take the attribute away.
typedef struct t836_4g_info {
	int gpio_p3v9_power;
	int gpio_p3v9_power_enable_value;
	int gpio_module_power;
	int module_power_enable_value;
	int gpio_module_reset;
	int module_reset_enable_value;
	int gpio_module_wakeup;
	int module_wakeup_enable_value;
	/* Any shell may write the attribute while the program does: one sequence at a time. */
	struct mutex lock;
} ST_4G_CTRL;

// The default case serves T836_4G_RESET, so a line added to the enum needs its own case here.
static void t836_4g_line(ST_4G_CTRL *info, int line, int *gpio, int *enable_value)
{
	switch (line) {
	case T836_4G_SUPPLY:
		*gpio = info->gpio_p3v9_power;
		*enable_value = info->gpio_p3v9_power_enable_value;
		break;
	case T836_4G_WAKEUP:
		*gpio = info->gpio_module_wakeup;
		*enable_value = info->module_wakeup_enable_value;
		break;
	case T836_4G_POWER:
		*gpio = info->gpio_module_power;
		*enable_value = info->module_power_enable_value;
		break;
	default:
		*gpio = info->gpio_module_reset;
		*enable_value = info->module_reset_enable_value;
		break;
	}
}

/* Raw level, whatever the line's enable value. */
static void t836_4g_set_value(int gpio, int val)
{
	// The cansleep call may sleep, so it must not run under a spinlock; the store holds a mutex
	// instead.
	gpio_set_value_cansleep(gpio, val);
	pr_info("gpio id %d val %d\n", gpio, val);
}

static int t836_4g_get_value(int gpio, int enable_value)
{
	return t836_4g_state(gpio_get_value_cansleep(gpio), enable_value);
}

static ssize_t gps_4g_show(struct device *dev, struct device_attribute *attr, char *buf)
{
	ST_4G_CTRL *info = dev_get_drvdata(dev);

	// With an enable value of 1 on all lines, a finished power-up reads "1 0 0 0"; if the wake-up
	// line's enable value were 0, its low level would give "1 1 0 0".
	return scnprintf(buf, PAGE_SIZE, "%d %d %d %d\n",
			 t836_4g_get_value(info->gpio_p3v9_power, info->gpio_p3v9_power_enable_value),
			 t836_4g_get_value(info->gpio_module_wakeup, info->module_wakeup_enable_value),
			 t836_4g_get_value(info->gpio_module_power, info->module_power_enable_value),
			 t836_4g_get_value(info->gpio_module_reset, info->module_reset_enable_value));
}

static ssize_t gps_4g_store(struct device *dev, struct device_attribute *attr,
			    const char *buf, size_t count)
{
	ST_4G_CTRL *info = dev_get_drvdata(dev);
	const struct t836_4g_step *steps;
	int value = 0;
	int rv = t836_4g_parse(buf, &value);
	int n, i;

	if (rv || (value != 0 && value != 1)) {
		pr_err("gps_4g_store err %d\n", rv ? rv : value);
		return -EINVAL;
	}
	n = t836_4g_sequence(value, &steps);
	mutex_lock(&info->lock);
	for (i = 0; i < n; i++) {
		int gpio, enable_value;

		// A busy wait with the mutex held: the two 100 ms waits of a power-up keep a second writer
		// out for at least 200 ms.
		if (steps[i].wait_ms)
			mdelay(steps[i].wait_ms);
		t836_4g_line(info, steps[i].line, &gpio, &enable_value);
		t836_4g_set_value(gpio, steps[i].level);
	}
	mutex_unlock(&info->lock);
	return count;
}

static struct device_attribute dev_attr_gps_4g_status =
	__ATTR(gps_4g_status, 0664, gps_4g_show, gps_4g_store);

static struct attribute *t836_4g_attrs[] = {
	&dev_attr_gps_4g_status.attr,
	NULL,
};

static const struct attribute_group t836_4g_attr_group = {
	.attrs = t836_4g_attrs,
};

static int t836_4g_request(struct device *dev, const char *name, int *gpio, int *enable_value)
{
	int flags = 0;
	int rv;

	*gpio = t836_of_gpio(dev->of_node, name, &flags);
	if (!t836_4g_gpio_valid(*gpio))
		return -ENODEV;
	// Raw low equals the levels a power-down leaves, so the supply line stays low until 1 is
	// written.
	rv = devm_gpio_request_one(dev, *gpio, GPIOF_OUT_INIT_LOW, name);
	if (rv)
		return rv;
	*enable_value = t836_4g_enable_value(flags);
	return 0;
}

static int t836_4g_probe(struct platform_device *pdev)
{
	struct device *dev = &pdev->dev;
	ST_4G_CTRL *info;
	int rv;

	info = devm_kzalloc(dev, sizeof(*info), GFP_KERNEL);
	if (!info)
		return -ENOMEM;
	mutex_init(&info->lock);

	rv = t836_4g_request(dev, "4g-module-reset", &info->gpio_module_reset,
			     &info->module_reset_enable_value);
	if (!rv)
		rv = t836_4g_request(dev, "4g-module-power", &info->gpio_module_power,
				     &info->module_power_enable_value);
	if (!rv)
		rv = t836_4g_request(dev, "4g-module-wakeup", &info->gpio_module_wakeup,
				     &info->module_wakeup_enable_value);
	if (!rv)
		rv = t836_4g_request(dev, "4g-p3v9-power", &info->gpio_p3v9_power,
				     &info->gpio_p3v9_power_enable_value);
	// The first failure skips the remaining requests; lines already claimed are released by the
	// device-managed cleanup.
	if (rv)
		return rv;

	// Must precede the group: a read or write can arrive as soon as the attribute exists, and both
	// fetch info from here.
	platform_set_drvdata(pdev, info);
	rv = sysfs_create_group(&dev->kobj, &t836_4g_attr_group);
	if (rv) {
		pr_err("sysfs create failed\n");
		return rv;
	}
	pr_info("T836 4G GPIO + sysfs (func) ready\n");
	return rv;
}

static void t836_4g_teardown(struct platform_device *pdev)
{
	// Waits for running reads and writes to finish, so none still uses info or the lines when the
	// managed cleanup releases them after remove.
	sysfs_remove_group(&pdev->dev.kobj, &t836_4g_attr_group);
}

T836_DEFINE_REMOVE(t836_4g_remove, t836_4g_teardown)

static const struct of_device_id t836_4g_match[] = {
	{ .compatible = "rockchip,t836-4g" },
	{ },
};
MODULE_DEVICE_TABLE(of, t836_4g_match);

static struct platform_driver t836_4g_driver = {
	.probe = t836_4g_probe,
	.remove = t836_4g_remove,
	.driver = {
		.name = "t836-4g",
		.of_match_table = t836_4g_match,
	},
};

static int __init t836_4g_init(void)
{
	return platform_driver_register(&t836_4g_driver);
}

static void __exit t836_4g_exit(void)
{
	platform_driver_unregister(&t836_4g_driver);
}

module_init(t836_4g_init);
module_exit(t836_4g_exit);

MODULE_LICENSE("GPL");
MODULE_DESCRIPTION("Rockchip T836 4G GPIO driver with sysfs (show/store as func)");
