// The machine configuration dialog: ten pages ("General", "Assign Axes",
// "Axes Config", "Extras", "Input/Output", "Jogspeed", "Special", "Safety",
// "Variables", "Maintenance") on working copies of the machine parameters
// and the axis assignment; the general parameters are shown in the controls.
// Nothing reaches the global records or the files before ApplyChanges,
// which the opener runs after "Save" (wxID_OK); a language chosen is loaded
// at once and Cancel loads the stored one again.  The "Input/Output" page
// edits the live I/O mapping through the signal assignment dialog; closing
// without ApplyChanges puts the signal assignments back as they were at
// opening (the module list is not touched).
//
// The code by file: configdialog.cpp builds the notebook and holds the
// shared construction helpers; each page has configdialog_<page>.cpp
// (general, assign, axes, extras, io, jog, special, safety, variables,
// maintenance) with its controls, its filling and its handlers;
// configdialog_changes.cpp the change tracking, Cancel, close and Save;
// configdialog_apply.cpp the apply step.
//
// Units: the records hold velocities per second; the "Axes Config" page
// shows them per second or per minute (m_timeFactor).  Every method runs on
// the GUI thread inside the modal loop; the machine is idle meanwhile.
#pragma once
#include "gui/config/iolistctrl.h"
#include "gui/widgets/ownedchooser.h"
#include "io/iosnapshot.h"
#include "machine/axisconfig.h"
#include "machine/configstore.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"

#include <wx/dirdlg.h>
#include <wx/dialog.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class AxisNameChoice;
class StepCalcDlg;
class AxisOptionsDialog;
class IoAssignDialog;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxComboBox;
class wxImageList;
class wxStaticBitmap;
class wxListBox;
class wxListCtrl;
class wxNotebook;
class wxPanel;
class wxRadioButton;
class wxSlider;
class wxStaticText;
class wxTextCtrl;
class wxTextEntryDialog;

class ConfigDialog : public wxDialog {
public:
    ConfigDialog(wxWindow* parent, wxWindowID id);
    ~ConfigDialog() override;

    // Transfers every page into the global records, writes the mapping,
    // parameter and variable files and shows the notices.  False when a
    // file could not be written; `m_failedFile` names it then and the
    // backup notice is not shown.
    bool ApplyChanges();
    wxString GetFailedFile() const { return m_failedFile; }

    // The message boxes of the dialog (questions, notices), replaceable for
    // tests: text, caption, style, don't-annoy id (-1 none) -> answer id.
    using MessageFn = std::function<int(const wxString& text, const wxString& caption, long style, int dontAnnoy)>;
    void SetMessageFn(MessageFn fn) { m_message = std::move(fn); }
    // "Open Calculator" of the axis page: the opener fills it with the
    // drive calculator of the logical axis; empty, the button does nothing.
    std::function<void(int axis)> openDriveCalculator;
    // Runs the step calculator modally; replaceable for tests.
    std::function<int(StepCalcDlg& dialog)> runStepCalculator;
    // Runs the advanced axis options modally; replaceable for tests.
    std::function<int(AxisOptionsDialog& dialog)> runAxisOptions;
    // Each modal run of a signal assignment dialog of the "Input/Output"
    // page (handed to the dialog as its runModal); replaceable for tests.
    std::function<int(IoAssignDialog& dialog)> runAssignDialog;

    // --- "General", "Assign Axes", "Axes Config", "Extras" ---
    // Runs the watch folder's directory chooser modally, `path` the start
    // folder in and the chosen one out; replaceable for tests.
    std::function<int(wxDirDialog& chooser, wxString& path)> runDirChooser;
    void OnSelectWatchPath(wxCommandEvent& event);
    void OnG53ModeSelect(wxCommandEvent& event);
    // The origin corner (OrientXY 0 lower left, 1 lower right, 2 upper
    // right, 3 upper left): its radio button and picture.
    void OnOriginSelect(wxCommandEvent& event);
    void ShowOrigin(int orient);
    wxRadioButton* GetOriginButton(int orient) const { return m_originButtons[size_t(orient)]; }
    wxStaticBitmap* GetOriginPicture() const { return m_originPicture; }
    wxImageList* GetOriginImages() const { return m_originImages.get(); }

    // --- change tracking ---
    void CollectModified();
    bool ConfirmDiscard();
    bool IsModified() const { return m_modified; }

    // --- assign axes ---
    void FillMachineTypes();
    void ApplyMachineType(bool keepSelection);
    void FillGantryModes();
    void ApplyAxisConfiguration();
    void UpdateAxisRows();
    void UpdateAxisRow(int c);
    void StoreAxisAssignment();
    // Tells the user which rows name an axis for which no logical axis is
    // left (such a channel drives nothing); the assignment stays as built.
    void ReportChannelsWithoutAxis();
    const AxisConfig& GetWorkingAxisConfig() const { return m_axisConfig; }
    const MachineParams& GetWorkingParams() const { return m_machineParams; }

    // --- axes config ---
    void LoadAxisPage();
    void StoreAxisPage();
    void UpdateUnitLabels();
    void UpdateHomeSwitchFields();
    void SetInchingField(bool enabled);
    AxisParams* GetCurrentAxis() const { return m_currentAxis; }

    // --- jog lists ---
    void FillJogLists();
    void UpdateJogButtons();
    void FillHandwheelChoices();
    bool AddJogValue(bool speed, double value);
    void DeleteJogValue(bool speed, int row);

    // --- input/output, variables, keep-out, drum ---
    void FillInputList();
    void FillOutputList();
    void FillVariableList();
    void UpdateKeepoutFields();
    bool ValidateKeepoutArea();
    void UpdateDrumFields();
    void UpdateCvAccelField();
    // The smallest emergency-stop acceleration of X, Y and Z as edited.
    double EditedXyzStopAccel() const;

    // Handlers, public so that tests drive the dialog.
    void OnModified(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnSave(wxCommandEvent& event);
    void OnLanguageSelect(wxCommandEvent& event);
    void OnMachineTypeSelect(wxCommandEvent& event);
    void OnAxisConfigSelect(wxCommandEvent& event);
    void OnGantrySelect(wxCommandEvent& event);
    void OnAxisTypeSelect(wxCommandEvent& event);
    void OnAxisNameSelect(wxCommandEvent& event);
    void OnAxisAdvanced(wxCommandEvent& event);
    void OnBacklashSelect(wxCommandEvent& event);
    void OnSelectAxis(wxCommandEvent& event);
    void OnUnitSelect(wxCommandEvent& event);
    void OnInchingCheck(wxCommandEvent& event);
    void OnHomeSwitchSelect(wxCommandEvent& event);
    void OnOpenCalculator(wxCommandEvent& event);
    void OnStepCalculator(wxCommandEvent& event);
    void OnCvAccelCheck(wxCommandEvent& event);
    void OnAddJogSpeed(wxCommandEvent& event);
    void OnAddJogStep(wxCommandEvent& event);
    void OnDeleteJogSpeed(wxCommandEvent& event);
    void OnDeleteJogStep(wxCommandEvent& event);
    void OnIncludeRapid(wxCommandEvent& event);
    void OnDrumAxisSelect(wxCommandEvent& event);
    void OnThcLimitsCheck(wxCommandEvent& event);
    void OnHomeAfterStopCheck(wxCommandEvent& event);
    void OnDoorModeSelect(wxCommandEvent& event);
    void OnKeepoutActivate(wxCommandEvent& event);
    void OnKeepoutLimitCheck(wxCommandEvent& event);
    void OnShowAllVariables(wxCommandEvent& event);
    void OnVariableSelect(wxCommandEvent& event);
    void OnIntervalText(wxCommandEvent& event);

    // --- "Input/Output" page: selection, buttons, double click ---
    // The page edits the live I/O mapping; Cancel puts the signal
    // assignments back as they were when the dialog opened.
    void OnInputSelected(wxListEvent& event);
    void OnInputDeselected(wxListEvent& event);
    void OnInputActivated(wxListEvent& event);
    void OnOutputSelected(wxListEvent& event);
    void OnOutputDeselected(wxListEvent& event);
    void OnOutputActivated(wxListEvent& event);
    void OnAddInput(wxCommandEvent& event);
    void OnRemoveInput(wxCommandEvent& event);
    void EditInput(wxCommandEvent& event);
    void OnAddOutput(wxCommandEvent& event);
    void OnDuplicateOutput(wxCommandEvent& event);
    void OnRemoveOutput(wxCommandEvent& event);
    void EditOutput(wxCommandEvent& event);
    void AddOutput(const wxString& caption, int number);
    // Selects a row of a list as a click does (tests).
    void SelectInputRow(long row);
    void SelectOutputRow(long row);
    // The seven buttons: 0 input Edit, 1 Add, 2 Remove, 3 output Edit,
    // 4 Add, 5 Duplicate, 6 Remove.
    wxButton* GetIoButton(int i) const { return m_ioButtons[size_t(i)]; }
    IoAssignDialog* GetAssignDialog() const { return m_assignDialog; }

    // The control created under `name` (its label, or the names below).
    template <typename T>
    T* Control(const wxString& name) const
    {
        return dynamic_cast<T*>(FindWindow(name));
    }
    wxNotebook* GetNotebook() const { return m_notebook; }
    wxChoice* GetTypeChoice(int row) const { return m_typeChoices[row]; }
    wxChoice* GetNameChoice(int row) const { return m_nameChoices[row]; }
    wxChoice* GetSignalChoice(int row) const { return m_signalChoices[row]; }
    wxButton* GetAdvancedButton(int row) const { return m_advancedButtons[row]; }
    wxListBox* GetJogSpeedList() const { return m_jogSpeedList; }
    wxListBox* GetJogStepList() const { return m_jogStepList; }
    wxListCtrl* GetInputList() const { return m_inputList; }
    wxListCtrl* GetOutputList() const { return m_outputList; }
    wxListCtrl* GetVariableList() const { return m_variableList; }

    // Lives for the program run: the axis shown last and the variable list's
    // "Show all Variables".
    static int s_lastAxis;
    static bool s_showAllVariables;

    // --- pages "Input/Output" .. "Maintenance", close and Save ---
    // Runs the entry dialog of a new jog speed or step modally; replaceable for tests.
    std::function<int(wxTextEntryDialog& dialog)> runTextEntry;
    // The "Special" page's groups enabled for machine type `type` (0..6);
    // runs at opening and on every choice of the machine type.
    void EnableSpecialPage(int type);
    // Hot-key speed choices: the fast speed is never below the slow one.
    void OnHotkeySelect(wxCommandEvent& event);
    void CoupleHotkeySpeeds();
    void OnAccelSlider(wxCommandEvent& event);
    void OnFilterSlider(wxCommandEvent& event);
    void OnVariableValueEnter(wxCommandEvent& event);
    void OnMaintenanceEnter(wxCommandEvent& event);
    wxChoice* GetMachineTypeChoice() const { return m_machineTypeChoice; }
    // The 32 descriptions of the macro parameters #951..#982, untranslated.
    static const char* const kMacroParameterDescriptions[32];
    // The description of variable n, translated ("-" outside #951..#982).
    static wxString VariableDescription(int n);

private:
    // A number field bound to a key of the general or the machine
    // parameters (exactly one member pointer is set).
    struct NumberField {
        wxTextCtrl* ctrl = nullptr;
        FieldRange range;
        double GeneralParams::*general = nullptr;
        double MachineParams::*machine = nullptr;
    };
    struct BoolField {
        wxCheckBox* ctrl = nullptr;
        bool GeneralParams::*general = nullptr;
        bool MachineParams::*machine = nullptr;
    };
    struct ChoiceField {
        wxChoice* ctrl = nullptr;
        int GeneralParams::*general = nullptr;
        int MachineParams::*machine = nullptr;
    };
    // Window names of a labelled row: label, field or choice, unit label.
    struct RowNames {
        const char* label;
        const char* control;
        const char* unit;
    };

    void CreatePages();
    wxPanel* CreateGeneralPage();
    wxPanel* CreateAssignPage();
    wxPanel* CreateAxisPage();
    wxPanel* CreateExtrasPage();
    wxPanel* CreateIoPage();
    wxPanel* CreateJogPage();
    wxPanel* CreateSpecialPage();
    wxPanel* CreateSafetyPage();
    wxPanel* CreateVariablesPage();
    wxPanel* CreateMaintenancePage();
    void FillPages();
    // One page each, from the stored values (FillPages calls them in order).
    void FillGeneralPage(const GeneralParams& gp);
    void FillAssignPage(const GeneralParams& gp);
    void FillExtrasPage(const GeneralParams& gp);
    void FillIoPage(const GeneralParams& gp);
    void FillJogPage(const GeneralParams& gp);
    void FillSpecialPage(const GeneralParams& gp);
    void FillSafetyPage(const GeneralParams& gp);
    void FillVariablesPage(const GeneralParams& gp);
    void FillMaintenancePage(const GeneralParams& gp);

    wxTextCtrl* AddNumber(wxWindow* page, wxSizer* grid, const wxString& label, const wxString& unit,
                          FieldRange range, double GeneralParams::*general, double MachineParams::*machine = nullptr,
                          const RowNames& names = {});
    wxCheckBox* AddCheck(wxWindow* page, wxSizer* sizer, const wxString& label, bool GeneralParams::*general,
                         bool MachineParams::*machine = nullptr, const char* name = nullptr);
    wxChoice* AddChoice(wxWindow* page, wxSizer* grid, const wxString& label, const wxArrayString& items,
                        int GeneralParams::*general, int MachineParams::*machine = nullptr,
                        const RowNames& names = {});
    wxTextCtrl* NewField(wxWindow* page, const wxString& name, FieldRange range, long style = 0);
    double ReadField(wxTextCtrl* field, FieldRange range);
    int Message(const wxString& text, const wxString& caption, long style, int dontAnnoy = -1);
    bool WriteFile(ParaFile& file, const wxString& name);
    void FillHotkeyChoice(wxChoice* choice, bool rotary, int& index);
    void FillWheelCombo(wxComboBox* combo, bool speed, bool rotary, int index, double value);

    MessageFn m_message;
    wxString m_failedFile;

    bool m_modified = false;
    bool m_languageChanged = false;
    int m_languageLoaded = wxNOT_FOUND; // the choice whose catalogue is in use
    int m_machineType = 0;
    AxisConfig m_axisConfig;
    MachineParams m_machineParams;
    std::unique_ptr<AxisNameChoice> m_selectAxisChoice;
    AxisParams* m_currentAxis = nullptr;
    std::array<std::unique_ptr<AxisNameChoice>, 8> m_axisNameChoices;
    std::array<wxChoice*, 8> m_typeChoices{};
    std::array<wxChoice*, 8> m_nameChoices{};
    std::array<wxChoice*, 8> m_signalChoices{};
    std::array<wxButton*, 8> m_advancedButtons{};
    bool m_customAxes = false;
    bool m_perMinute = false;
    double m_timeFactor = 1.0;
    double m_variables[1000] = {};
    int m_firstListedVariable = 951;
    int m_listedVariableEnd = 983;
    int m_selectedVariableRow = -1;
    Point3 m_keepoutMin;
    Point3 m_keepoutMax;

    std::vector<NumberField> m_numbers;
    std::vector<BoolField> m_bools;
    std::vector<ChoiceField> m_choices;

    wxNotebook* m_notebook = nullptr;
    // General
    wxChoice* m_language = nullptr;
    wxChoice* m_machineTypeChoice = nullptr;
    wxTextCtrl* m_comment = nullptr;
    wxChoice* m_displayUnits = nullptr;
    wxTextCtrl* m_watchPath = nullptr;
    // Assign Axes
    wxChoice* m_axisSetChoice = nullptr;
    wxChoice* m_gantryChoice = nullptr;
    wxChoice* m_gantryHomeChoice = nullptr;
    wxChoice* m_homingOrder = nullptr;
    wxChoice* m_backlashChoice = nullptr;
    wxChoice* m_treatWChoice = nullptr;
    // Axes Config
    wxChoice* m_selectAxis = nullptr;
    wxChoice* m_unitChoice = nullptr;
    wxTextCtrl *m_resolution = nullptr, *m_maxVelocity = nullptr, *m_refVelocity = nullptr, *m_refInching = nullptr;
    wxTextCtrl *m_stopAcceler = nullptr, *m_workAcceler = nullptr, *m_maxJerk = nullptr;
    wxTextCtrl *m_minPosition = nullptr, *m_maxPosition = nullptr, *m_homePosition = nullptr;
    wxTextCtrl *m_refOffset = nullptr, *m_slaveOffset = nullptr, *m_refTolerance = nullptr, *m_backlash = nullptr;
    wxCheckBox *m_inchingCheck = nullptr, *m_displayCheck = nullptr, *m_handwheelCheck = nullptr;
    wxCheckBox *m_dirInverted = nullptr, *m_slaveInverted = nullptr, *m_homeExclude = nullptr;
    wxChoice *m_homeSwitchChoice = nullptr, *m_outputType = nullptr;
    std::vector<std::pair<wxStaticText*, int>> m_unitLabels; // 0 resolution, 1 velocity, 2 accel, 3 position
    double m_homeOffsetMin = 0;
    // Extras
    wxCheckBox* m_cvAccelCheck = nullptr;
    wxTextCtrl* m_cvAccel = nullptr;
    // Input/Output
    InputListCtrl* m_inputList = nullptr;
    OutputListCtrl* m_outputList = nullptr;
    std::array<wxButton*, 7> m_ioButtons{};
    // The assignment dialog while one is open.
    IoAssignDialog* m_assignDialog = nullptr;
    // The signal assignments at opening, and whether the page changed any.
    IoSignalSnapshot m_ioSnapshot;
    bool m_ioChanged = false;
    bool m_applied = false;
    std::unique_ptr<IoAssignDialog> NewAssignDialog();
    // Assigns the input the assignment dialog answered (analogue with the
    // dialog's range, or digital); false when the pin cannot take it.
    // `pin` becomes the main module's standard pin of input `signal`, when
    // its kind has one (an e-stop without a pin, edited).
    void ProposeStandardPin(int signal, IoPin& pin);
    bool AssignAnsweredInput(IoAssignDialog& dialog, int number, const IoPin& pin, const wxString& description,
                             bool inverted);
    // The same for an output.
    bool AssignAnsweredOutput(IoAssignDialog& dialog, int number, const IoPin& pin, const wxString& description);
    bool ColumnModule() const;
    void RestoreMapping();
    // Jogspeed
    wxListBox* m_jogSpeedList = nullptr;
    wxListBox* m_jogStepList = nullptr;
    wxButton *m_addSpeed = nullptr, *m_deleteSpeed = nullptr, *m_addStep = nullptr, *m_deleteStep = nullptr;
    wxCheckBox* m_includeRapid = nullptr;
    std::array<wxChoice*, 4> m_hotkeyChoices{};
    std::array<wxComboBox*, 8> m_wheelCombos{};
    wxRadioButton *m_wheelPosMode = nullptr, *m_wheelVelMode = nullptr;
    wxSlider *m_accSlider = nullptr, *m_filterSlider = nullptr;
    // Special
    wxRadioButton *m_drumX = nullptr, *m_drumY = nullptr, *m_drumNone = nullptr;
    wxTextCtrl *m_drumPos[3] = {};
    wxCheckBox* m_thcLimits = nullptr;
    wxTextCtrl *m_thcMin = nullptr, *m_thcMax = nullptr;
    wxChoice* m_tangentialMode = nullptr;
    // Safety
    wxCheckBox* m_homeAfterStop = nullptr;
    wxRadioButton *m_homeStopOnce = nullptr, *m_homeStopAlways = nullptr;
    std::array<wxRadioButton*, 4> m_warnHome{};
    std::array<wxRadioButton*, 4> m_doorMode{};
    std::array<wxRadioButton*, 2> m_circuit{};
    wxTextCtrl* m_reducedSpeed = nullptr;
    // The override code of the e-stop test (only its hash is stored).
    wxTextCtrl* m_overrideCode = nullptr;
    wxTextCtrl* m_overrideRepeat = nullptr;
    wxCheckBox* m_overrideClear = nullptr;
    // Variables
    wxListCtrl* m_variableList = nullptr;
    wxTextCtrl* m_variableValue = nullptr;
    wxCheckBox* m_showAll = nullptr;
    wxCheckBox* m_keepoutActive = nullptr;
    wxCheckBox* m_keepoutBox[6] = {};
    wxTextCtrl* m_keepoutField[6] = {};
    bool m_keepoutShown[6] = {};
    // Maintenance
    struct Interval {
        wxCheckBox* box = nullptr;
        wxTextCtrl* field = nullptr;
        FieldRange range;
        double GeneralParams::*key = nullptr;
    };
    std::vector<Interval> m_intervals;
    wxCheckBox* m_pdfBox = nullptr;
    wxTextCtrl* m_pdfName = nullptr;

    // --- "General", "Assign Axes", "Axes Config", "Extras" ---
    // A right-aligned number field with its range (myTextCtrl unless
    // `plain`: those keep the standard context menu).
    wxTextCtrl* NewNumberField(wxWindow* page, const wxString& name, FieldRange range, bool plain = false);
    void CreateOriginPictures();
    wxChoice* m_g53Choice = nullptr;
    OwnedChooser<wxDirDialog> m_dirChooser;
    std::array<wxRadioButton*, 4> m_originButtons{};
    wxStaticBitmap* m_originPicture = nullptr;
    std::unique_ptr<wxImageList> m_originImages;
    wxCheckBox* m_displayOvr = nullptr;
    // The jog S-curve fields: an edit of them alone asks no discard question.
    std::array<wxTextCtrl*, 3> m_sCurveFields{};
    // --- pages "Input/Output" .. "Maintenance", close and Save ---
    int RunTextEntry(wxTextEntryDialog& dialog);
    // Packs the jog lists of the working copy; every index into them follows its value.
    void PackJogLists();
    // The close box's question was answered: its Cancel click asks no more.
    bool m_discardConfirmed = false;
    wxStaticText* m_accLabel = nullptr;
    wxStaticText* m_filterLabel = nullptr;
    wxStaticText* m_variableDescription = nullptr;
    std::array<wxRadioButton*, 2> m_startupMode{};
    wxChoice* m_thcAutoMode = nullptr;
    // The "Special" page's inputs by group.
    std::vector<wxWindow*> m_drumInputs, m_laserInputs, m_foamInputs, m_plasmaInputs, m_knifeInputs;
};
