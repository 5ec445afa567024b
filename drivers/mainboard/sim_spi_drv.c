// SPDX-License-Identifier: GPL-2.0
/*
 * The software SPI link to the front panel's microcontroller: SPI clocked by
 * hand over four GPIO lines (chip select, clock, MOSI, MISO).
 *
 * The panel MCU raises "mcu-spi-int" when it has a frame; a single-threaded
 * workqueue then clocks the 7-byte frame in, checks its CRC-8 and hands it
 * to the decoder. Writes to the attributes under
 * /sys/devices/platform/t836_simulate_spi/ send command frames. One frame at
 * a time is on the wire: a mutex is held from chip select low to chip select
 * high around every transfer.
 */
#include <linux/delay.h>
#include <linux/gpio.h>
#include <linux/interrupt.h>
#include <linux/kernel.h>
#include <linux/mutex.h>
#include <linux/of.h>
#include <linux/of_gpio.h>
#include <linux/platform_device.h>
#include <linux/slab.h>
#include <linux/version.h>
#include <linux/workqueue.h>

#include "frontpanel.h"
#include "frontpanel_logic.h"
#include "sim_spi_drv.h"
#include "t836_gpio_logic.h"
#include "t836_kcompat.h"

// Moves 7-byte frames between the panel MCU and the rest of the driver over hand-driven GPIO
// lines. Incoming frames start in the interrupt handler, which finds the link state through
// g_input_data and queues the read work; commands start in a sysfs store and go through send_cmd.
// Both paths wrap the pins in an fp_pins table and meet at sim_spi_lock, a sleeping lock, so
// transfers must run in process context. Probe makes the state reachable before it enables the
// interrupt and the attributes, and teardown shuts those sources off before it frees the state.
enum { PIN_CS, PIN_CLK, PIN_MOSI, PIN_MISO, PIN_INT };

static INPUT_DATA *g_input_data;
static DEFINE_MUTEX(sim_spi_lock);
static bool sim_spi_registered;

/* ---- pins ---------------------------------------------------------------- */

static void pin_cs(void *ctx, int level)
{
	gpio_set_value(((STRU_SPI_SIM *)ctx)->gpio_cs, level);
}

static void pin_clk(void *ctx, int level)
{
	gpio_set_value(((STRU_SPI_SIM *)ctx)->gpio_clk, level);
}

static void pin_mosi(void *ctx, int level)
{
	gpio_set_value(((STRU_SPI_SIM *)ctx)->gpio_mosi, level);
}

static int pin_miso(void *ctx)
{
	return gpio_get_value(((STRU_SPI_SIM *)ctx)->gpio_miso);
}

// Busy wait between pin changes. The byte engine calls it three times per bit, so a 7-byte frame
// takes at least 56 x 3 x 2 = 336 µs with sim_spi_lock held.
static void pin_delay(void *ctx)
{
	udelay(2);
}

static void make_pins(struct fp_pins *p, STRU_SPI_SIM *sim_spi)
{
	p->set_cs = pin_cs;
	p->set_clk = pin_clk;
	p->set_mosi = pin_mosi;
	p->get_miso = pin_miso;
	p->delay = pin_delay;
	p->ctx = sim_spi;
}

// tbuf and rbuf must both hold len bytes, since each byte clocked out brings one in. The result is
// len whatever the MCU answered.
static int spi_write_and_read_func(STRU_SPI_SIM *sim_spi, const u8 *tbuf, u8 *rbuf, int len)
{
	struct fp_pins p;

	make_pins(&p, sim_spi);
	mutex_lock(&sim_spi_lock);
	fp_spi_write_and_read(&p, tbuf, rbuf, len);
	mutex_unlock(&sim_spi_lock);
	return len;
}

// Half-duplex variant: bytes that arrive during the write are dropped, then len_r bytes are read
// while the index 0, 1, 2... goes out as filler. It drives chip select itself, because
// fp_spi_write_and_read would raise it between the two phases and split the transfer.
static int spi_write_then_read_func(STRU_SPI_SIM *sim_spi, const u8 *tbuf, int len_t,
				    u8 *rbuf, int len_r)
{
	struct fp_pins p;
	int i;

	make_pins(&p, sim_spi);
	mutex_lock(&sim_spi_lock);
	p.set_cs(p.ctx, 0);
	for (i = 0; i < len_t; i++)
		SOFT_SPI_RW_MODE1(&p, tbuf[i]);
	pr_info("spi_write_then_read_func:");
	for (i = 0; i < len_r; i++) {
		rbuf[i] = SOFT_SPI_RW_MODE1(&p, (u8)i);
		pr_cont("%x ", rbuf[i]);
	}
	p.set_cs(p.ctx, 1);
	mutex_unlock(&sim_spi_lock);
	pr_cont("\n");
	return len_t + len_r;
}

// Sends one command frame and discards whatever comes back. Both variants put the same 7 bytes on
// the wire; with len_r 0 the NULL receive buffer is never touched.
static void send_cmd(STRU_SPI_SIM *sim_spi, u8 code, u32 value, bool full_duplex)
{
	u8 tbuf[FP_FRAME_LEN];
	u8 rbuf[FP_FRAME_LEN];

	fp_build_cmd(tbuf, code, value);
	if (full_duplex)
		spi_write_and_read_func(sim_spi, tbuf, rbuf, FP_FRAME_LEN);
	else
		spi_write_then_read_func(sim_spi, tbuf, FP_FRAME_LEN, NULL, 0);
}

/* ---- interrupt and work -------------------------------------------------- */

static irqreturn_t simulate_spi_isr(int irq, void *dev_id)
{
	INPUT_DATA *data = READ_ONCE(g_input_data);

	/* An interrupt while the read is still queued merges into it. */
	if (data)
		queue_delayed_work(data->input_workqueue, &data->pen_event_work, 0);
	return IRQ_HANDLED;
}

// Runs on the single-threaded queue, so two queued reads never overlap. The frame reaches the
// decoder only if the CRC over bytes 0-5 equals byte 6; otherwise it is logged and dropped, with
// no retry here.
static void pen_event_irq_work(struct work_struct *work)
{
	INPUT_DATA *data = container_of(to_delayed_work(work), INPUT_DATA, pen_event_work);
	// Filler for MOSI while the frame comes in. The emulated MCU in fake_gpio.c takes exactly
	// these bytes as a read and keeps its frame loaded on any other pattern.
	static const u8 tbuf[FP_FRAME_LEN] = { 0, 1, 2, 3, 4, 5, 6 };
	u8 rbuf[FP_FRAME_LEN];
	u8 crc;

	spi_write_and_read_func(data->sim_spi, tbuf, rbuf, FP_FRAME_LEN);
	crc = crc8_cal(rbuf, FP_CRC_LEN);
	if (crc == rbuf[6]) {
		input_read_data(data, rbuf);
		return;
	}
	pr_info("pen_event_irq_work, crc err, crc:%x, rbuf:%x\n", crc, rbuf[6]);
	pr_info("%s ID = %02x %02x %02x %02x %02x %02x %02x\n", "pen_event_irq_work",
		rbuf[0], rbuf[1], rbuf[2], rbuf[3], rbuf[4], rbuf[5], rbuf[6]);
}

/* ---- attributes ---------------------------------------------------------- */

static STRU_SPI_SIM *attr_pins(struct device *dev)
{
	INPUT_DATA *data = dev_get_drvdata(dev);

	return data->sim_spi;
}

static int parse_attr(const char *buf, u32 *value)
{
	if (t836_parse_hex_u32(buf, value)) {
		pr_err("kstrtouinti err\n");
		return -EINVAL;
	}
	return 0;
}

/* The command attributes: the hex value written goes out as one command frame. */
static ssize_t store_cmd(struct device *dev, const char *buf, size_t count, const char *label,
			 u8 code, bool full_duplex)
{
	u32 v;
	int rv = parse_attr(buf, &v);

	if (rv)
		return rv;
	pr_info("%s%x\n", label, v);
	// Writing 1f to frontpanel_ctrol, for instance, sends C0 04 1f 00 00 00 00: code 4, then the
	// value little-endian.
	send_cmd(attr_pins(dev), code, v, full_duplex);
	return count;
}

static ssize_t spi_test_show(struct device *dev, struct device_attribute *attr, char *buf)
{
	return scnprintf(buf, PAGE_SIZE, "0x%08x\n", 0x55);
}

// Test hook with two uses: a5 clocks a complete read transfer and discards the result; any other
// value sets one output pin. The high part picks the pin and the low nibble its level, so 11
// raises the clock, 20 lowers MOSI and 1 raises chip select.
static ssize_t spi_test_store(struct device *dev, struct device_attribute *attr,
			      const char *buf, size_t count)
{
	STRU_SPI_SIM *s = attr_pins(dev);
	u32 v;
	int rv = parse_attr(buf, &v);

	if (rv)
		return rv;
	pr_info("spi_test:%x\n", v);
	if (v == 0xA5) {
		static const u8 tbuf[FP_FRAME_LEN] = { 0, 1, 2, 3, 4, 5, 6 };
		u8 rbuf[FP_FRAME_LEN];

		spi_write_and_read_func(s, tbuf, rbuf, FP_FRAME_LEN);
		return count;
	}
	/* A pin set by hand never lands inside a transfer. */
	mutex_lock(&sim_spi_lock);
	switch (v >> 4) {
	case 1:
		gpio_set_value(s->gpio_clk, (v & 0xF) != 0);
		break;
	case 2:
		gpio_set_value(s->gpio_mosi, (v & 0xF) != 0);
		break;
	default:
		gpio_set_value(s->gpio_cs, (v & 0xF) != 0);
		break;
	}
	mutex_unlock(&sim_spi_lock);
	pr_info("cs:%d, clk:%d, mosi:%d, miso:%d, isr:%d\n", s->gpio_cs, s->gpio_clk,
		s->gpio_mosi, s->gpio_miso, s->spi_irq_gpio);
	pr_info("gpio_miso:%d\n", gpio_get_value(s->gpio_miso));
	return count;
}

static ssize_t frontpanel_ctrol_show(struct device *dev, struct device_attribute *attr, char *buf)
{
	return scnprintf(buf, PAGE_SIZE, "0x%08x\n", 0x55);
}

static ssize_t frontpanel_ctrol_store(struct device *dev, struct device_attribute *attr,
				      const char *buf, size_t count)
{
	return store_cmd(dev, buf, count, "keyled:", FP_CMD_KEYLED, false);
}

static ssize_t drv_version_show(struct device *dev, struct device_attribute *attr, char *buf)
{
	return scnprintf(buf, PAGE_SIZE, "%x\n", FP_DRV_VERSION);
}

static ssize_t mcu_ver_show(struct device *dev, struct device_attribute *attr, char *buf)
{
	return scnprintf(buf, PAGE_SIZE, "%x\n", READ_ONCE(mcu_version));
}

static ssize_t power_off_store(struct device *dev, struct device_attribute *attr,
			       const char *buf, size_t count)
{
	return store_cmd(dev, buf, count, "power_off:", FP_CMD_POWER_OFF, true);
}

static ssize_t power_mode_show(struct device *dev, struct device_attribute *attr, char *buf)
{
	// With g_power_info 0x06345678, for example, the output is 34581678: 678 stays, bits 26-27 (1)
	// go to 12-13, bits 24-25 (2) to 18-19 and 345 to the top.
	return scnprintf(buf, PAGE_SIZE, "%x\n", fp_power_word(READ_ONCE(g_power_info)));
}

static ssize_t extern_gpio_ctrl_show(struct device *dev, struct device_attribute *attr, char *buf)
{
	return scnprintf(buf, PAGE_SIZE, "%x\n", 0);
}

static ssize_t extern_gpio_ctrl_store(struct device *dev, struct device_attribute *attr,
				      const char *buf, size_t count)
{
	return store_cmd(dev, buf, count, "extern_gpio_ctrl_store: ", FP_CMD_EXTERN_GPIO, false);
}

static DEVICE_ATTR(spi_test, 0660, spi_test_show, spi_test_store);
static DEVICE_ATTR(frontpanel_ctrol, 0660, frontpanel_ctrol_show, frontpanel_ctrol_store);
static DEVICE_ATTR(drv_version, 0660, drv_version_show, NULL);
static DEVICE_ATTR(mcu_ver, 0660, mcu_ver_show, NULL);
static DEVICE_ATTR(power_off, 0660, NULL, power_off_store);
static DEVICE_ATTR(power_mode, 0660, power_mode_show, NULL);
static DEVICE_ATTR(extern_gpio_ctrl, 0660, extern_gpio_ctrl_show, extern_gpio_ctrl_store);

static struct attribute *mxt_attrs[] = {
	&dev_attr_spi_test.attr,
	&dev_attr_frontpanel_ctrol.attr,
	&dev_attr_drv_version.attr,
	&dev_attr_mcu_ver.attr,
	&dev_attr_power_off.attr,
	&dev_attr_power_mode.attr,
	&dev_attr_extern_gpio_ctrl.attr,
	NULL,
};

static const struct attribute_group mxt_attr_group = {
	.attrs = mxt_attrs,
};

/* ---- platform driver ----------------------------------------------------- */

static void release_pins(STRU_SPI_SIM *s)
{
	// Only pins whose bit is set in requested are freed, so this also works after a probe that
	// stopped halfway.
	if (s->requested & BIT(PIN_CS))
		gpio_free(s->gpio_cs);
	if (s->requested & BIT(PIN_CLK))
		gpio_free(s->gpio_clk);
	if (s->requested & BIT(PIN_MOSI))
		gpio_free(s->gpio_mosi);
	if (s->requested & BIT(PIN_MISO))
		gpio_free(s->gpio_miso);
	if (s->requested & BIT(PIN_INT))
		gpio_free(s->spi_irq_gpio);
	s->requested = 0;
}

/*
 * Looks up and requests one pin. A line someone else holds is left alone
 * (freeing it would release the other owner's request).
 */
static int request_pin(struct device_node *np, STRU_SPI_SIM *s, int pin, const char *name,
		       int *gpio, int *flags)
{
	*gpio = t836_of_gpio(np, name, flags);
	if (!t836_gpio_valid(*gpio)) {
		pr_err("%s: %d is invalid\n", name, *gpio);
		return -ENODEV;
	}
	if (gpio_request(*gpio, name)) {
		pr_err("%s: %d request failed!\n", name, *gpio);
		return -ENODEV;
	}
	// Recorded only after the request succeeded, so release_pins gives back our own lines and no
	// others. All five pins held reads 0x1f.
	s->requested |= BIT(pin);
	return 0;
}

// The level driven first comes from the flags cell: 1 gives 0, anything else gives 1. A pin that
// cannot be requested is not driven, and probe then skips the remaining ones.
static int request_output(struct device_node *np, STRU_SPI_SIM *s, int pin, const char *name,
			  const char *finish, int *gpio, int *enable_value)
{
	int flags = 0;
	int rv = request_pin(np, s, pin, name, gpio, &flags);

	if (rv)
		return rv;
	*enable_value = t836_enable_value(flags);
	gpio_direction_output(*gpio, *enable_value);
	pr_info("%s gpio putout finish \n", finish);
	return 0;
}

/*
 * Releases everything the probe set up, in an order that leaves nothing
 * pointing into freed state: the interrupt, then the read work and its
 * queue, the Alt timer and the input device, the attributes, the pins.
 */
static void simulate_spi_teardown(struct platform_device *pdev)
{
	INPUT_DATA *data = platform_get_drvdata(pdev);
	STRU_SPI_SIM *s = data->sim_spi;

	// free_irq waits for a running handler, so no interrupt can queue the read work once it
	// returns. The flag covers a probe that went on without an interrupt.
	if (data->irq_requested)
		free_irq(s->spi_irq, s);
	data->irq_requested = false;
	WRITE_ONCE(g_input_data, NULL);
	cancel_delayed_work_sync(&data->pen_event_work);
	destroy_workqueue(data->input_workqueue);
	keypad_input_exit(data);
	// Removing the group waits for stores still running, and those drive pins; hence this comes
	// before release_pins.
	if (data->attr_group)
		sysfs_remove_group(&pdev->dev.kobj, &mxt_attr_group);
	data->attr_group = false;
	release_pins(s);
	platform_set_drvdata(pdev, NULL);
	// Only data is freed by hand; the pin set is device-managed and goes after the removal.
	kfree(data);
}

// Brings the link up in dependency order: memory, pins, published state, key input, interrupt,
// attributes, start command. Failures up to the pins abort the probe; later ones are only logged
// and the device stays bound.
static int simulate_spi_probe(struct platform_device *pdev)
{
	struct device_node *np = pdev->dev.of_node;
	INPUT_DATA *data;
	STRU_SPI_SIM *s;
	int flags = 0;
	int rv;

	data = kzalloc(sizeof(*data), GFP_KERNEL);
	if (!data)
		return -ENOMEM;
	INIT_DELAYED_WORK(&data->pen_event_work, pen_event_irq_work);
	data->input_workqueue = create_singlethread_workqueue("t836_frontpanel_workqueue");
	if (!data->input_workqueue) {
		kfree(data);
		return -ENOMEM;
	}

	pr_info("rockchip GPIO Test Program Probe\n");
	s = devm_kzalloc(&pdev->dev, sizeof(*s), GFP_KERNEL);
	if (!s) {
		pr_err("devm_kzalloc failed!\n");
		rv = -ENOMEM;
		goto fail;
	}
	data->sim_spi = s;

	rv = request_output(np, s, PIN_CS, "mcu-spi-cs", "cs", &s->gpio_cs, &s->cs_enable_value);
	if (!rv)
		rv = request_output(np, s, PIN_CLK, "mcu-spi-clk", "mcu-spi-clk",
				    &s->gpio_clk, &s->clk_enable_value);
	if (!rv)
		rv = request_output(np, s, PIN_MOSI, "mcu-spi-mosi", "mcu-spi-mosi",
				    &s->gpio_mosi, &s->mosi_enable_value);
	if (!rv) {
		rv = request_pin(np, s, PIN_MISO, "mcu-spi-miso", &s->gpio_miso, &flags);
		if (!rv) {
			gpio_direction_input(s->gpio_miso);
			pr_info("mcu-spi-miso gpio input finish \n");
		}
	}
	if (rv)
		goto fail;

	s->spi_irq_gpio = t836_of_gpio(np, "mcu-spi-int", &flags);
	if (!t836_gpio_valid(s->spi_irq_gpio)) {
		pr_err("mcu-spi-int: %d is invalid\n", s->spi_irq_gpio);
		rv = -ENODEV;
		goto fail;
	}
	// The flags cell of this pin serves as the trigger type for request_irq, not as an active-low
	// mark.
	s->spi_irq_mode = flags;
	s->spi_irq = gpio_to_irq(s->spi_irq_gpio);
	// A line without an interrupt does not fail the probe: 0 makes the code below skip the
	// requests, and commands can still be sent.
	if (s->spi_irq < 0)
		s->spi_irq = 0;
	if (s->spi_irq) {
		if (gpio_request(s->spi_irq_gpio, "mcu-spi-int")) {
			pr_err("mcu-spi-int: %d request failed!\n", s->spi_irq_gpio);
			rv = -ENODEV;
			goto fail;
		}
		s->requested |= BIT(PIN_INT);
		gpio_direction_input(s->spi_irq_gpio);
	}

	// Both pointers must be set before the interrupt and the attributes exist, since the handler
	// and attr_pins start from them.
	platform_set_drvdata(pdev, data);
	WRITE_ONCE(g_input_data, data);
	/* Without the key device the panel link still carries commands and the
	 * touch screen; say why the keys stay silent. */
	rv = keypad_input_init(data);
	if (rv)
		dev_err(&pdev->dev, "key input not registered (%d): panel keys are not reported\n", rv);

	if (s->spi_irq) {
		rv = request_irq(s->spi_irq, simulate_spi_isr, s->spi_irq_mode, "mcu-spi-int", s);
		if (rv)
			pr_err("Failed to request IRQ: %d\n", rv);
		else
			data->irq_requested = true;
	}

	if (sysfs_create_group(&pdev->dev.kobj, &mxt_attr_group))
		pr_err("%s:sysfs_create_group failed\n", "simulate_spi_probe");
	else
		data->attr_group = true;
	pr_info("rockchip irq gpio finish \n");

	// Sent last, so an interrupt that follows the start command already finds the handler and the
	// read work in place.
	send_cmd(s, FP_CMD_START, 0, false);
	return 0;

// Reached only before the state is published and before the interrupt and attributes exist, so
// pins, queue and memory are all there is to undo. s is NULL if its own allocation failed.
fail:
	if (s)
		release_pins(s);
	destroy_workqueue(data->input_workqueue);
	kfree(data);
	return rv;
}

T836_DEFINE_REMOVE(simulate_spi_remove, simulate_spi_teardown)

static const struct of_device_id simulate_spi_match_table[] = {
	{ .compatible = "rockchip,t836_simulate_spi" },
	{ },
};

static struct platform_driver simulate_spi_driver = {
	.probe = simulate_spi_probe,
	.remove = simulate_spi_remove,
	.driver = {
		.name = "t836_simulate_spi",
		.of_match_table = simulate_spi_match_table,
		.suppress_bind_attrs = true,
	},
};

int sim_spi_init(void)
{
	int rv;

	pr_info("sim_spi_init init!\n");
	rv = platform_driver_register(&simulate_spi_driver);
	pr_info("sim_spi_init return : %d \n", rv);
	sim_spi_registered = rv == 0;
	return rv;
}

/* Safe to call twice: the board I/O removal and the module exit both do. */
void sim_spi_exit(void)
{
	if (!sim_spi_registered)
		return;
	// Unregistering runs the teardown for a bound device before it returns.
	platform_driver_unregister(&simulate_spi_driver);
	sim_spi_registered = false;
}
