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
#include "gui/preview/gcodegrafic.h"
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
    UpdateMachineType();
    AdaptToolLabels();
    InitPageDisplays();
    UpdateSoftLimits(true);
    ApplyToolTipSettings();
    SetMachineDefaults();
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
    DestroyPreview();
    if (GetGlobalMessageList() == m_messageList)
        SetGlobalMessageList(nullptr);
    LogMessage(LOG_USER | 1, "Quorvane2Frame: destroyed");
}

void Quorvane2Frame::CreateMachines(SimulationClock* clock)
{
    SetCurrentState(&SimState());
    m_preview->SetMachineState(&SimState());
    m_simulation = std::make_unique<Simulation>(&m_parser);
    m_simulation->SetMachineState(&SimState());
    m_simulation->SetClock(clock);
    if (!m_simulation->Start())
        throw std::runtime_error("the simulated machine's worker did not start");
    m_parser.SetTarget(m_simulation.get(), &SimState());
}
