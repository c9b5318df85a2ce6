/*
 * Exports chosen parameter categories to an .ini file, imports them from one, and can tie an
 * exported set to a desktop shortcut. One dialog serves both directions: RunExport and RunImport
 * set exportMode, relabel the buttons and repeat the modal loop until the transfer succeeds or the
 * operator cancels. The category boxes and the bit mask are two forms of the same choice,
 * converted by GetMask and SetMask; for an import, CheckFile derives the mask from the sections in
 * the file. ImportDefaults and ImportAll work without that loop.
 */
#include "gui/machine/parafiledialog.h"

#include "gui/settings/treefiledialog.h"

#include "config/constants.h"
#include "config/logging.h"
#include "config/configfiles.h"
#include "config/parafile.h"
#include "config/paths.h"
#include "gui/widgets/mytextctrl.h"
#include "machine/generalparams.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/utils.h>

// Outlives the dialog: it fills the file field of the next one and is the second candidate for the
// file chooser's first folder.
wxString LastParaFilePath;
// Set by an export that succeeded with every category box ticked; nothing in the dialog sets it
// back.
bool FullParameterExportDone = false;

namespace {

// The label is kept untranslated and looked up when its box is created, because this table is
// initialised before a language can have been chosen.
struct CategoryInfo {
    const char* label;
    int bits;
    bool ticked;
};

// The order here is the order of the boxes. The macro entry carries two bits behind one box, so
// the two travel together: a mask with just PARA_ICONS ticks the box, and GetMask then returns
// PARA_MACROS as well.
const CategoryInfo kCategories[] = {
    {wxTRANSLATE("Machine parameters"), PARA_MACHINE, true},
    {wxTRANSLATE("Tool list"), PARA_TOOLS, true},
    {wxTRANSLATE("Offset positions"), PARA_OFFSETS, true},
    {wxTRANSLATE("Hotkeys"), PARA_HOTKEYS, true},
    {wxTRANSLATE("GUI parameters"), PARA_GUI, true},
    {wxTRANSLATE("Program variables"), PARA_VARIABLES, true},
    {wxTRANSLATE("IO pin mapping"), PARA_IOMAPPING, true},
    {wxTRANSLATE("Module addresses"), PARA_MODULES, true},
    {wxTRANSLATE("Macros"), PARA_MACROS | PARA_ICONS, true},
    {wxTRANSLATE("Programmable logic"), PARA_LOGIC, true},
    {wxTRANSLATE("Modbus registers"), PARA_MODBUS, true},
    {wxTRANSLATE("Pitch compensation"), PARA_PITCH, false},
    {wxTRANSLATE("Import Filter"), PARA_IMPORTFILTER, true},
};

constexpr int kLogUser = 0x13; // user actions, verbosity 3

} // namespace

ParaFileDialog::ParaFileDialog(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : wxDialog(parent, id, wxString(), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER)
{
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);

    wxPanel* panel = new wxPanel(this);
    wxStaticBoxSizer* types = new wxStaticBoxSizer(wxVERTICAL, panel, _("Include parameter types"));
    for (const CategoryInfo& c : kCategories) {
        wxCheckBox* box = new wxCheckBox(types->GetStaticBox(), wxID_ANY, wxGetTranslation(c.label));
        box->SetValue(c.ticked);
        box->Bind(wxEVT_CHECKBOX, &ParaFileDialog::OnCategoryClicked, this);
        types->Add(box, 0, wxALL, 3);
        // Box and bits are stored as a pair; the mask functions go through this list and do not
        // need the table again.
        m_boxes.push_back({box, c.bits});
    }
    m_selectAll = new wxCheckBox(types->GetStaticBox(), wxID_ANY, _("select all"), wxDefaultPosition,
                                 wxDefaultSize, wxCHK_3STATE);
    m_selectAll->Set3StateValue(wxCHK_CHECKED);
    m_selectAll->Bind(wxEVT_CHECKBOX, &ParaFileDialog::OnSelectAll, this);
    types->Add(m_selectAll, 0, wxALL, 3);
    wxBoxSizer* panelSizer = new wxBoxSizer(wxVERTICAL);
    panelSizer->Add(types, 1, wxEXPAND | wxALL, 5);
    panel->SetSizer(panelSizer);
    top->Add(panel, 1, wxEXPAND);

    wxBoxSizer* fileRow = new wxBoxSizer(wxHORIZONTAL);
    fileRow->Add(new wxStaticText(this, wxID_ANY, _("File")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_fileField = new myTextCtrl(this, wxID_ANY, LastParaFilePath, wxDefaultPosition, wxDefaultSize,
                                 wxTE_RIGHT | wxTE_PROCESS_ENTER);
    m_fileField->SetMinSize(wxSize(ConvertDialogToPixels(wxSize(133, 0)).x, -1));
    m_fileField->Bind(wxEVT_TEXT_ENTER, &ParaFileDialog::OnFileEnter, this);
    fileRow->Add(m_fileField, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_browse = new wxButton(this, wxID_ANY, "...", wxDefaultPosition, wxSize(40, -1));
    m_browse->Bind(wxEVT_BUTTON, &ParaFileDialog::OnBrowse, this);
    fileRow->Add(m_browse, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    top->Add(fileRow, 0, wxEXPAND);

    wxBoxSizer* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    m_restore = new wxButton(this, wxID_ANY, _("Restore"));
    m_restore->Bind(wxEVT_BUTTON, &ParaFileDialog::OnRestore, this);
    // Restore belongs to the import and the icon group further down to the export. Both start
    // hidden, and RunImport or RunExport shows its own.
    m_restore->Hide();
    buttonRow->Add(m_restore, 0, wxALL, 5);
    m_defaults = new wxButton(this, wxID_ANY, _("Defaults..."));
    m_defaults->Bind(wxEVT_BUTTON, &ParaFileDialog::OnDefaultsButton, this);
    buttonRow->Add(m_defaults, 0, wxALL, 5);
    top->Add(buttonRow, 0, wxALIGN_CENTER_HORIZONTAL);

    m_iconGroup = new wxStaticBoxSizer(wxHORIZONTAL, this, _("Create a desktop icon for the this configuration"));
    m_iconName = new myTextCtrl(m_iconGroup->GetStaticBox(), wxID_ANY, "myConfig");
    m_iconGroup->Add(m_iconName, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_createIcon = new wxButton(m_iconGroup->GetStaticBox(), wxID_ANY, _("Create icon"));
    m_createIcon->Bind(wxEVT_BUTTON, &ParaFileDialog::OnCreateIcon, this);
    m_iconGroup->Add(m_createIcon, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    top->Add(m_iconGroup, 0, wxEXPAND | wxALL, 5);
    top->Hide(m_iconGroup);

    wxStdDialogButtonSizer* buttons = new wxStdDialogButtonSizer();
    m_ok = new wxButton(this, wxID_OK);
    m_ok->Bind(wxEVT_BUTTON, &ParaFileDialog::OnOk, this);
    buttons->AddButton(m_ok);
    buttons->AddButton(new wxButton(this, wxID_CANCEL));
    buttons->Realize();
    top->Add(buttons, 0, wxEXPAND | wxALL, 5);

    SetSizerAndFit(top);
}

ParaFileDialog::~ParaFileDialog() = default;

// --- modes --------------------------------------------------------------------

void ParaFileDialog::RunExport(int mask)
{
    // Must be set before CheckFile and before the dialog is shown, because the check and the
    // browse, folder and OK handlers all branch on it.
    exportMode = true;
    m_restore->Hide();
    GetSizer()->Show(m_iconGroup);
    SetTitle(_("Export Parameters"));
    m_defaults->SetLabel(_("Backup..."));
    m_ok->SetLabel(_("Save"));
    // Without its bit the module box ends up unticked and disabled, so module addresses cannot be
    // exported in demo mode, not even through "select all".
    if (GetGeneralParams().IsDemoMode())
        mask &= ~PARA_MODULES;
    SetMask(mask);
    CheckFile();
    Layout();
    // Labels and visible parts have changed since the constructor fitted the window, so the size
    // is worked out again.
    GetSizer()->Fit(this);

    // A failed export shows the dialog again with the operator's entries still in it; Cancel
    // leaves the loop with nothing further exported.
    while (ShowModal() == wxID_OK) {
        LastParaFilePath = m_fileField->GetValue();
        if (ExportParameters(LastParaFilePath, GetMask())) {
            // Looks at the boxes and not at the mask passed in. A category that the mask ruled out
            // is unticked, so such an export does not count as full.
            bool all = true;
            for (const CategoryBox& b : m_boxes)
                all = all && b.box->GetValue();
            if (all)
                FullParameterExportDone = true;
            break;
        }
        // The dialog comes back for another name; without a word the operator
        // would not know that nothing was saved.
        Tell(wxString::Format(_("The file %s could not be written."), LastParaFilePath), GetTitle());
    }
}

void ParaFileDialog::RunImport()
{
    exportMode = false;
    m_restore->Show();
    GetSizer()->Hide(m_iconGroup);
    SetTitle(_("Import Parameters"));
    m_defaults->SetLabel(_("Defaults..."));
    m_ok->SetLabel(_("Open"));
    // The field may already hold the last path used. The check reads that file, so boxes and OK
    // button are right when the dialog first appears.
    CheckFile();
    Layout();
    GetSizer()->Fit(this);

    while (ShowModal() == wxID_OK) {
        // Remembered before the import is tried, so the path is kept even if the import fails and
        // the dialog returns.
        LastParaFilePath = m_fileField->GetValue();
        if (ImportFile(LastParaFilePath, GetMask()))
            break;
    }
}

// --- masks --------------------------------------------------------------------

int ParaFileDialog::GetMask() const
{
    int mask = 0;
    for (const CategoryBox& b : m_boxes)
        if (b.box->GetValue())
            mask |= b.bits;
    return mask;
}

void ParaFileDialog::SetMask(int mask)
{
    // A category outside the mask is both unticked and disabled, and one inside it is ticked again
    // even if the operator had unticked it. The disabled state is what OnSelectAll respects later.
    for (const CategoryBox& b : m_boxes) {
        const bool set = (mask & b.bits) != 0;
        b.box->Enable(set);
        b.box->SetValue(set);
    }
    UpdateSelectAll();
}

void ParaFileDialog::UpdateSelectAll()
{
    // Disabled boxes count too. With 13 boxes, 0 ticked shows unchecked, 13 shows checked, and 12
    // shows the third state, even if the remaining box cannot be ticked at all.
    int ticked = 0;
    for (const CategoryBox& b : m_boxes)
        if (b.box->GetValue())
            ++ticked;
    if (ticked == 0)
        m_selectAll->Set3StateValue(wxCHK_UNCHECKED);
    else if (ticked == static_cast<int>(m_boxes.size()))
        m_selectAll->Set3StateValue(wxCHK_CHECKED);
    else
        m_selectAll->Set3StateValue(wxCHK_UNDETERMINED);
}

void ParaFileDialog::CheckFile()
{
    const wxString path = m_fileField->GetValue();
    wxFileName fn(path);
    // Needs a file name and an existing folder. A bare name such as "a.ini" has no folder part and
    // is checked against the working folder. An export needs no more than this, as the file may
    // not exist yet.
    bool valid = !fn.GetFullName().empty() && wxFileName::DirExists(fn.GetPath().empty() ? "." : fn.GetPath());
    // An import also needs a file that opens and holds at least one known section. If it does not
    // open, the boxes stay as they are and just the OK button is disabled.
    if (valid && !exportMode) {
        ParaFile file(1);
        valid = file.OpenPath(path);
        if (valid) {
            int mask = 0;
            for (wxString name = file.NextSection(); !name.empty(); name = file.NextSection()) {
                const int bit = ParaSectionMask(name);
                mask |= bit;
                // A section for the IO mapping can carry module addresses as well: a moduleNum
                // above 0 offers the module category too, while 0 or a missing entry adds nothing.
                int modules = 0;
                if (bit == PARA_IOMAPPING && file.ReadInt("moduleNum", &modules) && modules > 0)
                    mask |= PARA_MODULES;
            }
            file.Close();
            // Applied even when no known section was found: the zero mask then disables every box,
            // and the next line makes the file invalid.
            SetMask(mask);
            valid = mask != 0;
        }
    }
    m_ok->Enable(valid);
}

// --- handlers -----------------------------------------------------------------

void ParaFileDialog::OnCategoryClicked(wxCommandEvent&) { UpdateSelectAll(); }

void ParaFileDialog::OnSelectAll(wxCommandEvent&)
{
    // The new state is decided from the boxes, not from what the click made of the three-state
    // box. With 3 boxes ticked a click clears them; the next click finds none ticked and ticks
    // every enabled box. Disabled boxes are left out, so a category the file lacks cannot be
    // chosen.
    bool any = false;
    for (const CategoryBox& b : m_boxes)
        any = any || b.box->GetValue();
    for (const CategoryBox& b : m_boxes)
        if (b.box->IsEnabled())
            b.box->SetValue(!any);
    m_selectAll->Set3StateValue(any ? wxCHK_UNCHECKED : wxCHK_CHECKED);
}

void ParaFileDialog::OnFileEnter(wxCommandEvent&) { CheckFile(); }

void ParaFileDialog::OnBrowse(wxCommandEvent& event)
{
    // Export and import each keep their own chooser folder and path, so browsing in one direction
    // does not move the other.
    const int which = exportMode ? 1 : 0;
    // The Defaults and Restore handlers pass their own event on, so its source shows that a folder
    // has been preset. The typed path is then dropped, since it would pull the chooser away from
    // that folder.
    const bool fromFolderButton = event.GetEventObject() == m_defaults || event.GetEventObject() == m_restore;
    if (!fromFolderButton)
        m_chooserPath[which] = m_fileField->GetValue();
    else
        m_chooserPath[which].clear();
    // The first chooser of a dialog starts in the folder of the typed path,
    // else in that of the last file used, else in the user's home (never in
    // the working folder, the program's resources).
    wxString folder = m_chooserDir[which];
    if (folder.empty()) {
        for (const wxString& candidate : {m_chooserPath[which], LastParaFilePath}) {
            const wxString dir = wxFileName(candidate).GetPath();
            if (!dir.empty() && wxFileName::DirExists(dir)) {
                folder = dir;
                break;
            }
        }
        if (folder.empty())
            folder = wxGetHomeDir();
    }
    wxString path;
    if (ChooseFile(exportMode, folder, m_chooserPath[which], path)) {
        // The folder of the chosen file is where the next chooser of this direction starts.
        m_chooserDir[which] = wxFileName(path).GetPath();
        m_fileField->SetValue(path);
        // The export chooser asked before overwriting this one.
        if (exportMode)
            m_confirmedOverwrite = path;
    }
    // Runs after a cancelled chooser too, so the OK button, and for an import the boxes, follow
    // the text now in the field.
    CheckFile();
}

void ParaFileDialog::OnDefaultsButton(wxCommandEvent& event)
{
    // One button with two jobs, labelled to match by RunExport and RunImport: the backup folder
    // for an export, the defaults folder for an import. The folder has to be stored before
    // OnBrowse, which reads it and recognises the button through the event.
    if (exportMode) {
        const wxString dir = Paths::GetBackupDir();
        LogMessage(kLogUser, "exportPath=%s", dir.utf8_str().data());
        m_chooserDir[1] = dir;
    } else {
        const wxString dir = Paths::GetDefaultsDir();
        LogMessage(kLogUser, "importPath=%s", dir.utf8_str().data());
        m_chooserDir[0] = dir;
    }
    OnBrowse(event);
}

void ParaFileDialog::OnRestore(wxCommandEvent& event)
{
    const wxString dir = Paths::GetBackupDir();
    LogMessage(kLogUser, "importPath=%s", dir.utf8_str().data());
    // Slot 0 is the import side; this button is shown in import mode only.
    m_chooserDir[0] = dir;
    OnBrowse(event);
}

void ParaFileDialog::OnOk(wxCommandEvent& event)
{
    // A typed export path may name an existing file: ask before it is
    // overwritten (the chooser has asked already for a path chosen there).
    if (exportMode) {
        const wxString path = m_fileField->GetValue();
        // The confirmed path is compared as text, so any change to the field after choosing brings
        // the question back. Returning without Skip keeps the dialog open for another name.
        if (path != m_confirmedOverwrite && wxFileName::FileExists(path) &&
            Ask(wxString::Format(_("The file %s already exists.\nDo you want to replace it?"), path),
                _("Export Parameters"), wxYES_NO | wxICON_QUESTION) != wxID_YES)
            return;
    }
    event.Skip(); // the dialog's own OK handling ends the modal loop
}

void ParaFileDialog::OnCreateIcon(wxCommandEvent&)
{
    if (Ask(_("You are about to create a desktop icon for a special\nconfiguration. This means that for every "
              "future restart\nof the software all parameters with the checkmarks set\nwill be overwritten with "
              "the current values. This can\nlead to serious crashes if, for example, offsets and\ntools are "
              "saved in the icon.\nSaving parameters to a desktop icon is only useful\nto reset parameters to a "
              "known state or to switch\nbetween multiple machine configurations.\nDO NOT use it to create a "
              "simple shortcut. Please\nuse a simple file link to the executable in this case.\nDo you want to "
              "proceed anyway?"),
            _("Desktop-Icon warning"), wxYES_NO | wxICON_WARNING) != wxID_YES)
        return;
    wxBusyCursor busy;
    wxString name = m_iconName->GetValue();
    // Spaces become underscores and the result is put back into the field, so the operator sees
    // the name really used: "my config" turns into "my_config".
    name.Replace(" ", "_");
    m_iconName->SetValue(name);
    if (name.empty()) {
        Tell(_("Please provide a name for the icon"), _("Save Desktop Icon"));
        m_iconName->SetFocus();
        return;
    }
    // Stays false for a refused name, a failed export and a failed shortcut alike, so all three
    // end in the same message.
    bool ok = false;
    // The name is a file name in the user data folder: no folder part, and
    // nothing the launcher's command line would split or unquote (a double
    // quote, a tab, a line break), which would make it name another file.
    const bool plainName = std::none_of(name.begin(), name.end(), [](wxUniChar c) {
        return c == '/' || c == '"' || c.GetValue() < 0x20 || c.GetValue() == 0x7f;
    });
    if (plainName && name != "." && name != "..") {
        // The ticked categories are exported to an .ini file of this name, and the shortcut passes
        // its quoted path to the program as an argument. The export comes first, because a
        // shortcut without its file would point to nothing.
        const wxString ini = wxFileName(Paths::GetLogDir(), name + ".ini").GetFullPath();
        if (ExportParameters(ini, GetMask()))
            ok = CreateDesktopShortcut(name + ".lnk", "\"" + Paths::GetExecutablePath() + "\"",
                                       Constants::AppName() + " " + name, Paths::GetProgramDir(),
                                       "\"" + ini + "\"");
    }
    Tell(ok ? _("Icon file created successfully") : _("Could not create icon file."), _("Save Desktop Icon"));
}

// --- import -------------------------------------------------------------------

bool ParaFileDialog::ImportFile(const wxString& path, int mask)
{
    return ImportParameterFile(path, mask, importedMask, this);
}

void ParaFileDialog::ImportAll(const wxString& path) { ImportAllParameters(path); }

bool ParaFileDialog::ImportDefaults()
{
    // An empty path means that no set was chosen; it is logged all the same before the function
    // gives up.
    fileName = ChooseDefaultsFile();
    LogMessage(0x13, "Path: %s", fileName.utf8_str().data());
    // Without a chosen set nothing is imported.
    if (fileName.empty())
        return false;
    // The GUI settings of a predefined set are not taken at a first start:
    // the main window that owns them does not exist yet.  The section still
    // counts as imported.
    const bool done = ImportFile(fileName, PARA_ALL & ~PARA_GUI);
    if (done) {
        // The import ran without PARA_GUI, so the file is read a second time to see whether it has
        // such a section. The bit is added only if it does, and only after an import that
        // succeeded.
        ParaFile file(1);
        if (file.OpenPath(fileName)) {
            for (wxString name = file.NextSection(); !name.empty(); name = file.NextSection()) {
                if (ParaSectionMask(name) == PARA_GUI)
                    importedMask |= PARA_GUI;
            }
            file.Close();
        }
    }
    return done;
}

bool ParaFileDialog::ConfirmModuleAddresses()
{
    // Anything but Yes, closing the box included, counts as a refusal.
    return Ask(_("The file to import includes hardware module addresses.\nLoading them will disconnect the "
                 "current modules. Are\nyou sure you want to do that?\n(Choosing NO will keep the connected "
                 "modules)"),
               _("Import Parameters"), wxYES_NO | wxICON_QUESTION) == wxID_YES;
}

bool ParaFileDialog::ConfirmForeignFolder(const wxString& what, const wxString& folder)
{
    // No is the default button here, so pressing Enter without reading declines the outside
    // folder.
    return Ask(wxString::Format(_("The file to import sets %s to a folder outside the\nparameter folder:\n%s\n"
                                  "Do you want to use that folder?"),
                                what, folder),
               _("Import Parameters"), wxYES_NO | wxNO_DEFAULT | wxICON_WARNING) == wxID_YES;
}

// --- overridable user interaction ---------------------------------------------

int ParaFileDialog::Ask(const wxString& message, const wxString& caption, long style)
{
    // The dialog object returns wxID_YES or wxID_NO, which is what the callers compare with;
    // wxMessageBox would return wxYES or wxNO and break every comparison.
    wxMessageDialog box(this, message, caption, style);
    return box.ShowModal();
}

void ParaFileDialog::Tell(const wxString& message, const wxString& caption)
{
    wxMessageBox(message, caption, wxOK);
}

bool ParaFileDialog::ChooseFile(bool exportChooser, const wxString& folder, const wxString& path, wxString& chosen)
{
    // The save form asks before replacing a file, which is why OnBrowse records its result as
    // confirmed. The open form accepts existing files only.
    wxFileDialog chooser(this, exportChooser ? _("Enter filename for export") : _("Select file to import"), folder,
                         wxString(), "*.ini",
                         exportChooser ? wxFD_SAVE | wxFD_OVERWRITE_PROMPT : wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    // A bare file name stays in `folder`.
    if (!path.empty() && wxFileName(path).GetPath().empty())
        chooser.SetFilename(path);
    else if (!path.empty())
        chooser.SetPath(path);
    if (chooser.ShowModal() != wxID_OK)
        return false;
    // `chosen` is written on OK alone, so a cancelled chooser leaves the caller's string as it
    // was.
    chosen = chooser.GetPath();
    return true;
}

wxString ParaFileDialog::ChooseDefaultsFile()
{
    // The predefined sets lie in the tree below the defaults folder.
    auto* chooser = new TreeFileDialog(nullptr, wxID_ANY);
    chooser->ScanDir(Paths::GetParameterDir(), "defaults", wxTreeItemId());
    chooser->ShowModal();
    // Read before Destroy gives the window up. The result of ShowModal is not used: the path alone
    // decides, and ImportDefaults takes an empty one as no choice.
    const wxString path = chooser->GetPath();
    chooser->Destroy();
    return path;
}
