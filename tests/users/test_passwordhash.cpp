// Password hashes and the growing pause after failed attempts.
#include "users/passwordhash.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(PasswordHash, HashesAreSaltedAndVerify)
{
    // The same word is hashed twice so that the salt shows: the two texts must differ and yet both
    // verify.
    const std::string a = HashPassword("secret word");
    const std::string b = HashPassword("secret word");
    ASSERT_FALSE(a.empty());
    EXPECT_TRUE(IsPasswordHash(a));
    EXPECT_NE(a, b); // a fresh salt each time
    EXPECT_EQ(a.find("secret"), std::string::npos);
    EXPECT_TRUE(VerifyPassword(a, "secret word"));
    EXPECT_TRUE(VerifyPassword(b, "secret word"));
    EXPECT_FALSE(VerifyPassword(a, "Secret word"));
    EXPECT_FALSE(VerifyPassword(a, ""));
    EXPECT_FALSE(VerifyPassword("", ""));
    EXPECT_FALSE(VerifyPassword("secret word", "secret word")); // a plain text is no hash
    // A hash cut short by four characters, or followed by 200 more, must fail, so the whole text
    // counts and not just its start.
    EXPECT_FALSE(VerifyPassword(a.substr(0, a.size() - 4), "secret word"));
    EXPECT_FALSE(VerifyPassword(a + std::string(200, 'x'), "secret word"));
    // An empty password has a hash of its own and verifies against it, whereas the empty hash
    // above matches nothing.
    EXPECT_TRUE(VerifyPassword(HashPassword(""), ""));
}

TEST(FailedAttemptDelay, DoublesUpToThirtySecondsAndResets)
{
    // The delay reads this captured variable as its clock, so the test ages it by adding to now,
    // without sleeping.
    auto now = std::chrono::steady_clock::time_point{} + 1000s;
    FailedAttemptDelay delay([&] { return now; });
    EXPECT_FALSE(delay.IsWaiting());
    EXPECT_EQ(delay.Remaining(), 0ms);

    // Doubling would give 32 s at the sixth failure, so the cap of 30 s takes over there.
    const std::chrono::milliseconds expected[] = {1s, 2s, 4s, 8s, 16s, 30s, 30s, 30s};
    for (auto e : expected) {
        delay.Failed();
        EXPECT_EQ(delay.CurrentDelay(), e);
        EXPECT_EQ(delay.Remaining(), e);
        // One millisecond before the end still waits, the end itself no longer does.
        now += e - 1ms;
        EXPECT_TRUE(delay.IsWaiting());
        EXPECT_EQ(delay.Remaining(), 1ms);
        now += 1ms;
        EXPECT_FALSE(delay.IsWaiting());
    }
    for (int i = 0; i < 100; ++i)
        delay.Failed(); // no overflow after many failures
    EXPECT_EQ(delay.CurrentDelay(), 30s);
    delay.Succeeded();
    EXPECT_FALSE(delay.IsWaiting());
    EXPECT_EQ(delay.FailureCount(), 0);
    // After a success the series starts again at 1 s, not at the cap.
    delay.Failed();
    EXPECT_EQ(delay.CurrentDelay(), 1s);
}
