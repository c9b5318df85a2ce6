/*
 * Keeps two lists, one of controls and one of indicators (fields, lamps, sliders, pictures), and
 * changes the main window's widgets through them by number instead of by pointer. Widgets are
 * registered first; afterwards the setters look up the records with a given number, of which there
 * may be several. In the other direction OnCommand turns an event's window id back into that
 * number and calls the host. The status pictures must be loaded before a machine state is shown.
 */
#include "gui/panels/gui_handler.h"

#include "config/coordinates.h"
#include "config/linkedlist.h"
#include "config/paths.h"
#include "gui/widgets/wxled.h"
#include "users/usermanagement.h"
#include "machine/generalparams.h"

#include <wx/anybutton.h>
#include <wx/checkbox.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

namespace {

// One range of control numbers, both ends included, and the right it needs. RightOfControl takes
// the first range that fits; a number in none of them, such as 22, needs no right.
struct ControlRight {
    int first;
    int last;
    int right;
};

// Rights asked when a control is enabled.  "Mist Coolant" (9) asks for the
// mist right and "Flood Coolant" (10) for the flood right.
const ControlRight kControlRights[] = {
    {1, 1, 11030000},   {4, 4, 11030000},   {5, 5, 10010101},   {7, 7, 11060100},   {8, 8, 11060200},
    {9, 9, 11060400},   {10, 10, 11060300}, {11, 11, 13080000}, {12, 12, 10010100}, {13, 13, 13030000},
    {14, 15, 11050100}, {16, 17, 11050200}, {18, 18, 11050100}, {19, 19, 11050200}, {20, 21, 11050400},
    {23, 29, 13080000}, {31, 31, 10060200}, {32, 32, 10060100}, {33, 33, 10060300}, {35, 35, 10010300},
    {36, 36, 10020500},
};

// Files of the status pictures in the order they are loaded.
const std::pair<int, const char*> kPictureFiles[] = {
    {PicOk, "OK_Status.png"},       {PicReset, "Reset.png"},        {PicDisconnected, "disconn.png"},
    {PicAlarm, "Alarm_Sign.png"},   {PicSafetyCircuit, "SafetyCircuit.png"}, {PicDoor, "Door_Sign.png"},
    {PicMaintenance, "Maint_Sign.png"}, {PicDemo, "Demo_Sign.png"}, {PicHandwheel, "Handwheel.png"},
    {PicEmpty, "empty32.png"},      {PicAttention, "attention.png"},
};

} // namespace

GUI_Handler::GUI_Handler(GuiHandlerHost* host) : m_host(host) {}

GUI_Handler::~GUI_Handler() = default;

// Calls f for the matching records in the order of registration. f gets a reference into the
// vector, so it must not register anything, which could move the records.
template <typename F> void GUI_Handler::ForControls(int guiId, F&& f)
{
    for (GuiControl& c : m_controls)
        if (c.guiId == guiId)
            f(c);
}

template <typename F> void GUI_Handler::ForIndicators(int guiId, F&& f)
{
    for (GuiIndicator& i : m_indicators)
        if (i.guiId == guiId)
            f(i);
}

bool GUI_Handler::RegisterControl(int kind, int guiId, wxWindow* widget, wxLed* led)
{
    GuiControl c;
    c.kind = kind;
    c.guiId = guiId;
    c.windowId = widget ? widget->GetId() : 0;
    c.window = widget;
    c.enabled = widget && widget->IsEnabled();
    c.hasLed = led != nullptr;
    c.led = led;
    if (kind == GuiPictureButton)
        if (auto* b = dynamic_cast<wxAnyButton*>(widget)) {
            // Both pictures are copied now because SetControlValue later puts the pressed one in
            // the place of the normal one, and the button could then no longer supply it. The
            // button therefore needs its bitmaps before it is registered.
            c.pressedPicture = b->GetBitmapPressed();
            c.normalPicture = b->GetBitmapLabel();
        }
    m_controls.push_back(c);
    return true;
}

bool GUI_Handler::RegisterIndicator(int kind, int guiId, wxWindow* widget)
{
    if (!widget)
        return false;
    GuiIndicator i;
    i.kind = kind;
    i.guiId = guiId;
    i.windowId = widget->GetId();
    // The kind decides which pointer is filled, and the other methods go by the pointers. A widget
    // of the wrong class is refused and nothing is stored. Any window passes as a lamp here;
    // SetIndicatorValue checks for wxLed before it switches one.
    switch (kind) {
    case GuiTextField:
        i.text = dynamic_cast<wxTextCtrl*>(widget);
        if (!i.text)
            return false;
        break;
    case GuiLed:
        i.led = widget;
        break;
    case GuiSlider:
        i.slider = dynamic_cast<wxSlider*>(widget);
        if (!i.slider)
            return false;
        // The normal colour is needed to undo the red that SetIndicatorValue gives to a feed
        // override of zero, and the position is the first value it compares with.
        i.background = i.slider->GetBackgroundColour();
        i.value = i.slider->GetValue();
        break;
    case GuiPicture:
        i.picture = dynamic_cast<wxStaticBitmap*>(widget);
        if (!i.picture)
            return false;
        break;
    case GuiStaticText:
        i.label = dynamic_cast<wxStaticText*>(widget);
        if (!i.label)
            return false;
        break;
    default:
        return false;
    }
    m_indicators.push_back(i);
    return true;
}

int GUI_Handler::FindNextControl(int guiId, int after) const
{
    // Start with after = -1 and pass the last result to get the next match. The result is an index
    // into the list, not a control number.
    for (size_t i = static_cast<size_t>(std::max(after + 1, 0)); i < m_controls.size(); ++i)
        if (m_controls[i].guiId == guiId)
            return static_cast<int>(i);
    return -1;
}

int GUI_Handler::FindNextIndicator(int guiId, int after) const
{
    for (size_t i = static_cast<size_t>(std::max(after + 1, 0)); i < m_indicators.size(); ++i)
        if (m_indicators[i].guiId == guiId)
            return static_cast<int>(i);
    return -1;
}

int GUI_Handler::FindControlId(const wxCommandEvent& event) const
{
    for (const GuiControl& c : m_controls)
        if (c.windowId == event.GetId())
            return c.guiId;
    return 0;
}

int GUI_Handler::FindGuiId(const wxCommandEvent& event) const
{
    // Controls are searched first; 0 means no match in either list, so it cannot serve as a GUI
    // number.
    if (int id = FindControlId(event))
        return id;
    for (const GuiIndicator& i : m_indicators)
        if (i.windowId == event.GetId())
            return i.guiId;
    return 0;
}

void GUI_Handler::SetControlValue(int guiId, bool value)
{
    ForControls(guiId, [&](GuiControl& c) {
        // The stored value is what GetControlValue answers with; lamp and widget only follow it.
        // SetValue on a check box or toggle button sends no event, so this does not come back
        // through OnCommand.
        c.value = value;
        if (c.hasLed && c.led)
            c.led->SetState(value);
        if (c.kind == GuiToggle) {
            if (guiId == 11)
                c.window->SetLabel(value ? "G43" : "G49");
            if (auto* box = dynamic_cast<wxCheckBox*>(c.window))
                box->SetValue(value);
            else if (auto* toggle = dynamic_cast<wxToggleButton*>(c.window))
                toggle->SetValue(value);
        } else if (c.kind == GuiPictureButton) {
            if (auto* b = dynamic_cast<wxAnyButton*>(c.window)) {
                b->SetBitmap(value ? c.pressedPicture : c.normalPicture, wxLEFT);
            }
        }
    });
}

bool GUI_Handler::GetControlValue(int guiId) const
{
    // The first record speaks for all with this number, as SetControlValue writes the same value
    // to each.
    const int i = FindNextControl(guiId, -1);
    return i >= 0 && m_controls[i].value;
}

bool GUI_Handler::ToggleControlValue(int guiId)
{
    const bool v = !GetControlValue(guiId);
    SetControlValue(guiId, v);
    return v;
}

int GUI_Handler::RightOfControl(int guiId)
{
    for (const ControlRight& r : kControlRights)
        if (guiId >= r.first && guiId <= r.last)
            return r.right;
    return 0;
}

void GUI_Handler::EnableControl(int guiId, bool enable)
{
    bool effective = enable;
    const int right = RightOfControl(guiId);
    // The right is asked only for switching on; switching off needs none. Without user management
    // a control that needs a right stays off, while one that needs none follows the request.
    if (enable && right) {
        UserManagement* users = GetUserManagement();
        effective = users && users->CheckRight(right, true);
    }
    ForControls(guiId, [&](GuiControl& c) {
        c.enabled = effective;
        c.window->Enable(effective);
    });
}

bool GUI_Handler::IsControlEnabled(int guiId) const
{
    const int i = FindNextControl(guiId, -1);
    return i >= 0 && m_controls[i].enabled;
}

void GUI_Handler::ShowControl(int guiId, bool show, const wxString& label)
{
    ForControls(guiId, [&](GuiControl& c) {
        if (c.hasLed && c.led)
            c.led->Show(show);
        if (c.kind == GuiPushButton && !label.empty())
            c.window->SetLabel(label);
        c.window->Show(show);
    });
}

void GUI_Handler::SetButtonLabel(int guiId, const wxString& text)
{
    ForControls(guiId, [&](GuiControl& c) { c.window->SetLabel(text); });
}

void GUI_Handler::ShowIndicator(int guiId, bool show)
{
    ForIndicators(guiId, [&](GuiIndicator& i) {
        if (i.text)
            i.text->Show(show);
        else if (i.led)
            i.led->Show(show);
        else if (i.slider)
            i.slider->Show(show);
        else if (i.picture)
            i.picture->Show(show);
    });
}

void GUI_Handler::SetControlLabel(int guiId, const wxString& text)
{
    // Works on indicators in spite of its name; captions of controls go through SetButtonLabel.
    ForIndicators(guiId, [&](GuiIndicator& i) {
        if (i.label)
            i.label->SetLabel(text);
        else if (i.text)
            i.text->ChangeValue(text);
    });
}

void GUI_Handler::SetControlToolTip(int guiId, const wxString& text)
{
    ForControls(guiId, [&](GuiControl& c) { c.window->SetToolTip(text); });
    ForIndicators(guiId, [&](GuiIndicator& i) {
        if (i.text)
            i.text->SetToolTip(text);
        else if (i.picture)
            i.picture->SetToolTip(text);
    });
}

void GUI_Handler::SetEventId(wxCommandEvent& event, int guiId) const
{
    // The reverse of FindControlId: gives the event the window id of the first control with this
    // number, so that OnCommand takes it as coming from there. An unknown number leaves the event
    // unchanged.
    const int i = FindNextControl(guiId, -1);
    if (i >= 0)
        event.SetId(m_controls[i].windowId);
}

void GUI_Handler::OnCommand(wxCommandEvent& event)
{
    if (!m_host)
        return;
    auto sliderValue = [](wxSlider* s) { return s ? static_cast<double>(s->GetValue()) : 0.0; };
    // Controls 18, 19 and 44 put an override back to 100 percent, while the slider cases read the
    // position from the host's slider and not from the event. An event that belongs to no record
    // gives 0 and is ignored.
    switch (const int id = FindGuiId(event)) {
    case 18:
        m_host->SetFeedOverride(100.0);
        break;
    case 19:
        m_host->SetSpindleOverride(100.0);
        break;
    case 44:
        m_host->SetThirdOverride(100.0);
        break;
    case 47:
        m_host->OnMaintenanceMode(ToggleControlValue(47));
        break;
    case 48:
    case 49:
    case 50:
        m_host->OnFunctionButton(id - 47, true);
        break;
    case 10002:
        m_host->SetFeedOverride(sliderValue(m_host->GetFeedSlider()));
        break;
    case 10003:
        m_host->SetSpindleOverride(sliderValue(m_host->GetSpindleSlider()));
        break;
    case 10006:
        m_host->SetThirdOverride(sliderValue(m_host->GetThirdSlider()));
        break;
    default:
        break;
    }
}

int GUI_Handler::IsUserLevelAllowed() const
{
    // Mode 0 is returned without looking at the user. In any other mode a superuser or
    // administrator gets 1 and everyone else the mode itself; missing user management counts as
    // logged out.
    if (m_mode != 0) {
        UserManagement* users = GetUserManagement();
        const int level = users ? users->GetCurrentLevel() : static_cast<int>(LoggedOut);
        if (level == Superuser || level == Administrator)
            return 1;
    }
    return m_mode;
}

void GUI_Handler::ApplyGuiMode() { (void)IsUserLevelAllowed(); }

// --- machine-state presentation -------------------------------------------------

wxBitmap GUI_Handler::LoadPicture(const wxString& name)
{
    const wxString path = wxFileName(Paths::GetImagesDir(), name).GetFullPath();
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxInitAllImageHandlers();
    wxImage image;
    {
        // Silences wx's own error messages in this block; the caller learns of a failure from the
        // invalid bitmap.
        wxLogNull quiet;
        if (!wxFileName::FileExists(path) || !image.LoadFile(path, wxBITMAP_TYPE_ANY, 0))
            return wxBitmap();
    }
    return wxBitmap(image);
}

bool GUI_Handler::LoadStatusBitmaps()
{
    bool ok = true;
    for (const auto& [slot, file] : kPictureFiles) {
        m_pictures[slot] = LoadPicture(file);
        ok = m_pictures[slot].IsOk() && ok;
    }
    Assert(ok, "Error loading Bitmaps"); // ends the program when any is missing
    return ok;
}

// Has to be kept in step with StateText: the same code picks the picture here and the tooltip
// there. Code 0 and unknown codes count as normal, with an empty text.
int GUI_Handler::StatePicture(int code)
{
    switch (code) {
    case -1: return PicDemo;
    case 1: return PicReset;
    case 2: return PicDisconnected;
    case 3: return PicAlarm;
    case 4: return PicSafetyCircuit;
    case 5: return PicDoor;
    case 6: return PicMaintenance;
    case 7: return PicHandwheel;
    default: return PicOk;
    }
}

wxString GUI_Handler::StateText(int code, int handwheelKind)
{
    switch (code) {
    case -1: return _("Software runs in demo mode\n(no hardware connected)");
    case 1: return _("Emergency Stop active\nplease release button at the machine");
    case 2: return _("Hardware disconnected\nuse Configuration -> Hardware or double click to reconnect");
    case 3: return _("Alarm input triggered\nsee diagnosis page for details");
    case 4: return _("Safety circuit problem\nplease check hardware and wiring");
    case 5: return _("Door is open\nplease close before continuing");
    case 6: return _("Attention! Maintenance mode\nLimited operation while door is open");
    case 7:
        if (handwheelKind == 3)
            return _("Handwheel jogging mode is enabled. Set the rotary\nswitch to 'off' to return to normal mode.");
        return _("Handwheel jogging mode is enabled. Release the\npushbutton to return to normal mode.");
    default: return wxString();
    }
}

void GUI_Handler::ShowMachineState(int code)
{
    const int slot = StatePicture(code);
    const wxString text = StateText(code, GetGeneralParams().HandwheelKind);
    ForIndicators(10001, [&](GuiIndicator& i) {
        if (!i.picture)
            return;
        i.picture->Show();
        i.picture->SetBitmap(m_pictures[slot]);
        i.picture->SetToolTip(text);
    });
}

void GUI_Handler::SetRunButton(int state, bool enable)
{
    const int index = FindNextControl(1, -1);
    if (index < 0)
        return;
    GuiControl& c = m_controls[index];
    // The button is off while its caption changes and comes back only if that was asked for and
    // the host reports no stop state above 0. A state outside 1..4 is stored but keeps the old
    // caption.
    c.window->Disable();
    if (m_host && m_host->GetEstopState() > 0)
        enable = false;
    m_runButtonState = state;
    switch (state) {
    case 1: c.window->SetLabel(_("Start")); break;
    case 2: c.window->SetLabel(_("Stop")); break;
    case 3: c.window->SetLabel(_("Run from")); break;
    case 4: c.window->SetLabel(_("Resume")); break;
    default: break;
    }
    if (enable)
        c.window->Enable();
    c.enabled = enable;
}

wxString GUI_Handler::FormatJogSpeed(double speed, bool rapid, bool inch)
{
    if (rapid)
        return _("Rapid move");
    // Turns mm/s into mm/min. Slow speeds get one more decimal: the limits are 10 mm/min (0.166666
    // * 60) and 1 inch/min (0.423333 * 60 = 25.4 mm/min). So 0.1 reads 6.0 mm/min, and 10 reads
    // 600 mm/min or 23.622 inch/min.
    double v = speed * 60.0;
    if (inch) {
        v = MmToInch(v);
        return wxString::Format(speed > 0.423333 ? "%.3f %s" : "%.4f %s", v, "inch/min");
    }
    return wxString::Format(speed > 0.166666 ? "%.0f %s" : "%.1f %s", v, "mm/min");
}

void GUI_Handler::ShowJogSpeed(double speed, bool rapid)
{
    const wxString text = FormatJogSpeed(speed, rapid, GetGeneralParams().DisplayInch);
    if (m_host)
        for (wxTextCtrl* field : m_host->GetJogSpeedFields())
            if (field)
                field->ChangeValue(text);
}

void GUI_Handler::SetIndicatorValue(int guiId, double value)
{
    // Sliders take whole numbers, so the fraction is cut off: 99.7 sets 99, while a text field
    // shows 99.700.
    auto showValue = [&](int id) {
        ForIndicators(id, [&](GuiIndicator& i) {
            if (i.slider)
                i.slider->SetValue(static_cast<int>(value));
            else if (i.text)
                i.text->ChangeValue(wxString::Format("%0.3f", value));
        });
    };
    switch (guiId) {
    case 10002: {
        const int first = FindNextIndicator(10002, -1);
        if (first < 0)
            break;
        GuiIndicator& rec = m_indicators[first];
        const double old = rec.value;
        // The colours change only when the override crosses between zero and non-zero: 100 to 0
        // turns panel and slider red, 0 to 50 restores the colour saved at registration, 100 to 50
        // changes neither. The first record's value is the memory for this, so it is overwritten
        // only after the comparison.
        if ((old == 0) != (value == 0) && m_host) {
            const wxColour colour = value != 0 ? rec.background : *wxRED;
            for (wxWindow* w : {m_host->GetFeedOverridePanel(), static_cast<wxWindow*>(m_host->GetFeedSlider())})
                if (w)
                    w->SetBackgroundColour(colour);
            if (wxWindow* panel = m_host->GetFeedOverridePanel()) {
                panel->Refresh(true);
                panel->Update();
            }
            if (wxWindow* main = m_host->GetWindow()) {
                wxSysColourChangedEvent ev;
                ev.SetEventObject(main);
                main->GetEventHandler()->ProcessEvent(ev);
            }
        }
        rec.value = value;
        showValue(10002);
        break;
    }
    case 10003:
    case 10006:
        showValue(guiId);
        break;
    case 10005:
        ForIndicators(10005, [&](GuiIndicator& i) {
            if (i.picture)
                i.picture->SetBitmap(m_pictures[value == 0 ? PicAttention : PicEmpty]);
        });
        break;
    case 10001:
    case 10004:
        break;
    default:
        // All other numbers are taken as lamps, and any value but 0 means on; records without a
        // wxLed are passed over.
        ForIndicators(guiId, [&](GuiIndicator& i) {
            if (auto* led = dynamic_cast<wxLed*>(i.led))
                if (led->IsOn() != (value != 0))
                    led->SetState(value != 0);
        });
        break;
    }
}

void GUI_Handler::ApplyMachineTypeLabels()
{
    const GeneralParams& gp = GetGeneralParams();
    const bool plasma = gp.MachineType == 5;
    const bool waterjet = gp.MachineType == 6;
    const bool cutter = plasma || waterjet;
    wxString title = "S %";
    // Control 7 gets no caption for plasma, since it is hidden further down. The title ends as "V
    // %" for plasma, "P %" for waterjet and "S %" otherwise.
    if (plasma) {
        SetButtonLabel(10, _("Gas Flow"));
        title = "V %";
    } else {
        SetButtonLabel(7, gp.DisplayM4 ? _("Spindle CW") : waterjet ? _("Waterjet") : _("Spindle"));
        SetButtonLabel(10, gp.DisplayM7 ? _("Flood Coolant") : _("Coolant"));
    }
    // Plasma swaps the spindle override (19 and 10003) for the third one (44 and 10006), so only
    // one of the two pairs is visible at a time.
    for (int id : {41, 42, 43, 44})
        ShowControl(id, plasma, wxString());
    ShowIndicator(10006, plasma);
    ShowControl(19, !plasma, wxString());
    ShowControl(11, !cutter, wxString());
    ShowControl(7, !plasma, wxString());
    ShowIndicator(10003, !plasma);
    ShowControl(8, gp.DisplayM4, wxString());
    ShowControl(9, gp.DisplayM7, wxString());
    ShowControl(10, !waterjet, wxString());
    if (waterjet)
        title = "P %";
    if (m_host)
        if (wxStaticBox* box = m_host->GetOverrideBox())
            box->SetLabel(title);
    SetButtonLabel(13, cutter ? _("Change Material") : _("Change Tool"));
}
