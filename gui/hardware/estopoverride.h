// The override code of the emergency-stop test.  It is a setting without a
// built-in value: "EstopOverrideCode" in "ParameterTable.txt" holds a salted
// hash of the code (never the code itself); an empty setting means there is
// no override.  A wrong code makes the next check wait (growing delay, no
// sleeping: a check during the delay is refused without looking at the
// code).  The test offers the override only to a user who holds the
// hardware configuration right.  GUI thread only.
#pragma once
#include "gui/hardware/estoptestdialog.h"
#include "users/passwordhash.h"

#include <string>

class ParaFile;

// The right "Hardware" of the configuration menu.
constexpr int kHardwareConfigRight = 10020400;

class EstopOverride {
public:
    explicit EstopOverride(std::string storedHash,
                           FailedAttemptDelay::Clock clock = &std::chrono::steady_clock::now);
    bool IsConfigured() const { return !m_hash.empty(); }
    // True when the code matches; false when it does not, when no code is
    // configured, or while the delay after a wrong code runs.
    bool Check(const wxString& code);
    const FailedAttemptDelay& Delay() const { return m_delay; }

    static std::string ReadStoredHash(ParaFile& file);
    // Stores the hash of `code`, or removes the setting for an empty code.
    static bool StoreCode(ParaFile& file, const wxString& code);

private:
    std::string m_hash;
    FailedAttemptDelay m_delay;
};

// The check that the test dialog gets: none when no code is configured in
// "ParameterTable.txt" or the current user lacks the hardware right.
EstopTestDialog::CodeCheck CurrentEstopOverride();
