/*
 * Edits a private copy of one tool record, m_tool. The constructor builds the controls, adapts
 * labels, units and ranges to the machine's label set, and only then fills in the values. While
 * the dialog is open, the handlers write type, colour and the values used by the summary straight
 * into m_tool, so that the automatic name can be rebuilt at any time. GetTool collects the
 * remaining fields at the end and hands the whole copy out.
 */
#include "gui/tools/tooldialog.h"

#include "gui/tools/materialpicker.h"

#include "gui/widgets/dialogbuttons.h"
#include "config/formatting.h"
#include "gui/widgets/mytextctrl.h"
#include "gui/widgets/validators.h"
#include "gui/widgets/toolimages.h"
#include "gui/tools/toolfields.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/gbsizer.h>
#include <wx/imaglist.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statbox.h>

namespace {
// The table is indexed unchecked, so type must lie in 0..19. The dialog's constructor replaces
// other values before the first summary is built.
wxString TypeName(int type) { return wxGetTranslation(kToolTypeNames[type]); }
// The fields and the summary share this format. The constructor recognises an automatic name by
// comparing it with a rebuilt summary, so after a change here, names stored earlier could count as
// typed ones.
wxString FF(double v) { return FormatFixed(v, 9, true); }
// The order must match swLabels and swUnits in the constructor, because one index serves all
// three: index 3 is SW_fm, shown as "feed xy" in mm/min.
double ToolRecord::*const kSmartWopFields[6] = {&ToolRecord::SW_ab, &ToolRecord::SW_zp, &ToolRecord::SW_zf,
                                                      &ToolRecord::SW_fm, &ToolRecord::SW_fz, &ToolRecord::SW_zw};
} // namespace

ToolTypeList::ToolTypeList(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                           const wxValidator& validator, const wxString& name)
    : wxListCtrl(parent, id, pos, size, style, validator, name)
{
    // The item index is used as the type number by SelectType and OnTypeSelected, so the items
    // must stay in this order and the list must not be sorted.
    for (int i = 0; i < 20; ++i)
        InsertItem(i, TypeName(i), ToolTypeOrDefault(i));
}

ToolDialog::ToolDialog(wxWindow* parent, const ToolRecord& tool)
    : wxDialog(parent, wxID_ANY, _("Tool Data"), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMAXIMIZE_BOX | wxRESIZE_BORDER)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* panel = new wxPanel(this, wxID_ANY);
    auto* columns = new wxBoxSizer(wxHORIZONTAL);
    const int label = wxALL | wxALIGN_CENTER_VERTICAL;
    auto numberField = [&](wxWindow* parent) {
        return new myTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_RIGHT);
    };

    // Left: type and identity.
    auto* left = new wxBoxSizer(wxVERTICAL);
    auto* typeBox = new wxStaticBoxSizer(wxVERTICAL, panel, _("Tool Type"));
    typeList = new ToolTypeList(typeBox->GetStaticBox(), wxID_ANY, wxDefaultPosition,
                                panel->ConvertDialogToPixels(wxSize(100, 150)), wxLC_LIST | wxLC_SINGLE_SEL);
    typeList->SetMinSize(panel->ConvertDialogToPixels(wxSize(100, 110)));
    typeList->SetMaxSize(wxSize(panel->ConvertDialogToPixels(wxSize(200, 0)).x, -1));
    typeBox->Add(typeList, 1, wxALL | wxEXPAND, 5);
    left->Add(typeBox, 1, wxALL | wxEXPAND, 5);
    auto* ident = new wxFlexGridSizer(2, 0, 0);
    ident->AddGrowableCol(1);
    ident->Add(new wxStaticText(panel, wxID_ANY, _("Name")), 0, label, 5);
    name = new myTextCtrl(panel, wxID_ANY);
    ident->Add(name, 1, wxALL | wxEXPAND, 5);
    ident->AddSpacer(1);
    autoName = new wxCheckBox(panel, wxID_ANY, _("automatic"));
    ident->Add(autoName, 0, label, 5);
    ident->Add(new wxStaticText(panel, wxID_ANY, _("Number")), 0, label, 5);
    number = numberField(panel);
    ident->Add(number, 0, wxALL, 5);
    ident->Add(new wxStaticText(panel, wxID_ANY, _("Place")), 0, label, 5);
    place = numberField(panel);
    ident->Add(place, 0, wxALL, 5);
    left->Add(ident, 0, wxALL | wxEXPAND, 5);
    columns->Add(left, 1, wxALL | wxEXPAND, 5);

    // Middle: the ten properties and the path colour.
    auto* propBox = new wxStaticBoxSizer(wxVERTICAL, panel, _("Tool properties"));
    auto* props = new wxFlexGridSizer(3, 0, 0);
    wxWindow* pb = propBox->GetStaticBox();
    wxStaticText* units[10];
    for (int i = 0; i < 10; ++i) {
        propertyLabel[i] = new wxStaticText(pb, wxID_ANY, wxEmptyString);
        props->Add(propertyLabel[i], 0, label, 5);
        property[i] = numberField(pb);
        props->Add(property[i], 0, wxALL | wxALIGN_CENTER, 5);
        units[i] = new wxStaticText(pb, wxID_ANY, wxEmptyString);
        props->Add(units[i], 0, label, 5);
    }
    props->Add(new wxStaticText(pb, wxID_ANY, _("Path color")), 0, label, 5);
    colourButton = new wxButton(pb, wxID_ANY, wxEmptyString);
    props->Add(colourButton, 0, wxALL | wxEXPAND, 5);
    propBox->Add(props, 0, wxALL, 5);
    columns->Add(propBox, 0, wxALL, 5);

    // Right: advanced options.
    auto* advBox = new wxStaticBoxSizer(wxVERTICAL, panel, _("Advanced options"));
    wxWindow* ab = advBox->GetStaticBox();
    auto* adv = new wxGridBagSizer(0, 0);
    const wxString offsetLabels[3] = {_("Offset X"), _("Offset Y"), _("Offset Z")};
    for (int i = 0; i < 3; ++i) {
        adv->Add(new wxStaticText(ab, wxID_ANY, offsetLabels[i]), wxGBPosition(i, 0), wxDefaultSpan, label, 5);
        offset[i] = numberField(ab);
        adv->Add(offset[i], wxGBPosition(i, 1), wxDefaultSpan, wxALL | wxALIGN_CENTER, 5);
        adv->Add(new wxStaticText(ab, wxID_ANY, _("mm")), wxGBPosition(i, 2), wxDefaultSpan, label, 5);
    }
    // The position of an entry is the number kept in the record: altZaxis 2 is "V axis",
    // toolOrient 3 is "Y-". New entries therefore belong at the end. The selection of entry 0 is
    // only a start value, as the record's own value is set further down.
    auto addChoice = [&](int row, const wxString& text, std::initializer_list<wxString> entries) {
        adv->Add(new wxStaticText(ab, wxID_ANY, text), wxGBPosition(row, 0), wxDefaultSpan, label, 5);
        auto* c = new wxChoice(ab, wxID_ANY);
        for (const wxString& e : entries)
            c->Append(e);
        c->SetSelection(0);
        adv->Add(c, wxGBPosition(row, 1), wxDefaultSpan, wxALL | wxALIGN_CENTER, 5);
        return c;
    };
    altZ = addChoice(3, _("Alternate Z axis"), {_("not used"), _("U axis"), _("V axis"), _("W axis")});
    spindle = addChoice(4, _("Spindle"), {_("primary")});
    orientation = addChoice(5, _("Orientation"), {_("Z-"), _("X-"), _("X+"), _("Y-"), _("Y+")});
    auto* heading = new wxStaticText(ab, wxID_ANY, _("SmartWob"));
    heading->SetFont(wxFont(10, wxFONTFAMILY_SWISS, wxFONTSTYLE_ITALIC, wxFONTWEIGHT_BOLD));
    adv->Add(heading, wxGBPosition(6, 0), wxDefaultSpan, label, 5);
    const wxString swLabels[6] = {_("ae-mill"), _("ap-Drill"), _("ap-mill"), _("feed xy"), _("feed z"), _("angle z")};
    const wxString swUnits[6] = {_("mm"), _("mm"), _("mm"), _("mm/min"), _("mm/min"), _("Grad")};
    // The heading takes grid row 6, so these six fields fill rows 7 to 12.
    for (int i = 0; i < 6; ++i) {
        adv->Add(new wxStaticText(ab, wxID_ANY, swLabels[i]), wxGBPosition(7 + i, 0), wxDefaultSpan, label, 5);
        smartWop[i] = numberField(ab);
        adv->Add(smartWop[i], wxGBPosition(7 + i, 1), wxDefaultSpan, wxALL | wxALIGN_CENTER, 5);
        adv->Add(new wxStaticText(ab, wxID_ANY, swUnits[i]), wxGBPosition(7 + i, 2), wxDefaultSpan, label, 5);
    }
    advBox->Add(adv, 0, wxALL, 5);
    columns->Add(advBox, 1, wxALL, 5);
    panel->SetSizer(columns);
    top->Add(panel, 1, wxALL | wxEXPAND, 5);
    auto* buttons = MakeOkCancelButtons(this);
    top->Add(buttons, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);

    typeList->Bind(wxEVT_LIST_ITEM_SELECTED, &ToolDialog::OnTypeSelected, this);
    name->Bind(wxEVT_TEXT, &ToolDialog::OnNameText, this);
    autoName->Bind(wxEVT_CHECKBOX, &ToolDialog::OnAutoNameClick, this);
    // These are the fields GetSummary draws on: dia1, dia2, len1, defaultS, pressure and, on label
    // sets 1 and 2, the material in field 7. The others cannot alter the name and are read only in
    // GetTool. A summary that uses another property needs its index here and in OnPropertyText.
    for (int i : {0, 1, 2, 4, 6, 7})
        property[i]->Bind(wxEVT_TEXT, &ToolDialog::OnPropertyText, this);
    colourButton->Bind(wxEVT_BUTTON, &ToolDialog::OnPathColour, this);
    m_images.reset(CreateToolImageList());
    typeList->SetImageList(m_images.get(), wxIMAGE_LIST_SMALL);

    // Label set, labels and field checking.
    m_labelSet = CurrentToolLabelSet();
    for (int i = 0; i < 10; ++i) {
        propertyLabel[i]->SetLabel(GetToolPropertyName(m_labelSet, i));
        units[i]->SetLabel(GetToolPropertyUnit(m_labelSet, i));
    }
    SetIntValidator(number, 1, 99999999, nullptr);
    // -1 is the place "any place"; it survives leaving the field.
    SetIntValidator(place, -1, 9999, nullptr);
    const double maxS = m_labelSet == 0 ? 1000000 : 10000;
    const double ranges[10] = {9999.9, 9999.9, 9999.9, 9999.9, maxS, 100000, 100000, 1000000, 99999.9, 99999.9};
    // On label sets 1 and 2 field 7 holds the material's name, so it gets no number check there.
    for (int i = 0; i < 10; ++i)
        if (i != 7 || m_labelSet == 0)
            SetFloatValidator(property[i], 0, ranges[i], nullptr);
    for (myTextCtrl* f : offset)
        SetFloatValidator(f, -99999.9, 99999.9, nullptr);
    for (myTextCtrl* f : smartWop)
        SetFloatValidator(f, -99999.9, 99999.9, nullptr);
    if (m_labelSet != 0)
        SetTitle(_("Material properties"));

    // The copy and the controls.
    m_tool = tool;
    // The type names and list items exist for 0..19 only. A record with type 20, for example, is
    // edited as type 0, and GetTool returns it as 0 unless another type is picked.
    if (m_tool.type < 0 || m_tool.type > 19)
        m_tool.type = 0;
    // The selection can raise OnTypeSelected, which is already bound. It writes the same type back
    // and leaves the name alone, because "automatic" is not ticked yet.
    SelectType(m_tool.type);
    name->ChangeValue(m_tool.name);
    number->ChangeValue(IntToString(m_tool.number));
    place->ChangeValue(IntToString(m_tool.place));
    for (int i = 0; i < 10; ++i)
        property[i]->ChangeValue(i == 7 && m_labelSet != 0 ? m_tool.material : FF(m_tool.*kToolProperties[i]));
    colourButton->SetBackgroundColour(GetToolPaletteColour(m_tool.colour));
    const double offsets[3] = {m_tool.offset.x, m_tool.offset.y, m_tool.offset.z};
    for (int i = 0; i < 3; ++i)
        offset[i]->ChangeValue(FF(offsets[i]));
    for (int i = 0; i < 6; ++i)
        smartWop[i]->ChangeValue(FF(m_tool.*kSmartWopFields[i]));
    // An entry the choice does not offer shows none and is kept.
    altZ->SetSelection(m_tool.altZaxis >= 0 && m_tool.altZaxis < 4 ? m_tool.altZaxis : wxNOT_FOUND);
    spindle->SetSelection(m_tool.altSpindle == 0 ? 0 : wxNOT_FOUND);
    orientation->SetSelection(m_tool.toolOrient >= 0 && m_tool.toolOrient < 5 ? m_tool.toolOrient : wxNOT_FOUND);
    // An empty name, or one equal to the summary, counts as automatic. The comparison must follow
    // the filling of the fields, since on label sets 1 and 2 GetSummary reads the material from
    // field 7 itself.
    autoName->SetValue(tool.name.empty() || tool.name == GetSummary());
    UpdateAutoName();
    // Fitting comes last, so that the minimum size takes in the label and unit texts set above.
    SetSizerAndFit(top);
}

ToolDialog::~ToolDialog()
{
    // The dialog owns the images and frees them before its child windows go, so the list must let
    // go of them here.
    typeList->SetImageList(nullptr, wxIMAGE_LIST_SMALL);
}

void ToolDialog::SelectType(int type)
{
    typeList->SetItemState(type, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                           wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

wxString ToolDialog::GetSummary() const
{
    const wxString type = TypeName(m_tool.type);
    if (m_labelSet == 0)
        return wxString::Format(_("%s D=%s L=%s"), type, FF(m_tool.dia1), FF(m_tool.len1));
    const wxString material = property[7]->GetValue();
    const wxString lead = material.empty() ? type : material;
    if (m_labelSet == 1)
        return wxString::Format(_("%s H=%s %fA"), lead, FF(m_tool.dia2), m_tool.defaultS);
    return wxString::Format(_("%s H=%s P=%0.1f S=%0.1f"), lead, FF(m_tool.dia2), m_tool.pressure, m_tool.defaultS);
}

void ToolDialog::UpdateAutoName()
{
    if (autoName->GetValue())
        name->ChangeValue(GetSummary());
}

void ToolDialog::OnTypeSelected(wxListEvent& event)
{
    m_tool.type = int(event.GetIndex());
    UpdateAutoName();
}

// Typing a name makes it the operator's own. The dialog itself writes the name with ChangeValue,
// which sends no text event; with SetValue, each automatic update would end up here and untick the
// box.
void ToolDialog::OnNameText(wxCommandEvent&) { autoName->SetValue(false); }

// Ticking the box replaces the name at once; unticking it leaves the last automatic name as it
// stands.
void ToolDialog::OnAutoNameClick(wxCommandEvent&) { UpdateAutoName(); }

// One handler serves six fields and finds the changed one by the event's object. On label set 0 a
// change in field 7 stores nothing here; GetTool reads it as maxRpm.
void ToolDialog::OnPropertyText(wxCommandEvent& event)
{
    for (int i : {0, 1, 2, 4, 6}) {
        if (event.GetEventObject() == property[i])
            m_tool.*kToolProperties[i] = ParseDouble(property[i]->GetValue());
    }
    if (event.GetEventObject() == property[7] && m_labelSet != 0)
        m_tool.material = property[7]->GetValue();
    UpdateAutoName();
}

// index goes in as the starting selection and is written only after OK, so a cancelled picker
// leaves it alone. The picker selects 0 for an index outside the palette, and OK then returns that
// 0.
bool ToolDialog::PickColour(int& index)
{
    MaterialPicker picker(this, wxID_ANY);
    picker.SetColourIndex(index);
    if (picker.ShowModal() != wxID_OK)
        return false;
    picker.GetColour(&index);
    return true;
}

void ToolDialog::OnPathColour(wxCommandEvent&)
{
    int index = m_tool.colour;
    if (PickColour(index)) {
        m_tool.colour = index;
        colourButton->SetBackgroundColour(GetToolPaletteColour(index));
    }
}

// Needs the controls, so it must be called before the dialog is destroyed. Whatever has no control
// here keeps the value the record came in with, because m_tool began as its copy.
void ToolDialog::GetTool(ToolRecord& out)
{
    m_tool.name = name->GetValue();
    m_tool.number = ParseInt(number->GetValue());
    m_tool.place = ParseInt(place->GetValue());
    // Field 7 is left out, as its meaning depends on the label set; it is handled next.
    for (int i = 0; i < 10; ++i)
        if (i != 7)
            m_tool.*kToolProperties[i] = ParseDouble(property[i]->GetValue());
    // On label set 0 the record's material is left as it was. On the others maxRpm has no field,
    // so it is set to 0.
    if (m_labelSet == 0) {
        m_tool.maxRpm = ParseDouble(property[7]->GetValue());
    } else {
        m_tool.maxRpm = 0;
        m_tool.material = property[7]->GetValue();
    }
    m_tool.offset.x = ParseDouble(offset[0]->GetValue());
    m_tool.offset.y = ParseDouble(offset[1]->GetValue());
    m_tool.offset.z = ParseDouble(offset[2]->GetValue());
    // A choice that shows no entry must not overwrite the value it could not show: an altSpindle
    // of 1 appears as blank and is still 1 afterwards.
    if (altZ->GetSelection() != wxNOT_FOUND)
        m_tool.altZaxis = altZ->GetSelection();
    if (spindle->GetSelection() != wxNOT_FOUND)
        m_tool.altSpindle = spindle->GetSelection();
    if (orientation->GetSelection() != wxNOT_FOUND)
        m_tool.toolOrient = orientation->GetSelection();
    // The vector is derived from toolOrient, so it has to be computed after the choice has been
    // read.
    m_tool.orientVector = ToolOrientationVector(m_tool.toolOrient);
    for (int i = 0; i < 6; ++i)
        m_tool.*kSmartWopFields[i] = ParseDouble(smartWop[i]->GetValue());
    out = m_tool;
}
