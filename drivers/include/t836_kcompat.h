/* Kernel-version differences that the platform drivers of both modules
 * (mainboard and T836_4g) meet, kept in one place; each module's Kbuild adds
 * this folder to its include path. Kernel-only: the logic headers stay free
 * of it so that the user-space test can compile them. */
#ifndef T836_KCOMPAT_H
#define T836_KCOMPAT_H

#include <linux/of.h>
#include <linux/of_gpio.h>
#include <linux/platform_device.h>
#include <linux/version.h>

/* GPIO number and raw flags cell of a device-tree GPIO property. */
static inline int t836_of_gpio(struct device_node *np, const char *name, int *flags)
{
#if LINUX_VERSION_CODE < KERNEL_VERSION(6, 2, 0)
	enum of_gpio_flags f = 0;
	int gpio = of_get_named_gpio_flags(np, name, 0, &f);

	*flags = (int)f;
	return gpio;
#else
	struct of_phandle_args args;
	int gpio = of_get_named_gpio(np, name, 0);

	*flags = 0;
	if (gpio >= 0 && !of_parse_phandle_with_args(np, name, "#gpio-cells", 0, &args)) {
		if (args.args_count >= 2)
			*flags = (int)args.args[1];
		of_node_put(args.np);
	}
	return gpio;
#endif
}

/*
 * Defines the platform driver's remove callback NAME around TEARDOWN, which
 * cannot fail: remove returns void from 6.11 on and int before.
 */
#if LINUX_VERSION_CODE >= KERNEL_VERSION(6, 11, 0)
#define T836_DEFINE_REMOVE(name, teardown)                    \
	static void name(struct platform_device *pdev)        \
	{                                                     \
		teardown(pdev);                               \
	}
#else
#define T836_DEFINE_REMOVE(name, teardown)                    \
	static int name(struct platform_device *pdev)         \
	{                                                     \
		teardown(pdev);                               \
		return 0;                                     \
	}
#endif

#endif
