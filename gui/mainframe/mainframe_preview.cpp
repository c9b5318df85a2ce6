// The main window's 3-D preview: created on the Program page with the GUI
// settings, fed by the rebuild (mainframe_load.cpp), moved along with the
// machine by the 40 ms timer, drawn from idle time and deleted before the
// frame's members go.
#include "gui/mainframe/quorvane2frame.h"

#include "gui/state/guiparameters.h"
#include "gui/preview/gcodegrafic.h"

wxWindow* Quorvane2Frame::CreatePreview(wxWindow* parent)
{
    LoadPreviewSettings(guiParameters, m_previewSettings);
    m_preview = new GCodeGrafic(parent, MainPages::ID_GLCANVAS1, m_previewSettings);
    m_preview->SetName("ID_GLCANVAS1");
    m_preview->BindEvents();
    SetPreview(m_preview);
    Bind(wxEVT_IDLE, &Quorvane2Frame::OnPreviewIdle, this);
    return m_preview;
}

void Quorvane2Frame::DestroyPreview()
{
    if (!m_preview)
        return;
    Unbind(wxEVT_IDLE, &Quorvane2Frame::OnPreviewIdle, this);
    // the canvas refers to m_previewSettings, which goes with the frame's
    // members, before the base class deletes the children
    GCodeGrafic* preview = m_preview;
    m_preview = nullptr;
    delete preview;
}

void Quorvane2Frame::OnPreviewIdle(wxIdleEvent& event)
{
    event.Skip();
    if (!m_preview || m_rebuildRunning)
        return;
    const long frames = m_preview->GetFramesDrawn();
    if (m_preview->OnIdleRefresh())
        event.RequestMore();
    m_previewDrewAtIdle = m_preview->GetFramesDrawn() != frames;
    ReturnPreviewSettings(m_previewSettings, guiParameters, false);
}
