/*
 * Pairs menu entries and named controls with the right that guards them, and evaluates a menu
 * entry through a check the caller supplies. Both tables are built on the first call and handed
 * out by const reference, so callers share one copy and cannot alter it.
 */
#include "gui/mainframe/framerights.h"

namespace FrameRights {

// Axis 0 gives 11010100 and axis 2 gives 11010300; the added 1 keeps the first axis apart from the
// plain Jog number.
int JogAxis(int axis) { return Jog + (axis + 1) * 100; }

const std::vector<MenuRight>& MenuRights()
{
    // Several rows may carry the same right: 10010100 covers both opening a file and the recent
    // files, so a changed number has to be changed in each row that shares it.
    static const std::vector<MenuRight> table = {
        {"File", "Open NC-File...", 10010100},
        {"File", "Recent files", 10010100},
        {"File", "Create NC-File", 10010103},
        {"File", "Import Drawing", 10010200},
        {"File", "Facing wizard...", 10010200},
        {"File", "Import settings", 10010500},
        {"File", "Export settings", 10010600},
        {"File", "Quit", QuitRight},
        {"Configuration", "Tools...", 10020300},
        {"Configuration", "Macros...", 10020700},
        {"Configuration", "User...", 10020800},
        {"Configuration", "Hardware...", 10020400},
        {"Configuration", "Hotkeys...", 10020600},
        {"Configuration", "Machine...", 10020100},
        {"Configuration", "Offsets...", 10020200},
        {"Configuration", "PWM output", 10021100},
        {"Configuration", "Axis Compensation", 10021200},
        {"Configuration", "Language...", 10021000},
        {"User", "Login...", 10030100},
        {"User", "Logout...", 10030200},
        {"Support", "Check for Updates", 10040100},
        {"Help", "User manual (pdf)", 10050100},
        {"Help", "About", 10050300},
        {"Configuration", "GUI-Settings", 10021500},
        {"Support", "Logfile settings...", 10040300},
        {"Help", "Reference manual  (pdf)", 10050200},
        {"Configuration", "Spindle mapping", 10021300},
        {"Support", "Send Error Report", 10040200},
    };
    return table;
}

const std::vector<ControlRight>& ControlRights()
{
    static const std::vector<ControlRight> table = {
        {"ID_CHOICE1", ChangeOffsets}, {"ID_BUTTON9", 11050100}, {"ID_BUTTON8", 11050200},
        {"ID_BUTTON15", 11050200},     {"ID_CHOICE2", ChangeOffsets}, {"ID_CHOICE3", ChangeOffsets},
        {"ID_CHOICE4", ChangeOffsets}, {"ID_BUTTON6", StartMacros},  {"ID_BUTTON2", 13040000},
        {"ID_BUTTON11", 13050000},     {"ID_BUTTON4", OpenMdi},      {"ID_SLIDER2", 11050100},
        {"ID_SLIDER1", 11050200},      {"ID_SLIDER3", 11050200},
    };
    return table;
}

bool MenuEntryEnabled(const MenuRight& entry, const std::function<bool(int)>& check, bool powerButtonShown)
{
    // Tested before the rights check, so Quit stays disabled even for a user who holds the right.
    if (entry.right == QuitRight && powerButtonShown)
        return false;
    // An empty check function disables the entry; calling it would throw.
    return check && check(entry.right);
}

} // namespace FrameRights
