// The camera display window.
#include "gui/camera/camdisplay.h"

#include "config/logging.h"
#include "gui/camera/camarrows.h"
#include "gui/camera/videocam.h"
#include "gui/camera/wximagepanel.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/gbsizer.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>
#include <wx/utils.h>

// The host must outlive the window, because even the destructor may call it to stop a jog; cam may
// be null and is tested before it is used. Names are appended in camera number order, so choice
// entry 0 is camera 1.
CamDisplay::CamDisplay(wxWindow* parent, CamDisplayHost* host, VideoCam* cam, wxWindowID id, const wxPoint& pos,
                       const wxSize& size)
    : wxDialog(parent, id, _("Camera Display"), pos, size, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "CamDisplay"),
      m_host(host), m_cam(cam)
{
    // Both probes read the live mouse. The position is in screen coordinates, the same system as
    // GetScreenRect in IsPointInButton, so the two can be compared directly.
    m_pointer = [] { return wxGetMousePosition(); };
    m_leftDown = [] { return wxGetMouseState().LeftIsDown(); };
    CreateLayout();
    if (m_cam)
        for (int n = 1; n <= m_cam->GetCameraCount(); ++n)
            m_choice->Append(m_cam->GetName(n));
    if (m_choice->GetCount() > 0) {
        m_choice->SetSelection(0);
        m_selected = 0;
    }
    SelectCamera();
    BindEvents();
}

CamDisplay::~CamDisplay()
{
    // Both steps must come before the base class destroys the child windows: the open view still
    // feeds m_image, and a jog still held would otherwise lose the window that stops it.
    HoldEvent(CamJogHold::Event::Destroyed);
    StopStream();
}

void CamDisplay::CreateLayout()
{
    m_panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* grid = new wxGridBagSizer(0, 0);
    m_selectLabel = new wxStaticText(m_panel, wxID_ANY, _("Select Camera"), wxDefaultPosition, wxDefaultSize,
                                     wxALIGN_CENTRE_HORIZONTAL, "ID_STATICTEXT2");
    grid->Add(m_selectLabel, wxGBPosition(0, 0), wxDefaultSpan, wxALL | wxALIGN_CENTER, 5);
    m_choice = new wxChoice(m_panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0, wxDefaultValidator,
                            "ID_CHOICE1");
    grid->Add(m_choice, wxGBPosition(0, 1), wxGBSpan(1, 2), wxALL | wxEXPAND, 5);
    m_moveToCrosshair = new wxToggleButton(m_panel, wxID_ANY, _("Move to Crosshair"), wxDefaultPosition,
                                           wxDefaultSize, 0, wxDefaultValidator, "ID_TOGGLEBUTTON1");
    grid->Add(m_moveToCrosshair, wxGBPosition(1, 0), wxGBSpan(1, 2), wxALL | wxEXPAND, 5);
    m_offsetButton = new wxButton(m_panel, wxID_ANY, _("Offset = Crosshair"), wxDefaultPosition, wxDefaultSize, 0,
                                  wxDefaultValidator, "ID_BUTTON1");
    grid->Add(m_offsetButton, wxGBPosition(1, 2), wxDefaultSpan, wxALL | wxEXPAND, 5);
    m_circleLabel = new wxStaticText(m_panel, wxID_ANY, _("Circle diameter:"), wxDefaultPosition, wxDefaultSize, 0,
                                     "ID_STATICTEXT1");
    grid->Add(m_circleLabel, wxGBPosition(2, 0), wxDefaultSpan, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_circleSlider = new wxSlider(m_panel, wxID_ANY, 0, 0, 100, wxDefaultPosition, wxDefaultSize,
                                  wxSL_HORIZONTAL | wxSL_LABELS, wxDefaultValidator, "ID_SLIDER1");
    grid->Add(m_circleSlider, wxGBPosition(3, 0), wxGBSpan(1, 3), wxALL | wxEXPAND, 5);
    grid->AddGrowableCol(1);
    row->Add(grid, 1, wxALL | wxEXPAND, 5);
    row->AddStretchSpacer();
    m_focusLabel = new wxStaticText(m_panel, wxID_ANY, _("Move Z\n(focus)"), wxDefaultPosition, wxDefaultSize,
                                    wxALIGN_CENTRE_HORIZONTAL, "ID_STATICTEXT3");
    row->Add(m_focusLabel, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    auto* zPair = new wxBoxSizer(wxVERTICAL);
    m_zUp = new wxBitmapButton(m_panel, wxID_ANY, CamArrowBitmap(CamArrow::UpPlus), wxDefaultPosition,
                               wxDefaultSize, wxBU_AUTODRAW, wxDefaultValidator, "ID_JOGZUP");
    m_zDown = new wxBitmapButton(m_panel, wxID_ANY, CamArrowBitmap(CamArrow::DownMinus), wxDefaultPosition,
                                 wxDefaultSize, wxBU_AUTODRAW, wxDefaultValidator, "ID_JOGZDOWN");
    zPair->Add(m_zUp, 0, wxALL, 3);
    zPair->Add(m_zDown, 0, wxALL, 3);
    row->Add(zPair, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    top->Add(row, 0, wxALL | wxEXPAND, 0);

    m_image = new wxImagePanel(m_panel, wxID_ANY, wxDefaultPosition, wxSize(320, 200), wxRAISED_BORDER);
    m_image->SetMinSize(wxSize(320, 200));
    m_image->SetStretch(false);
    m_image->SetDoubleBuffered(true);
    top->Add(m_image, 1, wxALL | wxEXPAND, 5);
    m_panel->SetSizer(top);

    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(m_panel, 1, wxEXPAND, 0);
    SetSizer(outer);
    // Fit replaces the size given to the constructor by the smallest one that holds the controls.
    // It runs while the circle controls are still shown, so the minimum size set next keeps room
    // for them even after SelectCamera has hidden them.
    outer->Fit(this);
    SetMinSize(GetSize());
}

void CamDisplay::BindEvents()
{
    m_choice->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        m_selected = m_choice->GetSelection();
        SelectCamera();
    });
    m_moveToCrosshair->Bind(wxEVT_TOGGLEBUTTON, &CamDisplay::OnMoveToggle, this);
    m_offsetButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_host->OnSetOffsetToCamera(); });
    m_circleSlider->Bind(wxEVT_SCROLL_THUMBTRACK, &CamDisplay::OnCircleTrack, this);
    // Press, release and leaving share one handler that tells them apart by event type. Lost
    // capture and lost focus go straight to the hold, because after either the release may never
    // reach the button.
    for (wxBitmapButton* b : {m_zUp, m_zDown}) {
        b->Bind(wxEVT_LEFT_DOWN, &CamDisplay::OnJogMouse, this);
        b->Bind(wxEVT_LEFT_UP, &CamDisplay::OnJogMouse, this);
        b->Bind(wxEVT_LEAVE_WINDOW, &CamDisplay::OnJogMouse, this);
        b->Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
            HoldEvent(CamJogHold::Event::CaptureLost);
        });
        b->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
            e.Skip();
            HoldEvent(CamJogHold::Event::FocusLost);
        });
    }
    // The event comes both when the window gains and when it loses activation; only the loss ends
    // a jog.
    Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& e) {
        e.Skip();
        if (!e.GetActive())
            HoldEvent(CamJogHold::Event::FocusLost);
    });
    // HideWindow and OnCloseWindow have already done this work when their Hide leads here. The
    // repeat is harmless: the hold answers None without a running jog, and StopStream finds the
    // slot at -1.
    Bind(wxEVT_SHOW, [this](wxShowEvent& e) {
        e.Skip();
        if (e.IsShown())
            return;
        // However the window was hidden: no jog, no view.
        HoldEvent(CamJogHold::Event::Hidden);
        StopStream();
    });
    // The handler does not skip the event, so the dialog's default close handling does not run and
    // the window object stays alive.
    Bind(wxEVT_CLOSE_WINDOW, &CamDisplay::OnCloseWindow, this);
    // Escape closes the window as its close box does.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); }, wxID_CANCEL);
}

void CamDisplay::SetPointerProbe(std::function<wxPoint()> pointer, std::function<bool()> leftDown)
{
    m_pointer = std::move(pointer);
    m_leftDown = std::move(leftDown);
}

// --- stream ---------------------------------------------------------------

void CamDisplay::StopStream()
{
    // Resetting the slot to -1 afterwards makes a second call do nothing, so every way of closing
    // may call this without asking first.
    if (m_viewSlot >= 0 && m_cam)
        m_cam->CloseView(m_viewSlot);
    m_viewSlot = -1;
}

void CamDisplay::StartStream()
{
    // An open view is left alone; SelectCamera would close it and open it anew.
    if (m_viewSlot < 0)
        SelectCamera();
}

// The old view is closed first, so at most one slot is held. With no selection or no camera object
// it ends there, and the circle controls stay as they were.
void CamDisplay::SelectCamera()
{
    StopStream();
    if (m_selected < 0 || !m_cam)
        return;
    // The choice counts from 0, the camera object from 1.
    const int n = m_selected + 1;
    m_viewSlot = m_cam->OpenView(n, m_image, 2);
    wxColour colour;
    const bool circle = m_cam->GetCircle(n, colour);
    m_circleLabel->Show(circle);
    m_circleSlider->Show(circle);
    // The camera keeps a radius and the slider shows a diameter: a radius of 12.5 gives 25.
    // OnCircleTrack halves it again.
    m_circleSlider->SetValue(static_cast<int>(2 * m_cam->GetCircleRadius(n)));
    // Showing or hiding the label and the slider does not move their neighbours by itself; the
    // panel has to be laid out again.
    m_panel->Layout();
}

// --- controls --------------------------------------------------------------

void CamDisplay::OnMoveToggle(wxCommandEvent&)
{
    // The toolkit has already flipped the button when the event arrives, so this is the state
    // asked for. Setting it back below sends no new event, so the handler is not entered again.
    const bool wanted = m_moveToCrosshair->GetValue();
    // The toggle follows the machine: it keeps its new state only when a
    // move started (a refused or stopping click puts it back).
    if (!m_host->MoveToCamera(wanted))
        m_moveToCrosshair->SetValue(!wanted);
}

void CamDisplay::OnCircleTrack(wxScrollEvent& event)
{
    event.Skip();
    // Dividing by 2.0 rather than 2 keeps the half steps: 25 becomes 12.5, not 12.
    if (m_selected >= 0 && m_cam)
        m_cam->SetCircleRadius(m_selected + 1, m_circleSlider->GetValue() / 2.0);
}

void CamDisplay::EnableControls(bool crossControls, bool zJog)
{
    m_moveToCrosshair->Enable(crossControls);
    m_offsetButton->Enable(crossControls);
    m_zUp->Enable(zJog);
    m_zDown->Enable(zJog);
    // During a start the hold only notes this event and answers None, since a question asked by
    // the host disables the buttons too. Apply settles the matter when the start has returned.
    if (!zJog)
        HoldEvent(CamJogHold::Event::Disabled);
}

// --- Z jog -------------------------------------------------------------------

bool CamDisplay::IsPointInButton(wxWindow* button, int x, int y)
{
    if (!button)
        return false;
    // For a button at x = 100 with width 32, x values from 100 to 132 count as inside.
    const wxRect r = button->GetScreenRect();
    // The edges count as inside.
    return r.x <= x && x <= r.x + r.width && r.y <= y && y <= r.y + r.height;
}

bool CamDisplay::PointerOnZButton() const
{
    const wxPoint p = m_pointer();
    return IsPointInButton(m_zUp, p.x, p.y) || IsPointInButton(m_zDown, p.x, p.y);
}

bool CamDisplay::PressedButtonHeld() const
{
    const wxPoint p = m_pointer();
    // Only the button that began the jog counts: with the pointer on Z-down during an upward jog
    // the result is false.
    return m_leftDown() && IsPointInButton(m_jog.IsUp() ? m_zUp : m_zDown, p.x, p.y);
}

void CamDisplay::OnJogMouse(wxMouseEvent& event)
{
    // The button's own handling goes on in every case.
    event.Skip();
    const wxEventType type = event.GetEventType();
    // The position comes from the probe and not from the event, whose coordinates are relative to
    // the button.
    const bool onButton = PointerOnZButton();
    if (type == wxEVT_LEFT_UP) {
        HoldEvent(CamJogHold::Event::Release);
        return;
    }
    if (type == wxEVT_LEAVE_WINDOW) {
        HoldEvent(CamJogHold::Event::Leave);
        return;
    }
    if (onButton)
        LogMessage(19, "UserAction: CameraDisplay JogMouseClick");
    // A press with the pointer on neither button is passed on as well; the hold then starts
    // nothing and ends a jog that is running. The direction follows the button that sent the
    // event.
    HoldEvent(CamJogHold::Event::Press, onButton, event.GetEventObject() == m_zUp);
}

void CamDisplay::HoldEvent(CamJogHold::Event event, bool pointerOnButton, bool up)
{
    Apply(m_jog.Handle(event, pointerOnButton, up));
}

// Start leads to one nested call at most, because StartReturned answers only None or Stop.
void CamDisplay::Apply(CamJogHold::Command command)
{
    switch (command) {
    case CamJogHold::Command::None: return;
    case CamJogHold::Command::Stop: m_host->CamJogStop(); return;
    case CamJogHold::Command::Start:
        // This call may run a nested event loop, so HoldEvent can be entered again before it
        // returns. Example: the question disables the buttons and the operator lets go;
        // PressedButtonHeld is then false, StartReturned gives Stop and the host's jog is stopped
        // at once.
        m_host->CamJogZStart(m_jog.IsUp());
        // The start may have asked the operator: the hold decides.
        Apply(m_jog.StartReturned(PressedButtonHeld()));
        return;
    }
}

// Unlike Disabled, this event ends the jog even while a start is running. The host then gets a
// second CamJogStop when the start returns, so stopping must bear repetition.
void CamDisplay::EndJog() { HoldEvent(CamJogHold::Event::FocusLost); }

// --- closing ---------------------------------------------------------------

void CamDisplay::HideWindow()
{
    HoldEvent(CamJogHold::Event::Hidden);
    StopStream();
    Hide();
}

void CamDisplay::OnCloseWindow(wxCloseEvent&)
{
    HoldEvent(CamJogHold::Event::Closed);
    StopStream();
    // The host is told while the window is still shown, but with the jog stopped and the view
    // closed.
    m_host->OnCamWindowClosed();
    // Kept by the main window: hidden, not destroyed.
    Hide();
}
