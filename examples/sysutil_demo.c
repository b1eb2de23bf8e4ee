// SPDX-License-Identifier: MIT
/*
 * The system utilities as a daemon meets them: today's arming state from a
 * weekly schedule, a region on a turned picture, a hardware address, the
 * CRCs, a memory dump and a shell command. The clocks are left alone.
 */
#include <camutil/sysutil.h>

#include <stdio.h>
#include <string.h>

int main(void)
{
	static char text[ARMING_SCHEDULE_TEXT_SIZE];
	const char *week[7] = {
		"[\"0800-1200\",\"1300-1800\"]",
		"[\"0800-1200\",\"1300-1800\"]",
		"[\"0800-1200\",\"1300-1800\"]",
		"[\"0800-1200\",\"1300-1800\"]",
		"[\"0800-1200\",\"1300-1700\"]",
		"[\"0000-2400\"]",
		"[]",
	};
	for (int day = 0; day < 7; ++day)
		strcpy(text + day * ARMING_DAY_FIELD_SIZE, week[day]);
	arming_schedule schedule;
	if (transform_arming_schedule(text, &schedule) != 0)
		return 1;
	int32_t remain = 0;
	const int armed = check_arming_schedule_remain(&schedule, &remain);
	printf("arming: %s now, for %d s more\n", armed ? "armed" : "not armed", remain);

	int32_t x = 1000, y = 2000, w = 3000, h = 4000;
	rotate_xy_width_height(0, &x, &y, &w, &h, 0);
	printf("region (1000,2000 3000x4000) on the clockwise-turned picture: (%d,%d %dx%d)\n", x,
	       y, w, h);

	uint8_t mac[6];
	char mac_text[18];
	if (mac_to_hex("001a2b3c4d5e", mac) != 0 ||
	    hex_to_mac(mac_text, sizeof(mac_text), mac) != 0)
		return 1;
	printf("hardware address: %s\n", mac_text);

	const char *digits = "123456789";
	printf("crc16 %04X, crc8 %02X, checksum %04X of \"%s\"\n", crc16(digits, 9),
	       crc8(digits, 9), checksum(digits, 9), digits);
	mem_dump(digits, 9);
	fflush(stdout);

	return kelt_system("echo 'a shell command, run without our descriptors' | tr a-z A-Z") == 0
		       ? 0
		       : 1;
}
