// The main window: construction, layout of the four pages, destruction.
#include "gui/mainframe/quorvane2frame.h"

#include "config/constants.h"
#include "config/logging.h"
#include "config/messages.h"
#include "gui/listing/textdisplay.h"
#include "gui/mainframe/askmsgdialog.h"
#include "gui/operation/prgexecstate.h"
#include "gui/panels/messagelist.h"
#include "gui/panels/recentfiles.h"
#include "motion/askmsgrequest.h"
#include "motion/backend.h"
#include "motion/machinestate.h"
#include "interp/simulation.h"
#include "realmachine/realmachine.h"

#include <wx/button.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>

namespace {
const char* const AxisNames[Quorvane2Frame::DisplayAxes] = {"X", "Y", "Z", "A"};

wxStaticText* AddAxisRow(wxWindow* parent, wxFlexGridSizer* grid, int axis)
{
    auto* name = new wxStaticText(parent, wxID_ANY, AxisNames[axis]);
    name->SetFont(name->GetFont().Scaled(1.6f).Bold());
    // The larger font's size, so no column squeezes the letter.
    name->SetMinSize(name->GetTextExtent("WW"));
    auto* value = new wxStaticText(parent, wxID_ANY, "0.000", wxDefaultPosition, wxSize(160, -1),
                                   wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
    value->SetFont(value->GetFont().Scaled(1.6f));
    grid->Add(name, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(value, 1, wxEXPAND);
    return value;
}
} // namespace

Quorvane2Frame::Quorvane2Frame(SimulationClock* clock)
    : wxFrame(nullptr, wxID_ANY, Constants::AppName(), wxDefaultPosition, wxSize(1280, 900)),
      m_timer1(this), m_timer2(this)
{
    LogMessage(LOG_USER | 1, "Quorvane2Frame: construction");
    m_prgState = std::make_unique<PrgExecState>([this](int mode, bool enabled) { SetRunButton(mode, enabled); });
    CreateLayout();
    CreateMenus();
    CreateStatusBarFields();
    SetAskMsgParent(this);
    SetAskMsgPresenter(&PresentAskMsg);
    try {
        CreateMachines(clock);
    } catch (...) {
        // A failure late in construction still ends the worker in order.
        SetAskMsgPresenter(nullptr);
        currentBackEnd = nullptr;
        m_simulation.reset();
        throw;
    }
    BindEvents();
    m_prgState->UpdateButton();
    m_timer2.Start(Timer2Ms);
    StartTimer1();
    LogMessage(LOG_USER | 1, "Quorvane2Frame: constructed");
}

Quorvane2Frame::~Quorvane2Frame()
{
    m_timer1.Stop();
    m_timer2.Stop();
    SetAskMsgPresenter(nullptr);
    SetAskMsgParent(nullptr);
    // The machine first (its worker may still hold the interpreter), then
    // the views of the program.
    currentBackEnd = nullptr;
    m_backEnd = nullptr;
    m_realMachine.reset();
    m_simulation.reset();
    SetCurrentState(nullptr);
    if (GetGlobalMessageList() == m_messageList)
        SetGlobalMessageList(nullptr);
    LogMessage(LOG_USER | 1, "Quorvane2Frame: destroyed");
}

void Quorvane2Frame::CreateMachines(SimulationClock* clock)
{
    SetCurrentState(&SimState());
    m_preview.SetMachineState(&SimState());
    m_simulation = std::make_unique<Simulation>(&m_parser);
    m_simulation->SetMachineState(&SimState());
    m_simulation->SetClock(clock);
    if (!m_simulation->Start())
        throw std::runtime_error("the simulated machine's worker did not start");
    m_parser.SetTarget(m_simulation.get(), &SimState());
}

void Quorvane2Frame::CreateLayout()
{
    auto* panel = new wxPanel(this, wxID_ANY);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_notebook = new wxNotebook(panel, wxID_ANY);
    m_notebook->AddPage(CreateProgramPage(m_notebook), _("Program"), true);
    m_notebook->AddPage(CreateJogPage(m_notebook), _("Jog/Setup"));
    m_notebook->AddPage(CreateDiagnosticsPage(m_notebook), _("Diagnostics"));
    m_notebook->AddPage(CreateCustomPage(m_notebook), _("Custom"));
    sizer->Add(m_notebook, 1, wxEXPAND);
    panel->SetSizer(sizer);
}

wxPanel* Quorvane2Frame::CreateProgramPage(wxNotebook* book)
{
    auto* page = new wxPanel(book, wxID_ANY);
    page->SetName("ProgramPage");
    auto* top = new wxBoxSizer(wxHORIZONTAL);

    // Left: listing above the message list.
    auto* left = new wxBoxSizer(wxVERTICAL);
    m_programList = new TextDisplay(page, wxID_ANY, wxDefaultPosition, wxSize(700, 420));
    m_programList->SetName("ProgramList");
    left->Add(m_programList, 3, wxEXPAND | wxALL, 4);
    m_messageList = new MessageList(page, wxID_ANY, wxDefaultPosition, wxSize(700, 180));
    m_messageList->SetName("MessageList");
    SetGlobalMessageList(m_messageList);
    left->Add(m_messageList, 1, wxEXPAND | wxALL, 4);
    top->Add(left, 3, wxEXPAND);

    // Right: positions, run buttons, current line.
    auto* right = new wxBoxSizer(wxVERTICAL);
    auto* posBox = new wxStaticBoxSizer(wxVERTICAL, page, _("Position"));
    auto* grid = new wxFlexGridSizer(2, 6, 12);
    grid->AddGrowableCol(1);
    for (int a = 0; a < DisplayAxes; ++a)
        m_position[a] = AddAxisRow(posBox->GetStaticBox(), grid, a);
    posBox->Add(grid, 0, wxEXPAND | wxALL, 6);
    m_modeText = new wxStaticText(posBox->GetStaticBox(), wxID_ANY, wxString());
    posBox->Add(m_modeText, 0, wxALL, 6);
    right->Add(posBox, 0, wxEXPAND | wxALL, 4);

    auto* runBox = new wxStaticBoxSizer(wxVERTICAL, page, _("Program"));
    wxWindow* rb = runBox->GetStaticBox();
    auto* open = new wxButton(rb, ID_OPEN_BUTTON, _("Open NC-File..."));
    m_startButton = new wxToggleButton(rb, ID_START, _("Start program"));
    m_startButton->SetName("StartButton");
    m_stopButton = new wxButton(rb, ID_STOP, _("Stop"));
    m_stopButton->SetName("StopButton");
    m_rewindButton = new wxButton(rb, ID_REWIND, _("Rewind"));
    m_rewindButton->SetName("RewindButton");
    for (wxWindow* w : {static_cast<wxWindow*>(open), static_cast<wxWindow*>(m_startButton),
                        static_cast<wxWindow*>(m_stopButton), static_cast<wxWindow*>(m_rewindButton)})
        runBox->Add(w, 0, wxEXPAND | wxALL, 4);
    m_lineText = new wxStaticText(rb, wxID_ANY, wxString());
    runBox->Add(m_lineText, 0, wxALL, 6);
    right->Add(runBox, 0, wxEXPAND | wxALL, 4);
    top->Add(right, 1, wxEXPAND);
    page->SetSizer(top);
    return page;
}

wxPanel* Quorvane2Frame::CreateJogPage(wxNotebook* book)
{
    auto* page = new wxPanel(book, wxID_ANY);
    page->SetName("JogPage");
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    auto* posBox = new wxStaticBoxSizer(wxVERTICAL, page, _("Position"));
    auto* grid = new wxFlexGridSizer(2, 6, 12);
    for (int a = 0; a < DisplayAxes; ++a)
        m_jogPosition[a] = AddAxisRow(posBox->GetStaticBox(), grid, a);
    posBox->Add(grid, 0, wxEXPAND | wxALL, 6);
    top->Add(posBox, 0, wxALL, 6);
    auto* jogBox = new wxStaticBoxSizer(wxVERTICAL, page, _("Jog"));
    auto* jogGrid = new wxGridSizer(3, 3, 4, 4);
    const char* labels[9] = {"", "Y+", "Z+", "X-", "", "X+", "", "Y-", "Z-"};
    for (const char* l : labels) {
        if (*l) {
            auto* b = new wxButton(jogBox->GetStaticBox(), wxID_ANY, l, wxDefaultPosition, wxSize(70, 50));
            // Jogging is enabled by the jog controls of a later stage.
            b->Disable();
            jogGrid->Add(b);
        } else {
            jogGrid->AddSpacer(1);
        }
    }
    jogBox->Add(jogGrid, 0, wxALL, 6);
    top->Add(jogBox, 0, wxALL, 6);
    page->SetSizer(top);
    return page;
}

wxPanel* Quorvane2Frame::CreateDiagnosticsPage(wxNotebook* book)
{
    auto* page = new wxPanel(book, wxID_ANY);
    page->SetName("DiagnosticsPage");
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(page, wxID_ANY, _("Messages")), 0, wxALL, 6);
    m_messageMirror = new MessageMirror(page, wxID_ANY, wxDefaultPosition, wxSize(900, 400));
    m_messageMirror->AttachTo(m_messageList);
    top->Add(m_messageMirror, 1, wxEXPAND | wxALL, 6);
    CreatePeripheryIoControls(page, top);
    page->SetSizer(top);
    return page;
}

wxPanel* Quorvane2Frame::CreateCustomPage(wxNotebook* book)
{
    auto* page = new wxPanel(book, wxID_ANY);
    page->SetName("CustomPage");
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(page, wxID_ANY, _("User functions")), 0, wxALL, 6);
    CreatePeripheryControls(page, top);
    page->SetSizer(top);
    return page;
}
