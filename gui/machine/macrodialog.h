// The macro dialog: every macro slot with its description, editing of a
// slot's macro file, and the macro and icon folders.
#pragma once
#include "gui/widgets/ownedchooser.h"

#include <wx/dirdlg.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>

#include <functional>

class wxButton;
class wxTextCtrl;

class MacroListCtrl : public wxListCtrl {
public:
    MacroListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize, long style = wxLC_REPORT | wxLC_SINGLE_SEL,
                  const wxValidator& validator = wxDefaultValidator, const wxString& name = wxListCtrlNameStr);
    ~MacroListCtrl() override = default;

    // Rows 0..55: file name and description of each slot.
    void Fill();
    bool GetSelectedName(wxString& name) const;

    int selected = -1;
};

class GCodeEditor;

// Services of other parts that the dialog uses while they exist: the
// handwheel switch of the hot-key table.
struct MacroDialogServices {
    std::function<void(bool on)> setHandwheelActive;
};
void SetMacroDialogServices(const MacroDialogServices& services);

class MacroDialog : public wxDialog {
public:
    MacroDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);
    ~MacroDialog() override = default;

    // On "Save" the two folders are stored and "ParameterTable.txt" written.
    int ShowModal() override;
    bool WasMacroEdited() const { return edited; }
    void EditMacro();

    // Stores the folders as ShowModal does on "Save".
    void StoreFolders();

    MacroListCtrl* GetList() const { return m_list; }
    wxTextCtrl* GetMacroPathField() const { return m_macroPath; }
    wxTextCtrl* GetIconPathField() const { return m_iconPath; }
    wxButton* GetEditButton() const { return m_edit; }

protected:
    // Shows the macro file's editor (the program editor "GCode Editor")
    // modally; returns wxID_OK for "Save".  Tests override.
    virtual int ShowEditor(GCodeEditor& editor);
    virtual void ShowError(const wxString& message, const wxString& caption);
    // Lets the operator pick a folder, starting at `start`.
    virtual bool ChooseFolder(const wxString& message, const wxString& start, wxString& chosen);

private:
    void OnSelected(wxListEvent& event);
    void OnDeselected(wxListEvent& event);
    void OnChooseFolder(wxTextCtrl* field, const wxString& message);

    MacroListCtrl* m_list = nullptr;
    wxTextCtrl* m_iconPath = nullptr;
    wxTextCtrl* m_macroPath = nullptr;
    wxButton* m_edit = nullptr;
    wxButton* m_iconButton = nullptr;
    wxButton* m_macroButton = nullptr;
    OwnedChooser<wxDirDialog> m_chooser;
    bool edited = false;
};
