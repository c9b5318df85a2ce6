/*
 * Shows a program text in a styled-text control and switches it between a read-only view with a
 * separate scroll bar and an editor with line numbers. Text comes in through LoadFile or SetText,
 * which first enter the editing state because a read-only control accepts no changes. Colours and
 * fonts travel as a ListingLook: LookOf copies them from the settings, ApplyStyles stores the look
 * and hands it to the control. The control then asks for styles through OnStyleNeeded, which works
 * line by line and carries the lexer state from each line to the next. Layout2 places both
 * children and depends on the stored look and the editing flag.
 */
#include "gui/widgets/richtextdisplay.h"

#include "config/constants.h"
#include "gui/state/guiparameters.h"
#include "machine/textfileio.h"

#include <wx/datetime.h>
#include <wx/stc/stc.h>

#include <vector>

namespace {

// Valid UTF-8 and no byte-order mark of UTF-16 or UTF-32 (which DecodeTextAuto
// recognises).
bool IsUtf8(const std::string& b)
{
    if (b.size() >= 2 && ((b[0] == '\xFF' && b[1] == '\xFE') || (b[0] == '\xFE' && b[1] == '\xFF')))
        return false;
    // The explicit length is needed: the literal begins with zero bytes, and without it the string
    // would be built empty.
    if (b.size() >= 4 && b.compare(0, 4, std::string("\0\0\xFE\xFF", 4)) == 0)
        return false;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(b.data());
    const unsigned char* end = p + b.size();
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        int n;
        unsigned cp;
        if ((*p & 0xE0) == 0xC0) {
            n = 1;
            cp = *p & 0x1F;
        } else if ((*p & 0xF0) == 0xE0) {
            n = 2;
            cp = *p & 0x0F;
        } else if ((*p & 0xF8) == 0xF0) {
            n = 3;
            cp = *p & 0x07;
        } else {
            return false;
        }
        // A sequence takes n + 1 bytes, so one cut off by the end of the text is refused before
        // p[i] could read past it. With E2 82 as the last bytes, n is 2 and end - p is 2, which
        // fails.
        if (end - p <= n)
            return false;
        for (int i = 1; i <= n; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // Refuses values written in more bytes than they need, surrogates and values beyond
        // Unicode. C0 80 decodes to 0, which is below 0x80; ED A0 80 decodes to 0xD800, a
        // surrogate.
        if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += n + 1;
    }
    return true;
}

} // namespace

// --- look -----------------------------------------------------------------------

namespace {

ListingLook LookOf(const GuiParameters& gp)
{
    ListingLook look;
    for (int i = 0; i < gcodelexer::NumStyles; ++i) {
        look.slots[i].colour = gp.TextColor[i];
        look.slots[i].fontType = gp.TextStyle[i];
    }
    look.selFore = gp.SelForeColor;
    look.selBackNormal = gp.SelBackColorN;
    look.selBackRun = gp.SelBackColorR;
    look.selBackError = gp.SelBackColorE;
    look.backRun = gp.BackColorRun;
    look.backNormal = gp.BackColorNorm;
    look.fontSize = gp.FontSize;
    look.rulerWidth = gp.RulerWidth;
    look.lineNumberMargin = gp.MarginLineNumbers;
    return look;
}

} // namespace

// LookOf uses one index for the lexer styles and for the settings' text classes, so the two counts
// must stay equal.
static_assert(gcodelexer::NumStyles == NumTextClasses, "one lexer style per text class of the settings");

// Reads a freshly constructed GuiParameters, so changes made to the global settings do not show
// here.
ListingLook DefaultListingLook() { return LookOf(GuiParameters()); }

ListingLook CurrentListingLook() { return LookOf(guiParameters); }

// --- scroller ---------------------------------------------------------------------

MyScroller::MyScroller(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxScrollBar(parent, id, pos, size, wxSB_VERTICAL)
{
}

void MyScroller::SetScrollbar(int pos, int thumb, int rng, int page, bool refresh)
{
    position = pos;
    thumbSize = thumb;
    range = rng;
    pageSize = page;
    wxScrollBar::SetScrollbar(pos, thumb, rng, page, refresh);
}

void MyScroller::SetThumbPosition(int pos)
{
    position = pos;
    wxScrollBar::SetThumbPosition(pos);
}

// --- view -------------------------------------------------------------------------

RichTextDisplay::RichTextDisplay(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                 const wxString& name, bool lexer)
    : wxStaticBox(parent, id, _("G-Code"), pos, size, 0, name), look(DefaultListingLook()), useLexer(lexer)
{
    m_stc = new wxStyledTextCtrl(this, wxID_ANY);
    // The editor styles and wraps in idle time.
    m_stc->SetExtraStyle(m_stc->GetExtraStyle() | wxWS_EX_PROCESS_IDLE);
    m_scroller = new MyScroller(this, wxID_ANY);
    m_scroller->Show();
    // Both children must exist by now: SetEditMode and the Layout2 call at its end use them
    // without a null check.
    SetEditMode(false);
    m_stc->SetWrapMode(wxSTC_WRAP_NONE);
    m_stc->SetEdgeMode(wxSTC_EDGE_LINE);
    ApplyStyles();
    Bind(wxEVT_SIZE, &RichTextDisplay::OnSize, this);
    m_stc->Bind(wxEVT_STC_STYLENEEDED, &RichTextDisplay::OnStyleNeeded, this);
    m_stc->Bind(wxEVT_ENTER_WINDOW, &RichTextDisplay::OnMouseEnter, this);
    m_stc->SetReadOnly(true);
    // ApplyStyles has replaced the default look by the current settings, so the ruler width may
    // differ from the one SetEditMode laid out with.
    Layout2();
}

RichTextDisplay::~RichTextDisplay() = default;

wxString RichTextDisplay::NewProgramHeader(const wxDateTime& when)
{
    // Lone carriage returns end the lines: two comments in parentheses, then a line holding only
    // %, then an empty last line.
    wxString text = wxString::Format(_("(NC-Program created by %s)"), Constants::AppName());
    text += "\r";
    text += wxString::Format(_("(created %s on %s)"), when.Format("%H:%M:%S"), when.Format("%Y-%m-%d"));
    text += "\r%\r";
    return text;
}

void RichTextDisplay::LoadFile(const wxString& path, bool createNew)
{
    SetEditMode(true);
    // AddTextRaw below inserts at the caret instead of replacing the text, so the old program has
    // to go first.
    m_stc->ClearAll();
    if (createNew) {
        m_stc->SetText(NewProgramHeader(wxDateTime::Now()));
    } else {
        // UTF-8 (the control's own encoding) goes in as it is, without a
        // round trip through a wide string; other encodings are decoded.
        std::string bytes;
        if (!ReadFileBytes(path, bytes))
            bytes.clear();
        size_t skip = 0;
        // A file shorter than three bytes simply compares unequal; position 0 is valid even in an
        // empty string, so nothing is thrown.
        if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
            skip = 3;
        // A fresh text needs neither undo steps nor change notices; both
        // would copy or walk the whole of a long program.
        const int mask = m_stc->GetModEventMask();
        m_stc->SetUndoCollection(false);
        m_stc->SetModEventMask(0);
        if (skip || IsUtf8(bytes))
            m_stc->AddTextRaw(bytes.data() + skip, static_cast<int>(bytes.size() - skip));
        else
            m_stc->SetText(DecodeTextAuto(bytes));
        m_stc->SetModEventMask(mask);
        m_stc->SetUndoCollection(true);
    }
    // Undo must not lead back to the empty control, and the save point makes the loaded text count
    // as unmodified.
    m_stc->EmptyUndoBuffer();
    m_stc->SetSavePoint();
    m_stc->GotoPos(0);
}

void RichTextDisplay::SetText(const wxString& text)
{
    // Styles come before the editing state: StyleClearAll in ApplyStyles also resets the
    // line-number style, which SetEditMode then colours.
    ApplyStyles();
    SetEditMode(true);
    m_stc->SetText(text);
    m_stc->EmptyUndoBuffer();
}

wxString RichTextDisplay::GetText() const { return m_stc->GetText(); }

void RichTextDisplay::SetDisplayMode(int mode)
{
    // Reapplies the stored look, not the current settings, so a look given for a preview survives
    // a change of mode.
    displayMode = mode;
    ApplyStyles(look);
}

void RichTextDisplay::ApplyStyles(const ListingLook& l)
{
    // SetDisplayMode passes this very member, so this can be a self-assignment, which leaves the
    // look as it is.
    look = l;
    // The error mode (2) has a selection colour of its own but shares the normal background; only
    // mode 1 changes both.
    const wxColour& selBack =
        displayMode == 1 ? look.selBackRun : (displayMode == 2 ? look.selBackError : look.selBackNormal);
    const wxColour& back = displayMode == 1 ? look.backRun : look.backNormal;
    m_stc->SetSelBackground(true, selBack);
    // The window colour; the text area is drawn in the style colours.
    m_stc->wxWindow::SetBackgroundColour(back);

    wxFont base(wxFontInfo(look.fontSize).Family(wxFONTFAMILY_TELETYPE).Bold());
    m_stc->StyleSetFont(wxSTC_STYLE_DEFAULT, base);
    // Copies the default style onto every other style, so it must follow the default font and
    // precede the loop, whose settings it would otherwise wipe out.
    m_stc->StyleClearAll();
    // The container lexer is what makes the control send the style-needed event; with the null
    // lexer OnStyleNeeded is not asked for anything.
    m_stc->SetLexer(useLexer ? wxSTC_LEX_CONTAINER : wxSTC_LEX_NULL);
    m_stc->SetSelEOLFilled(true);
    m_stc->SetSelForeground(true, look.selFore);
    for (int s = 0; s < gcodelexer::NumStyles; ++s) {
        const ListingStyle& slot = look.slots[s];
        m_stc->StyleSetFont(s, base);
        m_stc->StyleSetForeground(s, slot.colour);
        // The base font is already bold, so the plain and italic cases have to switch bold off
        // explicitly.
        switch (slot.fontType) {
        case 0:
            m_stc->StyleSetBold(s, false);
            m_stc->StyleSetItalic(s, false);
            break;
        case 1:
            m_stc->StyleSetBold(s, false);
            m_stc->StyleSetItalic(s, true);
            break;
        case 2:
            m_stc->StyleSetBold(s, true);
            m_stc->StyleSetItalic(s, false);
            break;
        case 3:
            m_stc->StyleSetBold(s, true);
            m_stc->StyleSetItalic(s, true);
            break;
        default:
            break;
        }
    }
    // Everything is styled afresh in the new colours when it is shown.
    m_stc->StartStyling(0);
    m_stc->Refresh();
}

void RichTextDisplay::SetEditMode(bool on)
{
    editMode = on;
    if (on) {
        m_stc->SetEOLMode(wxSTC_EOL_LF);
        m_stc->SetMarginType(look.lineNumberMargin, wxSTC_MARGIN_NUMBER);
        m_stc->SetMarginWidth(look.lineNumberMargin, 50);
        m_stc->StyleSetForeground(wxSTC_STYLE_LINENUMBER, wxColour(75, 75, 75));
        m_stc->StyleSetBackground(wxSTC_STYLE_LINENUMBER, wxColour(220, 220, 220));
        m_stc->SetUseVerticalScrollBar(true);
        m_stc->SetUseHorizontalScrollBar(true);
        m_stc->Refresh();
        m_scroller->Hide();
        m_stc->SetReadOnly(false);
    } else {
        m_stc->SetMarginWidth(0, 0);
        m_stc->SetUseVerticalScrollBar(false);
        m_scroller->Show();
        m_stc->SetReadOnly(true);
    }
    // Layout2 picks its arrangement by editMode, which is why the flag is set at the top.
    Layout2();
}

void RichTextDisplay::OnSize(wxSizeEvent& event)
{
    Layout2();
    event.Skip();
}

void RichTextDisplay::Layout2()
{
    int top = 0, other = 0;
    GetBordersForSizer(&top, &other);
    const wxSize client = GetClientSize();
    const int w = client.x - 2 * other;
    const int h = client.y - top - other;
    // Before the box has a usable size there is nothing to place; a later size event lays it out.
    if (w <= 0 || h <= 0)
        return;
    const int ruler = look.rulerWidth;
    if (!editMode) {
        // One pixel stays free between text and scroll bar. With a client width of 300, side
        // borders of 5 and a ruler of 16, w is 290: the text covers 5 to 277 and the bar starts at
        // 279.
        m_stc->SetSize(other, top, std::max(1, w - ruler - 1), h);
        m_scroller->SetSize(other + w - ruler, top, ruler, h);
    } else {
        m_stc->SetSize(other, top, std::max(1, w - 5), std::max(1, h - 5));
        m_scroller->SetSize(other, top, 1, 1);
        m_scroller->Hide();
    }
}

void RichTextDisplay::OnMouseEnter(wxMouseEvent& event)
{
    // Moving the pointer over the text is enough to take the keyboard focus from another field.
    m_stc->SetFocus();
    event.Skip();
}

void RichTextDisplay::OnStyleNeeded(wxStyledTextEvent& event)
{
    // From the first line not yet styled to the line that holds the
    // position the control needs; nothing beyond it.
    int line = m_stc->LineFromPosition(m_stc->GetEndStyled());
    const int lastLine = m_stc->LineFromPosition(event.GetPosition());
    // A construct may continue over a line end, so styling resumes with the state stored for the
    // preceding line; the first line starts in the normal state.
    int state = line > 0 ? m_stc->GetLineState(line - 1) : gcodelexer::StateNormal;
    std::vector<uint8_t> styles;
    for (; line <= lastLine; ++line) {
        const int start = m_stc->PositionFromLine(line);
        const int end = m_stc->GetLineEndPosition(line);
        // The last line has no line end, so next equals end there; after a CR LF pair it lies two
        // bytes further.
        const int next = line + 1 < m_stc->GetLineCount() ? m_stc->PositionFromLine(line + 1) : end;
        // Raw bytes, not characters: control positions count bytes, and each byte needs its own
        // style entry even inside a multi-byte character.
        const wxCharBuffer bytes = m_stc->GetTextRangeRaw(start, end);
        const size_t len = static_cast<size_t>(end - start);
        // The line-end bytes are styled too. Otherwise the styled end would stay on this line, and
        // the next request would begin with it again.
        styles.assign(len + (next - end), gcodelexer::Default);
        state = gcodelexer::StyleLine(bytes.data(), len, state, styles.data());
        m_stc->SetLineState(line, state);
        m_stc->StartStyling(start);
        m_stc->SetStyleBytes(static_cast<int>(styles.size()), reinterpret_cast<char*>(styles.data()));
    }
}
