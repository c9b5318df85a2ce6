#include "gui/listing/textdisplay.h"

#include "interp/textcontrol.h"

namespace {

// The one attribute of the error line, shared by all code lists.
wxItemAttr& ErrorAttr()
{
    static wxItemAttr attr(*wxBLACK, *wxRED, wxNullFont);
    return attr;
}

} // namespace

TextDisplay::TextDisplay(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                         const wxValidator& validator, const wxString& name)
    : wxListView(parent, id, pos, size, style, validator, name)
{
    SetText(nullptr);
    Bind(wxEVT_SIZE, &TextDisplay::OnSize, this);
}

int TextDisplay::WholeLineWidth() const
{
    const int chars = text ? text->GetMaxLineLength() : 0;
    // 'M' is as wide as the widest letters of a proportional font; a margin
    // of two characters for the list's own padding.
    const int measured = GetTextExtent(wxString('M', static_cast<size_t>(std::max(chars, 0)) + 2)).x;
    return std::max(measured, GetClientSize().x);
}

void TextDisplay::OnSize(wxSizeEvent& event)
{
    event.Skip();
    if (text && GetColumnCount() > 0 && GetColumnWidth(0) != WholeLineWidth())
        SetColumnWidth(0, WholeLineWidth());
    // A new height (a maximise or its undoing, which the window manager
    // does in its own time) keeps the list's scroll position, and the
    // current line may leave the view: it is brought back once the list has
    // laid itself out for the new size.
    if (text && !followPending) {
        followPending = true;
        CallAfter([this] {
            followPending = false;
            if (text && currentLine > 0 && currentLine - 1 < GetItemCount())
                EnsureVisible(currentLine - 1);
        });
    }
}

TextDisplay::~TextDisplay() { text = nullptr; }

void TextDisplay::SetText(TextControl* t)
{
    text = nullptr;
    currentLine = 0;
    errorLine = errorColumn = errorLength = 0;
    mode = ModeNormal;
    DeleteAllItems();
    DeleteAllColumns();
    if (!t) {
        SetItemCount(0);
        firstLine = 1;
        lastLine = 0;
        return;
    }
    text = t;
    AppendColumn("", wxLIST_FORMAT_LEFT, WholeLineWidth());
    if (!text->GetFileRange(1, firstLine, lastLine)) {
        firstLine = 1;
        lastLine = 0;
    }
    SetItemCount(std::max(0, lastLine - firstLine + 1));
    SetCurrentLine(1);
}

void TextDisplay::SetView(const View& v)
{
    SetText(v.text);
    if (v.mode == ModeError)
        SetErrorMark(v.errorLine, v.errorColumn, v.errorLength);
    else
        SetMode(v.mode);
    SetCurrentLine(v.currentLine);
}

void TextDisplay::SetCurrentLine(int n)
{
    if (!text)
        return;
    // The list always shows the main file: a line of another file (a
    // sub-program) is marked with no item, and a line of no file (0, past
    // the end) changes nothing; the range stays, and with it the line count
    // and the progress that the main window takes from it.
    if (n < firstLine || n > lastLine) {
        int first = 1, last = 0;
        if (!text->GetFileRange(n, first, last))
            return;
    }
    if (currentLine > 0 && currentLine - 1 < GetItemCount())
        Select(currentLine - 1, false);
    currentLine = n;
    if (n - 1 >= 0 && n - 1 < GetItemCount()) {
        Select(n - 1, true);
        EnsureVisible(n - 1);
    }
}

void TextDisplay::SetMode(int m)
{
    mode = m;
    if (m != ModeError)
        errorLine = errorColumn = errorLength = 0;
    SetCurrentLine(currentLine);
    Refresh();
}

void TextDisplay::SetErrorMark(int line, int column, int length)
{
    SetMode(ModeError);
    errorLine = line;
    errorColumn = column;
    errorLength = length;
    Refresh();
}

int TextDisplay::GetVisibleLineCount() const { return text ? lastLine - firstLine + 1 : 0; }

wxString TextDisplay::OnGetItemText(long item, long) const
{
    if (!text)
        return wxString();
    const char* line = text->GetLine(static_cast<int>(item) + 1);
    if (!line)
        return wxString();
    wxString s = wxString::FromUTF8(line);
    if (s.empty() && *line)
        s = wxString(line, wxConvISO8859_1);
    return s;
}

wxItemAttr* TextDisplay::OnGetItemAttr(long item) const
{
    return (errorLine > 0 && item + 1 == errorLine) ? &ErrorAttr() : nullptr;
}
