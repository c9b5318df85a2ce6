// Which user right enables which menu entry and which guarded control of the
// main window, and the rights its actions ask for when they run.  Rights
// are numbers a.b.c.d stored as a*1000000 + b*10000 + c*100 + d.  Plain
// tables and a pure evaluation; no window, no thread of its own.
#pragma once
#include <functional>
#include <vector>

namespace FrameRights {
constexpr int OpenNcFiles = 10010100;
constexpr int Jog = 11010000; // axis n: Jog + (n + 1) * 100
constexpr int Homing = 11020000;
constexpr int OpenMdi = 13010000;
constexpr int SoftLimits = 13020000;
constexpr int ManualToolChange = 13030000;
constexpr int ChangeOffsets = 13080000;
constexpr int StartMacros = 13090000;
constexpr int Maintenance = 13100000;
// The "Quit" entry: disabled while the power-off button is shown.
constexpr int QuitRight = 10010700;

int JogAxis(int axis);

struct MenuRight {
    const char* menu; // menu title, untranslated, without mnemonic
    const char* item; // entry label, untranslated, without accelerator
    int right;
};
struct ControlRight {
    const char* window; // window name of the control
    int right;
};

// In the order they are applied.
const std::vector<MenuRight>& MenuRights();
const std::vector<ControlRight>& ControlRights();

// Whether a menu entry is enabled; `check` is the silent rights check.
bool MenuEntryEnabled(const MenuRight& entry, const std::function<bool(int)>& check, bool powerButtonShown);
} // namespace FrameRights
