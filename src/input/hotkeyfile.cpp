// Triggers of the hot-key functions and the key file "Hotkeys.txt".
#include <wx/intl.h>

#include "config/configfiles.h"
#include "config/messages.h"
#include "config/parafile.h"
#include "input/hotkeys.h"
#include "machine/paraexport.h"

#include <mutex>

// Each of the four makers fills only the fields its kind uses and leaves the rest at the defaults
// of the type. The text is carried along for the key file; matching goes by code and modifiers.
HotkeyAssignment HotkeyAssignment::Key(int code, int mods, const wxString& text)
{
    HotkeyAssignment a;
    a.kind = Keyboard;
    a.keyCode = code;
    a.modifiers = mods;
    a.keyText = text;
    return a;
}

HotkeyAssignment HotkeyAssignment::Signal(int number)
{
    HotkeyAssignment a;
    a.kind = Input;
    a.signalNumber = number;
    return a;
}

HotkeyAssignment HotkeyAssignment::RemoteKey(int key)
{
    HotkeyAssignment a;
    a.kind = Remote;
    a.keyNumber = key;
    return a;
}

HotkeyAssignment HotkeyAssignment::FunctionButton(int button)
{
    HotkeyAssignment a;
    a.kind = Button;
    a.keyNumber = button;
    return a;
}

// Compares only what sets the trigger off, so keyText and lastState play no part: code 65 with
// modifiers 0 equals 65 with 0 whatever the texts, but not 65 with modifiers 2. A kind not listed
// here matches nothing, not even itself.
bool HotkeyAssignment::SameTrigger(const HotkeyAssignment& o) const
{
    if (kind != o.kind)
        return false;
    switch (kind) {
    case Keyboard: return keyCode == o.keyCode && modifiers == o.modifiers;
    case Input: return signalNumber == o.signalNumber;
    case Remote:
    case Button: return keyNumber == o.keyNumber;
    default: return false;
    }
}

// Searches in order of function number, then of list position, and stops at the first match. Both
// outputs stay untouched when nothing matches.
bool Hotkeys::FindAssignment(const HotkeyAssignment& t, int& function, int& index) const
{
    for (size_t i = 0; i < m_functions.size(); ++i) {
        const auto& list = m_functions[i].assignments;
        for (size_t k = 0; k < list.size(); ++k)
            if (list[k].SameTrigger(t)) {
                function = int(i);
                index = int(k);
                return true;
            }
    }
    return false;
}

// Moves a trigger rather than sharing it between functions. If signal 7 sits on function 12 and is
// to go to 20, Yes removes it from 12 and appends it to 20; No returns false and changes nothing.
// The key file readers add through here too, so reading a file can raise the question.
bool Hotkeys::AssignKey(int a, const HotkeyAssignment& t)
{
    if (!InTable(a))
        return false;
    int i = 0, j = 0;
    if (FindAssignment(t, i, j)) {
        // The function has this trigger already: that counts as success, and no second entry is
        // made.
        if (i == a)
            return true;
        const wxString text = wxString::Format(
            _("This hotkey is already being used by %s(%d).\nDo you want to clear the existing assignment and "
              "assign to this function?\nNew function(%d): %s"),
            m_functions[i].name, i, a, m_functions[a].name);
        if (ShowMessageBox(text, _("Re-assign hotkeys"), wxYES_NO) != wxYES)
            return false;
        RemoveAssignment(i, j);
    }
    m_functions[a].assignments.push_back(t);
    // A hand-wheel function needs the HandWheel object behind it. CreateHandWheel itself turns
    // away signal numbers out of range and keeps an object that exists.
    if (m_functions[a].handwheel)
        CreateHandWheel(t.signalNumber);
    return true;
}

// Later entries move down by one: after index 0 of three is removed, the former 1 is 0. A caller
// that removes several by index must go from the back.
void Hotkeys::RemoveAssignment(int function, int index)
{
    if (!InTable(function))
        return;
    auto& list = m_functions[function].assignments;
    if (index < 0 || index >= int(list.size()))
        return;
    list.erase(list.begin() + index);
}

void Hotkeys::ClearAssignments(int function)
{
    if (InTable(function))
        m_functions[function].assignments.clear();
}

void Hotkeys::ClearAllAssignments()
{
    for (HotkeyFunction& f : m_functions)
        f.assignments.clear();
}

void Hotkeys::RemoveAssignmentsOfType(int kind)
{
    for (HotkeyFunction& f : m_functions)
        std::erase_if(f.assignments, [kind](const HotkeyAssignment& a) { return a.kind == kind; });
}

// Goes by SameTrigger, so the key text of t need not agree with the stored one.
void Hotkeys::RemoveMatchingAssignments(int function, const HotkeyAssignment& t)
{
    if (InTable(function))
        std::erase_if(m_functions[function].assignments,
                      [&t](const HotkeyAssignment& a) { return a.SameTrigger(t); });
}

bool Hotkeys::GetAssignment(int function, int index, HotkeyAssignment& out) const
{
    if (!InTable(function))
        return false;
    const auto& list = m_functions[function].assignments;
    if (index < 0 || index >= int(list.size()))
        return false;
    out = list[index];
    return true;
}

// Null stands for both an unknown function and one without triggers. Otherwise the pointer leads
// to the table's own list, not a copy, so later changes show through it.
const std::vector<HotkeyAssignment>* Hotkeys::GetAssignmentList(int function) const
{
    return HasAssignment(function) ? &m_functions[function].assignments : nullptr;
}

bool Hotkeys::HasAssignment(int function) const
{
    return InTable(function) && !m_functions[function].assignments.empty();
}

int Hotkeys::FindButtonFunction(int button) const
{
    int function = -1, index = 0;
    return FindAssignment(HotkeyAssignment::FunctionButton(button), function, index) ? function : -1;
}

// --- the key file -------------------------------------------------------------

void Hotkeys::WriteKeyFile(bool clearFirst, ParaFile* file)
{
    if (!file)
        return;
    // Held until the method returns, so that clearing, the entries and the final write stay
    // together.
    auto lock = file->Lock();
    // An export passes false, as its file may carry other sections. "Hotkeys.txt" is cleared
    // first: entries left from a longer list would follow the new ones and be read as triggers.
    if (clearFirst)
        file->Clear();
    file->WriteInt("HK_File_Version", kFileVersion);
    // Counts triggers, not functions, and leaves no gap, because ReadVersion3 stops at the first
    // missing number. Two triggers on function 0 and one on function 5 become entries 0, 1 and 2
    // with HK_Actnum 0, 0 and 5.
    int n = 0;
    for (size_t j = 0; j < m_functions.size(); ++j)
        for (const HotkeyAssignment& a : m_functions[j].assignments) {
            file->WriteIndexedInt("HK_Actnum", n, int(j));
            file->WriteIndexedInt("HK_Type", n, a.kind);
            switch (a.kind) {
            case HotkeyAssignment::Keyboard:
                file->WriteIndexedString("HK_Char", n, a.keyText);
                file->WriteIndexedInt("HK_Code", n, a.keyCode);
                file->WriteIndexedInt("HK_Mod", n, a.modifiers);
                break;
            case HotkeyAssignment::Input: file->WriteIndexedInt("HK_SigNum", n, a.signalNumber); break;
            case HotkeyAssignment::Remote:
            case HotkeyAssignment::Button: file->WriteIndexedInt("HK_Key", n, a.keyNumber); break;
            default: break;
            }
            ++n;
        }
    file->Write();
}

// Both readers add through here. A function number outside the table is not checked at this point;
// AssignKey drops it.
void Hotkeys::AddFromFile(int function, const HotkeyAssignment& t)
{
    // Function buttons never carry a moving command (they send no release).
    if (t.kind == HotkeyAssignment::Button && IsJogFunction(function))
        return;
    AssignKey(function, t);
}

void Hotkeys::ReadKeyFile(bool buttonsOnly, ParaFile* file)
{
    if (!file)
        return;
    // The inputs the file assigns start from their present states.
    m_inputStatesTaken = false;
    int version = 0;
    bool versionMissing = false;
    // Without a version number a file counts as version 2. If it is "Hotkeys.txt" and has no
    // ExtraFile entry either, the triggers are read from the GUI settings as version 1.
    // ReadOldVersion handles both.
    if (!file->ReadInt("HK_File_Version", &version)) {
        versionMissing = true;
        version = 2;
        wxString extra;
        if (file == &HotkeysFile && !file->GetEntry("ExtraFile", extra)) {
            version = 1;
            file = &GuiSettingsFile;
        }
    }

    // The version is judged before anything is cleared: a file of a wrong
    // version leaves the present triggers (and so "Hotkeys.txt") alone.
    if (version == 0) {
        ShowMessageBox(_("The given import file for Hotkeys has a wrong or too old format.\nNo conversiation is "
                         "possible."),
                       wxString(), wxOK | wxCENTRE);
        return;
    }
    if (version < 1 || version > kFileVersion)
        return;

    // The file itself decides whether it replaces the table or adds to it; a missing entry means
    // replace.
    int keep = 0;
    const bool keepExisting = file->ReadInt("KeepExisting", &keep) && keep != 0;
    if (!keepExisting)
        ClearAllAssignments();

    if (version == 3)
        ReadVersion3(buttonsOnly, file);
    else
        ReadOldVersion(buttonsOnly, file);

    // A full read of a file without version, or of one that adds to the table, is stored at once
    // in the present format. A buttons-only read is not, since the triggers it skipped could then
    // be missing from "Hotkeys.txt".
    if (!buttonsOnly && (versionMissing || keepExisting))
        WriteKeyFile(true, &HotkeysFile);
}

void Hotkeys::ReadVersion3(bool buttonsOnly, ParaFile* file)
{
    for (int n = 0;; ++n) {
        int function = 0;
        // The first number without HK_Actnum ends the list; an entry that lacks only its type is
        // passed over and the reading goes on.
        if (!file->ReadIndexedInt("HK_Actnum", n, &function))
            break;
        int kind = 0;
        if (!file->ReadIndexedInt("HK_Type", n, &kind))
            continue;
        if (buttonsOnly && kind >= 1 && kind <= 3)
            continue;
        HotkeyAssignment t;
        t.kind = kind;
        bool complete = true;
        switch (kind) {
        case HotkeyAssignment::Keyboard:
            complete = file->ReadIndexedString("HK_Char", n, &t.keyText) &&
                       file->ReadIndexedInt("HK_Code", n, &t.keyCode) &&
                       file->ReadIndexedInt("HK_Mod", n, &t.modifiers);
            break;
        case HotkeyAssignment::Input: complete = file->ReadIndexedInt("HK_SigNum", n, &t.signalNumber); break;
        case HotkeyAssignment::Remote:
        case HotkeyAssignment::Button: complete = file->ReadIndexedInt("HK_Key", n, &t.keyNumber); break;
        default: break;
        }
        // An entry with a missing field is dropped whole, so no half-filled trigger of a known
        // kind gets into the table.
        if (complete)
            AddFromFile(function, t);
    }
}

void Hotkeys::ReadOldVersion(bool buttonsOnly, ParaFile* file)
{
    // The old format is keyed by function number (slots 0..118).
    for (int slot = 0; slot < 119; ++slot) {
        int bits = 0;
        // The type is a set of bits, so one function can have several triggers: 18 is 16 + 2, a
        // function button and a key. Files without it have only the flag for a hard input, which
        // is turned into bit 4 (input) or 2 (key).
        if (!file->ReadIndexedInt("HK_SignalType", slot, &bits)) {
            int hard = 0;
            if (!file->ReadIndexedInt("Hotkey_IsHard", slot, &hard))
                continue;
            bits = hard ? 4 : 2;
        }
        if (bits == 0)
            continue;
        if ((bits & 2) && !buttonsOnly) {
            HotkeyAssignment t;
            t.kind = HotkeyAssignment::Keyboard;
            // Code 0 means that no key was set for this slot.
            if (file->ReadIndexedInt("Hotkey_Code", slot, &t.keyCode) &&
                file->ReadIndexedInt("Hotkey_Mask", slot, &t.modifiers) &&
                file->ReadIndexedString("Hotkey_Char", slot, &t.keyText) && t.keyCode != 0)
                AddFromFile(slot, t);
        }
        if ((bits & 4) && !buttonsOnly) {
            HotkeyAssignment t;
            t.kind = HotkeyAssignment::Input;
            if (file->ReadIndexedInt("HotHkey_Code", slot, &t.signalNumber))
                AddFromFile(slot, t);
        }
        if ((bits & 8) && !buttonsOnly) {
            HotkeyAssignment t;
            t.kind = HotkeyAssignment::Remote;
            if (file->ReadIndexedInt("HotRkey_Code", slot, &t.keyNumber))
                AddFromFile(slot, t);
        }
        if (bits & 16) {
            HotkeyAssignment t;
            t.kind = HotkeyAssignment::Button;
            if (file->ReadIndexedInt("HotFunctionKey", slot, &t.keyNumber))
                AddFromFile(slot, t);
        }
    }
}

// --- parameter export and import ------------------------------------------------

namespace {

void SaveHotkeySection(ParaFile& exportFile, int)
{
    if (Hotkeys* hk = GetHotkeys()) {
        hk->WriteKeyFile(false, &exportFile);
        return;
    }
    // No table in this process: export what "Hotkeys.txt" holds.
    Hotkeys table;
    table.ReadKeyFile(false, &HotkeysFile);
    table.WriteKeyFile(false, &exportFile);
}

// Without a live table a local one is filled from "Hotkeys.txt" first. This matters when the
// import file asks to keep the existing triggers, or is refused for its version: the write at the
// end then still puts out the old ones.
int LoadHotkeySection(ParaFile& importFile, int)
{
    Hotkeys* hk = GetHotkeys();
    Hotkeys local;
    Hotkeys& table = hk ? *hk : local;
    if (!hk)
        table.ReadKeyFile(false, &HotkeysFile);
    table.ReadKeyFile(false, &importFile);
    table.WriteKeyFile(true, &HotkeysFile);
    return 0;
}

} // namespace

// Runs from the constructor of every table, the local ones above included; the flag lets only the
// first call register.
void RegisterHotkeyParaSection()
{
    static std::once_flag once;
    std::call_once(once, [] { RegisterParaSection(PARA_HOTKEYS, {SaveHotkeySection, LoadHotkeySection}); });
}
