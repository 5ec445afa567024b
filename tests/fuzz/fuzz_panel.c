/* The kernel modules' decoders: the front panel's 7-byte frames and the
 * sysfs attribute parsers (hexadecimal words, the modem's numbers), compiled
 * from the same logic headers the modules use. */
#include "frontpanel_logic.h"
#include "t836_4g_logic.h"
#include "t836_gpio_logic.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	char text[64];
	size_t n;

	if (size >= 7) {
		struct package_data p;
		u32 value = 0, mcu_version = 0;

		fp_unpack(data, &p);
		(void)fp_data(&p);
		if (fp_crc_ok(data) != (crc8_cal(data, 6) == data[6]))
			abort();
		(void)fp_ack(data, &value, &mcu_version);
	}

	n = size < sizeof(text) - 1 ? size : sizeof(text) - 1;
	memcpy(text, data, n);
	text[n] = '\0';
	{
		u32 word = 0x5a5a5a5a;
		int v = 12345;

		if (t836_parse_hex_u32(text, &word) != 0 && word != 0x5a5a5a5a)
			abort(); /* a refused text leaves the value alone */
		if (t836_4g_parse(text, &v) != 0 && v != 12345)
			abort();
	}
	return 0;
}
