/*
 * Pins the exact version text and program name the constants return.
 */
#include <gtest/gtest.h>
#include "config/constants.h"

TEST(Constants, VersionAndName)
{
    EXPECT_EQ(Constants::VersionText(), "V3.42 03-Jan-2026");
    EXPECT_EQ(Constants::AppName(), "Quorvane2");
}
