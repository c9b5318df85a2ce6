// What the main window's control registry (GUI_Handler) needs of the
// window: the widgets it changes directly and the operations behind the
// shared override, maintenance and user-function controls.  The operations
// are hooks the handlers of those controls fill in when they bind their
// events; an empty hook does nothing.  The same object carries the frame's
// other hooks that the status and coordinate displays call (jog enabling,
// start-up macro, spindle and coolant buttons, handwheel mode, input
// suspension).
// GUI thread only: GUI_Handler and the displays call it from handlers and
// timer ticks.
#pragma once
#include "config/coordinates.h"
#include "gui/mainframe/mainpages.h"
#include "gui/panels/gui_handler.h"

#include <functional>
#include <wx/panel.h>

class PagesGuiHost : public GuiHandlerHost {
public:
    PagesGuiHost(wxWindow* frame, const MainPages& pages) : m_frame(frame), m_pages(pages) {}

    // --- hooks of the shared controls ------------------------------------------
    std::function<void(double)> feedOverride;
    std::function<void(double)> spindleOverride;
    std::function<void(double)> thirdOverride;
    std::function<void(bool)> maintenanceMode;
    std::function<void(int, bool)> functionButton;
    std::function<int()> estopState;

    // --- hooks the status and coordinate displays call -----------------------------
    std::function<void()> enableJogging;
    std::function<void()> runStartupMacro;
    std::function<void()> updateSpindleButtons;
    std::function<void()> updateCoolantButtons;
    std::function<void()> leaveHandwheelMode;
    std::function<void()> suspendInput;
    std::function<void()> resumeInput;
    std::function<void()> updateThcButtons;
    std::function<void(wxCommandEvent&)> homeAxisButton; // per-axis buttons of "Diagnostics"
    std::function<void(int)> stepJogSpeed;               // StepJogSpeed(index)
    std::function<void(int)> selectJogStep;              // SelectJogStep(index)
    // The lift after zeroing Z (machine coordinates); empty: a plain MoveTo.
    std::function<void(const AxisVector&)> zeroLift;

    // Calls `hook` when it is set.
    template <typename F, typename... A> static void Call(const F& hook, A&&... args)
    {
        if (hook)
            hook(std::forward<A>(args)...);
    }

    void SetFeedOverride(double percent) override { Call(feedOverride, percent); }
    void SetSpindleOverride(double percent) override { Call(spindleOverride, percent); }
    void SetThirdOverride(double percent) override { Call(thirdOverride, percent); }
    void OnMaintenanceMode(bool on) override { Call(maintenanceMode, on); }
    void OnFunctionButton(int button, bool pressed) override { Call(functionButton, button, pressed); }
    int GetEstopState() override { return estopState ? estopState() : 0; }
    wxSlider* GetFeedSlider() override { return m_pages.feedSlider; }
    wxSlider* GetSpindleSlider() override { return m_pages.spindleSlider; }
    wxSlider* GetThirdSlider() override { return m_pages.thirdSlider; }
    wxWindow* GetFeedOverridePanel() override { return m_pages.feedPanel; }
    std::vector<wxTextCtrl*> GetJogSpeedFields() override
    {
        return {m_pages.jogSpeedText, m_pages.jogSpeedSelected};
    }
    wxStaticBox* GetOverrideBox() override { return m_pages.overrideBox; }
    wxWindow* GetWindow() override { return m_frame; }

private:
    wxWindow* m_frame;
    const MainPages& m_pages;
};
