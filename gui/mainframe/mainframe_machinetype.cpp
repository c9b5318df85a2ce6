// The main window adapted to the machine configuration: coordinate rows,
// machine-type labels, the M4/M7 toggles, the X/Y jog pad turned to the
// machine's orientation, the labels of material cutters and the tool tips.
// Runs at construction and after every applied configuration.
#include "gui/mainframe/quorvane2frame.h"

#include "config/logging.h"
#include "gui/state/guiparameters.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"

#include <wx/bmpbuttn.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/tooltip.h>

namespace {

constexpr int PlasmaCutter = 5;
constexpr int WaterjetCutter = 6;

bool IsMaterialCutter(int machineType) { return machineType == PlasmaCutter || machineType == WaterjetCutter; }

} // namespace

Quorvane2Frame::XYPadIcons Quorvane2Frame::XYPadIconsOf(int orientXY)
{
    if (orientXY < 0 || orientXY > 3)
        orientXY = 0;
    // Which arrows point the other way: 0x330 shifted by the orientation
    // holds one flag per arrow (bit 2 after each arrow's own shift); a set
    // flag moves the arrow to the icon four places on.
    const int t = 0x330 >> (4 - orientXY);
    return XYPadIcons{18 + (t & 4), 15 + ((t >> 1) & 4), 17 + ((t >> 2) & 4), 16 + ((t >> 3) & 4),
                      11 + orientXY};
}

void Quorvane2Frame::UpdateMachineType() { AdaptToMachineType(); }

void Quorvane2Frame::AdaptToMachineType()
{
    MainPages& p = *m_pages;
    const GeneralParams& gp = GetGeneralParams();
    const int orient = GetMachineParams().OrientXY;
    if (orient < 0 || orient > 3)
        LogMessage(0x12, "OrientXY %d is not 0..3; the jog pad keeps orientation 0", orient);
    // The axis rows of the four displays, the plasma and spindle flags and
    // the info rows of "Program" and "Jog/Setup".
    BuildCoordRows();
    m_xyPadIcons = XYPadIconsOf(orient);
    if (m_jogIcons && p.jogPadPicture)
        p.jogPadPicture->SetBitmap(m_jogIcons->GetBitmap(m_xyPadIcons.picture));
    m_gui->ApplyMachineTypeLabels();
    m_gui->ShowControl(8, gp.DisplayM4, wxString());
    m_gui->ShowControl(9, gp.DisplayM7, wxString());
    for (int page = 0; page < MainPages::PageCount; ++page) {
        if (p.coordBlock[page])
            p.coordBlock[page]->Layout();
        p.page[page]->Layout();
    }
    if (m_jogIcons) {
        const std::pair<int, int> arrows[] = {{MainPages::JogXUp, m_xyPadIcons.xUp},
                                              {MainPages::JogYUp, m_xyPadIcons.yUp},
                                              {MainPages::JogXDown, m_xyPadIcons.xDown},
                                              {MainPages::JogYDown, m_xyPadIcons.yDown}};
        for (const auto& [button, icon] : arrows)
            p.jog[button]->SetBitmapLabel(m_jogIcons->GetBitmap(icon));
    }
    ShowJogButtons();
    EnableJogging();
}

void Quorvane2Frame::AdaptToolLabels()
{
    MainPages& p = *m_pages;
    const bool material = IsMaterialCutter(GetGeneralParams().MachineType);
    p.page[MainPages::Custom]->Enable(!material);
    p.trajectoryButton->Show(!material);
    if (wxMenuBar* bar = GetMenuBar()) {
        int id = bar->FindMenuItem(_("Configuration"), _("Tools..."));
        if (id == wxNOT_FOUND)
            id = bar->FindMenuItem(_("Configuration"), _("Materials..."));
        if (id != wxNOT_FOUND)
            bar->SetLabel(id, material ? _("Materials...") : _("Tools..."));
    }
    if (p.toolBox)
        p.toolBox->SetLabel(material ? _("Material") : _("Tool"));
    p.page[MainPages::Program]->Layout();
}

void Quorvane2Frame::ApplyToolTipSettings()
{
    wxToolTip::Enable(guiParameters.ToolEnable);
    wxToolTip::SetDelay(guiParameters.ToolDelay);
    wxToolTip::SetAutoPop(guiParameters.ToolAutoPop);
    wxToolTip::SetReshow(guiParameters.ToolReShow);
}
