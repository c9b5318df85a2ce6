/*
 * Holds the users, the catalogue of rights and the grants that tie them together, and decides who
 * is logged in and what that user may do. Construction fills the catalogue, then reads options,
 * users and grants from the users file, where each record is an enciphered, numbered line.
 * Built-in users 1 to 5 are created by code at positions 0 to 4 of m_users, and much of the code
 * relies on that order; ids above 5 belong to added users. m_currentUser is a copy of a record, so
 * changes to m_users reach it only when it is assigned again. Changes live in memory until
 * SaveConfig, or StoreUsers with its error message, rewrites the file.
 */
#include "users/usermanagement.h"

#include <algorithm>

#include "config/configfiles.h"
#include "config/formatting.h"
#include "config/logging.h"
#include "config/messages.h"
#include "config/parafile.h"

#include <wx/intl.h>
#include <wx/textfile.h>

#include <filesystem>

// Stands in the password field of a user without a password, since ReadUserdb drops a record whose
// password field is empty.
const char* const NoPasswordMarker = "#NoPassword#";

namespace {

UserManagement* g_userManagement = nullptr;

struct CatalogueRow {
    // The four numbers form the right's id through MakeRightId. A zero ends the path, so {10, 1,
    // 0, 0} is the node above every {10, 1, x, y}.
    int group, section, item, detail;
    const char* key;
    const char* label;
};

// The fixed rights catalogue in tree order.
const CatalogueRow kCatalogue[] = {
{0, 0, 0, 0, "GlobalRights", wxTRANSLATE("Security Rights")},
{1, 0, 0, 0, "SuperuserRights", wxTRANSLATE("Superuser functions")},
{10, 0, 0, 0, "Menu", wxTRANSLATE("Menu group")},
{10, 1, 0, 0, "MenuFile", wxTRANSLATE("File menu")},
{10, 1, 1, 0, "OpenNCFiles", wxTRANSLATE("NC-File-Options")},
{10, 1, 1, 1, "MenuFileOpenNC", wxTRANSLATE("Open NC-File")},
{10, 1, 1, 2, "MenuFileEditNC", wxTRANSLATE("Edit NC-File")},
{10, 1, 1, 3, "MenuFileCreateNC", wxTRANSLATE("Create NC-File")},
{10, 1, 1, 4, "MenuFileRescentNC", wxTRANSLATE("Open recent NC-Files")},
{10, 1, 2, 0, "MenuFileOpenDrawing", wxTRANSLATE("Open Drawing")},
{10, 1, 3, 0, "MenuFileOpenJob", wxTRANSLATE("Open Job")},
{10, 1, 4, 0, "MenuFileSaveJob", wxTRANSLATE("Save Job")},
{10, 1, 5, 0, "MenuFileImportSettings", wxTRANSLATE("Import Settings")},
{10, 1, 6, 0, "MenuFileExportSettings", wxTRANSLATE("Export Settings")},
{10, 1, 7, 0, "MenuFileQuit", wxTRANSLATE("Quit")},
{10, 2, 0, 0, "MenuConfig", wxTRANSLATE("Config menu")},
{10, 2, 1, 0, "MenuConfigMachine", wxTRANSLATE("Machine Settings")},
{10, 2, 2, 0, "MenuConfigOffsets", wxTRANSLATE("Offsets")},
{10, 2, 3, 0, "MenuConfigTools", wxTRANSLATE("Tools")},
{10, 2, 4, 0, "MenuConfigHardware", wxTRANSLATE("Hardware")},
{10, 2, 5, 0, "MenuConfigCamera", wxTRANSLATE("Cameras")},
{10, 2, 6, 0, "MenuConfigHotKey", wxTRANSLATE("Hotkeys")},
{10, 2, 7, 0, "MenuConfigMacros", wxTRANSLATE("Macros")},
{10, 2, 8, 0, "MenuConfigUser", wxTRANSLATE("User")},
{10, 2, 10, 0, "MenuConfigLanguage", wxTRANSLATE("Language")},
{10, 2, 11, 0, "MenuConfigPWM", wxTRANSLATE("Calibration PWM")},
{10, 2, 12, 0, "MenuConfigAxisScale", wxTRANSLATE("Axis Scale ")},
{10, 2, 13, 0, "MenuConfigMapping", wxTRANSLATE("Spindle Mapping")},
{10, 2, 14, 0, "MenuConfigCheckPol", wxTRANSLATE("Check polarity")},
{10, 2, 15, 0, "MenuConfigGUISet", wxTRANSLATE("GUI-Settings")},
{10, 3, 0, 0, "MenuUser", wxTRANSLATE("User Menu")},
{10, 3, 1, 0, "MenuUserLogin", wxTRANSLATE("Login")},
{10, 3, 2, 0, "MenuUserLogout", wxTRANSLATE("Logout")},
{10, 4, 0, 0, "MenuSupport", wxTRANSLATE("Support Menu")},
{10, 4, 1, 0, "MenuSupportUpdates", wxTRANSLATE("Updates")},
{10, 4, 2, 0, "MenuSupportRequest", wxTRANSLATE("Send Request")},
{10, 4, 3, 0, "MenuSupportLogfile", wxTRANSLATE("Logfile Options")},
{10, 5, 0, 0, "MenuHelp", wxTRANSLATE("Help Menu")},
{10, 5, 1, 0, "MenuHelpUsermanual", wxTRANSLATE("User manual")},
{10, 5, 2, 0, "MenuHelpReferenzmanual", wxTRANSLATE("Referenz manual")},
{10, 5, 3, 0, "MenuHelpAbout", wxTRANSLATE("About")},
{10, 6, 0, 0, "Screen", wxTRANSLATE("Display Pages")},
{10, 6, 1, 0, "ScreenSetup", wxTRANSLATE("Setup page")},
{10, 6, 2, 0, "ScreenDiagnose", wxTRANSLATE("Diagnosis page")},
{10, 6, 3, 0, "ScreenCustom", wxTRANSLATE("Custom page")},
{11, 0, 0, 0, "Actions", wxTRANSLATE("Interaction")},
{11, 1, 0, 0, "ActionJog", wxTRANSLATE("Jog")},
{11, 1, 1, 0, "ActionJogX", wxTRANSLATE("Jog Axis X")},
{11, 1, 2, 0, "ActionJogY", wxTRANSLATE("Jog Axis Y")},
{11, 1, 3, 0, "ActionJogZ", wxTRANSLATE("Jog Axis Z")},
{11, 1, 4, 0, "ActionJogA", wxTRANSLATE("Jog Axis A")},
{11, 1, 5, 0, "ActionJogB", wxTRANSLATE("Jog Axis B")},
{11, 1, 6, 0, "ActionJogC", wxTRANSLATE("Jog Axis C")},
{11, 1, 7, 0, "ActionJogU", wxTRANSLATE("Jog Axis U")},
{11, 1, 8, 0, "ActionJogV", wxTRANSLATE("Jog Axis V")},
{11, 1, 9, 0, "ActionJogW", wxTRANSLATE("Jog Axis W")},
{11, 2, 0, 0, "ActionHoming", wxTRANSLATE("Homing")},
{11, 2, 1, 0, "ActionHomingX", wxTRANSLATE("Homing Axis X")},
{11, 2, 2, 0, "ActionHomingY", wxTRANSLATE("Homing Axis Y")},
{11, 2, 3, 0, "ActionHomingZ", wxTRANSLATE("Homing Axis Z")},
{11, 2, 4, 0, "ActionHomingA", wxTRANSLATE("Homing Axis A")},
{11, 2, 5, 0, "ActionHomingB", wxTRANSLATE("Homing Axis B")},
{11, 2, 6, 0, "ActionHomingC", wxTRANSLATE("Homing Axis C")},
{11, 2, 7, 0, "ActionHomingU", wxTRANSLATE("Homing Axis U")},
{11, 2, 8, 0, "ActionHomingV", wxTRANSLATE("Homing Axis V")},
{11, 2, 9, 0, "ActionHomingW", wxTRANSLATE("Homing Axis W")},
{11, 3, 0, 0, "ActionExecuteProg", wxTRANSLATE("Execute NC-Program")},
{11, 4, 0, 0, "ActionTrajectory", wxTRANSLATE("Change Trajectory Settings")},
{11, 4, 1, 0, "ActionTrajectoryActivateDrum", wxTRANSLATE("Active drum engraving")},
{11, 4, 2, 0, "ActionTrajectoryCV", wxTRANSLATE("Change CV-Mode")},
{11, 4, 3, 0, "ActionTrajectoryReplaceF", wxTRANSLATE("Replace F")},
{11, 4, 4, 0, "ActionTrajectoryReplaceS", wxTRANSLATE("Replase S")},
{11, 4, 5, 0, "ActionTrajectoryChangeToolAssign", wxTRANSLATE("Change Tool Assignment")},
{11, 5, 0, 0, "ActionOverride", wxTRANSLATE("Overide Feed/Speed/Jog Settings")},
{11, 5, 1, 0, "ActionOverrideFeed", wxTRANSLATE("Override Feed")},
{11, 5, 2, 0, "ActionOverrideSpindle", wxTRANSLATE("Override Spindle")},
{11, 5, 3, 0, "ActionOverrideOffsets", wxTRANSLATE("Change Offsets")},
{11, 5, 4, 0, "ActionOverrideJogSpeed", wxTRANSLATE("Change Jogspeed")},
{11, 6, 0, 0, "ActionOutputs", wxTRANSLATE("Change Outputs Spindle/Cooling")},
{11, 6, 1, 0, "ActionOutputsSpindleCW", wxTRANSLATE("Spindle CW")},
{11, 6, 2, 0, "ActionOutputsSpindleCCW", wxTRANSLATE("Spindle CCW")},
{11, 6, 3, 0, "ActionOutputsFlood", wxTRANSLATE("Flood")},
{11, 6, 4, 0, "ActionOutputsMist", wxTRANSLATE("Mist")},
{11, 6, 5, 0, "ActionOutputsChangeOutputs", wxTRANSLATE("Change Outputs")},
{12, 0, 0, 0, "UserManagment", wxTRANSLATE("User managment")},
{12, 1, 0, 0, "UserManagmentDelete", wxTRANSLATE("Delete User")},
{12, 2, 0, 0, "UserManagmentCopy", wxTRANSLATE("Copy User")},
{12, 3, 0, 0, "UserManagmentChangePassword", wxTRANSLATE("Change Password")},
{12, 4, 0, 0, "UserManagmentEdit", wxTRANSLATE("Edit User")},
{13, 0, 0, 0, "Special", wxTRANSLATE("Special")},
{13, 1, 0, 0, "SpecialOpenMDI", wxTRANSLATE("Open MDI Line")},
{13, 2, 0, 0, "SpecialSoftLimits", wxTRANSLATE("Turn off soft limits")},
{13, 3, 0, 0, "SpecialManualToolChange", wxTRANSLATE("Manual Tool Change")},
{13, 4, 0, 0, "SpecialResetTimer", wxTRANSLATE("Reset Timer")},
{13, 5, 0, 0, "SpecialResetPartCounter", wxTRANSLATE("Reset Partcounter")},
{13, 6, 0, 0, "SpecialMoveToPark", wxTRANSLATE("Move to Parkposition")},
{13, 7, 0, 0, "SpecialMoveToZero", wxTRANSLATE("Move to Zero-Position")},
{13, 8, 0, 0, "SpecialChangeOffsets", wxTRANSLATE("Change Offsets")},
{13, 9, 0, 0, "SpecialStartMacros", wxTRANSLATE("Start Macros")},
{13, 10, 0, 0, "Maintenance", wxTRANSLATE("Maintenance Mode")},
{13, 11, 0, 0, "SetupDXFFilter", wxTRANSLATE("Setup DXF-Import Filter")},
{20, 0, 0, 0, "Optionen", wxTRANSLATE("Option Group")},
};
// A row added or removed needs the constant changed with it, or the build stops here.
static_assert(sizeof(kCatalogue) / sizeof(kCatalogue[0]) == UserManagement::kFixedCatalogueSize);

// Gives a user one node of the rights tree. HoldsRight also accepts the nodes above a right, so
// {1, 10000000} covers the whole of group 10.
struct Grant {
    int userId;
    int rightId;
};

// Rights the built-in users hold from the start (rebuilt at every start,
// never stored).  The logged-out user holds the File menu item by item
// without "Import Settings": an import replaces machine and safety
// parameters, which needs a log-in.
const Grant kBuiltInGrants[] = {
    {1, 1000000}, {1, 10000000}, {1, 11000000}, {1, 12000000}, {1, 13000000}, {1, 20000000},
    {2, 10000000}, {2, 11000000}, {2, 12000000}, {2, 13000000},
    {5, 10000000}, {5, 11000000}, {5, 12000000}, {5, 13000000},
    {3, 10010000}, {3, 10030000}, {3, 10040000}, {3, 10050000}, {3, 10060000}, {3, 10020200}, {3, 10020300},
    {3, 10020400}, {3, 10020800}, {3, 10021000}, {3, 10021500}, {3, 11000000}, {3, 13010000}, {3, 13020000},
    {3, 13030000}, {3, 13040000}, {3, 13050000}, {3, 13060000}, {3, 13070000}, {3, 13080000}, {3, 13090000},
    {4, 10010100}, {4, 10010200}, {4, 10010300}, {4, 10010400}, {4, 10010600}, {4, 10010700}, {4, 10010800},
    {4, 10030000}, {4, 10040000}, {4, 10050000}, {4, 10060000}, {4, 10020200}, {4, 10020300}, {4, 10020400},
    {4, 10021000}, {4, 10021500},
};

// Fields of a stored line, cut at commas from the left.
std::vector<wxString> Fields(const wxString& text)
{
    // The '\0' switches off wxSplit's escape character, so a backslash in a field stays an
    // ordinary character.
    const wxArrayString parts = wxSplit(text, ',', '\0');
    return std::vector<wxString>(parts.begin(), parts.end());
}

bool ParseNumber(const wxString& text, int* out) { return TryParseInt(text, out); }

// Hash texts carry commas of their own; in a stored line they stand as
// semicolons, which neither a hash, a scrambled text nor the marker uses.
wxString PasswordToField(wxString password)
{
    // Only hashes are converted; PasswordFromField recognises them by their prefix, which holds no
    // comma and therefore survives the exchange.
    if (IsPasswordHash(password.utf8_string()))
        password.Replace(",", ";");
    return password;
}

wxString PasswordFromField(wxString field)
{
    if (field.StartsWith("$argon2id$"))
        field.Replace(";", ",");
    return field;
}

// Indexed entries "name_NN" of "Users.txt" from index 0 up to the first
// gap, deciphered; damaged ones are passed over.
template <typename F> void ForEachStored(const encryptions& scrambler, const char* name, F&& take)
{
    for (int i = 0;; ++i) {
        wxString stored;
        // Reading ends at the first missing number, which is why SaveConfig numbers its entries
        // from 0 without gaps.
        if (!UsersFile.ReadIndexedString(name, i, &stored))
            break;
        const wxString plain = scrambler.Decrypt(stored);
        // Decrypt reports damage through these two texts. Skipping the entry instead of stopping
        // keeps the ones behind it readable.
        if (plain == "LEN-Error" || plain == "CRC-Error")
            continue;
        take(Fields(plain));
    }
}

bool IsIndexedKey(const wxString& line, const char* name)
{
    const wxString key = line.BeforeFirst('=');
    const wxString prefix = wxString(name) + "_";
    // The underscore and the digits-only rest keep other keys out: "User_12" matches "User", while
    // "User_", "User_1a" and "LastUser" do not.
    if (!key.StartsWith(prefix) || key.length() == prefix.length())
        return false;
    for (size_t i = prefix.length(); i < key.length(); ++i)
        if (!wxIsdigit(key[i]))
            return false;
    return true;
}

wxString InstallationPassword(const char* key)
{
    // The dealer's file may give the built-in accounts a password hash;
    // without one they have a password that nothing matches.
    wxString value;
    // Anything but a hash is passed over, so a password written in plain text into the dealer's
    // file has no effect.
    if (DealerFile.ReadString(key, &value) && IsPasswordHash(value.utf8_string()))
        return value;
    return "!";
}

} // namespace

int MakeRightId(int group, int section, int item, int detail)
{
    // Two decimal digits each for section, item and detail: (10, 1, 1, 2) gives 10010102. A part
    // above 99 would run into the one before it.
    return group * 1000000 + section * 10000 + item * 100 + detail;
}

UserManagement* GetUserManagement() { return g_userManagement; }
void SetUserManagement(UserManagement* users) { g_userManagement = users; }

UserManagement::UserManagement() { InitSecurity(); }

UserManagement::~UserManagement()
{
    // Only the registered object clears the pointer, so destroying another instance leaves the
    // current one in place.
    if (g_userManagement == this)
        g_userManagement = nullptr;
}

// --- store ---------------------------------------------------------------------

void UserManagement::FillCatalogue()
{
    m_rightsCatalogue.clear();
    for (const CatalogueRow& r : kCatalogue) {
        RightEntry e;
        // The table holds the untranslated texts; the label takes the language active at this
        // moment and keeps it until the catalogue is filled again.
        e.label = wxGetTranslation(r.label);
        e.key = r.key;
        e.group = static_cast<int16_t>(r.group);
        e.section = static_cast<int16_t>(r.section);
        e.item = static_cast<int16_t>(r.item);
        e.detail = static_cast<int16_t>(r.detail);
        m_rightsCatalogue.push_back(e);
    }
}

// Loads everything in a fixed order. FillCatalogue empties the catalogue, so it must run before
// ReadOptions appends to it, and ReadUserdb must have created the built-in users before the failed
// counts are read and position 2 is used.
void UserManagement::InitSecurity()
{
    LogMessage(19, "UserManagement InitSecurity() start");
    FillCatalogue();
    ReadOptions();
    LogMessage(19, "UserManagement ReadOptions() completed");
    ReadUserdb();
    LogMessage(19, "UserManagement ReadUserdb() completed");
    // The pause after wrong passwords outlives a restart: it starts from the
    // highest failed count the store kept.
    int failed = 0;
    for (const UserRecord& u : m_users)
        failed = std::max(failed, u.failedLogins);
    m_loginDelay.Restore(failed);
    ReadSecuritydb();
    LogMessage(19, "UserManagement ReadSecuritydb() completed");
    // "Default User" is current until StartupLogin decides otherwise.
    m_currentUser = m_users[2];
}

// Appends the stored options to the catalogue as rights of group 20. They get no key, so
// WriteSecureIds leaves them out, and their labels are shown as stored, without translation.
void UserManagement::ReadOptions()
{
    ForEachStored(*this, "Option", [&](const std::vector<wxString>& f) {
        if (f.size() < 4)
            return;
        RightEntry e;
        e.label = f[0];
        e.group = 20;
        e.section = static_cast<int16_t>(ParseInt(f[1]));
        e.item = static_cast<int16_t>(ParseInt(f[2]));
        e.detail = static_cast<int16_t>(ParseInt(f[3]));
        m_rightsCatalogue.push_back(e);
    });
}

// Creates the five built-in users first and then lays the stored records over them. The built-in
// levels come from the code alone; a stored level counts only for added users.
void UserManagement::ReadUserdb()
{
    m_users.clear();
    const wxString none = NoPasswordMarker;
    // The order matters: user id n stands at position n - 1 for ids 1 to 5, and the code below and
    // the log-in functions index by it.
    m_users.push_back({1, wxGetTranslation("Superuser"), Superuser, InstallationPassword("SuperuserPassword"), 0, false});
    m_users.push_back({2, wxGetTranslation("Administrator"), Administrator, none, 0, false});
    m_users.push_back({3, wxGetTranslation("Default User"), User, none, 0, false});
    m_users.push_back({4, wxGetTranslation("User logged out"), LoggedOut, none, 0, false});
    m_users.push_back({5, wxGetTranslation("Client-Admin"), Administrator, InstallationPassword("ClientAdminPassword"), 0,
                       false});

    bool administratorRead = false;
    ForEachStored(*this, "User", [&](const std::vector<wxString>& f) {
        UserRecord u;
        // A record needs all five fields and a readable id; anything else
        // adds or changes no user.
        if (f.size() < 5 || !ParseNumber(f[0], &u.id))
            return;
        if (!ParseNumber(f[1], &u.level) || u.level < Superuser || u.level > LoggedOut)
            u.level = LoggedOut; // least privileged, never the superuser's 0/1
        u.name = f[2];
        u.password = PasswordFromField(f[3]);
        u.failedLogins = ParseInt(f[4]);
        // An empty field is not taken as "no password"; that state needs the marker.
        if (u.password.empty())
            return;
        // Added users are appended whole. Stored records with id 1 or an id below it match no
        // branch and are ignored, so the superuser's password comes from InstallationPassword at
        // every start.
        if (u.id > 5) {
            m_users.push_back(u);
        } else if (u.id == 2 || u.id == 3) {
            // Set only after the checks above, so a damaged Administrator record counts as missing
            // for CheckLostStore.
            administratorRead = administratorRead || u.id == 2;
            m_users[u.id - 1].password = u.password;
            m_users[u.id - 1].failedLogins = u.failedLogins;
        } else if (u.id == 4 || u.id == 5) {
            // Users 4 and 5 take over their stored name as well, while users 2 and 3 keep the
            // translated one. A stored password of user 5 replaces the one from the dealer's file.
            m_users[u.id - 1].name = u.name;
            m_users[u.id - 1].password = u.password;
            m_users[u.id - 1].failedLogins = u.failedLogins;
        }
    });
    m_administratorStored = administratorRead;
}

// Relies on m_administratorStored as ReadUserdb left it, and returns true when it has locked
// Administrator. A second call finds the flag set, returns false and clears m_userFileLost, so
// LostUserFileText has to be fetched before that.
bool UserManagement::CheckLostStore()
{
    // Every write of the store holds the Administrator's record.  Without a
    // readable one in a home the program has run in, the store was lost
    // (missing, emptied, damaged): Administrator is not opened without a
    // password, and what is left of the file is kept aside before the write
    // that stores the lock replaces it.
    m_userFileLost = !m_administratorStored && IsConfiguredHome();
    if (!m_userFileLost)
        return false;
    // "!" is neither the marker nor a hash, so CheckPassword can accept neither an empty entry nor
    // a hash comparison for it.
    m_users[1].password = "!"; // nothing matches it
    m_users[1].failedLogins = 0;
    m_userFileKeptAs.clear();
    std::error_code ec;
    // On an error file_size returns the largest possible number, which is above 0, so the error
    // code has to be checked as well.
    if (std::filesystem::file_size(UsersFile.GetName().utf8_string(), ec) > 0 && !ec)
        UsersFile.KeepCopyAside(&m_userFileKeptAs); // (an empty file holds nothing to keep)
    LogMessage(0x11, "UserManagement: \"Users.txt\" holds no readable users; Administrator is locked");
    // A session that already runs as Administrator would otherwise go on with the copy taken
    // before the lock.
    if (m_currentUser.id == 2)
        m_currentUser = m_users[2];
    SaveConfig();
    m_administratorStored = true;
    return true;
}

wxString UserManagement::LostUserFileText() const
{
    if (!m_userFileLost)
        return wxString();
    wxString text = wxString::Format(_("The user file %s holds no readable users: it was lost, emptied or damaged.\n"
                                       "The users and their rights are reset, and Administrator cannot log in until "
                                       "the file is restored from a backup."),
                                     UsersFile.GetName());
    if (!m_userFileKeptAs.empty())
        text << "\n" << wxString::Format(_("What it held is kept as %s."), m_userFileKeptAs);
    return text;
}

// SaveConfig leaves out the grants of ids up to 5, so adding them at each reading does not pile
// them up in the file.
void UserManagement::AddBuiltInGrants()
{
    for (const Grant& g : kBuiltInGrants)
        m_userRights.push_back({g.userId, g.rightId});
}

void UserManagement::ReadSecuritydb()
{
    m_userRights.clear();
    AddBuiltInGrants();
    ForEachStored(*this, "Secure", [&](const std::vector<wxString>& f) {
        int userId = 0, rightId = 0;
        // The right's id is the second field; it is checked first because a grant without a
        // readable right has no meaning.
        if (f.size() < 2 || !ParseNumber(f[1], &rightId))
            return; // a right that is no number grants nothing
        userId = ParseInt(f[0]);
        m_userRights.push_back({userId, rightId});
    });
}

// Rewrites the user and grant entries from memory and leaves the other lines, such as the options,
// as they are. Returns whether the file reached the disk; the changes in memory stay in either
// case.
bool UserManagement::SaveConfig()
{
    LogMessage(20, "UserManagement::SaveConfig() start");
    // Held until the function returns, so the removal, the new entries and the write to disk
    // belong together.
    auto lock = UsersFile.Lock();
    // Runs from the last line to the first, because removing a line shifts only those behind it,
    // which have been looked at already.
    for (size_t i = UsersFile.GetLineCount(); i-- > 0;) {
        const wxString line = UsersFile.GetLine(i);
        if (IsIndexedKey(line, "User") || IsIndexedKey(line, "Secure"))
            UsersFile.RemoveLine(i);
    }
    // Numbered by position, not by user id, so the numbers have no gaps after a user was removed.
    for (size_t n = 0; n < m_users.size(); ++n) {
        const UserRecord& u = m_users[n];
        const wxString plain = wxString::Format("%d,%d,%s,%s,%d", u.id, u.level, u.name, PasswordToField(u.password),
                                                u.failedLogins);
        UsersFile.WriteIndexedString("User", static_cast<int>(n), Encrypt(plain));
    }
    int n = 0;
    // n advances only for a grant that is written; skipping the built-in ones with the loop's own
    // index would leave gaps, and reading would stop there.
    for (const UserRight& r : m_userRights)
        if (r.userId > 5)
            UsersFile.WriteIndexedString("Secure", n++, Encrypt(wxString::Format("%d,%d", r.userId, r.rightId)));
    // StartupLogin picks this user up at the next start.
    UsersFile.WriteInt("LastUser", m_currentUser.id);

    // Only the owner may read the file: it holds the password hashes.
    // The rights of the old file carry over to the one that replaces it.
    std::error_code ec;
    const std::filesystem::path path(UsersFile.GetName().utf8_string());
    if (std::filesystem::exists(path, ec))
        std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::replace, ec);
    const bool ok = UsersFile.Write();
    LogMessage(20, "UserManagement::SaveConfig() completed");
    return ok;
}

bool UserManagement::StoreUsers()
{
    if (SaveConfig())
        return true;
    // The change holds in this run only: the operator must know that the
    // next start brings back the old users, rights, passwords, the last
    // user and the count of failed log-ins that lengthens the pause.
    ShowMessageBox(wxString::Format(_("The users could not be saved to \"%s\" (%s).\nThe change holds only until "
                                      "the program ends."),
                                    UsersFile.GetName(), UsersFile.GetWriteError()),
                   _("User managment"), wxOK | wxICON_ERROR | wxCENTRE);
    return false;
}

// Turns an id into a position in m_users, or -1. The two differ for added users once one has been
// removed, and with duplicate ids the first record wins.
int UserManagement::FindUser(int userId) const
{
    for (size_t i = 0; i < m_users.size(); ++i)
        if (m_users[i].id == userId)
            return static_cast<int>(i);
    return -1;
}

bool UserManagement::IsValidUserIndex(int position) const
{
    return position >= 0 && position < static_cast<int>(m_users.size());
}

wxString UserManagement::GetUserName(int userId) const
{
    const int p = FindUser(userId);
    return p >= 0 ? m_users[p].name : wxString();
}

// Gives the stored form (hash, marker or scrambled text), not what the user types.
wxString UserManagement::GetUserPassword(int userId) const
{
    const int p = FindUser(userId);
    return p >= 0 ? m_users[p].password : wxString();
}

int UserManagement::GetUserLevel(int userId) const
{
    const int p = FindUser(userId);
    // An unknown user gets the least privileged level instead of an error value.
    return p >= 0 ? m_users[p].level : LoggedOut;
}

int UserManagement::GetFailedLogins(int userId) const
{
    const int p = FindUser(userId);
    return p >= 0 ? m_users[p].failedLogins : 0;
}

// A smaller level number means more privileges. Equal levels give false, so two administrators do
// not outrank each other.
bool UserManagement::IsMorePrivileged(int userId) const { return GetUserLevel(userId) < m_currentUser.level; }

void UserManagement::NotifyUserChanged()
{
    if (m_onUserChanged)
        m_onUserChanged();
}

// --- passwords -------------------------------------------------------------------

bool UserManagement::HasNoPassword(const wxString& stored) const
{
    // The marker may stand there as it is or scrambled like an older password; CheckPassword turns
    // the second form into the first.
    return stored == NoPasswordMarker || stored == Encrypt(NoPasswordMarker);
}

// An empty result means that hashing failed, not that there is no password, so a caller must not
// store it.
wxString UserManagement::MakeStoredPassword(const wxString& plain)
{
    if (plain.empty())
        return NoPasswordMarker;
    return wxString::FromUTF8(HashPassword(plain.utf8_string()));
}

// Takes a position, not an id. A successful check may also rewrite the stored password, which
// stays in memory until the caller stores the users, as Login does.
bool UserManagement::CheckPassword(int position, const wxString& typed)
{
    if (!IsValidUserIndex(position))
        return false;
    UserRecord& u = m_users[position];
    if (HasNoPassword(u.password)) {
        // A user without a password is accepted only with an empty entry; typing anything counts
        // as wrong.
        if (!typed.empty())
            return false;
        u.password = NoPasswordMarker;
        return true;
    }
    if (typed.empty())
        return false;
    const std::string stored = u.password.utf8_string();
    if (IsPasswordHash(stored))
        return VerifyPassword(stored, typed.utf8_string());
    // A scrambled password of an older file: accepted once, then kept as a
    // hash.
    if (Encrypt(typed) != u.password)
        return false;
    const wxString hashed = MakeStoredPassword(typed);
    // If hashing failed, the older form stays and the conversion is tried again at the next
    // log-in.
    if (!hashed.empty())
        u.password = hashed;
    return true;
}

// --- log-in, log-out, rights -------------------------------------------------------

void UserManagement::StartupLogin()
{
    // Takes up the user of the last run. An entry that is missing or names an unknown user leads
    // to "Default User", and so does a last session that ended logged out.
    int lastUser = 0;
    int position = -1;
    if (UsersFile.ReadInt("LastUser", &lastUser))
        position = FindUser(lastUser);
    if (!IsValidUserIndex(position)) {
        m_currentUser = m_users[2];
    } else {
        switch (GetUserLevel(lastUser)) {
        case LoggedOut:
            m_currentUser = m_users[2];
            break;
        case User:
            // Only users of this level get in without being asked; administrators see the log-in
            // even when they have no password.
            if (HasNoPassword(m_users[position].password))
                m_currentUser = m_users[position];
            else
                Login(lastUser);
            break;
        case Superuser:
        case Administrator:
            Login(lastUser);
            break;
        // No other level gets past ReadUserdb's check; the user set by InitSecurity would stay.
        default:
            break;
        }
    }
    // Login does not notify by itself, so this one call covers every way through the function.
    NotifyUserChanged();
}

// This version gives no answer, which Login treats like a cancelled dialog: the session ends.
bool UserManagement::AskLogin(const std::vector<int>&, int, int&, wxString&) { return false; }

// Asks for a user and password and switches to that user. A wrong entry or a cancelled dialog does
// not return to the previous user but ends the session. True only after a successful log-in.
bool UserManagement::Login(int userId)
{
    // Offered: every user but the superuser, "User logged out" and
    // "Client-Admin"; preselected the user asked for, else "Default User".
    std::vector<int> positions;
    int select = -1;
    for (size_t i = 0; i < m_users.size(); ++i) {
        // These are positions, not ids: 0, 3 and 4 hold the users with the ids 1, 4 and 5.
        if (i == 0 || i == 3 || i == 4)
            continue;
        positions.push_back(static_cast<int>(i));
        if (m_users[i].id == userId && select < 0)
            select = static_cast<int>(i);
    }
    if (select < 0 && m_users.size() > 2)
        select = 2;

    bool result = false;
    int position = -1;
    wxString typed;
    if (AskLogin(positions, select, position, typed)) {
        // While the pause runs the password is not even looked at, and the attempt counts as a
        // further failure that starts a longer pause, up to the limit.
        if (IsValidUserIndex(position) && !m_loginDelay.IsWaiting() && CheckPassword(position, typed)) {
            // The count has to be reset before the record is copied into m_currentUser, or the
            // copy would keep the old value.
            m_users[position].failedLogins = 0;
            m_currentUser = m_users[position];
            m_loginDelay.Succeeded();
            result = true;
        } else {
            // The count belongs to one user, while m_loginDelay holds a single pause for all of
            // them; InitSecurity restores it from the largest count.
            if (IsValidUserIndex(position))
                m_users[position].failedLogins++;
            m_loginDelay.Failed();
            ShowMessageBox(_("Username or Password wrong. User was logged out."), wxString(), wxOK | wxCENTRE);
            EndSession();
        }
    } else {
        EndSession();
    }
    // One write for the user now logged in and the failed log-in count: a
    // count that cannot be stored would let the next start guess again
    // without the pause, so the operator is told.
    StoreUsers();
    return result;
}

// Changes memory only. Login calls this on its failure paths and then stores once; Logout is the
// variant that stores at once.
void UserManagement::EndSession()
{
    LogMessage(19, "Logout");
    // Position 3 is user id 4. Stored as the last user, it makes the next StartupLogin begin with
    // "Default User".
    m_currentUser = m_users[3];
}

void UserManagement::Logout()
{
    EndSession();
    StoreUsers();
}

// True for an added user above the ordinary level who has no password. It looks at the
// m_currentUser copy, so a password set in m_users counts only once the record is copied again.
bool UserManagement::IsRestrictedCopy() const
{
    return m_currentUser.id > 5 && HasNoPassword(m_currentUser.password) && m_currentUser.level < User;
}

int UserManagement::GetCurrentLevel() const
{
    // The reduced level also keeps such a user from passing CheckRight through its superuser
    // shortcut.
    return IsRestrictedCopy() ? static_cast<int>(User) : m_currentUser.level;
}

bool UserManagement::UserHasRight(int rightId, int userId) const
{
    for (const UserRight& r : m_userRights)
        if (r.userId == userId && r.rightId == rightId)
            return true;
    return false;
}

// Looks for exactly this id; unlike CheckRight it ignores grants on the nodes above it and the
// superuser's level.
bool UserManagement::HasRight(int rightId) const { return UserHasRight(rightId, m_currentUser.id); }

bool UserManagement::HoldsRight(int rightId, int userId) const
{
    // Tries the right and then its parents: 10010102, 10010100, 10010000, 10000000. A grant works
    // downwards only. User 4 holds neither 10010500 nor a node above it, so "Import Settings" is
    // refused although its neighbours are granted.
    for (int id : {rightId, rightId / 100 * 100, rightId / 10000 * 10000, rightId / 1000000 * 1000000})
        if (UserHasRight(id, userId))
            return true;
    return false;
}

// Decides whether the current user may use a function, and tells the user why not unless silent is
// set. The superuser passes before any id is looked at.
bool UserManagement::CheckRight(int rightId, bool silent)
{
    if (GetCurrentLevel() == Superuser)
        return true;
    // The limit is 999999, so every id of group 0 counts as unsupported and group 1, from 1000000,
    // is the first that is looked up.
    if (rightId < MakeRightId(0, 99, 99, 99)) {
        if (!silent)
            ShowMessageBox(_("Function not supported."), wxString(), wxOK | wxCENTRE);
        return false;
    }
    bool granted = HoldsRight(rightId, m_currentUser.id);
    // A copied user without a password holds nothing beyond "Default User".
    if (granted && IsRestrictedCopy())
        granted = HoldsRight(rightId, 3);
    if (!granted && !silent)
        ShowMessageBox(_("You have no rights for this operation. Please tryto login as different user or administrator."),
                       _("User managment"), wxOK | wxCENTRE);
    return granted;
}

wxString UserManagement::GetStatusText() const
{
    // The test is on the id, since an added user can also have the level LoggedOut and is then
    // shown by name.
    if (m_currentUser.id == 4)
        return _("User logged out");
    wxString text = _("User: ") + m_currentUser.name;
    // Uses the stored level, not GetCurrentLevel, so a restricted copy of an administrator still
    // shows as one.
    if (m_currentUser.level == Superuser)
        text += _(" (Superuser)");
    else if (m_currentUser.level == Administrator)
        text += _(" (Admin)");
    return text;
}

// --- developer exports ---------------------------------------------------------------

namespace {

bool OpenEmpty(wxTextFile& file, const wxString& name)
{
    // Opens an existing file or creates a new one; if that fails, both ways are tried again with
    // the name given.
    if (!(file.Exists() ? file.Open() : file.Create()) && !file.Create(name) && !file.Open(name))
        return false;
    // Empties the lines in memory; the old content on disk stays until the caller's Write.
    file.Clear();
    return true;
}

} // namespace

bool UserManagement::WriteSecureIds()
{
    wxTextFile file("secure_ids.h");
    if (!OpenEmpty(file, "secure_ids.h"))
        return false;
    file.AddLine("// secure_ids.h: the right ids of the rights catalogue as named constants.");
    file.AddLine("// Generated by UserManagement::WriteSecureIds; edits are lost when it runs again.");
    file.AddLine("#ifndef SECURE_IDS_H");
    file.AddLine("#define SECURE_IDS_H");
    file.AddLine("namespace SECURITY {");
    const std::pair<const char*, int> groups[] = {{"GLOBAL", 0},       {"SUPERUSER", 1},          {"MENUGROUP", 10},
                                                  {"ACTIONGROUP", 11}, {"USERMANAGMENTGROUP", 12}, {"SPECIALGROUP", 13},
                                                  {"OPTIONGROUP", 20}};
    auto line = [&](const wxString& key, long value) {
        // Lines up the values with tabs of four columns: a key of 7 characters gets 1 + 28 / 4 = 8
        // tabs, one of 35 or more gets a single tab.
        const int tabs = 1 + std::max(0, 35 - static_cast<int>(key.length())) / 4;
        file.AddLine(wxString::Format("const int %s%s= %ld;", key, wxString('\t', tabs), value));
    };
    for (const auto& g : groups)
        line(g.first, g.second);
    for (const RightEntry& e : m_rightsCatalogue)
        if (!e.key.empty())
            line(e.key, e.GetId());
    file.AddLine("}");
    file.AddLine("#endif");
    return file.Write();
}

bool UserManagement::WriteSecureTree()
{
    wxTextFile file("secureID.txt");
    if (!OpenEmpty(file, "secureID.txt"))
        return false;
    for (const RightEntry& e : m_rightsCatalogue) {
        const char* prefix = "";
        // The deepest level is tested first, because a detail entry has its item, section and
        // group set as well.
        if (e.detail)
            prefix = "| | | |-";
        else if (e.item)
            prefix = "| | |-";
        else if (e.section)
            prefix = "| |-";
        else if (e.group)
            prefix = "|-";
        file.AddLine(wxString::Format("%8ld %-35s %s%s", static_cast<long>(e.GetId()), e.key, prefix, e.label));
    }
    return file.Write();
}

// --- users ---------------------------------------------------------------------

void UserManagement::RemoveUserRights(int userId)
{
    // Needed when a user is removed: NextUserId can hand the same id out again, and the new user
    // would inherit any grants left behind.
    std::erase_if(m_userRights, [&](const UserRight& r) { return r.userId == userId; });
}

int UserManagement::NextUserId() const
{
    // The built-in users reach up to id 5, so the first added user gets 6 and falls under the
    // "above 5" rules for storing. Gaps are not filled, but the largest id becomes free again when
    // its user is removed.
    int largest = 1;
    for (const UserRecord& u : m_users)
        largest = std::max(largest, u.id);
    return largest + 1;
}

bool UserManagement::IsUserNameFree(const wxString& name) const
{
    for (const UserRecord& u : m_users)
        if (u.name == name)
            return false;
    return true;
}

void UserManagement::SetUserName(int userId, const wxString& name)
{
    // An unknown id is ignored. Neither the copy in m_currentUser nor the file changes here, and
    // the name is not checked; IsUserNameFree is there for that.
    const int p = FindUser(userId);
    if (p >= 0)
        m_users[p].name = name;
}
