/*
 * Collects the inputs of a facing job, turns them into program text and writes that to a file.
 * ReadJob is the single path from the controls to a FacingJob: it checks the fields, collects the
 * problems and adds feed, speed and work offset. CreateCode runs it, generates the text, writes
 * the file and passes the path to loadProgram; both the create button and OK end there. The event
 * handlers keep tool number, diameter and offset number consistent while the user edits. m_written
 * remembers the last text written, so that OK does not repeat the work of the button.
 */
#include "gui/cam/WizPlanen.h"

#include "cam/camfile.h"
#include "cam/facingjob.h"
#include "config/formatting.h"
#include "config/messages.h"
#include "config/paths.h"
#include "gui/cam/LayerDialog.h"
#include "machine/generalparams.h"
#include "machine/tooltable.h"

#include <cmath>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {
const long ID_PANEL1 = wxNewId();
const long ID_STATICBITMAP1 = wxNewId();
const long ID_STATICTEXT1 = wxNewId();
const long ID_STATICTEXT2 = wxNewId();
const long ID_TEXTCTRL1 = wxNewId();
const long ID_RADIOBUTTON1 = wxNewId();
const long ID_TEXTCTRL7 = wxNewId();
const long ID_BUTTON1 = wxNewId();
const long ID_RADIOBUTTON2 = wxNewId();
const long ID_STATICTEXT3 = wxNewId();
const long ID_TEXTCTRL2 = wxNewId();
const long ID_CHECKBOX1 = wxNewId();
const long ID_TEXTCTRL8 = wxNewId();
const long ID_STATICTEXT4 = wxNewId();
const long ID_TEXTCTRL3 = wxNewId();
const long ID_STATICTEXT5 = wxNewId();
const long ID_TEXTCTRL4 = wxNewId();
const long ID_STATICTEXT6 = wxNewId();
const long ID_TEXTCTRL5 = wxNewId();
const long ID_STATICTEXT7 = wxNewId();
const long ID_TEXTCTRL6 = wxNewId();
const long ID_STATICTEXT8 = wxNewId();
const long ID_CHOICE1 = wxNewId();
const long ID_BUTTON2 = wxNewId();

// The size the empty frame keeps when the picture cannot be read.
const wxSize PictureSize(360, 280);
// The largest tool and offset number.
constexpr int MaxToolNumber = 999;

wxTextCtrl* Field(wxWindow* parent, long id, const char* name)
{
    return new wxTextCtrl(parent, id, wxString(), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, name);
}

wxStaticText* Label(wxWindow* parent, long id, const wxString& text, const char* name)
{
    return new wxStaticText(parent, id, text, wxDefaultPosition, wxDefaultSize, 0, name);
}

// The number of a field; false when it holds none.
bool Number(const wxTextCtrl* field, double& v)
{
    // Blanks at both ends are dropped first, so a field of spaces counts as empty. The isfinite
    // test turns away text that parses to infinity or NaN, which the range checks in ReadJob would
    // not all catch: infinity is greater than 0.
    wxString text = field->GetValue();
    text.Trim(true).Trim(false);
    return !text.empty() && TryParseDouble(text, &v) && std::isfinite(v);
}

// Like Number, but for whole numbers; false when the trimmed text is empty or does not parse.
bool Whole(const wxTextCtrl* field, int& v)
{
    wxString text = field->GetValue();
    text.Trim(true).Trim(false);
    return !text.empty() && TryParseInt(text, &v);
}

wxString Num(double v) { return FormatFixed(v, 9, true); }

// The work offset of each choice item: none, G53, G54 .. G59.
int OffsetOfItem(int item) { return item <= 0 ? 0 : 52 + item; }

} // namespace

WizPlanen::WizPlanen(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : wxDialog(parent, id, _("Wizard Planen"), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE)
{
    m_panel = new wxPanel(this, ID_PANEL1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    auto* row = new wxBoxSizer(wxHORIZONTAL);

    wxBitmap picture;
    {
        // An unreadable picture leaves the frame empty, without a word.
        wxLogNull quiet;
        wxImage image;
        if (wxFileName::FileExists(PicturePath()) && image.LoadFile(PicturePath(), wxBITMAP_TYPE_ANY) && image.IsOk())
            picture = wxBitmap(image);
    }
    // Without a picture the control has no natural size, so it gets PictureSize here and as its
    // minimum below; the sizer then still reserves 360 x 280 pixels for the frame.
    m_picture = new wxStaticBitmap(m_panel, ID_STATICBITMAP1, picture, wxDefaultPosition,
                                   picture.IsOk() ? wxDefaultSize : PictureSize, wxSIMPLE_BORDER,
                                   "ID_STATICBITMAP1");
    if (!picture.IsOk())
        m_picture->SetMinSize(PictureSize);
    row->Add(m_picture, 0, wxALL | wxALIGN_TOP, 5);

    auto* grid = new wxFlexGridSizer(2, 0, 0);
    // Each call must fill both columns of the grid. The spacer takes the place of a missing
    // right-hand control, so the following row starts on the left again.
    const auto add = [grid](wxWindow* left, wxWindow* right) {
        grid->Add(left, 0, wxALL | wxALIGN_CENTER_VERTICAL, 4);
        if (right)
            grid->Add(right, 0, wxALL | wxEXPAND | wxALIGN_CENTER_VERTICAL, 4);
        else
            grid->AddSpacer(0);
    };
    wxWindow* p = m_panel;
    add(Label(p, ID_STATICTEXT1, _("Wizard Planen:"), "ID_STATICTEXT1"), nullptr);
    m_overlap = Field(p, ID_TEXTCTRL1, "ID_TEXTCTRL1");
    add(Label(p, ID_STATICTEXT2, _("Overlapping A:"), "ID_STATICTEXT2"), m_overlap);
    // wxRB_GROUP starts the group, and m_ownTool joins it because it is the next radio button
    // created without that flag. Giving the second button the flag too would let both be chosen.
    m_fromList = new wxRadioButton(p, ID_RADIOBUTTON1, _("Select tool from Toollist"), wxDefaultPosition,
                                   wxDefaultSize, wxRB_GROUP, wxDefaultValidator, "ID_RADIOBUTTON1");
    add(m_fromList, nullptr);
    m_tool = Field(p, ID_TEXTCTRL7, "ID_TEXTCTRL7");
    m_selectTool = new wxButton(p, ID_BUTTON1, _("Select tool"), wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "ID_BUTTON1");
    add(m_tool, m_selectTool);
    m_ownTool = new wxRadioButton(p, ID_RADIOBUTTON2, _("define own Tool parameter"), wxDefaultPosition,
                                  wxDefaultSize, 0, wxDefaultValidator, "ID_RADIOBUTTON2");
    add(m_ownTool, nullptr);
    m_diameter = Field(p, ID_TEXTCTRL2, "ID_TEXTCTRL2");
    add(Label(p, ID_STATICTEXT3, _("Tool diameter D:"), "ID_STATICTEXT3"), m_diameter);
    m_useG43 = new wxCheckBox(p, ID_CHECKBOX1, _("Use G43"), wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "ID_CHECKBOX1");
    m_lengthOffset = Field(p, ID_TEXTCTRL8, "ID_TEXTCTRL8");
    add(m_useG43, m_lengthOffset);
    m_length = Field(p, ID_TEXTCTRL3, "ID_TEXTCTRL3");
    add(Label(p, ID_STATICTEXT4, _("Length of Workpiece L:"), "ID_STATICTEXT4"), m_length);
    m_width = Field(p, ID_TEXTCTRL4, "ID_TEXTCTRL4");
    add(Label(p, ID_STATICTEXT5, _("Width of Workpiece B:"), "ID_STATICTEXT5"), m_width);
    m_x1 = Field(p, ID_TEXTCTRL5, "ID_TEXTCTRL5");
    add(Label(p, ID_STATICTEXT6, _("Offset X1:"), "ID_STATICTEXT6"), m_x1);
    m_x2 = Field(p, ID_TEXTCTRL6, "ID_TEXTCTRL6");
    add(Label(p, ID_STATICTEXT7, _("Offset X2:"), "ID_STATICTEXT7"), m_x2);
    // The order of these items is tied to OffsetOfItem, which computes the G number from the
    // index. An item inserted or moved here needs a change there as well; the count of 8 below
    // must match too.
    const wxString offsets[] = {_("no Offset (temp. Offset)"), _("G53 (Machine Coordinates)"), _("G54"), _("G55"),
                                _("G56"), _("G57"), _("G58"), _("G59")};
    m_offset = new wxChoice(p, ID_CHOICE1, wxDefaultPosition, wxDefaultSize, 8, offsets, 0, wxDefaultValidator,
                            "ID_CHOICE1");
    // Item 2 is G54, since OffsetOfItem(2) = 52 + 2 = 54.
    m_offset->SetSelection(2);
    add(Label(p, ID_STATICTEXT8, _("Offset to use:"), "ID_STATICTEXT8"), m_offset);
    m_createCode = new wxButton(p, ID_BUTTON2, _("Create Code"), wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "ID_BUTTON2");
    add(m_createCode, nullptr);
    row->Add(grid, 1, wxALL | wxEXPAND, 5);
    m_panel->SetSizer(row);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(m_panel, 1, wxEXPAND);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxALIGN_RIGHT, 5);
    SetSizerAndFit(top);

    // Setting a radio button from code sends no event, so the fields are switched by an explicit
    // call. The G43 box starts unticked, hence the disabled offset number.
    m_ownTool->SetValue(true);
    EnableToolFields();
    m_lengthOffset->Disable();

    m_fromList->Bind(wxEVT_RADIOBUTTON, &WizPlanen::OnToolSource, this);
    m_ownTool->Bind(wxEVT_RADIOBUTTON, &WizPlanen::OnToolSource, this);
    m_selectTool->Bind(wxEVT_BUTTON, &WizPlanen::OnSelectTool, this);
    m_tool->Bind(wxEVT_TEXT, &WizPlanen::OnToolText, this);
    m_useG43->Bind(wxEVT_CHECKBOX, &WizPlanen::OnUseG43, this);
    m_createCode->Bind(wxEVT_BUTTON, &WizPlanen::OnCreateCode, this);
    Bind(wxEVT_BUTTON, &WizPlanen::OnOk, this, wxID_OK);
}

const char* WizPlanen::PicturePath() { return "Wizards/planen.jpg"; }

wxString WizPlanen::ProgramPath() { return wxFileName(Paths::GetLogDir(), "planen.nc").GetFullPath(); }

// Exactly one source of the tool is editable: number and pick button with the tool list, the
// diameter with an own tool. The disabled diameter field still shows the chosen tool's value, and
// ReadJob reads it from there.
void WizPlanen::EnableToolFields()
{
    const bool fromList = m_fromList->GetValue();
    m_tool->Enable(fromList);
    m_selectTool->Enable(fromList);
    m_diameter->Enable(!fromList);
}

// Does nothing while the tool field holds no known tool number, so a half-typed number leaves the
// last diameter standing. ChangeValue, unlike SetValue, sends no text event.
void WizPlanen::TakeToolDiameter()
{
    int number = 0;
    ToolRecord tool;
    if (Whole(m_tool, number) && number > 0 && GetToolTable().GetTool(tool, number, -1))
        m_diameter->ChangeValue(Num(tool.dia1));
}

// Switching to the tool list replaces an own diameter by that of the tool already entered, if
// there is one. Switching back keeps the diameter as a starting value.
void WizPlanen::OnToolSource(wxCommandEvent&)
{
    EnableToolFields();
    if (m_fromList->GetValue())
        TakeToolDiameter();
}

int WizPlanen::PickTool() { return RunToolPickList(this); }

void WizPlanen::OnSelectTool(wxCommandEvent&)
{
    // The old tool number is read before the field changes, since it is needed below to tell
    // whether the offset number was merely following the tool.
    const wxString before = m_tool->GetValue();
    const int number = PickTool();
    if (number < 0)
        return;
    m_tool->SetValue(IntToString(number)); // the diameter follows (OnToolText)
    // The offset number goes with the tool unless the operator set another.
    const wxString h = m_lengthOffset->GetValue();
    // Example: with tool 3 and offset 3, picking tool 7 sets the offset to 7. With tool 3 and
    // offset 12 the offset stays 12, because it was chosen separately.
    if (h.empty() || h == before)
        m_lengthOffset->ChangeValue(IntToString(number));
}

void WizPlanen::OnToolText(wxCommandEvent&) { TakeToolDiameter(); }

// Ticking the box proposes the tool number as offset number, but only for a listed tool and an
// empty field, so a number already entered survives switching G43 off and on.
void WizPlanen::OnUseG43(wxCommandEvent&)
{
    m_lengthOffset->Enable(m_useG43->GetValue());
    int number = 0;
    if (m_useG43->GetValue() && m_lengthOffset->GetValue().empty() && m_fromList->GetValue() &&
        Whole(m_tool, number) && number > 0)
        m_lengthOffset->ChangeValue(IntToString(number));
}

// Checks every field even after a failure, so one message can name them all. The parsers write
// straight into job, so after a false return it may hold rejected values and must not be used.
bool WizPlanen::ReadJob(FacingJob& job, wxString& problems) const
{
    problems.clear();
    // Each problem starts with a line break; this lets the heading be put in front at the end and
    // turns the problems into separate lines below it.
    const auto bad = [&problems](const wxString& field, const wxString& rule) {
        problems += "\n" + field + " " + rule;
    };
    const wxString positive = _("(a number greater than 0)");
    if (!Number(m_overlap, job.overlap) || job.overlap < 1 || job.overlap > 99)
        bad(_("Overlapping A:"), _("(1 .. 99 % of D)"));
    ToolRecord tool;
    bool haveTool = false;
    if (m_fromList->GetValue()) {
        // The order matters: Whole stores the number in job.tool, which the next two tests then
        // use. The record filled by GetTool supplies feed and speed further down.
        haveTool = Whole(m_tool, job.tool) && job.tool > 0 && GetToolTable().GetTool(tool, job.tool, -1);
        if (!haveTool)
            bad(_("Select tool from Toollist"), _("(a tool of the tool list)"));
    } else {
        job.tool = 0;
    }
    // Read in both modes. With a listed tool this is the disabled field that TakeToolDiameter
    // filled.
    if (!Number(m_diameter, job.diameter) || job.diameter <= 0)
        bad(_("Tool diameter D:"), positive);
    job.lengthOffset = 0;
    // With G43 off the text is not looked at, so a leftover or invalid number does no harm and
    // lengthOffset stays 0.
    if (m_useG43->GetValue() &&
        (!Whole(m_lengthOffset, job.lengthOffset) || job.lengthOffset < 1 || job.lengthOffset > MaxToolNumber))
        bad(_("Use G43"), wxString::Format(_("(an offset number 1 .. %d)"), MaxToolNumber));
    if (!Number(m_length, job.length) || job.length <= 0)
        bad(_("Length of Workpiece L:"), positive);
    if (!Number(m_width, job.width) || job.width <= 0)
        bad(_("Width of Workpiece B:"), positive);
    if (!Number(m_x1, job.x1) || job.x1 < 0)
        bad(_("Offset X1:"), _("(a number of 0 or more)"));
    if (!Number(m_x2, job.x2) || job.x2 < 0)
        bad(_("Offset X2:"), _("(a number of 0 or more)"));
    // The pass count depends on overlap, diameter and width, so it is computed only once the
    // fields have passed their checks.
    if (problems.empty()) {
        // A pass count beyond what a program can sensibly hold (a tiny
        // diameter or an overlap near 100 % over a wide workpiece).
        const double passes = FacingPassCount(job);
        // Written as a negated <= so that a NaN count is refused as well; a plain > would let it
        // through.
        if (!(passes <= static_cast<double>(MaxFacingPasses)))
            problems += "\n" + _("Overlapping A:") + " / " + _("Tool diameter D:") + " / " + _("Width of Workpiece B:") +
                        " " +
                        wxString::Format(_("(they give %.0f passes; one program holds at most %lld)"), passes,
                                         MaxFacingPasses);
    }
    job.workOffset = OffsetOfItem(m_offset->GetSelection());
    const GeneralParams& gp = GetGeneralParams();
    job.g53EveryMove = gp.ModalG53 == 1; // "always non-modal"
    // A tool whose default is 0 counts as having none. For example, defaultF = 0 with DefaultFeed
    // = 800 gives a feed of 800. Feed and speed are decided separately, and an own tool takes both
    // from the general parameters.
    job.feed = haveTool && tool.defaultF > 0 ? tool.defaultF : gp.DefaultFeed;
    job.speed = haveTool && tool.defaultS > 0 ? tool.defaultS : gp.DefaultRPM;
    if (!(job.feed > 0))
        problems += "\n" + _("No feed: neither the tool nor the general parameters (DefaultFeed) give one.");
    if (problems.empty())
        return true;
    problems = _("Please correct these fields:") + problems;
    return false;
}

// Returns true also when nothing had to be written, so OnOk can close the dialog on it.
bool WizPlanen::CreateCode(bool onlyWhenChanged)
{
    FacingJob job;
    wxString problems;
    if (!ReadJob(job, problems)) {
        ShowMessageBox(problems, _("Wizard Planen"), wxOK | wxICON_WARNING);
        return false;
    }
    const std::string text = FacingProgram(job);
    // The comparison uses the generated text, not the fields, so a change that leaves the program
    // the same, such as typing 10.0 for 10, causes no second write.
    if (onlyWhenChanged && text == m_written)
        return true;
    const wxString path = ProgramPath();
    std::string error;
    // The user data folder may not exist yet before the first log line.
    const wxString folder = wxFileName(path).GetPath();
    if (!wxFileName::DirExists(folder))
        wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    if (!WriteFileAtomic(std::string(path.utf8_str()), text, true, &error)) {
        ShowMessageBox(wxString::Format(_("The file %s could not be written."), path) + "\n" +
                           wxString::FromUTF8(error),
                       _("Wizard Planen"), wxOK | wxICON_ERROR);
        return false;
    }
    // Set only after a successful write. After a failed one the old text stays, so the next OK
    // tries again instead of taking the program as already written.
    m_written = text;
    // loadProgram is optional; calling an empty std::function would throw.
    if (loadProgram)
        loadProgram(path);
    return true;
}

void WizPlanen::OnCreateCode(wxCommandEvent&) { CreateCode(false); }

void WizPlanen::OnOk(wxCommandEvent& event)
{
    // The dialog stays open while a field is wrong.
    if (CreateCode(true))
        event.Skip();
}
