/*
 * Turns a stored password hash into a yes-or-no check that the safety test can call. The hash
 * comes from the parameter table, goes into an object that also keeps the delay after failed
 * attempts, and leaves as a callable bound to that object.
 */
#include "gui/hardware/estopoverride.h"

#include "config/configfiles.h"
#include "config/parafile.h"
#include "users/usermanagement.h"

#include <memory>

namespace {
const char* const kKey = "EstopOverrideCode";
}

// Text that is not a password hash is dropped, so a damaged setting acts like an empty one:
// IsConfigured() is false and Check refuses.
EstopOverride::EstopOverride(std::string storedHash, FailedAttemptDelay::Clock clock)
    : m_hash(IsPasswordHash(storedHash) ? std::move(storedHash) : std::string()), m_delay(std::move(clock))
{
}

bool EstopOverride::Check(const wxString& code)
{
    if (m_hash.empty() || m_delay.IsWaiting())
        return false;
    if (VerifyPassword(m_hash, code.utf8_string())) {
        m_delay.Succeeded();
        return true;
    }
    m_delay.Failed();
    return false;
}

std::string EstopOverride::ReadStoredHash(ParaFile& file)
{
    wxString value;
    file.ReadText(kKey, &value);
    return value.utf8_string();
}

bool EstopOverride::StoreCode(ParaFile& file, const wxString& code)
{
    if (code.empty()) {
        file.RemoveEntry(kKey);
        return true;
    }
    const std::string hash = HashPassword(code.utf8_string());
    // When hashing fails, the entry stored before stays as it was.
    if (hash.empty())
        return false;
    file.SetEntry(kKey, wxString::FromUTF8(hash));
    return true;
}

EstopTestDialog::CodeCheck CurrentEstopOverride()
{
    UserManagement* users = GetUserManagement();
    if (!users || !users->CheckRight(kHardwareConfigRight, true))
        return {};
    // One object per stored code for the whole run, so that closing and
    // opening the test does not end the delay after wrong codes.
    static std::shared_ptr<EstopOverride> current;
    static std::string currentHash;
    const std::string hash = EstopOverride::ReadStoredHash(ParameterTableFile);
    if (!current || hash != currentHash) {
        current = std::make_shared<EstopOverride>(hash);
        currentHash = hash;
    }
    if (!current->IsConfigured())
        return {};
    // The callable holds its own reference, so it keeps a live object even when a later call
    // replaces `current`.
    std::shared_ptr<EstopOverride> override = current;
    return [override](const wxString& code) { return override->Check(code); };
}
