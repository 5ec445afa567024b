/*
 * Pure logic of the front-panel link and its key input: frame CRC and
 * coding, the power word, acknowledgements, the key and encoder tables and
 * sequences, and the bit-banged SPI engine. No kernel calls: pins, input
 * reports and the Alt timer are reached through small callback tables, so the
 * user-space logic test runs exactly this code against a software SPI slave,
 * a recording input sink and a fake tick clock.
 */
#ifndef FRONTPANEL_LOGIC_H
#define FRONTPANEL_LOGIC_H

#include "t836_types.h"

#ifdef __KERNEL__
#include <linux/input.h>
#else
#include <linux/input-event-codes.h>
#endif

#define FP_FRAME_LEN 7
#define FP_CRC_LEN 6
#define FP_KEY_NUM 60
#define FP_ALT_TICKS 18         /* the encoders' Alt is released this many ticks after the last step */
#define FP_DRV_VERSION 0x104

/* Event types of byte 0, bits 4-6. */
enum {
	FP_EV_KEY = 1,
	FP_EV_POS = 2,
	FP_EV_ROTARY = 3,
	FP_EV_ACK = 4,
	FP_EV_POWER = 5,
};

/* Command codes of frames to the panel MCU. */
enum {
	FP_CMD_KEYLED = 4,
	FP_CMD_START = 5,
	FP_CMD_POWER_OFF = 8,
	FP_CMD_EXTERN_GPIO = 9,
};

/* CRC-8/MAXIM (reflected 0x8C, start 0, no final XOR) over nbytes. */
static inline u8 crc8_cal(const u8 *pdata, u16 nbytes)
{
	static const u8 crc8_tab[256] = {
		0x00, 0x5e, 0xbc, 0xe2, 0x61, 0x3f, 0xdd, 0x83,
		0xc2, 0x9c, 0x7e, 0x20, 0xa3, 0xfd, 0x1f, 0x41,
		0x9d, 0xc3, 0x21, 0x7f, 0xfc, 0xa2, 0x40, 0x1e,
		0x5f, 0x01, 0xe3, 0xbd, 0x3e, 0x60, 0x82, 0xdc,
		0x23, 0x7d, 0x9f, 0xc1, 0x42, 0x1c, 0xfe, 0xa0,
		0xe1, 0xbf, 0x5d, 0x03, 0x80, 0xde, 0x3c, 0x62,
		0xbe, 0xe0, 0x02, 0x5c, 0xdf, 0x81, 0x63, 0x3d,
		0x7c, 0x22, 0xc0, 0x9e, 0x1d, 0x43, 0xa1, 0xff,
		0x46, 0x18, 0xfa, 0xa4, 0x27, 0x79, 0x9b, 0xc5,
		0x84, 0xda, 0x38, 0x66, 0xe5, 0xbb, 0x59, 0x07,
		0xdb, 0x85, 0x67, 0x39, 0xba, 0xe4, 0x06, 0x58,
		0x19, 0x47, 0xa5, 0xfb, 0x78, 0x26, 0xc4, 0x9a,
		0x65, 0x3b, 0xd9, 0x87, 0x04, 0x5a, 0xb8, 0xe6,
		0xa7, 0xf9, 0x1b, 0x45, 0xc6, 0x98, 0x7a, 0x24,
		0xf8, 0xa6, 0x44, 0x1a, 0x99, 0xc7, 0x25, 0x7b,
		0x3a, 0x64, 0x86, 0xd8, 0x5b, 0x05, 0xe7, 0xb9,
		0x8c, 0xd2, 0x30, 0x6e, 0xed, 0xb3, 0x51, 0x0f,
		0x4e, 0x10, 0xf2, 0xac, 0x2f, 0x71, 0x93, 0xcd,
		0x11, 0x4f, 0xad, 0xf3, 0x70, 0x2e, 0xcc, 0x92,
		0xd3, 0x8d, 0x6f, 0x31, 0xb2, 0xec, 0x0e, 0x50,
		0xaf, 0xf1, 0x13, 0x4d, 0xce, 0x90, 0x72, 0x2c,
		0x6d, 0x33, 0xd1, 0x8f, 0x0c, 0x52, 0xb0, 0xee,
		0x32, 0x6c, 0x8e, 0xd0, 0x53, 0x0d, 0xef, 0xb1,
		0xf0, 0xae, 0x4c, 0x12, 0x91, 0xcf, 0x2d, 0x73,
		0xca, 0x94, 0x76, 0x28, 0xab, 0xf5, 0x17, 0x49,
		0x08, 0x56, 0xb4, 0xea, 0x69, 0x37, 0xd5, 0x8b,
		0x57, 0x09, 0xeb, 0xb5, 0x36, 0x68, 0x8a, 0xd4,
		0x95, 0xcb, 0x29, 0x77, 0xf4, 0xaa, 0x48, 0x16,
		0xe9, 0xb7, 0x55, 0x0b, 0x88, 0xd6, 0x34, 0x6a,
		0x2b, 0x75, 0x97, 0xc9, 0x4a, 0x14, 0xf6, 0xa8,
		0x74, 0x2a, 0xc8, 0x96, 0x15, 0x4b, 0xa9, 0xf7,
		0xb6, 0xe8, 0x0a, 0x54, 0xd7, 0x89, 0x6b, 0x35,
	};
	u8 crc = 0;

	while (nbytes--)
		crc = crc8_tab[crc ^ *pdata++];
	return crc;
}

/* One 7-byte frame, the same layout in both directions. */
struct package_data {
	u8 direction;   /* byte 0 bit 0 */
	u8 index;       /* byte 0 bits 1-3 */
	u8 event_type;  /* byte 0 bits 4-6 */
	u8 flag;        /* byte 0 bit 7 */
	u8 raw[4];      /* bytes 1-4: data / pos / key / rotate / ack */
	u8 ext_type;    /* byte 5 */
	u8 crc_data;    /* byte 6 */
};

static inline void fp_unpack(const u8 *b, struct package_data *p)
{
	p->direction = b[0] & 1;
	p->index = (b[0] >> 1) & 7;
	p->event_type = (b[0] >> 4) & 7;
	p->flag = (b[0] >> 7) & 1;
	p->raw[0] = b[1];
	p->raw[1] = b[2];
	p->raw[2] = b[3];
	p->raw[3] = b[4];
	p->ext_type = b[5];
	p->crc_data = b[6];
}

/* The data word of bytes 1-4, little-endian. */
static inline u32 fp_data(const struct package_data *p)
{
	return (u32)p->raw[0] | ((u32)p->raw[1] << 8) | ((u32)p->raw[2] << 16) |
	       ((u32)p->raw[3] << 24);
}

static inline int fp_crc_ok(const u8 *frame)
{
	return crc8_cal(frame, FP_CRC_LEN) == frame[6];
}

/* A command frame: C0, the code, the value little-endian, no CRC. */
static inline void fp_build_cmd(u8 *buf, u8 code, u32 value)
{
	buf[0] = 0xC0;
	buf[1] = code;
	buf[2] = (u8)value;
	buf[3] = (u8)(value >> 8);
	buf[4] = (u8)(value >> 16);
	buf[5] = (u8)(value >> 24);
	buf[6] = 0;
}

/*
 * The power word as the program reads it: bits 0-11 stay, 26-27 move to
 * 12-13, 24-25 to 18-19, 12-23 to 20-31; 14-17 are 0, 28-31 are dropped.
 */
static inline u32 fp_power_word(u32 p)
{
	return (p & 0xfffu) |
	       (((p >> 26) & 0x3u) << 12) |
	       (((p >> 24) & 0x3u) << 18) |
	       (((p >> 12) & 0xfffu) << 20);
}

/* ---- acknowledgements ---- */

enum fp_ack_msg {
	FP_ACK_KBD_RESET,
	FP_ACK_CALIBRATE,
	FP_ACK_BUZZER_ON,
	FP_ACK_BUZZER_OFF,
	FP_ACK_VERSION,
	FP_ACK_KEYLED,
	FP_ACK_TOUCH,
	FP_ACK_BOARD,
	FP_ACK_POWER_OFF,
	FP_ACK_ERR,
};

/*
 * Decodes an acknowledgement (ack_type = byte 1, ack_data = bytes 2-4):
 * the message to log and its value. Only the version is kept (returned
 * through *mcu_version); the other states are only logged.
 */
static inline enum fp_ack_msg fp_ack(const u8 *frame, u32 *value, u32 *mcu_version)
{
	const u8 *d = frame + 2;
	u32 word16 = (u32)d[0] + 256u * d[1];

	*value = 0;
	switch (frame[1]) {
	case 0:
		return FP_ACK_KBD_RESET;
	case 1:
		*value = d[0] == 255 ? 255 : d[0] + 1u;
		return FP_ACK_CALIBRATE;
	case 2:
		return d[0] == 1 ? FP_ACK_BUZZER_ON : FP_ACK_BUZZER_OFF;
	case 3:
		*value = word16;
		*mcu_version = word16;
		return FP_ACK_VERSION;
	case 4:
		*value = word16;
		return FP_ACK_KEYLED;
	case 6:
		*value = d[0];
		return FP_ACK_TOUCH;
	case 7:
		*value = word16;
		return FP_ACK_BOARD;
	case 8:
		return FP_ACK_POWER_OFF;
	default:
		return FP_ACK_ERR;
	}
}

/* ---- keys and encoders ---- */

/* Modifier of each panel key (0: none). */
static inline u32 fp_comb_keycode(unsigned int k)
{
	if (k >= 1 && k <= 40)
		return KEY_LEFTCTRL;
	if (k >= 41 && k <= 43)
		return KEY_LEFTALT;
	return 0;
}

/* Main key of each panel key (0: none). */
static inline u32 fp_keypad_keycode(unsigned int k)
{
	static const u32 keypad_keycode[FP_KEY_NUM] = {
		0, KEY_1, KEY_2, KEY_3, KEY_4, KEY_5, KEY_6, KEY_7, KEY_8, KEY_9,
		KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_ENTER, KEY_ESC,
		KEY_F, KEY_G, KEY_H, KEY_I, KEY_J, KEY_K, KEY_L, KEY_M, KEY_P,
		KEY_S, KEY_V, KEY_W, KEY_N, 0, KEY_O, 0, KEY_Q, 0, KEY_R,
		/* 35 to 59: modifier alone or nothing */
	};

	return k < FP_KEY_NUM ? keypad_keycode[k] : 0;
}

/* Key of an encoder step: direction 1 ("Left") or 0 ("Right"); 0 for no encoder. */
static inline u32 fp_encoder_code(unsigned int encoder, int direction)
{
	static const u32 left[4] = { KEY_UP, KEY_2, KEY_5, KEY_LEFT };
	static const u32 right[4] = { KEY_DOWN, KEY_1, KEY_4, KEY_RIGHT };

	if (encoder < 1 || encoder > 4)
		return 0;
	return direction ? left[encoder - 1] : right[encoder - 1];
}

/* Where reports go: the input device in the module, a recorder in the test. */
struct fp_sink {
	void (*key)(void *ctx, unsigned int code, int value);
	void (*sync)(void *ctx);
	void (*arm)(void *ctx);         /* (re)arm the Alt release timer */
	void *ctx;
};

/*
 * A key frame: modifier down, key down on a press; key up, modifier up on a
 * release; each report followed by its own synchronisation. Key numbers the
 * tables do not cover are refused (-EINVAL) and never index them.
 */
static inline int fp_key_frame(const struct fp_sink *s, unsigned int k, int pressed)
{
	u32 comb, main_key;

	if (k >= FP_KEY_NUM)
		return -EINVAL;
	comb = fp_comb_keycode(k);
	main_key = fp_keypad_keycode(k);
	if (pressed) {
		if (comb) {
			s->key(s->ctx, comb, 1);
			s->sync(s->ctx);
		}
		if (main_key) {
			s->key(s->ctx, main_key, 1);
			s->sync(s->ctx);
		}
	} else {
		if (main_key) {
			s->key(s->ctx, main_key, 0);
			s->sync(s->ctx);
		}
		if (comb) {
			s->key(s->ctx, comb, 0);
			s->sync(s->ctx);
		}
	}
	return 0;
}

/* Alt held by the encoders; the caller holds the lock it shares with the timer. */
struct fp_rotary {
	int rotary_sw_mdfr_pressed;
};

/*
 * One encoder step: Alt down unless held, re-arm the Alt release, then a
 * tap of the step's key. Encoders outside 1-4 are refused (-EINVAL).
 */
static inline int fp_rotary_step(struct fp_rotary *r, const struct fp_sink *s,
				 unsigned int encoder, int direction)
{
	u32 code = fp_encoder_code(encoder, direction);

	if (!code)
		return -EINVAL;
	if (!r->rotary_sw_mdfr_pressed) {
		r->rotary_sw_mdfr_pressed = 1;
		s->key(s->ctx, KEY_LEFTALT, 1);
		s->sync(s->ctx);
	}
	s->arm(s->ctx);
	s->key(s->ctx, code, 1);
	s->sync(s->ctx);
	s->key(s->ctx, code, 0);
	s->sync(s->ctx);
	return 0;
}

/* The Alt release timer expired. */
static inline void fp_rotary_expire(struct fp_rotary *r, const struct fp_sink *s)
{
	if (r->rotary_sw_mdfr_pressed) {
		s->key(s->ctx, KEY_LEFTALT, 0);
		s->sync(s->ctx);
		r->rotary_sw_mdfr_pressed = 0;
	}
}

/* ---- bit-banged SPI, mode 1 ---- */

struct fp_pins {
	void (*set_cs)(void *ctx, int level);
	void (*set_clk)(void *ctx, int level);
	void (*set_mosi)(void *ctx, int level);
	int (*get_miso)(void *ctx);
	void (*delay)(void *ctx);        /* 2 µs */
	void *ctx;
};

/*
 * Exchanges one byte, most significant bit first: clock idle low, data
 * driven after the rising edge, sampled after the falling edge.
 */
static inline u8 SOFT_SPI_RW_MODE1(const struct fp_pins *p, u8 byte)
{
	u8 in = 0;
	int bit;

	for (bit = 7; bit >= 0; bit--) {
		p->set_clk(p->ctx, 1);
		p->delay(p->ctx);
		p->set_mosi(p->ctx, (byte >> bit) & 1);
		p->delay(p->ctx);
		p->set_clk(p->ctx, 0);
		in = (u8)((in << 1) | (p->get_miso(p->ctx) ? 1 : 0));
		p->delay(p->ctx);
	}
	return in;
}

/* Full duplex: chip select low, len bytes each way, chip select high. */
static inline int fp_spi_write_and_read(const struct fp_pins *p, const u8 *tbuf, u8 *rbuf, int len)
{
	int i;

	p->set_cs(p->ctx, 0);
	for (i = 0; i < len; i++)
		rbuf[i] = SOFT_SPI_RW_MODE1(p, tbuf[i]);
	p->set_cs(p->ctx, 1);
	return len;
}

#endif
