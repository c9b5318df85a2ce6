#include "gui/tools/toollistexport.h"

#include "config/constants.h"
#include "machine/tooltable.h"

#include <wx/intl.h>
#include <wx/strconv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

wxString CsvText(const wxString& text)
{
    if (text.find_first_of(";\"\r\n") == wxString::npos)
        return text;
    wxString quoted = text;
    quoted.Replace("\"", "\"\"");
    return "\"" + quoted + "\"";
}

// Line feeds become CR LF, as a text-mode file writes them.
std::string Bytes(const wxString& text)
{
    wxString t = text;
    t.Replace("\n", "\r\n");
    const wxCharBuffer mb = t.mb_str(wxConvLibc);
    return mb.data() ? std::string(mb.data()) : std::string(t.utf8_str().data());
}

} // namespace

std::string FormatToolListCsv(const ToolTable& table, int machineType, const wxDateTime& now)
{
    std::string out = Bytes(wxString::Format(_("Tool list %s\n"), Constants::AppName()));
    out += Bytes(wxString::Format(_("(created %s on %s)"), now.Format("%H:%M:%S"), now.Format("%Y-%m-%d")));
    out += "\r\r";
    ToolRecord r;
    if (!table.GetFirst(r)) {
        out += Bytes(_("no tools found"));
        return out;
    }
    if (machineType == 5)
        out += Bytes(_("Name;Type;T-No.;Place;Kerf;Mat-H;Pierce H;Pierce D;max rpm;Current;default F;max Life;used "
                       "Time\n"));
    else if (machineType == 6)
        out += Bytes(_("Name;Type;T-No.;Place;max rpm;sand;default F;max Life;used Time\n"));
    else
        out += Bytes(_("Name;Type;T-No.;Place;Dia 1;Len 1;Dia 2;Len 2;max rpm;default S;default F;max Life;used "
                       "Time\n"));
    do {
        const wxString name = CsvText(r.name);
        wxString row;
        if (machineType == 5)
            row = wxString::Format("%s;%d;%d;%d;%0.2f;%0.2f;%0.2f;%0.2f;%0.0f;%0.0f;%0.0f;%0.0f;%0.0f\n", name, r.type,
                                   r.number, r.place, r.dia1, r.dia2, r.len1, r.len2, r.maxRpm, r.defaultS,
                                   r.defaultF, r.maxLife, r.useTime);
        else if (machineType == 6)
            row = wxString::Format("%s;%d;%d;%d;%0.0f;%0.0f;%0.0f;%0.0f;%0.0f\n", name, r.type, r.number, r.place,
                                   r.maxRpm, r.defaultS, r.defaultF, r.maxLife, r.useTime);
        else
            row = wxString::Format("%s;%d;%d;%d;%0.2f;%0.2f;%0.2f;%0.2f;%0.0f;%0.0f;%0.0f;%0.0f;%0.0f\n", name, r.type,
                                   r.number, r.place, r.dia1, r.len1, r.dia2, r.len2, r.maxRpm, r.defaultS,
                                   r.defaultF, r.maxLife, r.useTime);
        out += Bytes(row);
    } while (table.GetNext(r));
    return out;
}

bool WriteToolListCsv(const wxString& path, const ToolTable& table, int machineType, wxString* error)
{
    const std::string bytes = FormatToolListCsv(table, machineType, wxDateTime::Now());
    const std::string target = path.utf8_string();
    const std::string temp = target + ".part";
    auto fail = [&](int code) {
        if (error)
            *error = wxString::FromUTF8(strerror(code));
        return false;
    };
    FILE* f = fopen(temp.c_str(), "wb");
    if (!f)
        return fail(errno);
    const bool written = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && fflush(f) == 0 &&
                         fsync(fileno(f)) == 0;
    const int code = errno;
    if (fclose(f) != 0 || !written) {
        unlink(temp.c_str());
        return fail(written ? errno : code);
    }
    if (rename(temp.c_str(), target.c_str()) != 0) {
        const int c = errno;
        unlink(temp.c_str());
        return fail(c);
    }
    return true;
}
