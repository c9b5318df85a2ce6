/*
 * Turns raw file bytes into text and lines, and hands finished bytes on for writing.
 * ReadTextFileAuto chains ReadFileBytes and DecodeTextAuto; SplitLines then works on the decoded
 * text. Nothing is shared between calls.
 */
#include "machine/textfileio.h"

#include "config/filereplace.h"
#include "config/regularfile.h"

#include <wx/strconv.h>

#include <cstdio>

namespace {

// The explicit length lets a prefix contain zero bytes, as the UTF-32 marks do.
bool StartsWith(const std::string& s, const char* prefix, size_t n)
{
    return s.size() >= n && s.compare(0, n, prefix, n) == 0;
}

} // namespace

wxString DecodeTextAuto(const std::string& bytes)
{
    if (StartsWith(bytes, "\xEF\xBB\xBF", 3))
        return wxString::FromUTF8(bytes.data() + 3, bytes.size() - 3);
    // Must be tested before UTF-16: the UTF-32 little-endian mark begins with the same FF FE.
    if (StartsWith(bytes, "\xFF\xFE\x00\x00", 4))
        return wxString(bytes.data() + 4, wxMBConvUTF32LE(), bytes.size() - 4);
    if (StartsWith(bytes, "\x00\x00\xFE\xFF", 4))
        return wxString(bytes.data() + 4, wxMBConvUTF32BE(), bytes.size() - 4);
    if (StartsWith(bytes, "\xFF\xFE", 2))
        return wxString(bytes.data() + 2, wxMBConvUTF16LE(), bytes.size() - 2);
    if (StartsWith(bytes, "\xFE\xFF", 2))
        return wxString(bytes.data() + 2, wxMBConvUTF16BE(), bytes.size() - 2);
    // With empty input settled here, an empty result below means the bytes are not valid UTF-8.
    if (bytes.empty())
        return wxString();
    wxString utf8 = wxString::FromUTF8(bytes.data(), bytes.size());
    if (!utf8.empty())
        return utf8;
    // Latin-1 gives every byte a character, so this last step accepts any input.
    return wxString(bytes.data(), wxConvISO8859_1, bytes.size());
}

bool ReadFileBytes(const wxString& path, std::string& bytes)
{
    return RegularFile::ReadWhole(std::string(path.fn_str()), bytes);
}

bool ReadTextFileAuto(const wxString& path, wxString& text)
{
    std::string bytes;
    if (!ReadFileBytes(path, bytes))
        return false;
    text = DecodeTextAuto(bytes);
    return true;
}

std::vector<wxString> SplitLines(const wxString& text)
{
    std::vector<wxString> lines;
    wxString cur;
    for (size_t i = 0; i < text.length(); ++i) {
        wxUniChar c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(cur);
            cur.clear();
            // Skips the LF of a CR LF pair, which would otherwise add an empty line: "a\r\n\nb"
            // gives "a", "" and "b".
            if (c == '\r' && i + 1 < text.length() && text[i + 1] == '\n')
                ++i;
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        lines.push_back(cur);
    return lines;
}

bool WriteFileReplacing(const wxString& path, const std::string& bytes)
{
    return ReplaceFileContent(path.utf8_string(), bytes);
}
