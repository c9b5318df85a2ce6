#include <gtest/gtest.h>
TEST(Camimport, Placeholder) {}
