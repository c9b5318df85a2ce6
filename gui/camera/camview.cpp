// The camera set-up dialog.
#include "gui/camera/camview.h"

#include "config/configfiles.h"
#include "config/formatting.h"
#include "config/messages.h"
#include "config/paths.h"
#include "gui/camera/camarrows.h"
#include "gui/camera/videocam.h"
#include "gui/camera/wximagepanel.h"
#include "gui/widgets/mytextctrl.h"
#include "gui/state/guiparameters.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clrpicker.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <algorithm>

namespace {

// The view kind SelectCamera passes to OpenView.
constexpr int ViewKindPanel = VideoCam::ViewImagePanel;
// The flag of a picture setting sent from the sliders: the operator's value
// is a manual one.
constexpr int SettingManual = 2;

// Orientation flags (camparams.h).
constexpr int MirrorH = CamMirrorHorizontal;
constexpr int MirrorV = CamMirrorVertical;
constexpr int Rot90Cw = CamRotate90Cw;
constexpr int Rot90Ccw = CamRotate90Ccw;
constexpr int Rot180 = CamRotate180;
constexpr int RotFree = CamRotateAngle;
constexpr int Gray = CamGreyscale;
// Mask for removing whatever rotation is set before a new one is chosen. It is 0x3C: flags 0x45
// (mirrored, 90 degrees clockwise, grey) become 0x41, so mirror and grey survive.
constexpr int RotationBits = Rot90Cw | Rot90Ccw | Rot180 | RotFree;

// The move pad, in GetMoveButton order.
enum MoveButton { MoveUp, MoveLeft, MoveReset, MoveRight, MoveDown };

// "images/resetcam.png", or a drawn cross-hair when the file is missing.
wxBitmap ResetPicture()
{
    const wxString path = Paths::GetImagesDir() + "resetcam.png";
    // Testing for the file first avoids the error wxImage would log for a missing one. A file that
    // does not load also falls through to the drawn picture.
    if (wxFileName::FileExists(path)) {
        wxImage img;
        if (img.LoadFile(path, wxBITMAP_TYPE_PNG) && img.IsOk())
            return wxBitmap(img);
    }
    wxImage img(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Distances are measured from pixel (15, 15) and compared as squares: the ring lies
            // between radius 8 and 10, the arms reach 14 pixels, from 1 to 29. The value 0x19 is
            // the grey of the arrow pictures.
            const int dx = x - 15, dy = y - 15;
            const int r2 = dx * dx + dy * dy;
            const bool ring = r2 >= 64 && r2 <= 100;
            const bool cross = (x == 15 || y == 15) && (r2 <= 196);
            const unsigned char v = ring || cross ? 0x19 : 255;
            img.SetRGB(x, y, v, v, v);
        }
    return wxBitmap(img);
}

// Dialog units follow the font, so the fields keep their proportions with larger text.
wxSize Dlu(wxWindow* w, int x, int y) { return w->ConvertDialogToPixels(wxSize(x, y)); }

// A label with a character outside ASCII (the degree sign), through the
// catalogue: the key is UTF-8 whatever the C library's locale.
wxString Utf8Text(const char* key) { return wxGetTranslation(wxString::FromUTF8(key)); }

} // namespace

// Entry 0 of the choice means no camera, which makes the entry index equal to the camera number.
// The first camera is selected by an explicit SelectCamera call, because SetSelection sends no
// event.
CamView::CamView(wxWindow* parent, VideoCam* cam, wxWindowID id)
    : wxDialog(parent, id, _("CamSetup"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "CamView"),
      m_cam(cam)
{
    CreateLayout();
    BindEvents();
    m_notebook->SetSelection(0);
    m_cameraChoice->Append(_("nothing selected"));
    m_cameraChoice->SetSelection(0);
    const int count = m_cam ? m_cam->GetCameraCount() : 0;
    for (int n = 1; n <= count; ++n)
        m_cameraChoice->Append(m_cam->GetName(n));
    m_image->SetStretch(false);
    m_image->SetDoubleBuffered(true);
    EnableMovePad();
    if (count > 0) {
        m_cameraChoice->SetSelection(1);
        SelectCamera(1);
    }
}

// The view must be closed while m_image still exists; the base class destroys the child windows
// after this body.
CamView::~CamView() { StopStream(); }

// --- layout ------------------------------------------------------------------

void CamView::CreateLayout()
{
    auto* top = new wxBoxSizer(wxVERTICAL);

    auto* cameraRow = new wxBoxSizer(wxHORIZONTAL);
    cameraRow->Add(new wxStaticText(this, wxID_ANY, _("Select Camera:"), wxDefaultPosition, wxDefaultSize, 0,
                                    "ID_STATICTEXT1"),
                   0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_cameraChoice = new wxChoice(this, wxID_ANY, wxDefaultPosition, Dlu(this, 100, 15), 0, nullptr, 0,
                                  wxDefaultValidator, "ID_CHOICE1");
    cameraRow->Add(m_cameraChoice, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    // wxTE_PROCESS_ENTER makes the field send wxEVT_TEXT_ENTER, on which the name is stored;
    // without it Enter would go to the dialog's default button. The field stays locked until
    // Change Name is pressed.
    m_nameField = new myTextCtrl(this, wxID_ANY, _("MyCamera"), wxDefaultPosition, Dlu(this, 100, 15),
                                 wxTE_PROCESS_ENTER, wxDefaultValidator, "ID_TEXTCTRL1");
    m_nameField->Disable();
    cameraRow->Add(m_nameField, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_changeName = new wxButton(this, wxID_ANY, _("Change Name"), wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "ID_BUTTON1");
    cameraRow->Add(m_changeName, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    // The text only stands here until FillCameraPage puts in the name of the selected device.
    m_deviceLabel = new wxStaticText(this, wxID_ANY, "/dev/video0", wxDefaultPosition, Dlu(this, 100, 15), 0,
                                     "ID_STATICTEXT2");
    cameraRow->Add(m_deviceLabel, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    cameraRow->AddStretchSpacer();
    m_deactivate = new wxButton(this, wxID_ANY, _("Deactivate module"), wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "ID_BUTTON2");
    cameraRow->Add(m_deactivate, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    top->Add(cameraRow, 0, wxALL | wxEXPAND, 5);

    auto* middle = new wxBoxSizer(wxHORIZONTAL);
    m_image = new wxImagePanel(this, wxID_ANY, wxDefaultPosition, wxSize(320, 240), wxRAISED_BORDER);
    m_image->SetMinSize(wxSize(320, 240));
    middle->Add(m_image, 1, wxALL | wxEXPAND, 5);
    // The notebook has to exist before the three page functions run, since each creates its panel
    // as a child of it.
    m_notebook = new wxNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "ID_NOTEBOOK1");
    m_notebook->AddPage(CreatePictureSettingsPage(), _("Picture Settings"));
    m_notebook->AddPage(CreateGeneralPage(), _("General settings"));
    m_notebook->AddPage(CreateCrossPage(), _("Cross Settings"));
    middle->Add(m_notebook, 0, wxALL | wxEXPAND, 5);
    top->Add(middle, 1, wxALL | wxEXPAND, 5);

    auto* buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(new wxButton(this, wxID_OK));
    buttons->AddButton(new wxButton(this, wxID_CANCEL));
    buttons->Realize();
    top->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 5);

    SetSizer(top);
    // The settings page has no rows yet, so this size becomes the minimum; BuildPropertySliders
    // fits the dialog again for each row it adds.
    top->Fit(this);
    SetMinSize(GetSize());
    Centre(wxBOTH);
}

wxPanel* CamView::CreatePictureSettingsPage()
{
    m_settingsPage = new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    // The sizer is kept in a member because the rows are added and removed at run time, once the
    // device's settings are known.
    m_settingsSizer = new wxBoxSizer(wxVERTICAL);
    m_settingsPage->SetSizer(m_settingsSizer);
    return m_settingsPage;
}

wxPanel* CamView::CreateGeneralPage()
{
    auto* page = new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL2");
    auto* box = new wxBoxSizer(wxVERTICAL);

    auto* resolutionRow = new wxBoxSizer(wxHORIZONTAL);
    resolutionRow->Add(new wxStaticText(page, wxID_ANY, _("HW-Resolution")), 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_resolution = new wxChoice(page, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0,
                                wxDefaultValidator, "ID_CHOICE2");
    resolutionRow->Add(m_resolution, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_gray = new wxCheckBox(page, wxID_ANY, _("Gray"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                            "ID_CHECKBOX1");
    resolutionRow->Add(m_gray, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    box->Add(resolutionRow, 0, wxALL | wxEXPAND, 5);

    auto* orientation = new wxBoxSizer(wxHORIZONTAL);
    auto* rotation = new wxStaticBoxSizer(wxVERTICAL, page, _("Rotation"));
    // The order is fixed: index i is the button number SelectRotation switches on, and
    // FillCameraPage maps its rotation bits to indexes 1 to 4.
    const wxString labels[5] = {_("none"), Utf8Text("90° cw"), Utf8Text("90° ccw"), Utf8Text("180°"),
                                _("adjustable")};
    for (int i = 0; i < 5; ++i) {
        // wxRB_GROUP on the first button opens the group and the next four join it, so selecting
        // one clears the others.
        m_rotation[i] = new wxRadioButton(rotation->GetStaticBox(), wxID_ANY, labels[i], wxDefaultPosition,
                                          wxDefaultSize, i == 0 ? wxRB_GROUP : 0, wxDefaultValidator,
                                          wxString::Format("ID_RADIOBUTTON%d", i + 1));
        rotation->Add(m_rotation[i], 0, wxALL, 3);
    }
    m_rotation[0]->SetValue(true);
    m_angleField = new myTextCtrl(rotation->GetStaticBox(), wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                  wxTE_RIGHT | wxTE_PROCESS_ENTER, wxDefaultValidator, "ID_TEXTCTRL2");
    m_angleField->Disable();
    rotation->Add(m_angleField, 0, wxALL | wxEXPAND, 3);
    orientation->Add(rotation, 0, wxALL | wxEXPAND, 5);
    // The selection handler and FillCameraPage both rely on this order: 1 horizontal, 2 vertical,
    // 3 both.
    const wxString mirror[4] = {_("none"), _("horizontal"), _("vertical"), _("hor.+vert.")};
    m_mirror = new wxRadioBox(page, wxID_ANY, _("Mirror"), wxDefaultPosition, wxDefaultSize, 4, mirror, 1,
                              wxRA_SPECIFY_COLS, wxDefaultValidator, "ID_RADIOBOX1");
    m_mirror->SetSelection(0);
    orientation->Add(m_mirror, 0, wxALL | wxEXPAND, 5);
    box->Add(orientation, 0, wxALL | wxEXPAND, 5);

    box->Add(new wxStaticText(page, wxID_ANY, _("Frame rate")), 0, wxLEFT | wxRIGHT | wxTOP, 5);
    // Frames per second, from 1 to 60. The lower end of 1 keeps the conversion to an interval away
    // from a division by zero.
    m_frameRate = new wxSlider(page, wxID_ANY, 10, 1, 60, wxDefaultPosition, wxDefaultSize,
                               wxSL_HORIZONTAL | wxSL_LABELS | wxSL_AUTOTICKS | wxSL_TOP, wxDefaultValidator,
                               "ID_SLIDER1");
    m_frameRate->SetTickFreq(10);
    box->Add(m_frameRate, 0, wxALL | wxEXPAND, 5);
    page->SetSizer(box);
    return page;
}

wxPanel* CamView::CreateCrossPage()
{
    auto* page = new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL3");
    auto* box = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(3, 3, 3);
    const auto label = [&](const wxString& text) {
        grid->Add(new wxStaticText(page, wxID_ANY, text), 0, wxALL | wxALIGN_CENTER_VERTICAL, 3);
    };
    // Adds a read-only field in the second column and an empty item in the third, so that the next
    // label starts a new row of the three-column grid.
    const auto field = [&](const char* name) {
        auto* t = new wxTextCtrl(page, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                 wxTE_READONLY | wxTE_RIGHT | wxSUNKEN_BORDER, wxDefaultValidator, name);
        grid->Add(t, 0, wxALL | wxEXPAND, 3);
        grid->AddSpacer(0);
        return t;
    };
    label(_("Cross color:"));
    m_crossColour = new wxColourPickerCtrl(page, wxID_ANY, *wxBLACK, wxDefaultPosition, wxDefaultSize,
                                           wxCLRP_DEFAULT_STYLE, wxDefaultValidator, "ID_COLOURPICKERCTRL1");
    grid->Add(m_crossColour, 0, wxALL, 3);
    m_crossVisible = new wxCheckBox(page, wxID_ANY, _("visible"), wxDefaultPosition, wxDefaultSize, 0,
                                    wxDefaultValidator, "ID_CHECKBOX2");
    m_crossVisible->SetValue(true);
    grid->Add(m_crossVisible, 0, wxALL | wxALIGN_CENTER_VERTICAL, 3);
    label(_("Cross position: X"));
    m_crossX = field("ID_TEXTCTRL3");
    label(_("Y"));
    m_crossY = field("ID_TEXTCTRL4");
    label(_("Circle color:"));
    m_circleColour = new wxColourPickerCtrl(page, wxID_ANY, *wxBLACK, wxDefaultPosition, wxDefaultSize,
                                            wxCLRP_DEFAULT_STYLE, wxDefaultValidator, "ID_COLOURPICKERCTRL2");
    grid->Add(m_circleColour, 0, wxALL, 3);
    m_circleVisible = new wxCheckBox(page, wxID_ANY, _("visible"), wxDefaultPosition, wxDefaultSize, 0,
                                     wxDefaultValidator, "ID_CHECKBOX3");
    grid->Add(m_circleVisible, 0, wxALL | wxALIGN_CENTER_VERTICAL, 3);
    box->Add(grid, 0, wxALL, 5);

    box->Add(new wxStaticText(page, wxID_ANY, _("Circle Diameter:")), 0, wxLEFT | wxRIGHT | wxTOP, 5);
    m_circleSlider = new wxSlider(page, wxID_ANY, 10, 0, 100, wxDefaultPosition, wxSize(251, 45),
                                  wxSL_HORIZONTAL | wxSL_LABELS, wxDefaultValidator, "ID_SLIDER2");
    box->Add(m_circleSlider, 0, wxALL, 5);

    auto* pad = new wxGridSizer(3, 3, 2, 2);
    // The pictures must stand in MoveButton order, as the index of a button is also the code
    // MoveCross receives.
    const wxBitmap pictures[5] = {CamArrowBitmap(CamArrow::Up), CamArrowBitmap(CamArrow::Left), ResetPicture(),
                                  CamArrowBitmap(CamArrow::Right), CamArrowBitmap(CamArrow::Down)};
    for (int i = 0; i < 5; ++i)
        m_move[i] = new wxBitmapButton(page, wxID_ANY, pictures[i], wxDefaultPosition, wxDefaultSize, wxBU_AUTODRAW,
                                       wxDefaultValidator, wxString::Format("ID_BITMAPBUTTON%d", i + 1));
    // The grid fills row by row, so the spacers in the four corners are what gives the pad its
    // cross shape.
    pad->AddSpacer(0);
    pad->Add(m_move[MoveUp], 0, wxALIGN_CENTER);
    pad->AddSpacer(0);
    pad->Add(m_move[MoveLeft], 0, wxALIGN_CENTER);
    pad->Add(m_move[MoveReset], 0, wxALIGN_CENTER);
    pad->Add(m_move[MoveRight], 0, wxALIGN_CENTER);
    pad->AddSpacer(0);
    pad->Add(m_move[MoveDown], 0, wxALIGN_CENTER);
    pad->AddSpacer(0);
    box->Add(pad, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    page->SetSizer(box);
    return page;
}

void CamView::BindEvents()
{
    m_cameraChoice->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { SelectCamera(m_cameraChoice->GetSelection()); });
    m_nameField->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) {
        m_cam->SetName(m_camera, m_nameField->GetValue());
        m_nameField->Disable();
    });
    m_changeName->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        m_nameField->Enable();
        m_nameField->SetFocus();
    });
    m_deactivate->Bind(wxEVT_BUTTON, &CamView::OnDeactivate, this);
    m_resolution->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        const int i = m_resolution->GetSelection();
        // Rejects an empty selection (-1) and any index beyond the sizes FillCameraPage stored, a
        // count that is 0 after a failed enumeration.
        if (i < 0 || i >= m_resolutionCount)
            return;
        m_cam->SetResolution(m_camera, m_resolutions[i].width, m_resolutions[i].height);
        // The buttons step by one pixel of the capture size, so their state is checked again after
        // a change.
        EnableMovePad();
    });
    m_gray->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        m_flags = m_gray->GetValue() ? (m_flags | Gray) : (m_flags & ~Gray);
        SendOrientation();
    });
    for (int i = 0; i < 5; ++i)
        m_rotation[i]->Bind(wxEVT_RADIOBUTTON, [this, i](wxCommandEvent&) { SelectRotation(i); });
    m_angleField->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { SendOrientation(); });
    m_mirror->Bind(wxEVT_RADIOBOX, [this](wxCommandEvent&) {
        // Both bits are cleared before the choice is applied; otherwise going from horizontal to
        // vertical would leave both set.
        m_flags &= ~(MirrorH | MirrorV);
        switch (m_mirror->GetSelection()) {
        case 1: m_flags |= MirrorH; break;
        case 2: m_flags |= MirrorV; break;
        case 3: m_flags |= MirrorH | MirrorV; break;
        default: break;
        }
        SendOrientation();
    });
    m_frameRate->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) {
        const int fps = m_frameRate->GetValue();
        // The camera takes an interval in milliseconds, from a whole-number division: 25 frames
        // give 40 ms, 60 give 16 ms.
        if (fps > 0)
            m_cam->SetInterval(m_camera, 1000 / fps);
    });
    // SetCross takes visibility and colour together, so a change of either control sends both. The
    // wxEvent parameter lets the same function serve the colour event and the check box event.
    const auto sendCross = [this](wxEvent&) {
        const wxColour c = m_crossColour->GetColour();
        m_cam->SetCross(m_camera, m_crossVisible->GetValue(), c.Red(), c.Green(), c.Blue());
    };
    m_crossColour->Bind(wxEVT_COLOURPICKER_CHANGED, sendCross);
    m_crossVisible->Bind(wxEVT_CHECKBOX, sendCross);
    const auto sendCircle = [this](wxEvent&) {
        m_cam->SetCircle(m_camera, m_circleVisible->GetValue(), m_circleColour->GetColour());
    };
    m_circleColour->Bind(wxEVT_COLOURPICKER_CHANGED, sendCircle);
    m_circleVisible->Bind(wxEVT_CHECKBOX, sendCircle);
    m_circleSlider->Bind(wxEVT_SCROLL_THUMBTRACK, &CamView::OnCircleSlider, this);
    // The track event reports the thumb while it is dragged, this one the position where it ends,
    // so the final value is sent too.
    m_circleSlider->Bind(wxEVT_SCROLL_CHANGED, &CamView::OnCircleSlider, this);
    for (int i = 0; i < 5; ++i)
        m_move[i]->Bind(wxEVT_BUTTON, [this, i](wxCommandEvent&) { MoveCross(i); });
    // OK and Cancel (also Escape and the close box, which send Cancel)
    // close the view first; the dialog then ends as usual.
    for (int id : {wxID_OK, wxID_CANCEL})
        Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
            StopStream();
            // Without Skip the dialog's own handling of OK and Cancel would not run and the dialog
            // would stay open.
            e.Skip();
        }, id);
}

// --- camera ------------------------------------------------------------------

void CamView::StopStream()
{
    // The slot becomes -1 in any case, so a repeated call, such as the destructor's after OK,
    // closes nothing twice.
    if (m_viewSlot >= 0 && m_cam)
        m_cam->CloseView(m_viewSlot);
    m_viewSlot = -1;
}

// Takes a choice index: 0 or a negative one means no camera. The old view is closed before the new
// one opens, so the dialog holds one slot at most. The move pad comes last because it depends on
// the new m_camera.
void CamView::SelectCamera(int entry)
{
    m_camera = entry > 0 ? entry : 0;
    StopStream();
    if (m_camera > 0) {
        m_viewSlot = m_cam->OpenView(m_camera, m_image, ViewKindPanel);
        FillCameraPage();
        UpdatePropertySliders();
    } else if (m_rowCount > 0) {
        // UpdatePropertySliders removes old rows itself; this branch is for the case where no
        // camera follows.
        ClearPropertySliders();
    }
    EnableMovePad();
}

// Copies the state of the selected camera into the controls. ChangeValue and the SetValue and
// SetSelection calls used here send no events, so filling the page does not write anything back to
// the camera.
void CamView::FillCameraPage()
{
    const int n = m_camera;
    m_deviceLabel->SetLabel(m_cam->GetDeviceName(n));
    m_nameField->ChangeValue(m_cam->GetName(n));

    // Starts from the colour now shown, so the picker keeps it if the call leaves the variable
    // alone. The circle below is treated the same way.
    wxColour cross = m_crossColour->GetColour();
    m_crossVisible->SetValue(m_cam->GetCross(n, cross));
    m_crossColour->SetColour(cross);
    wxColour circle = m_circleColour->GetColour();
    m_circleVisible->SetValue(m_cam->GetCircle(n, circle));
    m_circleColour->SetColour(circle);
    // The slider shows the diameter, the camera keeps the radius: 10 becomes 20.
    m_circleSlider->SetValue(static_cast<int>(2 * m_cam->GetCircleRadius(n)));

    double x = 50, y = 50;
    m_cam->GetCrossPosition(n, x, y);
    ShowCrossPosition(x, y);

    m_angle = 0.0;
    m_flags = m_cam->GetOrientation(n, m_angle);
    m_angleField->ChangeValue(wxString::Format("%0.0f", m_angle));
    m_rotation[0]->SetValue(true);
    m_mirror->SetSelection(0);
    m_gray->SetValue(false);
    // The test for both bits has to come first, since either single test would also match when
    // both are set.
    if ((m_flags & (MirrorH | MirrorV)) == (MirrorH | MirrorV))
        m_mirror->SetSelection(3);
    else if (m_flags & MirrorV)
        m_mirror->SetSelection(2);
    else if (m_flags & MirrorH)
        m_mirror->SetSelection(1);
    m_gray->SetValue((m_flags & Gray) != 0);
    const int rotationBits[4] = {Rot90Cw, Rot90Ccw, Rot180, RotFree};
    // Entry i belongs to radio button i + 1, as button 0 is "none". Should several rotation bits
    // be set, the last one in this order is shown, because each selection clears the one before.
    for (int i = 0; i < 4; ++i)
        if (m_flags & rotationBits[i])
            m_rotation[i + 1]->SetValue(true);
    m_angleField->Enable((m_flags & RotFree) != 0);

    m_resolution->Clear();
    // Passed in as the capacity of the table and used afterwards as the number of entries found.
    m_resolutionCount = MaxResolutions;
    wxSize table[MaxResolutions];
    if (m_cam->EnumerateResolutions(n, m_resolutionCount, table, this)) {
        int w = 0, h = 0;
        m_cam->GetResolution(n, w, h);
        // The second condition keeps the index inside both fixed arrays even if the count comes
        // back larger than their size.
        for (int i = 0; i < m_resolutionCount && i < MaxResolutions; ++i) {
            m_resolutions[i] = {table[i].x, table[i].y};
            m_resolution->Append(wxString::Format("%i x %i", table[i].x, table[i].y));
            if (table[i].x == w && table[i].y == h)
                m_resolution->SetSelection(i);
        }
        const int interval = m_cam->GetInterval(n);
        // Intervals of 15 ms or less, 0 included, are not converted: this avoids a division by
        // zero and rates of 66 and more, far above the slider's 60. An interval of 40 ms shows as
        // 25.
        if (interval > 15)
            m_frameRate->SetValue(1000 / interval);
    } else {
        // With a count of 0 the handler of the resolution choice accepts no index.
        m_resolutionCount = 0;
        ShowMessageBox(_("Error during enumerate HW resolutions."), wxString(), wxOK | wxCENTRE);
    }
}

void CamView::ShowCrossPosition(double x, double y)
{
    // ChangeValue sends no text event. The doubled percent sign prints one, so 50 appears as
    // "50.00%".
    m_crossX->ChangeValue(wxString::Format("%.2f%%", x));
    m_crossY->ChangeValue(wxString::Format("%.2f%%", y));
}

void CamView::EnableMovePad()
{
    // The sizes stay 0 when no camera is selected, which disables the five buttons.
    int w = 0, h = 0;
    if (m_camera > 0 && m_cam)
        m_cam->GetResolution(m_camera, w, h);
    const bool sized = w > 0 && h > 0;
    for (wxBitmapButton* b : m_move)
        b->Enable(sized);
}

// Moves the cross by one pixel of the capture size, or back to the centre. The position is read
// from the camera each time, not from the text fields, which are rounded to two decimals.
void CamView::MoveCross(int button)
{
    int w = 0, h = 0;
    m_cam->GetResolution(m_camera, w, h);
    // Without a capture size there is no pixel to step by.
    if (w <= 0 || h <= 0)
        return;
    double x = 50, y = 50;
    m_cam->GetCrossPosition(m_camera, x, y);
    // One pixel in percent: for 640 x 480 this is 0.15625 across and about 0.2083 down.
    const double sx = 100.0 / w, sy = 100.0 / h;
    switch (button) {
    // Moving left or up stops at one step from the edge, moving right or down at exactly 100. At
    // 640 pixels, a move left from 50 gives 49.84375, and the lowest x reached is 0.15625.
    case MoveLeft: x = std::max(x - sx, sx); break;
    case MoveUp: y = std::max(y - sy, sy); break;
    case MoveRight: x = std::min(x + sx, 100.0); break;
    case MoveDown: y = std::min(y + sy, 100.0); break;
    case MoveReset: x = y = 50; break;
    default: return;
    }
    m_cam->SetCrossPosition(m_camera, x, y);
    ShowCrossPosition(x, y);
}

// Replaces the rotation bits and keeps mirror and grey. The fixed rotations are sent at once with
// an angle of 0; the adjustable one returns early and waits for the typed angle.
void CamView::SelectRotation(int button)
{
    m_flags &= ~RotationBits;
    // Locked for every choice first; only the adjustable rotation opens the field again.
    m_angleField->Disable();
    switch (button) {
    case 1: m_flags |= Rot90Cw; break;
    case 2: m_flags |= Rot90Ccw; break;
    case 3: m_flags |= Rot180; break;
    case 4:
        // The angle is typed first; Enter sends it.
        m_flags |= RotFree;
        m_angleField->Enable();
        m_angleField->SetFocus();
        return;
    default: break;
    }
    m_cam->SetOrientation(m_camera, m_flags, 0.0);
}

// The camera takes flags and angle as one pair, so the angle field is read on every send, whether
// or not the free rotation is set.
void CamView::SendOrientation() { m_cam->SetOrientation(m_camera, m_flags, ParseDouble(m_angleField->GetValue())); }

void CamView::OnCircleSlider(wxScrollEvent& event)
{
    event.Skip();
    // The division by 2.0 keeps half percents: 25 on the slider is a radius of 12.5.
    m_cam->SetCircleRadius(m_camera, m_circleSlider->GetValue() / 2.0);
}

// --- picture settings ---------------------------------------------------------

void CamView::UpdatePropertySliders()
{
    // Rows of the previous camera have to go first, or the new ones would be added below them.
    if (m_rowCount > 0)
        ClearPropertySliders();
    CameraSetting setting;
    // Builds one row for each setting in the order the camera gives them; a camera without
    // settings leaves the page empty.
    for (bool more = m_cam->FirstSetting(m_camera, setting); more; more = m_cam->NextSetting(m_camera, setting))
        BuildPropertySliders(setting);
}

void CamView::BuildPropertySliders(const CameraSetting& setting)
{
    PropertyRow row;
    // Fresh ids keep the rows apart: OnRowSlider and OnRowDefault find their row by comparing the
    // id of the event.
    row.labelId = wxWindow::NewControlId();
    row.sliderId = wxWindow::NewControlId();
    row.buttonId = wxWindow::NewControlId();
    row.key = setting.key;
    row.defaultValue = setting.defaultValue;
    row.sizer = new wxBoxSizer(wxHORIZONTAL);
    row.label = new wxStaticText(m_settingsPage, row.labelId, setting.name);
    row.sizer->Add(row.label, 1, wxALL | wxALIGN_CENTER_VERTICAL, 3);
    // std::clamp needs its lower bound not to exceed the upper one, and a device may report them
    // reversed. A minimum of 10, a maximum of 0 and a value of 12 give a slider from 0 to 10 that
    // stands at 10. Only the display is corrected; nothing is sent to the device.
    const int lo = std::min(setting.min, setting.max);
    const int hi = std::max(setting.min, setting.max);
    row.slider = new wxSlider(m_settingsPage, row.sliderId, std::clamp(setting.value, lo, hi), lo, hi,
                              wxDefaultPosition, wxSize(150, 30), wxSL_HORIZONTAL | wxSL_LABELS);
    row.sizer->Add(row.slider, 0, wxALL | wxALIGN_CENTER_VERTICAL, 3);
    row.sizer->AddStretchSpacer(1);
    row.button = new wxButton(m_settingsPage, row.buttonId, _("Default Value"), wxDefaultPosition, wxSize(-1, 30));
    row.sizer->Add(row.button, 0, wxALL | wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL, 5);
    m_settingsSizer->Add(row.sizer, 0, wxEXPAND, 0);
    m_settingsPage->Fit();
    // Only the end of a movement is bound, so the device is not sent each position the thumb
    // passes.
    row.slider->Bind(wxEVT_SCROLL_CHANGED, &CamView::OnRowSlider, this);
    row.button->Bind(wxEVT_BUTTON, &CamView::OnRowDefault, this);
    // The row is stored as a copy of ids and pointers; the controls belong to the page and the
    // row's sizer to m_settingsSizer.
    m_rows.push_back(row);
    ++m_rowCount;
    // The dialog has to grow with the page, or the new row could be cut off.
    Fit();
    Layout();
}

// Takes the rows out of the page. The pointers in m_rows are dead once the loop has passed them,
// so the list is emptied before anyone can look up a row again.
void CamView::ClearPropertySliders()
{
    for (PropertyRow& row : m_rows) {
        // Unbind finds the handler by the same event, method and object that were given to Bind.
        row.slider->Unbind(wxEVT_SCROLL_CHANGED, &CamView::OnRowSlider, this);
        row.button->Unbind(wxEVT_BUTTON, &CamView::OnRowDefault, this);
        row.button->Destroy();
        row.slider->Destroy();
        row.label->Destroy();
        // Remove also deletes the row's sizer, so it comes after the controls are gone and the
        // pointer must not be used again.
        m_settingsSizer->Remove(row.sizer);
        m_settingsPage->Fit();
    }
    m_settingsPage->Fit();
    m_rows.clear();
    m_rowCount = 0;
}

wxSlider* CamView::GetRowSlider(int i) const
{
    // An index outside the list gives a null pointer, which callers must expect since the number
    // of rows depends on the device.
    return i >= 0 && i < static_cast<int>(m_rows.size()) ? m_rows[i].slider : nullptr;
}

wxButton* CamView::GetRowButton(int i) const
{
    return i >= 0 && i < static_cast<int>(m_rows.size()) ? m_rows[i].button : nullptr;
}

void CamView::OnRowSlider(wxScrollEvent& event)
{
    event.Skip();
    // One handler serves the sliders of every row; the event id picks the row, and its key tells
    // the camera which property to set.
    for (const PropertyRow& row : m_rows)
        if (row.sliderId == event.GetId()) {
            m_cam->SetSetting(m_camera, row.key, row.slider->GetValue(), SettingManual);
            return;
        }
}

void CamView::OnRowDefault(wxCommandEvent& event)
{
    for (const PropertyRow& row : m_rows)
        if (row.buttonId == event.GetId()) {
            // The value is sent explicitly because SetValue on the slider sends no event, so
            // OnRowSlider would not pass it on.
            m_cam->SetSetting(m_camera, row.key, row.defaultValue, SettingManual);
            row.slider->SetValue(row.defaultValue);
            return;
        }
}

// --- deactivation ----------------------------------------------------------------

void CamView::OnDeactivate(wxCommandEvent&)
{
    m_cam->ClearConfig(GuiSettingsFile);
    // Clears the flag in the running program; this handler leaves the dialog and its open view as
    // they are, and the message asks for a restart.
    guiParameters.CamSupport = false;
    ShowMessageBox(_("Please restart the software to deaktivate\nthe camera module."), _("Camera module"),
                   wxOK | wxCENTRE);
    // Disabled once the message is dismissed, so the button cannot clear the configuration a
    // second time from this dialog.
    m_deactivate->Disable();
}
