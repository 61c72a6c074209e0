// Tests that start with none of the system's queues and leave none behind,
// whatever a failed test or a killed program left.
#pragma once

#include <gtest/gtest.h>

#include "common/testing/queue_probe.h"

namespace testsupport {

class FreshQueuesTest : public ::testing::Test {
 protected:
  void SetUp() override { removeSystemQueues(); }
  void TearDown() override { removeSystemQueues(); }
};

}  // namespace testsupport
