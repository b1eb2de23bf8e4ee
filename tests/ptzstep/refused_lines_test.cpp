// SPDX-License-Identifier: MIT
// Lines a move could not have: refused at the move, they are never driven
// afterwards, whatever closes or moves follow.
#include "harness.h"

namespace ptztest {
namespace {

class RefusedLinesTest : public PtzTest {};

// A sleeping chip is found line by line after the request; the lines before
// it were given back and must not be taken for held ones.
TEST_F(RefusedLinesTest, SleepingLineLeavesNoneToDrive)
{
	start();
	ksim_gpio_set_cansleep(kXBase + 3);
	EXPECT_EQ(action(x_, MOTOR_ACTION_ABS, MOTOR_FLAG_WAIT, 900, 100), -EOPNOTSUPP);
	unload(); // a close idles the lines the driver holds
	EXPECT_EQ(ksim_gpio_unheld_writes(), 0u);
	EXPECT_EQ(ksim_gpio_write_count(), 0u);
}

} // namespace
} // namespace ptztest
