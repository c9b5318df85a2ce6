#include <gtest/gtest.h>
TEST(Cammodel, Placeholder) {}
