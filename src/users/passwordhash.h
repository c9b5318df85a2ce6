// Password storage and the pause after failed attempts.
//
// HashPassword gives a salted, deliberately slow one-way hash (Argon2id at
// libsodium's interactive limits, in its self-describing "$argon2id$..."
// text form, about 0.1 s and 64 MiB per call); VerifyPassword checks a typed
// password against such a text in constant time.  Nothing here can turn a
// stored text back into the password.  Both are reentrant and may run on
// any thread.
//
// FailedAttemptDelay is the growing pause after failed log-ins (or wrong
// override codes): 1 s after the first failure, doubling with each further
// one up to 30 s, reset by a success.  It only answers how long the caller
// must still wait; it never sleeps, so a dialog disables its OK button and
// polls on a timer instead of blocking the GUI thread.  Time comes from a
// clock seam (steady clock by default).  One thread at a time (the GUI
// thread in the program).
#pragma once
#include <chrono>
#include <functional>
#include <string>

// The hash text of `password`; empty when the hash could not be made
// (libsodium failed to start or is out of memory).
std::string HashPassword(const std::string& password);
// True when `stored` is a hash made by HashPassword of `given`.  False for
// any other text, an empty one included.
bool VerifyPassword(const std::string& stored, const std::string& given);
// True when `stored` has the form of a HashPassword text.
bool IsPasswordHash(const std::string& stored);

class FailedAttemptDelay {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::milliseconds kFirstDelay{1000};
    static constexpr std::chrono::milliseconds kMaxDelay{30000};

    explicit FailedAttemptDelay(Clock clock = &std::chrono::steady_clock::now);

    // A failed attempt: the next one is allowed only after the delay, which
    // is 1 s for the first failure and doubles up to 30 s.
    void Failed();
    // A successful attempt: no delay any more.
    void Succeeded();
    // Takes up `failures` failed attempts of an earlier run (the stored
    // count): the delay of the last of them runs from now.
    void Restore(int failures);
    // Time still to wait before the next attempt (zero when allowed).
    std::chrono::milliseconds Remaining() const;
    bool IsWaiting() const { return Remaining().count() > 0; }
    int FailureCount() const { return m_failures; }
    // The delay the last failure set (zero without failures).
    std::chrono::milliseconds CurrentDelay() const;

private:
    Clock m_clock;
    int m_failures = 0;
    std::chrono::steady_clock::time_point m_allowedAt{};
};
