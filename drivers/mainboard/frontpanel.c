// SPDX-License-Identifier: GPL-2.0
/*
 * Decoder of the panel MCU's frames and the key input device "T836_KB & TP".
 * Panel keys arrive as a modifier plus a main key; encoder steps as left Alt
 * held over arrow or digit taps, Alt released 18 ticks after the last step.
 */
#include <linux/input.h>
#include <linux/input/mt.h>
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/spinlock.h>
#include <linux/timer.h>
#include <linux/version.h>

#include "frontpanel.h"
#include "frontpanel_logic.h"

// Turns frames from the panel MCU into input events, status values and log lines. input_read_data
// unpacks a frame and branches on its type: keys and encoder steps go through an fp_sink to the
// input device, while a version answer and power data end in mcu_version and g_power_info. Encoder
// steps share the Alt state in g_rotary with a timer, and rotary_lock keeps the two apart. Keys
// are dropped until keypad_input_init has set the input device, and keypad_input_exit must come
// after the last frame.
int fpga_log_level = 3;
u32 mcu_version;
u32 g_power_info;

// A higher fpga_log_level prints more: at 3, the levels 0, 1 and 3 used here all appear; at 0,
// only the panel's command error does.
#define FP_LOG(level, ...)						\
	do {								\
		if (READ_ONCE(fpga_log_level) >= (level))		\
			pr_info(__VA_ARGS__);				\
	} while (0)

static struct timer_list rotary_sw_mdfr;
static bool rotary_timer_ready;
/* The Alt flag, its reports and the step reports, against the timer. */
static DEFINE_SPINLOCK(rotary_lock);
static struct fp_rotary g_rotary;
static INPUT_DATA *t836_input_data;

static void sink_key(void *ctx, unsigned int code, int value)
{
	input_report_key(ctx, code, value);
}

static void sink_sync(void *ctx)
{
	input_sync(ctx);
}

static void sink_arm(void *ctx)
{
	// mod_timer moves a pending expiry, so each arming restarts the full FP_ALT_TICKS wait instead
	// of adding a second release.
	mod_timer(&rotary_sw_mdfr, jiffies + FP_ALT_TICKS);
}

static void make_sink(struct fp_sink *s, struct input_dev *dev)
{
	s->key = sink_key;
	s->sync = sink_sync;
	s->arm = sink_arm;
	s->ctx = dev;
}

static void rotary_sw_timer_handle(struct timer_list *t)
{
	struct fp_sink sink;
	unsigned long flags;

	FP_LOG(1, "[INPUT] %s enter!\n", "rotary_sw_timer_handle");
	spin_lock_irqsave(&rotary_lock, flags);
	if (t836_input_data && t836_input_data->input_dev) {
		make_sink(&sink, t836_input_data->input_dev);
		fp_rotary_expire(&g_rotary, &sink);
	}
	spin_unlock_irqrestore(&rotary_lock, flags);
}

int keypad_input_init(INPUT_DATA *data)
{
	struct input_dev *dev;
	unsigned int k;
	int rv;

	dev = input_allocate_device();
	if (!dev) {
		pr_err("input_allocate_device failed\n");
		return -ENOMEM;
	}
	data->input_dev = dev;
	t836_input_data = data;

	/* Touch capabilities are declared for the windowing system, never reported. */
	input_set_abs_params(dev, ABS_X, 0, 1920, 0, 0);
	input_set_abs_params(dev, ABS_Y, 0, 1080, 0, 0);
	input_set_abs_params(dev, ABS_MT_POSITION_X, 0, 1920, 0, 0);
	input_set_abs_params(dev, ABS_MT_POSITION_Y, 0, 1080, 0, 0);
	input_set_abs_params(dev, ABS_MT_TOUCH_MAJOR, 0, 255, 0, 0);
	input_set_abs_params(dev, ABS_MT_WIDTH_MAJOR, 0, 255, 0, 0);

	// The input core drops reports of key codes missing from keybit, so both code tables are
	// declared here; 0 means no code and is skipped.
	for (k = 0; k < FP_KEY_NUM; k++) {
		if (fp_keypad_keycode(k))
			__set_bit(fp_keypad_keycode(k), dev->keybit);
		if (fp_comb_keycode(k))
			__set_bit(fp_comb_keycode(k), dev->keybit);
	}
	__set_bit(BTN_TOUCH, dev->keybit);
	__set_bit(EV_KEY, dev->evbit);
	__set_bit(EV_ABS, dev->evbit);

	dev->name = "T836_KB & TP";
	// INPUT_MT_DIRECT makes the input core copy the ABS_MT_POSITION ranges to ABS_X and ABS_Y, so
	// those ranges must already be set.
	input_mt_init_slots(dev, 10, INPUT_MT_DIRECT);

	rv = input_register_device(dev);
	if (rv) {
		pr_err("ts-if: Could not register input device(touchscreen)!\n");
		input_free_device(dev);
		/* Key frames must not report to a freed device. */
		data->input_dev = NULL;
		return rv;
	}
	pr_info("input device register ok\n");
	g_rotary.rotary_sw_mdfr_pressed = 0;
	timer_setup(&rotary_sw_mdfr, rotary_sw_timer_handle, 0);
	rotary_timer_ready = true;
	return 0;
}

/* Called once no frame can be decoded any more (the work is cancelled). */
void keypad_input_exit(INPUT_DATA *data)
{
	unsigned long flags;

	// False when init failed before timer_setup. The synchronous delete waits for a running
	// handler, which takes rotary_lock, so holding that lock here would deadlock.
	if (rotary_timer_ready) {
#if LINUX_VERSION_CODE >= KERNEL_VERSION(6, 15, 0)
		timer_delete_sync(&rotary_sw_mdfr);
#else
		del_timer_sync(&rotary_sw_mdfr);
#endif
		rotary_timer_ready = false;
	}
	spin_lock_irqsave(&rotary_lock, flags);
	g_rotary.rotary_sw_mdfr_pressed = 0;
	t836_input_data = NULL;
	spin_unlock_irqrestore(&rotary_lock, flags);
	if (data->input_dev) {
		// Unregistering also releases keys still down, such as a held Alt, and drops the device
		// reference, so no input_free_device may follow.
		input_unregister_device(data->input_dev);
		data->input_dev = NULL;
	}
}

static void handle_ack(const u8 *rbuf)
{
	u32 value;
	u32 version = READ_ONCE(mcu_version);

	// version starts as a copy of mcu_version and is stored back only in the version case, so
	// other answers leave the global unchanged.
	switch (fp_ack(rbuf, &value, &version)) {
	case FP_ACK_KBD_RESET:
		FP_LOG(3, "[INPUT] kbd reset ok\n");
		break;
	case FP_ACK_CALIBRATE:
		FP_LOG(3, "[INPUT] get calibrate step %d\n", value);
		break;
	case FP_ACK_BUZZER_ON:
		FP_LOG(3, "[INPUT] buzzer on ok\n");
		break;
	case FP_ACK_BUZZER_OFF:
		FP_LOG(3, "[INPUT] buzzer off ok\n");
		break;
	case FP_ACK_VERSION:
		WRITE_ONCE(mcu_version, version);
		FP_LOG(3, "[INPUT] KMCU Version is %08x\n", value);
		break;
	case FP_ACK_KEYLED:
		FP_LOG(3, "[INPUT] keyled_status is %08x\n", value);
		break;
	case FP_ACK_TOUCH:
		FP_LOG(3, "[INPUT] MCU touch status is %d\n", value);
		break;
	case FP_ACK_BOARD:
		FP_LOG(3, "[INPUT] board_status is %08x\n", value);
		break;
	case FP_ACK_POWER_OFF:
		FP_LOG(3, "[INPUT] kmcu power off respond\n");
		break;
	case FP_ACK_ERR:
		FP_LOG(0, "[INPUT] panel cmd ERR\n");
		break;
	}
}

int input_read_data(INPUT_DATA *priv, const u8 *rbuf)
{
	struct package_data p;
	struct fp_sink sink;
	unsigned long flags;

	fp_unpack(rbuf, &p);
	// A zero flag is the one case reported as an error; dropped keys and unused types still return
	// 0.
	if (!p.flag)
		return -EPROTO;

	switch (p.event_type) {
	case FP_EV_KEY:
		FP_LOG(3, "[INPUT] key   :---------------%d %s\n", p.raw[0], p.direction ? "Down" : "Up");
		if (!priv->input_dev) {
			pr_info("[INPUT] no input device, key %d dropped\n", p.raw[0]);
			break;
		}
		make_sink(&sink, priv->input_dev);
		if (fp_key_frame(&sink, p.raw[0], p.direction))
			pr_info("[INPUT] key %d has no key code, dropped\n", p.raw[0]);
		break;
	case FP_EV_ROTARY:
		FP_LOG(3, "[INPUT] rotate:---------------%d_%s\n", p.raw[0], p.direction ? "Left" : "Right");
		// Without a code for this encoder and direction the step ends here, leaving the Alt state
		// and its timer untouched.
		if (!fp_encoder_code(p.raw[0], p.direction))
			break;
		if (!priv->input_dev) {
			pr_info("[INPUT] no input device, rotary %d dropped\n", p.raw[0]);
			break;
		}
		make_sink(&sink, priv->input_dev);
		// Held over the whole step so that the timer cannot release Alt between its press and the
		// tap that needs it.
		spin_lock_irqsave(&rotary_lock, flags);
		fp_rotary_step(&g_rotary, &sink, p.raw[0], p.direction);
		spin_unlock_irqrestore(&rotary_lock, flags);
		break;
	case FP_EV_ACK:
		handle_ack(rbuf);
		break;
	case FP_EV_POWER:
		WRITE_ONCE(g_power_info, fp_data(&p));
		break;
	default:
		/* Positions and unknown types are not used. */
		break;
	}
	return 0;
}
