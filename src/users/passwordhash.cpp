/*
 * Wraps libsodium's password hashing and keeps the count and end time behind the pause after
 * failed attempts. Both hash functions first make sure that the library has started and report
 * failure if it has not. The pause is worked out from the failure count alone, and Failed and
 * Restore turn it into a point in time that Remaining measures against the clock.
 */
#include "users/passwordhash.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>

namespace {

bool SodiumReady()
{
    // The static runs sodium_init once, even with several threads; a result of 1 means it was
    // already initialised, so only negative values fail.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

const char kPrefix[] = "$argon2id$";

} // namespace

std::string HashPassword(const std::string& password)
{
    if (!SodiumReady())
        return std::string();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return std::string();
    return std::string(out);
}

bool VerifyPassword(const std::string& stored, const std::string& given)
{
    // The text must leave room for the terminating zero that the zero-filled buffer supplies.
    if (!SodiumReady() || !IsPasswordHash(stored) || stored.size() >= crypto_pwhash_STRBYTES)
        return false;
    char buffer[crypto_pwhash_STRBYTES] = {};
    std::memcpy(buffer, stored.data(), stored.size());
    return crypto_pwhash_str_verify(buffer, given.data(), given.size()) == 0;
}

bool IsPasswordHash(const std::string& stored) { return stored.rfind(kPrefix, 0) == 0; }

FailedAttemptDelay::FailedAttemptDelay(Clock clock) : m_clock(std::move(clock)) {}

std::chrono::milliseconds FailedAttemptDelay::CurrentDelay() const
{
    if (m_failures <= 0)
        return std::chrono::milliseconds(0);
    // 1 s << (n - 1), without overflowing for long runs of failures.
    const int shift = std::min(m_failures - 1, 5);
    // Failures 1 to 5 give 1, 2, 4, 8 and 16 s; from the sixth on the shift stays at 5, and 32 s
    // is cut to 30 s.
    return std::min(kFirstDelay * (1 << shift), kMaxDelay);
}

void FailedAttemptDelay::Failed()
{
    ++m_failures;
    m_allowedAt = m_clock() + CurrentDelay();
}

void FailedAttemptDelay::Restore(int failures)
{
    m_failures = std::max(failures, 0);
    m_allowedAt = m_failures > 0 ? m_clock() + CurrentDelay() : std::chrono::steady_clock::time_point{};
}

void FailedAttemptDelay::Succeeded()
{
    m_failures = 0;
    m_allowedAt = {};
}

std::chrono::milliseconds FailedAttemptDelay::Remaining() const
{
    if (m_failures == 0)
        return std::chrono::milliseconds(0);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_allowedAt - m_clock());
    return std::max(left, std::chrono::milliseconds(0));
}
