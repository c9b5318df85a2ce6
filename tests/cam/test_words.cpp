#include <gtest/gtest.h>
TEST(Camwords, Placeholder) {}
