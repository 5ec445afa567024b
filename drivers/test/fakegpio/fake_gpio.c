// SPDX-License-Identifier: GPL-2.0
/*
 * Test-only GPIO chip for the boot test of the board drivers; never shipped.
 *
 * Lines with interrupts at a fixed base below 512, driven from the guest's
 * test program through debugfs:
 *   /sys/kernel/debug/fake_gpio/ctl   write "set L V" (drive input line L to
 *                                      level V; an edge or level matching the
 *                                      line's trigger type raises its
 *                                      interrupt), "fire L" (raise it
 *                                      whatever the level), "clear" (empty
 *                                      the set log)
 *   /sys/kernel/debug/fake_gpio/state "L in|out V type masked" per line
 *   /sys/kernel/debug/fake_gpio/log   every set of an output line, also to
 *                                      an unchanged level: "ns L V"
 *
 * It also plays the front panel's MCU on the lines given by the mcu_*
 * parameters: it follows chip select and clock, shifts MOSI in and MISO out
 * in SPI mode 1, and records every transfer:
 *   ctl "mcu_frame B0 .. B6"  load a 7-byte frame (hexadecimal) and raise
 *                              the MCU's interrupt line; the frame is shifted
 *                              out in every transfer until a read (MOSI
 *                              00 01 .. 06) has taken it
 *   /sys/kernel/debug/fake_gpio/mcu_log      "BITS B0 .. B6" per transfer
 *   /sys/kernel/debug/fake_gpio/mcu_pending  1 while a frame waits
 */
#include <linux/debugfs.h>
#include <linux/gpio/driver.h>
#include <linux/interrupt.h>
#include <linux/irq.h>
#include <linux/irqdomain.h>
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/of.h>
#include <linux/platform_device.h>
#include <linux/seq_file.h>
#include <linux/slab.h>
#include <linux/spinlock.h>
#include <linux/timekeeping.h>
#include <linux/uaccess.h>
#include <linux/version.h>

// Simulates a 64-line GPIO and interrupt controller in memory, with a panel MCU wired to some of
// its lines. Driver calls enter through the gpio_chip callbacks; sets of the MCU's lines go to
// mcu_pin, which decodes the edges, and other sets go to a log. The test enters through debugfs,
// where a ctl write drives a line or loads an MCU frame and runs the mapped interrupt handler. The
// logs and the MCU state change under fg->lock, which must not be held while an interrupt is
// raised, as its handler may call back into the chip.
#define FAKE_NGPIO 64
#define FAKE_LOG_SIZE 512
#define MCU_LOG_SIZE 1024
#define MCU_FRAME 7

// With 64 lines the default covers GPIOs 400-463, inside the 0-511 that t836_gpio_valid accepts.
static int base = 400;
module_param(base, int, 0444);
MODULE_PARM_DESC(base, "first GPIO number of the chip");
// Offsets within the chip, not GPIO numbers: at base 400 chip select is GPIO 416.
static int mcu_cs = 16, mcu_clk = 17, mcu_mosi = 18, mcu_miso = 19, mcu_int = 20;
module_param(mcu_cs, int, 0444);
module_param(mcu_clk, int, 0444);
module_param(mcu_mosi, int, 0444);
module_param(mcu_miso, int, 0444);
module_param(mcu_int, int, 0444);

// One finished transfer. bits counts every clock, even past 56, while rx keeps only the first 7
// bytes.
struct mcu_transfer {
	unsigned int bits;
	u8 rx[MCU_FRAME];
};

/* The emulated panel MCU: an SPI mode 1 slave. */
struct fake_mcu {
	bool active;             /* chip select low */
	unsigned int bits;       /* bits clocked in this transfer */
	u8 rx[MCU_FRAME];
	u8 tx[MCU_FRAME];
	// Set by an mcu_frame command and cleared only by a full read, so commands sent in between do
	// not lose the frame.
	bool tx_loaded;
	struct mcu_transfer log[MCU_LOG_SIZE];
	unsigned int log_len;
};

// value is the current level in either direction. type holds the IRQ_TYPE_* bits and decides in
// fake_drive_input whether a write raises the interrupt.
struct fake_line {
	int value;
	bool out;
	bool masked;
	unsigned int type;
};

struct fake_log_entry {
	u64 ns;
	unsigned int line;
	int value;
};

struct fake_gpio {
	struct gpio_chip gc;
	struct irq_domain *domain;
	spinlock_t lock;
	struct fake_line lines[FAKE_NGPIO];
	struct fake_log_entry log[FAKE_LOG_SIZE];
	unsigned int log_len;
	struct fake_mcu mcu;
	struct dentry *dir;
};

// Called under fg->lock. Once 512 entries are stored, further sets are dropped until a clear
// command, so the log keeps the oldest.
static void fake_log_set(struct fake_gpio *fg, unsigned int line, int value)
{
	if (fg->log_len < FAKE_LOG_SIZE) {
		fg->log[fg->log_len].ns = ktime_get_ns();
		fg->log[fg->log_len].line = line;
		fg->log[fg->log_len].value = value;
		fg->log_len++;
	}
}

static int fake_get(struct gpio_chip *gc, unsigned int offset)
{
	struct fake_gpio *fg = gpiochip_get_data(gc);

	return READ_ONCE(fg->lines[offset].value);
}

// Must match the bytes the link driver's read work sends; otherwise its reads would leave a loaded
// frame pending.
static const u8 mcu_read_tx[MCU_FRAME] = { 0, 1, 2, 3, 4, 5, 6 };

/* Follows the master's chip select and clock; called under fg->lock. */
static void mcu_pin(struct fake_gpio *fg, unsigned int offset, int old, int value)
{
	struct fake_mcu *m = &fg->mcu;

	if (offset == mcu_cs) {
		if (old && !value) {
			m->active = true;
			m->bits = 0;
			memset(m->rx, 0, sizeof(m->rx));
		} else if (!old && value && m->active) {
			m->active = false;
			if (m->log_len < MCU_LOG_SIZE) {
				m->log[m->log_len].bits = m->bits;
				memcpy(m->log[m->log_len].rx, m->rx, MCU_FRAME);
				m->log_len++;
			}
			// A frame counts as taken only after exactly 56 bits with the read pattern on MOSI. A
			// command transfer, which starts with C0, leaves it loaded for the next read.
			if (m->bits == 8 * MCU_FRAME && !memcmp(m->rx, mcu_read_tx, MCU_FRAME))
				m->tx_loaded = false;
		}
	} else if (offset == mcu_clk && m->active) {
		// Both edges of a clock use the same index, because bits advances only on the falling one.
		unsigned int bit = m->bits;

		if (!old && value) {
			/* Mode 1: the slave drives its next bit after the rising edge. */
			int miso = 0;

			// Most significant bit first: bit 10 is tx[1] shifted right by 5. Without a frame, or
			// past its 7 bytes, MISO reads 0.
			if (m->tx_loaded && bit < 8 * MCU_FRAME)
				miso = (m->tx[bit / 8] >> (7 - bit % 8)) & 1;
			// Written directly, as fg->lock is already held and fake_set would take it again. The
			// level stays until the next rising edge, so the master's read after the falling edge
			// sees it.
			fg->lines[mcu_miso].value = miso;
		} else if (old && !value) {
			/* ... and samples MOSI after the falling edge. */
			if (bit < 8 * MCU_FRAME && fg->lines[mcu_mosi].value)
				m->rx[bit / 8] |= 1 << (7 - bit % 8);
			m->bits++;
		}
	}
}

// These lines stay out of the set log. One 7-byte transfer makes 170 sets (112 clock, 56 MOSI, 2
// chip select), so a fourth transfer would overrun its 512 entries.
static bool is_mcu_line(unsigned int offset)
{
	return offset == mcu_cs || offset == mcu_clk || offset == mcu_mosi;
}

static void fake_set(struct gpio_chip *gc, unsigned int offset, int value)
{
	struct fake_gpio *fg = gpiochip_get_data(gc);
	unsigned long flags;
	int old;

	spin_lock_irqsave(&fg->lock, flags);
	old = fg->lines[offset].value;
	fg->lines[offset].value = !!value;
	if (is_mcu_line(offset))
		mcu_pin(fg, offset, old, !!value);
	else
		fake_log_set(fg, offset, !!value);
	spin_unlock_irqrestore(&fg->lock, flags);
}

static int fake_direction_input(struct gpio_chip *gc, unsigned int offset)
{
	struct fake_gpio *fg = gpiochip_get_data(gc);

	fg->lines[offset].out = false;
	return 0;
}

// The first level goes through fake_set, so it is logged or seen by the MCU like any later set.
static int fake_direction_output(struct gpio_chip *gc, unsigned int offset, int value)
{
	struct fake_gpio *fg = gpiochip_get_data(gc);

	fg->lines[offset].out = true;
	fake_set(gc, offset, value);
	return 0;
}

static int fake_get_direction(struct gpio_chip *gc, unsigned int offset)
{
	struct fake_gpio *fg = gpiochip_get_data(gc);

	return fg->lines[offset].out ? 0 : 1;
}

static int fake_to_irq(struct gpio_chip *gc, unsigned int offset)
{
	struct fake_gpio *fg = gpiochip_get_data(gc);

	return irq_create_mapping(fg->domain, offset);
}

// Masking only sets a flag that fake_fire tests. An interrupt raised meanwhile is lost, not held
// until unmasking.
static void fake_irq_mask(struct irq_data *d)
{
	struct fake_gpio *fg = irq_data_get_irq_chip_data(d);

	fg->lines[irqd_to_hwirq(d)].masked = true;
}

static void fake_irq_unmask(struct irq_data *d)
{
	struct fake_gpio *fg = irq_data_get_irq_chip_data(d);

	fg->lines[irqd_to_hwirq(d)].masked = false;
}

static int fake_irq_set_type(struct irq_data *d, unsigned int type)
{
	struct fake_gpio *fg = irq_data_get_irq_chip_data(d);

	fg->lines[irqd_to_hwirq(d)].type = type & IRQ_TYPE_SENSE_MASK;
	return 0;
}

static struct irq_chip fake_irq_chip = {
	.name = "fake-gpio",
	.irq_mask = fake_irq_mask,
	.irq_unmask = fake_irq_unmask,
	.irq_set_type = fake_irq_set_type,
};

static int fake_irq_map(struct irq_domain *d, unsigned int virq, irq_hw_number_t hw)
{
	irq_set_chip_data(virq, d->host_data);
	// handle_simple_irq needs no acknowledge callback, and fake_irq_chip has none.
	irq_set_chip_and_handler(virq, &fake_irq_chip, handle_simple_irq);
	return 0;
}

static const struct irq_domain_ops fake_irq_ops = {
	.map = fake_irq_map,
	.xlate = irq_domain_xlate_twocell,
};

/* Runs the line's handler as the interrupt controller would. */
static void fake_fire(struct fake_gpio *fg, unsigned int line)
{
	unsigned int virq = irq_find_mapping(fg->domain, line);
	unsigned long flags;

	// virq is 0 while the line has no mapping, so raising an unused line does nothing.
	if (!virq || fg->lines[line].masked)
		return;
	// generic_handle_irq expects interrupts off, but the caller is a debugfs write in process
	// context.
	local_irq_save(flags);
	generic_handle_irq(virq);
	local_irq_restore(flags);
}

static void fake_drive_input(struct fake_gpio *fg, unsigned int line, int value)
{
	struct fake_line *l = &fg->lines[line];
	int old = l->value;
	bool fire;

	value = !!value;
	WRITE_ONCE(l->value, value);
	// Edge types compare old and new; level types look at the new value only. Writing "set 5 1"
	// twice from low raises a rising-edge line once but a level-high line twice, and a held level
	// does not fire again by itself.
	fire = ((l->type & IRQ_TYPE_EDGE_RISING) && !old && value) ||
	       ((l->type & IRQ_TYPE_EDGE_FALLING) && old && !value) ||
	       ((l->type & IRQ_TYPE_LEVEL_HIGH) && value) ||
	       ((l->type & IRQ_TYPE_LEVEL_LOW) && !value);
	if (fire)
		fake_fire(fg, line);
}

static ssize_t fake_ctl_write(struct file *file, const char __user *ubuf,
			      size_t count, loff_t *ppos)
{
	struct fake_gpio *fg = file->private_data;
	char buf[128];
	unsigned int line;
	unsigned int b[MCU_FRAME];
	int value;

	if (count >= sizeof(buf))
		return -EINVAL;
	if (copy_from_user(buf, ubuf, count))
		return -EFAULT;
	buf[count] = '\0';

	if (sscanf(buf, "set %u %d", &line, &value) == 2 && line < FAKE_NGPIO) {
		fake_drive_input(fg, line, value);
	} else if (sscanf(buf, "fire %u", &line) == 1 && line < FAKE_NGPIO) {
		fake_fire(fg, line);
	} else if (sscanf(buf, "mcu_frame %x %x %x %x %x %x %x", &b[0], &b[1], &b[2],
			  &b[3], &b[4], &b[5], &b[6]) == MCU_FRAME) {
		unsigned long flags;
		int i;

		spin_lock_irqsave(&fg->lock, flags);
		for (i = 0; i < MCU_FRAME; i++)
			fg->mcu.tx[i] = (u8)b[i];
		fg->mcu.tx_loaded = true;
		spin_unlock_irqrestore(&fg->lock, flags);
		// Raised after the unlock: the handler may set a line, and fake_set takes the same lock.
		if (mcu_int >= 0 && mcu_int < FAKE_NGPIO)
			fake_fire(fg, mcu_int);
	} else if (!strncmp(buf, "clear", 5)) {
		unsigned long flags;

		// Empties both logs together; a frame still waiting is kept.
		spin_lock_irqsave(&fg->lock, flags);
		fg->log_len = 0;
		fg->mcu.log_len = 0;
		spin_unlock_irqrestore(&fg->lock, flags);
	} else {
		return -EINVAL;
	}
	return count;
}

static const struct file_operations fake_ctl_fops = {
	.owner = THIS_MODULE,
	.open = simple_open,
	.write = fake_ctl_write,
};

static int fake_state_show(struct seq_file *s, void *unused)
{
	struct fake_gpio *fg = s->private;
	int i;

	for (i = 0; i < FAKE_NGPIO; i++)
		seq_printf(s, "%d %s %d %u %d\n", i, fg->lines[i].out ? "out" : "in",
			   fg->lines[i].value, fg->lines[i].type, fg->lines[i].masked);
	return 0;
}
DEFINE_SHOW_ATTRIBUTE(fake_state);

static int fake_log_show(struct seq_file *s, void *unused)
{
	struct fake_gpio *fg = s->private;
	unsigned long flags;
	unsigned int i, n;
	struct fake_log_entry *copy;

	// Allocated before the lock, since GFP_KERNEL may sleep. Only the memcpy runs with interrupts
	// off; the slower formatting works on the copy afterwards.
	copy = kmalloc_array(FAKE_LOG_SIZE, sizeof(*copy), GFP_KERNEL);
	if (!copy)
		return -ENOMEM;
	spin_lock_irqsave(&fg->lock, flags);
	n = fg->log_len;
	memcpy(copy, fg->log, n * sizeof(*copy));
	spin_unlock_irqrestore(&fg->lock, flags);
	for (i = 0; i < n; i++)
		seq_printf(s, "%llu %u %d\n", copy[i].ns, copy[i].line, copy[i].value);
	kfree(copy);
	return 0;
}
DEFINE_SHOW_ATTRIBUTE(fake_log);

static int fake_mcu_log_show(struct seq_file *s, void *unused)
{
	struct fake_gpio *fg = s->private;
	struct mcu_transfer *copy;
	unsigned long flags;
	unsigned int i, n;

	copy = kmalloc_array(MCU_LOG_SIZE, sizeof(*copy), GFP_KERNEL);
	if (!copy)
		return -ENOMEM;
	spin_lock_irqsave(&fg->lock, flags);
	n = fg->mcu.log_len;
	memcpy(copy, fg->mcu.log, n * sizeof(*copy));
	spin_unlock_irqrestore(&fg->lock, flags);
	for (i = 0; i < n; i++)
		seq_printf(s, "%u %02x %02x %02x %02x %02x %02x %02x\n", copy[i].bits,
			   copy[i].rx[0], copy[i].rx[1], copy[i].rx[2], copy[i].rx[3],
			   copy[i].rx[4], copy[i].rx[5], copy[i].rx[6]);
	kfree(copy);
	return 0;
}
DEFINE_SHOW_ATTRIBUTE(fake_mcu_log);

static int fake_mcu_pending_show(struct seq_file *s, void *unused)
{
	struct fake_gpio *fg = s->private;

	// Drops to 0 once chip select rises after a complete read, so polling it shows when the driver
	// has fetched the frame.
	seq_printf(s, "%d\n", READ_ONCE(fg->mcu.tx_loaded) ? 1 : 0);
	return 0;
}
DEFINE_SHOW_ATTRIBUTE(fake_mcu_pending);

static int fake_probe(struct platform_device *pdev)
{
	struct fake_gpio *fg;
	int i, rv;

	fg = devm_kzalloc(&pdev->dev, sizeof(*fg), GFP_KERNEL);
	if (!fg)
		return -ENOMEM;
	spin_lock_init(&fg->lock);
	// Lines start masked; the kernel unmasks one when its interrupt is requested, so anything
	// raised earlier is dropped.
	for (i = 0; i < FAKE_NGPIO; i++)
		fg->lines[i].masked = true;
	/* Chip select idles high before anyone drives it. */
	if (mcu_cs >= 0 && mcu_cs < FAKE_NGPIO)
		fg->lines[mcu_cs].value = 1;

	// Created before the chip is registered, because fake_to_irq may be called as soon as the
	// lines are visible.
	fg->domain = irq_domain_add_linear(pdev->dev.of_node, FAKE_NGPIO,
					   &fake_irq_ops, fg);
	if (!fg->domain)
		return -ENOMEM;

	fg->gc.label = "fake-gpio";
	fg->gc.parent = &pdev->dev;
	fg->gc.owner = THIS_MODULE;
	fg->gc.base = base;
	fg->gc.ngpio = FAKE_NGPIO;
	fg->gc.can_sleep = false;
	fg->gc.get = fake_get;
	fg->gc.set = fake_set;
	fg->gc.direction_input = fake_direction_input;
	fg->gc.direction_output = fake_direction_output;
	fg->gc.get_direction = fake_get_direction;
	fg->gc.to_irq = fake_to_irq;

	rv = gpiochip_add_data(&fg->gc, fg);
	if (rv) {
		irq_domain_remove(fg->domain);
		return rv;
	}
	platform_set_drvdata(pdev, fg);

	fg->dir = debugfs_create_dir("fake_gpio", NULL);
	debugfs_create_file("ctl", 0200, fg->dir, fg, &fake_ctl_fops);
	debugfs_create_file("state", 0444, fg->dir, fg, &fake_state_fops);
	debugfs_create_file("log", 0444, fg->dir, fg, &fake_log_fops);
	debugfs_create_file("mcu_log", 0444, fg->dir, fg, &fake_mcu_log_fops);
	debugfs_create_file("mcu_pending", 0444, fg->dir, fg, &fake_mcu_pending_fops);
	dev_info(&pdev->dev, "fake gpio chip at base %d\n", base);
	return 0;
}

static int fake_remove(struct platform_device *pdev)
{
	struct fake_gpio *fg = platform_get_drvdata(pdev);
	int i;

	// The order matters: first no more commands can arrive, then the chip goes, and only then the
	// mappings and their domain, since a domain should hold no mappings when it is removed.
	debugfs_remove_recursive(fg->dir);
	gpiochip_remove(&fg->gc);
	for (i = 0; i < FAKE_NGPIO; i++) {
		unsigned int virq = irq_find_mapping(fg->domain, i);

		if (virq)
			irq_dispose_mapping(virq);
	}
	irq_domain_remove(fg->domain);
	return 0;
}

static const struct of_device_id fake_match[] = {
	{ .compatible = "korvanta,fake-gpio" },
	{ },
};

static struct platform_driver fake_driver = {
	.probe = fake_probe,
	.remove = fake_remove,
	.driver = {
		.name = "fake-gpio",
		.of_match_table = fake_match,
	},
};
module_platform_driver(fake_driver);

MODULE_LICENSE("GPL");
MODULE_DESCRIPTION("test-only GPIO chip with interrupts for the boot test");
