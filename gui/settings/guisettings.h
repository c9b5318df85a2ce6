// "GUI-Settings": colours and font styles of the G-code highlighting (into
// the GUI parameters at once, shown in a sample), the preview's resolution
// and memory limits, tool tips, the power-off button and the external
// G-code editor (stored by StoreValues on "Save"), and the resets of window
// geometry and of the suppressed hints.  The editor is chosen with a file
// chooser and tested as a program started without a shell, with a bounded
// wait.  GUI thread only.
#pragma once
#include "gui/widgets/ownedchooser.h"

#include <wx/filedlg.h>
#include <wx/dialog.h>

#include <functional>

class RichTextDisplay;
class wxCheckBox;
class wxChoice;
class wxColourPickerCtrl;
class wxColourPickerEvent;
class wxSlider;
class wxTextCtrl;
class myTextCtrl;

class GUISettings : public wxDialog {
public:
    static constexpr int kStyleRows = 21;
    // How long "Test Editor" waits for the editor to end.
    static constexpr int kEditorWaitMs = 5000;

    GUISettings(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);
    ~GUISettings() override;

    // The graphics test of the 3-D view, started by "Start grafic test".
    void SetGraphicsTestStarter(std::function<void()> start) { m_startGraphicsTest = std::move(start); }

    void LoadValues();
    void StoreValues();
    void RefreshSample();
    void UpdateResolutionControls();
    static void ShowBoldFlag(wxCheckBox* box, int code);
    static void ShowItalicFlag(wxCheckBox* box, int code);
    void ReadFontStyle(wxCheckBox* bold, wxCheckBox* italic, int& target);
    // The sample program of the lexer page.
    static wxString SampleProgram();
    // Primary and mirror slot (-1 none) of a style row.
    static int PrimarySlot(int row);
    static int MirrorSlot(int row);

    void OnStyleColour(wxColourPickerEvent& event);
    void OnStyleFlag(wxCommandEvent& event);
    void OnOptimizationChanged(wxCommandEvent& event);
    void OnStartGraphicsTest(wxCommandEvent& event);
    void OnSelectEditor(wxCommandEvent& event);
    void OnTestEditor(wxCommandEvent& event);
    void OnResetWindowGeometry(wxCommandEvent& event);
    void OnResetDontShowFlags(wxCommandEvent& event);

    wxTextCtrl* rowLabel[kStyleRows] = {};
    wxColourPickerCtrl* rowColour[kStyleRows] = {};
    wxCheckBox* rowBold[kStyleRows] = {};
    wxCheckBox* rowItalic[kStyleRows] = {};
    RichTextDisplay* sample = nullptr;
    wxCheckBox* optimization = nullptr;
    wxCheckBox* autoOptimization = nullptr;
    wxSlider* resolution = nullptr;
    wxSlider* cutOff = nullptr;
    wxSlider* previewLines = nullptr;
    wxChoice* cutMode = nullptr;
    wxSlider* toolPathLines = nullptr;
    wxCheckBox* toolTips = nullptr;
    myTextCtrl* delay[3] = {};
    wxCheckBox* powerButton = nullptr;
    wxCheckBox* externalEditor = nullptr;
    myTextCtrl* editorPath = nullptr;

protected:
    // The file chooser and the message boxes; overridable by tests.
    virtual bool ChooseEditor(wxString& path);
    virtual void Tell(const wxString& message);

private:
    int RowOf(wxObject* control) const;

    OwnedChooser<wxFileDialog> m_chooser;
    std::function<void()> m_startGraphicsTest;
};
