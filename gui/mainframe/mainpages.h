// The controls of the main window's four notebook pages ("Program",
// "Jog/Setup", "Diagnostics", "Custom"): their window ids and the frame's
// plain pointers to them.  The pages are built by Quorvane2Frame's page
// functions; every control belongs to its parent window, so nothing here is
// deleted by its owner.  Each control's window name is the name of its id
// (the control with id ID_SLIDER2 is named "ID_SLIDER2"), the LEDs excepted.
// Arrays with one entry per page are indexed by PageIndex; arrays of the
// controls that appear twice (function toggles, tool display, ...) hold the
// "Program" copy first and the "Jog/Setup" copy second.
// GUI thread only.
#pragma once
#include <wx/defs.h>

#include <array>

class CoordDisplay;
class wxBitmapButton;
class wxButton;
class wxCheckBox;
class wxCheckListBox;
class wxChoice;
class wxFlexGridSizer;
class wxGauge;
class wxImageList;
class wxLed;
class wxListBox;
class wxListCtrl;
class wxPanel;
class wxSizer;
class wxSlider;
class wxSpinButton;
class wxStaticBitmap;
class wxStaticBox;
class wxStaticText;
class wxTextCtrl;
class wxToggleButton;
class wxWindow;
class MessageMirror;

// The window ids of the pages' controls, in one list so that the enum and
// the id names cannot drift apart.
#define QV_PAGE_IDS(X)                                                                                       \
    X(ID_PANEL1) X(ID_NOTEBOOK1) X(ID_PANEL2) X(ID_PANEL3) X(ID_PANEL4) X(ID_PANEL5) X(ID_PANEL6)            \
    X(ID_SLIDER1) X(ID_SLIDER2) X(ID_SLIDER3) X(ID_BUTTON1) X(ID_BUTTON2) X(ID_BUTTON3) X(ID_BUTTON4)        \
    X(ID_BUTTON5) X(ID_BUTTON6) X(ID_BUTTON8) X(ID_BUTTON9) X(ID_BUTTON10) X(ID_BUTTON11)                    \
    X(ID_BUTTON12) X(ID_BUTTON13) X(ID_BUTTON14) X(ID_BUTTON15) X(ID_BUTTON16) X(ID_BUTTON17)                \
    X(ID_BUTTON18) X(ID_BUTTON19) X(ID_BUTTON20) X(ID_BUTTON21) X(ID_BUTTON22) X(ID_CHECKBOX1)               \
    X(ID_CHECKBOX2) X(ID_CHECKBOX3) X(ID_CHECKBOX4) X(ID_CHECKBOX5) X(ID_STATICTEXT1) X(ID_STATICTEXT2)      \
    X(ID_STATICTEXT3) X(ID_STATICTEXT4) X(ID_STATICTEXT5) X(ID_STATICTEXT6) X(ID_STATICTEXT7)                \
    X(ID_STATICTEXT8) X(ID_STATICTEXT9) X(ID_STATICTEXT10) X(ID_STATICTEXT11) X(ID_STATICTEXT12)             \
    X(ID_STATICTEXT13) X(ID_STATICTEXT14) X(ID_STATICTEXT15) X(ID_STATICTEXT16) X(ID_STATICTEXT17)           \
    X(ID_STATICTEXT18) X(ID_STATICTEXT19) X(ID_STATICTEXT20) X(ID_STATICTEXT21) X(ID_STATICTEXT22)           \
    X(ID_STATICTEXT23) X(ID_STATICTEXT24) X(ID_STATICTEXT25) X(ID_STATICTEXT26) X(ID_TEXTCTRL1)              \
    X(ID_TEXTCTRL2) X(ID_TEXTCTRL3) X(ID_TEXTCTRL4) X(ID_TEXTCTRL5) X(ID_TEXTCTRL6) X(ID_TEXTCTRL7)          \
    X(ID_TEXTCTRL8) X(ID_BITMAPBUTTON1) X(ID_BITMAPBUTTON2) X(ID_TOGGLEBUTTON2) X(ID_TOGGLEBUTTON3)          \
    X(ID_TOGGLEBUTTON4) X(ID_TOGGLEBUTTON5) X(ID_TOGGLEBUTTON6) X(ID_TOGGLEBUTTON7) X(ID_TOGGLEBUTTON8)      \
    X(ID_TOGGLEBUTTON9) X(ID_TOGGLEBUTTON10) X(ID_TOGGLEBUTTON11) X(ID_TOGGLEBUTTON12)                       \
    X(ID_TOGGLEBUTTON13) X(ID_TOGGLEBUTTON14) X(ID_TOGGLEBUTTON15) X(ID_TOGGLEBUTTON16)                      \
    X(ID_TOGGLEBUTTON17) X(ID_TOGGLEBUTTON18) X(ID_TOGGLEBUTTON19) X(ID_TOGGLEBUTTON20)                      \
    X(ID_TOGGLEBUTTON21) X(ID_TOGGLEBUTTON22) X(ID_TOGGLEBUTTON23) X(ID_RESALL1) X(ID_RESALL2)               \
    X(ID_CHOICE1) X(ID_CHOICE2) X(ID_CHOICE3) X(ID_CHOICE4) X(ID_CHOICE5) X(ID_LISTCTRL1) X(ID_LISTCTRL2)    \
    X(ID_LISTCTRL3) X(ID_LISTCTRL4) X(ID_LISTCTRL5) X(ID_LISTCTRL6) X(ID_LISTBOX1) X(ID_LISTBOX2)            \
    X(ID_SPINBUTTON1) X(ID_STATICBITMAP2) X(ID_STATICBITMAP3) X(ID_STATICBITMAP4) X(ID_STATICBITMAP6)        \
    X(ID_STATICBITMAP8) X(ID_STATICBITMAP9) X(ID_STATICBITMAP10) X(ID_STATICLINE1) X(ID_GAUGE1)              \
    X(ID_CHECKLISTBOX1) X(ID_CHECKLISTBOX2) X(ID_GLCANVAS1) X(ID_XDOWNYUP) X(ID_JOGYUP) X(ID_XUPYUP)         \
    X(ID_JOGXDOWN) X(ID_JOGXUP) X(ID_XDOWNYDOWN) X(ID_JOGYDOWN) X(ID_XUPYDOWN) X(ID_JOGZUP)                  \
    X(ID_JOGACCW) X(ID_JOGBCCW) X(ID_JOGCCCW) X(ID_JOGWUP) X(ID_JOGZDOWN) X(ID_JOGACW) X(ID_JOGBCW)          \
    X(ID_JOGCCW) X(ID_JOGWDOWN) X(ID_JOGVUP) X(ID_JOGUDOWN) X(ID_JOGUUP) X(ID_JOGVDOWN)

struct MainPages {
    // Window ids.  Their values carry no meaning; they lie above the frame's
    // own menu and control ids.  The LEDs have no id names (wxID_ANY).
    // "Start program" and "Rewind" keep the frame's ids
    // ID_START and ID_REWIND (window names "ID_TOGGLEBUTTON1", "ID_BUTTON7").
    enum : int {
        FirstId = wxID_HIGHEST + 1000,
#define QV_PAGE_ID_ENUM(name) name,
        QV_PAGE_IDS(QV_PAGE_ID_ENUM)
#undef QV_PAGE_ID_ENUM
        LastId
    };

    // The name of a page id ("ID_SLIDER2"); empty for any other id.
    static const char* IdName(int id);

    enum PageIndex { Program = 0, JogSetup = 1, Diagnostics = 2, Custom = 3, PageCount = 4 };
    // Copies of the controls shown on "Program" and on "Jog/Setup".
    enum Copy { OnProgram = 0, OnJog = 1 };

    // The jog buttons of "Jog/Setup", in the order of their ids.
    enum JogButton {
        JogXDownYUp, JogYUp, JogXUpYUp, JogXDown, JogXUp, JogXDownYDown, JogYDown, JogXUpYDown, JogZUp,
        JogACcw, JogBCcw, JogCCcw, JogWUp, JogZDown, JogACw, JogBCw, JogCCw, JogWDown, JogVUp, JogUDown,
        JogUUp, JogVDown, JogButtonCount
    };
    static int JogButtonId(int button) { return ID_XDOWNYUP + button; }
    // Index into the jog icon list each jog button is built with.
    static int JogButtonIcon(int button);

    // Icon indices of the jog icon list (27 icons of 32 x 32 px):
    // 0..6 spare symbols, 7 X-/Y+, 8 X+/Y+, 9 X+/Y-, 10 X-/Y-, 11..14 the
    // machine picture for "OrientXY" 0..3, 15 and 16 up, 17 and 18 right,
    // 19 and 20 down, 21 and 22 left (16, 17, 19 and 22 drawn in the colour
    // of a reversed direction), 23 counter-clockwise, 24 and 25 spare
    // rotary symbols, 26 clockwise.
    static constexpr int JogIconCount = 27;
    static constexpr int JogIconSize = 32;
    static constexpr int MacroIconCount = 20;
    static constexpr int MacroIconSize = 64;

    // --- frame and notebook --------------------------------------------------
    wxPanel* panel1 = nullptr;
    std::array<wxPanel*, PageCount> page{};
    wxSizer* programSizer = nullptr; // the "Program" page's sizer
    wxSizer* jogSizer = nullptr;     // the "Jog/Setup" page's sizer
    wxSizer* jogLeftColumn = nullptr;

    // --- "Program": overrides, jog speed, tool -----------------------------------
    wxPanel* feedPanel = nullptr;            // ID_PANEL6
    wxStaticBox* feedBox = nullptr;          // "F %"
    wxStaticBox* overrideBox = nullptr;      // "S %" (relabelled by machine type)
    wxSlider* feedSlider = nullptr;          // ID_SLIDER2, value 10002
    wxSlider* spindleSlider = nullptr;       // ID_SLIDER1, value 10003
    wxSlider* thirdSlider = nullptr;         // ID_SLIDER3, value 10006
    wxButton* feedReset = nullptr;           // ID_BUTTON9, GUI 18
    wxButton* spindleReset = nullptr;        // ID_BUTTON8, GUI 19
    wxButton* thirdSetAs100 = nullptr;       // ID_BUTTON15, GUI 44
    wxCheckBox* autoVolt = nullptr;          // ID_CHECKBOX1, GUI 42
    wxStaticBox* toolBox = nullptr;          // the jog and tool box of "Program"
    wxStaticText* jogSpeedCaption = nullptr; // ID_STATICTEXT14
    wxTextCtrl* jogSpeedText = nullptr;      // ID_TEXTCTRL6, value 10004
    wxBitmapButton* trajectoryButton = nullptr; // ID_BITMAPBUTTON1
    wxButton* editProgram = nullptr;         // ID_BUTTON12, GUI 5
    wxWindow* previewSlot = nullptr;         // ID_GLCANVAS1, the 3-D view (GCodeGrafic)
    wxSizer* previewSizer = nullptr;         // the box that holds the 3-D view
    wxStaticBox* programBox = nullptr;       // "Program" around the listing
    wxBitmapButton* shutdownButton = nullptr; // ID_BITMAPBUTTON2

    // --- shown on "Program" and "Jog/Setup" ([OnProgram], [OnJog]) ----------------
    std::array<wxTextCtrl*, 2> toolDisplay{};        // ID_TEXTCTRL1, ID_TEXTCTRL8, value 10009
    std::array<wxButton*, 2> changeTool{};           // ID_BUTTON1, ID_BUTTON13, GUI 13
    std::array<wxToggleButton*, 2> spindleCw{};      // ID_TOGGLEBUTTON2, 12; GUI 7
    std::array<wxToggleButton*, 2> spindleCcw{};     // ID_TOGGLEBUTTON7, 13; GUI 8
    std::array<wxToggleButton*, 2> plasmaTorch{};    // ID_TOGGLEBUTTON20, 21; GUI 43
    std::array<wxToggleButton*, 2> floodCoolant{};   // ID_TOGGLEBUTTON3, 15; GUI 10
    std::array<wxToggleButton*, 2> mistCoolant{};    // ID_TOGGLEBUTTON6, 14; GUI 9
    std::array<wxLed*, 2> spindleCwLed{};
    std::array<wxLed*, 2> spindleCcwLed{};
    std::array<wxLed*, 2> plasmaTorchLed{};
    std::array<wxLed*, 2> floodCoolantLed{};
    std::array<wxLed*, 2> mistCoolantLed{};
    // User functions 1..3: [0..2] on "Program" (ID_BUTTON16..18), [3..5] on
    // "Jog/Setup" (ID_BUTTON19..21); GUI 48..50.
    std::array<wxButton*, 6> userFunction{};
    wxStaticBox* userFunctionBox = nullptr; // Jog/Setup: shown with a user function in it

    // --- on every page ([PageIndex]) -----------------------------------------------
    // Coordinate block: "Zero\nall" (Diagnostics: "Home\nall"), the
    // coordinate-system choice, "G49", "THC" and the grid the page's
    // coordinate display adds its rows to.
    std::array<wxButton*, PageCount> zeroAll{};      // ID_RESALL1, ID_RESALL2, ID_BUTTON3, ID_BUTTON5
    std::array<wxChoice*, PageCount> coordChoice{};  // ID_CHOICE1..4
    std::array<wxToggleButton*, PageCount> lengthComp{}; // ID_TOGGLEBUTTON8..11, GUI 11
    std::array<wxToggleButton*, PageCount> thc{};    // ID_TOGGLEBUTTON16, 17, 19, 18; GUI 41
    std::array<wxFlexGridSizer*, PageCount> coordGrid{};
    std::array<wxSizer*, PageCount> coordBlock{};
    std::array<CoordDisplay*, PageCount> coordDisplay{}; // owned by the frame's page state
    std::array<wxStaticBitmap*, PageCount> statusBitmap{}; // ID_STATICBITMAP2, 9, 3, 8; value 10001
    std::array<std::array<wxLed*, 2>, PageCount> alarmLed{};
    std::array<std::array<wxStaticText*, 2>, PageCount> alarmText{};
    // The message list of "Program" is the frame's MessageList; the other
    // pages show mirrors (ID_LISTCTRL3, ID_LISTCTRL1, ID_LISTCTRL6).
    std::array<MessageMirror*, PageCount> messageMirror{};

    // --- "Jog/Setup" -------------------------------------------------------------------
    std::array<wxBitmapButton*, JogButtonCount> jog{};
    wxStaticBitmap* jogPadPicture = nullptr;  // ID_STATICBITMAP6
    wxListBox* jogSpeedList = nullptr;        // ID_LISTBOX1
    wxTextCtrl* jogSpeedSelected = nullptr;   // ID_TEXTCTRL7
    wxSpinButton* jogSpeedSpin = nullptr;     // ID_SPINBUTTON1
    wxCheckBox* typedStep = nullptr;          // ID_CHECKBOX4
    wxTextCtrl* typedStepSize = nullptr;      // ID_TEXTCTRL5
    wxCheckBox* roundPosition = nullptr;      // ID_CHECKBOX3
    wxListBox* jogStepList = nullptr;         // ID_LISTBOX2
    wxToggleButton* toParkPosition = nullptr; // ID_TOGGLEBUTTON4
    wxChoice* moveAxes = nullptr;             // ID_CHOICE5
    wxToggleButton* toZeroPosition = nullptr; // ID_TOGGLEBUTTON5
    wxButton* rotation = nullptr;             // ID_BUTTON22
    wxButton* openMdi = nullptr;              // ID_BUTTON4
    wxToggleButton* openCamera = nullptr;     // ID_TOGGLEBUTTON23
    wxButton* homeAll = nullptr;              // ID_BUTTON14, GUI 40 (with ID_BUTTON3)
    wxToggleButton* maintenance = nullptr;    // ID_TOGGLEBUTTON22, GUI 47
    std::array<wxCheckBox*, 2> softLimits{};  // ID_CHECKBOX5 (Jog/Setup), ID_CHECKBOX2 (Diagnostics)
    std::array<wxStaticBitmap*, 2> softLimitPicture{}; // ID_STATICBITMAP10, ID_STATICBITMAP4; value 10005

    // --- "Diagnostics" ---------------------------------------------------------------
    wxGauge* lookahead = nullptr;             // ID_GAUGE1, range 500
    wxTextCtrl* userTime = nullptr;           // ID_TEXTCTRL2
    wxButton* resetUserTime = nullptr;        // ID_BUTTON2
    wxTextCtrl* totalTime = nullptr;          // ID_TEXTCTRL3
    wxTextCtrl* partCount = nullptr;          // ID_TEXTCTRL4
    wxButton* resetPartCount = nullptr;       // ID_BUTTON11
    wxCheckListBox* inputs = nullptr;         // ID_CHECKLISTBOX2
    wxCheckListBox* outputs = nullptr;        // ID_CHECKLISTBOX1

    // --- "Custom" ---------------------------------------------------------------------
    wxListCtrl* macroList = nullptr;          // ID_LISTCTRL5
    wxButton* invokeMacro = nullptr;          // ID_BUTTON6
    wxButton* abortMacro = nullptr;           // ID_BUTTON10

    // --- image lists (owned by the frame's page state) --------------------------------
    wxImageList* jogIcons = nullptr;
    wxImageList* macroIcons = nullptr;
};

// Which axis rows a coordinate display builds (logical axis 0..8): in use
// and marked for display ("Program", "Custom"); in use and marked for
// display or as a handwheel axis ("Jog/Setup"); in use ("Diagnostics").
bool RowFilterDisplayed(int axis);
bool RowFilterDisplayedOrHandwheel(int axis);
bool RowFilterEnabled(int axis);
