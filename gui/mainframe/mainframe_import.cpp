// The main window: the drawing import.  The importers of the recognition
// chain are asked in their order; the first that recognises the drawing runs
// its dialogs and writes the NC program, which is then loaded with the
// drawing as its watched source.  A foam cutter gets the hot-wire dialog,
// whose program is loaded with its east file as the source.
#include "gui/mainframe/quorvane2frame.h"

#include "cam/horseshoe.h"
#include "cam/importchain.h"
#include "config/configfiles.h"
#include "config/logging.h"
#include "config/messages.h"
#include "config/regularfile.h"
#include "gui/cam/HPGL_Import.h"
#include "gui/cam/HotwireDialog.h"
#include "gui/cam/dxfDrawPanel.h"
#include "gui/cam/dxfimportwindows.h"
#include "gui/cam/imageparser.h"
#include "gui/operation/prgexecstate.h"
#include "gui/panels/gui_handler.h"
#include "gui/state/guiparameters.h"
#include "gui/preview/gcodegrafic.h"
#include "machine/generalparams.h"
#include "motion/backend.h"

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// The extra model of the horseshoe import in the 3-D view.
class PreviewModelView : public ExtraModelView {
public:
    explicit PreviewModelView(GCodeGrafic* view) : m_view(view) {}
    bool LoadExtraStl(const wxString& file, int flag) override
    {
        return m_view && m_view->LoadExtraStl(wxFileName(file), flag != 0);
    }
    void GetExtraStlBounds(double min[3], double max[3]) override
    {
        AxisVector lo, hi;
        if (m_view)
            m_view->GetExtraStlBounds(&lo, &hi);
        for (int i = 0; i < 3; ++i) {
            min[i] = lo[i];
            max[i] = hi[i];
        }
    }
    void SetExtraStlOffset(double x, double y, double z) override
    {
        if (!m_view)
            return;
        AxisVector offset;
        offset[0] = x;
        offset[1] = y;
        offset[2] = z;
        m_view->SetExtraStlOffset(offset);
    }
    void SetMarkedTool(int tool) override
    {
        if (m_view)
            m_view->SetMarkedTool(tool);
    }

private:
    GCodeGrafic* m_view;
};

// An importer of the chain with the main window's part around it: the busy
// cursor over the full read of a DXF drawing (ended before its dialogs),
// over the SmartWOP marker scans and over a SmartWOP import (kept by the
// caller until the program is loaded), and a note that the horseshoe
// template took the file.
class Watched : public DrawingImporter {
public:
    Watched(std::unique_ptr<DrawingImporter> inner, std::optional<wxBusyCursor>* busy, bool* horseshoe)
        : m_inner(std::move(inner)), m_busy(busy), m_horseshoe(horseshoe)
    {
    }
    DrawingImporterKind Kind() const override { return m_inner->Kind(); }
    int Recognise() override
    {
        int r = 0;
        if (Kind() == DrawingImporterKind::Dxf) {
            wxBusyCursor wait;
            wxTheApp->Yield(true);
            r = m_inner->Recognise();
        } else if (Kind() == DrawingImporterKind::SmartWop) {
            wxBusyCursor wait; // the marker scans read the whole file
            r = m_inner->Recognise();
        } else {
            r = m_inner->Recognise();
        }
        if (r >= 1 && Kind() == DrawingImporterKind::Horseshoe)
            *m_horseshoe = true;
        return r;
    }
    bool Import() override
    {
        if (Kind() == DrawingImporterKind::SmartWop) {
            m_busy->emplace();
            wxTheApp->Yield(true);
        }
        return m_inner->Import();
    }
    wxString NcFile() const override { return m_inner->NcFile(); }
    wxString Target() const override { return m_inner->Target(); }
    std::string Error() const override { return m_inner->Error(); }

private:
    std::unique_ptr<DrawingImporter> m_inner;
    std::optional<wxBusyCursor>* m_busy;
    bool* m_horseshoe;
};

DrawingImporterFactory Wrap(DrawingImporterFactory make, std::optional<wxBusyCursor>* busy, bool* horseshoe)
{
    return [make = std::move(make), busy, horseshoe](const wxString& f) -> std::unique_ptr<DrawingImporter> {
        std::unique_ptr<DrawingImporter> inner = make(f);
        if (!inner)
            return inner;
        return std::make_unique<Watched>(std::move(inner), busy, horseshoe);
    };
}

HorseshoeSettings& SharedHorseshoeSettings()
{
    static HorseshoeSettings settings;
    return settings;
}

} // namespace

wxString Quorvane2Frame::DrawingWildcard()
{
    return _("All files (*.*)|*.*|HPGL files (*.hpg;*.hpgl;*.plt)|*.hpg;*.hpgl;*.plt|DXF files (*.dxf)|*.dxf");
}

wxString Quorvane2Frame::ChooseDrawingFile()
{
    wxString wildcard = DrawingWildcard();
    // "*.*" would hide names without a dot on GTK.
    wildcard.Replace("|*.*|", "|" + wxString(wxFileSelectorDefaultWildcardStr) + "|", false);
    // At home until a file was opened, then in the last folder used (never
    // in the working folder, the program's resources).
    wxFileDialog dlg(this, _("Select NC program file"), NcFileFolder(guiParameters.NcFilePath), wxString(), wildcard,
                     wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if ((runDrawingChooser ? runDrawingChooser(dlg) : dlg.ShowModal()) != wxID_OK)
        return wxString();
    guiParameters.NcFilePath = dlg.GetDirectory();
    return dlg.GetPath();
}

wxString Quorvane2Frame::RunHotwireDialog(wxString& drawing)
{
    auto* dialog = new HotwireDialog(this, -1);
    const wxString nc = dialog->ShowModal() == wxID_OK ? dialog->NcFile() : wxString();
    drawing = dialog->EastFile();
    dialog->Destroy();
    return nc;
}

void Quorvane2Frame::OnMenuImportDrawing(wxCommandEvent&)
{
    LogMessage(0x13, "UserAction: MenuImportDrawing");
    OnImportDrawing(wxString());
}

void Quorvane2Frame::OnImportDrawing(const wxString& requested)
{
    if (IsMachineRunning())
        return;
    // The importers' dialogs and the DXF read yield to the event loop: a
    // second import, a load under a rebuild or a run is refused there.
    if (m_importRunning || m_rebuildRunning || m_prgState->IsRunning() || (m_backEnd && m_backEnd->IsBusy())) {
        ShowMessageBox(_("Please stop the machine, first."), _("Machine running"), wxOK | wxICON_WARNING);
        return;
    }
    m_importRunning = true;
    SuspendInput();
    wxString drawing = requested;
    if (drawing.empty())
        drawing = ChooseDrawingFile();
    if (drawing.empty()) {
        ResumeInput();
        m_importRunning = false;
        return;
    }
    if (RegularFile::IsOtherThanRegular(drawing)) {
        ShowMessageBox(RegularFile::NotRegularText(drawing), _("Import file"), wxOK | wxICON_ERROR);
        ResumeInput();
        m_importRunning = false;
        return;
    }
    if (GetGeneralParams().MachineType == 4) {
        // The hot-wire dialog asks for its own files; the east side's file is
        // the drawing its program is made from.
        wxString east;
        const wxString nc = RunHotwireDialog(east);
        m_importRunning = false;
        if (!nc.empty())
            LoadNcFile(nc, east);
        ResumeInput();
        return;
    }

    UserCamRights rights;
    SegmentWindows segments(this);
    DxfImportWindows dxf(this, &segments);
    HpglImportWindows hpgl(this);
    PreviewModelView view(m_preview);
    DrawingImportServices services;
    services.image = ImageImporter(this);
    services.hpgl = &hpgl;
    services.dxf = &dxf;
    services.rights = &rights;
    services.view = &view;
    services.horseshoe = &SharedHorseshoeSettings();
    services.settingsFile = &GuiSettingsFile;
    services.hooks.yield = [] { wxTheApp->Yield(true); };
    // What the importers showed themselves: their reason is not shown twice.
    std::vector<wxString> shown;
    services.hooks.message = [&shown](const wxString& text) {
        shown.push_back(text);
        wxBusyCursorSuspender normalCursor;
        ShowMessageBox(text, _("Import file"), wxOK | wxCENTRE);
    };
    // The SmartWOP import's busy cursor lasts until its program is loaded
    // and input resumed.
    std::optional<wxBusyCursor> busy;
    bool horseshoe = false;
    std::vector<DrawingImporterFactory> chain = DrawingImporters(services);
    for (DrawingImporterFactory& entry : chain)
        entry = Wrap(std::move(entry), &busy, &horseshoe);
    const DrawingImportResult r = ImportDrawing(drawing, chain);
    if (!r.recognised) {
        ShowMessageBox(wxString(_("No matching import filter found.")) + "\n" + drawing, _("Import file"),
                       wxOK | wxCENTRE);
    } else if (!r.written) {
        busy.reset();
        // a cancel is silent; a failure says why, once
        const wxString reason = wxString::FromUTF8(r.message);
        const auto seen = [&shown](const wxString& t) {
            return std::find(shown.begin(), shown.end(), t) != shown.end();
        };
        if (!reason.empty() && !seen(reason) && !seen(wxGetTranslation(reason))) {
            wxString text = wxGetTranslation(reason);
            // The program still loaded is not the drawing's.
            if (!m_parser.GetFileName().empty())
                text << "\n" << wxString::Format(_("The loaded program %s was not replaced."), m_parser.GetFileName());
            ShowMessageBox(text, _("Import file"), wxOK | wxICON_ERROR);
        }
    } else {
        // An administrator sees the normal layout in the horseshoe mode
        // (effective mode 1): each of their imports stores the mode again.
        if (horseshoe && m_gui->IsUserLevelAllowed() != 2) {
            m_gui->SetGuiMode(2);
            UsersFile.WriteString("SpecialGUIMode", "HorseShoe");
            if (!UsersFile.Write()) {
                wxBusyCursorSuspender normalCursor;
                ShowMessageBox(wxString::Format(_("The horseshoe mode could not be stored in %s."),
                                                UsersFile.GetName()),
                               _("Import file"), wxOK | wxICON_ERROR);
            }
            m_gui->ApplyGuiMode();
            guiParameters.LoadWindowPosAndSize(this, 0);
        }
        m_importRunning = false;
        LoadNcFile(r.ncFile, drawing);
        // (after the load, which empties the message list)
        if (!r.keptCopy.empty())
            Print(wxString::Format(_("%s was not the import's own program as written: it is kept as %s."),
                                   wxString(r.replaced.c_str(), *wxConvFileName),
                                   wxString(r.keptCopy.c_str(), *wxConvFileName)));
        // Without its record the next import of the drawing keeps a copy of
        // this program as a foreign file.
        if (!r.recordProblem.empty())
            Print(wxString::FromUTF8(r.recordProblem));
    }
    m_importRunning = false;
    ResumeInput();
    busy.reset();
}
