#include <gtest/gtest.h>
TEST(MailHostPlaceholder, Builds) {}
