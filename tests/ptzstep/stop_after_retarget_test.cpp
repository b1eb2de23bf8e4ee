// SPDX-License-Identifier: MIT
// A stop slows the motor down over the steps its ramp needs, but never
// carries it past the target of the move it stops, even when a retarget
// left fewer steps than that.
#include "harness.h"

namespace ptztest {
namespace {

class StopAfterRetargetTest : public PtzTest {};

TEST_F(StopAfterRetargetTest, StopsNoFurtherThanTheNewTarget)
{
	start();
	ASSERT_EQ(action(x_, MOTOR_ACTION_ABS, MOTOR_FLAG_WAIT | MOTOR_FLAG_PHY, 900, 3960), 0);
	// Up to the upper end stop, 4039; well up the ramp 280 ms later.
	ASSERT_EQ(action(x_, MOTOR_ACTION_ABS, MOTOR_FLAG_PHY, 900, 4039), 0);
	ksim_sleep_ms(280);
	int target = status(x_).steps + 12;
	ASSERT_EQ(action(x_, MOTOR_ACTION_REL, MOTOR_FLAG_PHY, 900, 12), 0);
	ksim_sleep_ms(12); // the tick has taken the retarget
	ASSERT_GT(probe_acc_index(0), target - status(x_).steps);
	ASSERT_EQ(action(x_, MOTOR_ACTION_STOP, 0, 0, 0), 0);
	ksim_wait_idle();
	EXPECT_LE(status(x_).steps, target);
	EXPECT_LE(status(x_).steps, 4039);
}

} // namespace
} // namespace ptztest
