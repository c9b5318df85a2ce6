// "Tool List" (on plasma and waterjet cutters "Material List"): the whole
// tool table with editing, adding and removing of tools, the export as a
// semicolon-separated file and the move of the automatic tool changer to a
// tool's place (macro M61, run through the opener's MDI path, which hands it
// to the machine's worker).  The dialog edits the global tool table in
// place, each edit under the table's lock; the opener saves it after "Save"
// and reloads it otherwise.  GUI thread only.
#pragma once
#include "gui/widgets/ownedchooser.h"

#include <wx/filedlg.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>

#include <functional>
#include <memory>

class wxButton;
class wxImageList;
struct ToolRecord;

class ToolListCtrl : public wxListCtrl {
public:
    ToolListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize, long style = wxLC_REPORT | wxLC_SINGLE_SEL,
                 const wxValidator& validator = wxDefaultValidator, const wxString& name = "ID_LISTCTRL1");
    // Rebuilds columns and rows from the tool table; the selection is gone
    // afterwards.
    void FillList();
    bool GetSelectedTool(int& number, int& place) const;

    int m_selectedRow = -1;
    int m_labelSet = 0;
};

class ToolListDialog : public wxDialog {
public:
    // Runs one MDI line on the current machine (the main window's MDI path).
    using MdiRunner = std::function<void(const wxString& line)>;
    // Sets variable #0 of the current machine state.
    using VarSetter = std::function<void(double value)>;

    ToolListDialog(wxWindow* parent, MdiRunner runMdi = {}, VarSetter setVar0 = {}, wxWindowID id = wxID_ANY,
                   const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~ToolListDialog() override;

    bool RunToolDialog(ToolRecord& record);
    void EditSelectedTool();

    void OnToolSelected(wxListEvent& event);
    void OnToolDeselected(wxListEvent& event);
    void OnEdit(wxCommandEvent& event);
    void OnListDoubleClick(wxMouseEvent& event);
    void OnAddTool(wxCommandEvent& event);
    void OnRemove(wxCommandEvent& event);
    void OnSaveCsv(wxCommandEvent& event);
    void OnMoveAtc(wxCommandEvent& event);

    ToolListCtrl* list = nullptr;
    wxButton* addButton = nullptr;
    wxButton* csvButton = nullptr;
    wxButton* atcButton = nullptr;
    wxButton* editButton = nullptr;
    wxButton* removeButton = nullptr;
    int m_labelSet = 0;

protected:
    // The tool data dialog, the questions and the file chooser; overridable
    // by tests.  EditTool returns whether OK was pressed.
    virtual bool EditTool(ToolRecord& record);
    virtual int AskOverwrite();
    virtual void Tell(const wxString& message, const wxString& caption);
    virtual bool ChooseCsvFile(wxString& path);

private:
    // Asks before `record` replaces another tool than `self`; false when it
    // must not.  `again` is set when the operator wants to edit once more.
    bool ConfirmReplace(const ToolRecord& record, bool& again, const ToolRecord* self = nullptr);
    void Refill();

    MdiRunner m_runMdi;
    VarSetter m_setVar0;
    std::unique_ptr<wxImageList> m_images;
    OwnedChooser<wxFileDialog> m_chooser;
};
