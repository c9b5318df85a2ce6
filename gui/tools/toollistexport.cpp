/*
 * Renders the tool table as semicolon-separated text and puts it on disk. WriteToolListCsv has
 * FormatToolListCsv build the complete output in memory first, so the table is no longer needed
 * once the file is opened. The machine type picks both the heading line and the order of the row
 * fields; the two choices are made in separate places and must be changed together.
 */
#include "gui/tools/toollistexport.h"

#include "config/constants.h"
#include "config/language.h"
#include "machine/tooltable.h"

#include <wx/intl.h>
#include <wx/strconv.h>

#include <charconv>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

namespace {

// A name holding the separator, a quote or a line break is quoted (quotes
// doubled), as spreadsheets read it: written bare, it would shift every
// later field of its row or break the row in two.
wxString CsvText(const wxString& text)
{
    if (text.find_first_of(";\"\r\n") == wxString::npos)
        return text;
    wxString quoted = text;
    // Inner quotes are doubled before the outer pair is added, or the outer pair would be doubled
    // too: 5" disc becomes "5"" disc".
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

// Fixed-point with `decimals` places and `decimal` as separator, whatever
// the C library's current number format.
std::string Fixed(double value, int decimals, const std::string& decimal)
{
    // Room for the largest double, which has 309 digits before the point, plus sign, point and
    // decimals.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    std::string s(buf, r.ec == std::errc() ? r.ptr : buf);
    // to_chars writes a "." in any locale, so that is what gets swapped: 3.14159 with 2 places and
    // "," gives "3,14". With 0 places there is no point to replace.
    if (const auto dot = s.find('.'); dot != std::string::npos)
        s.replace(dot, 1, decimal);
    return s;
}

} // namespace

std::string ToolListDecimalSeparator()
{
    if (GetLoadedLanguage().empty())
        return ".";
    std::string sep = ".";
    // Opens the regional settings as a separate locale object, so the number format of the running
    // program is not touched. If it cannot be opened, "." stays.
    if (locale_t regional = newlocale(LC_NUMERIC_MASK, "", locale_t(0))) {
        const char* radix = nl_langinfo_l(RADIXCHAR, regional);
        if (radix && *radix)
            sep = radix;
        // radix points into the locale's data, so it is copied into sep before the locale is
        // freed.
        freelocale(regional);
    }
    return sep;
}

std::string FormatToolListCsv(const ToolTable& table, int machineType, const wxDateTime& now,
                              const std::string& decimal)
{
    std::string out = Bytes(wxString::Format(_("Tool list %s\n"), Constants::AppName()));
    out += Bytes(wxString::Format(_("(created %s on %s)"), now.Format("%H:%M:%S"), now.Format("%Y-%m-%d")));
    out += "\r\r";
    ToolRecord r;
    if (!table.GetFirst(r)) {
        out += Bytes(_("no tools found"));
        return out;
    }
    // Type 5 puts dia1, dia2, len1 and len2 under Kerf, Mat-H, Pierce H and Pierce D, and defaultS
    // under Current. Type 6 leaves these four out and shows defaultS as sand.
    if (machineType == 5)
        out += Bytes(_("Name;Type;T-No.;Place;Kerf;Mat-H;Pierce H;Pierce D;max rpm;Current;default F;max Life;used "
                       "Time\n"));
    else if (machineType == 6)
        out += Bytes(_("Name;Type;T-No.;Place;max rpm;sand;default F;max Life;used Time\n"));
    else
        out += Bytes(_("Name;Type;T-No.;Place;Dia 1;Len 1;Dia 2;Len 2;max rpm;default S;default F;max Life;used "
                       "Time\n"));
    do {
        // Both helpers put the semicolon in front, so the fields simply chain: f2(1.5) with ","
        // gives ";1,50".
        auto f2 = [&](double v) { return ";" + Fixed(v, 2, decimal); };
        auto f0 = [&](double v) { return ";" + Fixed(v, 0, decimal); };
        std::string row = Bytes(CsvText(r.name)) + ";" + std::to_string(r.type) + ";" + std::to_string(r.number) +
                          ";" + std::to_string(r.place);
        if (machineType == 5)
            row += f2(r.dia1) + f2(r.dia2) + f2(r.len1) + f2(r.len2) + f0(r.maxRpm) + f0(r.defaultS) +
                   f0(r.defaultF) + f0(r.maxLife) + f0(r.useTime);
        else if (machineType == 6)
            row += f0(r.maxRpm) + f0(r.defaultS) + f0(r.defaultF) + f0(r.maxLife) + f0(r.useTime);
        else
            row += f2(r.dia1) + f2(r.len1) + f2(r.dia2) + f2(r.len2) + f0(r.maxRpm) + f0(r.defaultS) +
                   f0(r.defaultF) + f0(r.maxLife) + f0(r.useTime);
        out += row + "\r\n";
    } while (table.GetNext(r));
    return out;
}

bool WriteToolListCsv(const wxString& path, const ToolTable& table, int machineType, wxString* error)
{
    const std::string bytes = FormatToolListCsv(table, machineType, wxDateTime::Now(), ToolListDecimalSeparator());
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
    // The data is forced to disk before the rename, so that a power loss cannot leave the final
    // name on a half-written file.
    const bool written = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && fflush(f) == 0 &&
                         fsync(fileno(f)) == 0;
    // Kept now because fclose and unlink may overwrite errno.
    const int code = errno;
    if (fclose(f) != 0 || !written) {
        unlink(temp.c_str());
        return fail(written ? errno : code);
    }
    // The temporary file lies in the same directory, so the rename stays within one file system
    // and replaces an older export in one step.
    if (rename(temp.c_str(), target.c_str()) != 0) {
        const int c = errno;
        unlink(temp.c_str());
        return fail(c);
    }
    return true;
}
