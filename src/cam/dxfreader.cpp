#include "cam/dxfreader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <locale.h>
#include <sstream>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-copy"
#include <dl_dxf.h>
#pragma GCC diagnostic pop
#include <wx/intl.h>
#include <wx/strconv.h>

#include "config/logging.h"

namespace {

// Entities that inserts may place in one drawing (nested blocks and arrays
// multiply quickly): 20 per byte of the file, at least 20,000, at most 4
// million.
constexpr long long PlacementPerByte = 20;
constexpr long long PlacementMin = 20000;
constexpr long long PlacementMax = 4000000;
constexpr int MaxNesting = 16;

std::string Trim(const std::string& s, size_t from, size_t to)
{
    while (from < to && std::isspace(static_cast<unsigned char>(s[from])))
        ++from;
    while (to > from && std::isspace(static_cast<unsigned char>(s[to - 1])))
        --to;
    return s.substr(from, to - from);
}

// Entity kinds that the import turns into geometry or that carry it (TEXT
// only for SmartWOP).
bool Geometry(const std::string& kind, bool smartWop)
{
    static const char* const kinds[] = {"LINE",   "ARC",    "CIRCLE", "POINT", "LWPOLYLINE", "POLYLINE",
                                        "INSERT", "VERTEX", "SEQEND", "BLOCK", "ENDBLK"};
    for (const char* k : kinds)
        if (kind == k)
            return true;
    return smartWop && kind == "TEXT";
}

// Entity kinds that are not left out: the geometry and those that belong to
// an entity before them or to the file's structure.
bool Converted(const std::string& kind, bool smartWop)
{
    return Geometry(kind, smartWop) || kind == "ATTRIB" || kind == "ENDSEC" || kind == "SECTION" || kind == "EOF";
}

// Whether the import needs the value of a group: the structure (group 0 and
// the section names), the layer table and the groups of the geometry's
// entities.  Comments (999), extended data (1000 and up), the header, the
// objects and the entities that are left out are not needed.
bool Needed(const std::string& section, const std::string& entity, long code, bool smartWop)
{
    if (code == 0)
        return true;
    if (code == 999 || code >= 1000)
        return false;
    if (entity == "SECTION")
        return code == 2;
    if (section == "ENTITIES" || section == "BLOCKS")
        return Geometry(entity, smartWop);
    if (section == "TABLES")
        return entity == "TABLE" || entity == "LAYER";
    return false;
}

// The value of a real group as the C library reads it, whatever the
// program's locale; the number of characters read, 0 when the text is no
// number.
size_t ParseReal(const std::string& text, double& v)
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    char* end = nullptr;
    errno = 0;
    v = strtod_l(text.c_str(), &end, c);
    const size_t read = static_cast<size_t>(end - text.c_str());
    if (read > 0 && errno == ERANGE && std::fabs(v) < 1)
        v = 0; // below the smallest double: as good as 0
    return read;
}

// Whether the value of a group whose code says it is a number (real or
// whole) reads whole as one; texts, names and handles always do.  A real
// group's value that reads is left in `real` and `isReal` is set.
bool NumberParses(long code, const std::string& value, double& real, bool& isReal)
{
    const bool realCode = (code >= 10 && code <= 59) || (code >= 110 && code <= 149) ||
                          (code >= 210 && code <= 239) || (code >= 460 && code <= 469) ||
                          (code >= 1010 && code <= 1059);
    const bool whole = (code >= 60 && code <= 99) || (code >= 160 && code <= 179) || (code >= 270 && code <= 299) ||
                       (code >= 370 && code <= 389) || (code >= 400 && code <= 409) || (code >= 420 && code <= 429) ||
                       (code >= 440 && code <= 459) || (code >= 1060 && code <= 1071);
    isReal = false;
    if (!realCode && !whole)
        return true;
    if (value.empty())
        return false;
    if (realCode) {
        const size_t read = ParseReal(value, real);
        isReal = read > 0;
        return read > 0 && value.c_str()[read] == '\0';
    }
    char* end = nullptr;
    (void)std::strtoll(value.c_str(), &end, 10);
    return end != value.c_str() && *end == '\0';
}

std::string Utf8(const wxString& s)
{
    return s.utf8_string();
}

// Windows-1252 into UTF-8 (the bytes it leaves undefined as the control
// characters of the same number, as web browsers read them).
std::string FromWindows1252(const std::string& bytes)
{
    static const char16_t high[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                      0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    wxString text;
    for (unsigned char b : bytes)
        text += b >= 0x80 && b < 0xA0 ? wxUniChar(high[b - 0x80]) : wxUniChar(static_cast<unsigned>(b));
    return Utf8(text);
}

// The converter name of a $DWGCODEPAGE value ("ANSI_1250", "dos932",
// "ISO8859-2"); empty for UTF-8, ASCII, Windows-1252 and names not known.
wxString CharsetOf(const std::string& codePage)
{
    wxString cp = wxString::FromUTF8(codePage).Upper();
    long n = 0;
    if (cp.StartsWith("ANSI_") && cp.Mid(5).ToLong(&n) && n != 1252)
        return n >= 1250 && n <= 1258 ? wxString::Format("WINDOWS-%ld", n) : wxString::Format("CP%ld", n);
    if (cp.StartsWith("DOS") && cp.Mid(3).ToLong(&n))
        return wxString::Format("CP%ld", n);
    if (cp.StartsWith("ISO8859-") && cp.Mid(8).ToLong(&n))
        return wxString::Format("ISO-8859-%ld", n);
    if (cp == "MACINTOSH" || cp.StartsWith("BIG5") || cp.StartsWith("GB2312") || cp.StartsWith("KSC5601"))
        return cp.BeforeFirst('_');
    return wxString();
}

const char* UnitName(int insUnits)
{
    switch (insUnits) {
    case 1: return "inches";
    case 2: return "feet";
    case 5: return "centimetres";
    case 6: return "metres";
    case 8: return "microinches";
    case 9: return "mils";
    case 10: return "yards";
    default: return nullptr;
    }
}

} // namespace

DxfDrawingReader::DxfDrawingReader(PostProcessor& pp, bool smartWop) : m_pp(pp), m_smartWop(smartWop) {}

// --- bounded counts --------------------------------------------------------------

std::string DxfDrawingReader::BoundCounts(std::string bytes)
{
    // One pass over the pairs of lines (code, value), each line a [begin,
    // end) range without its line feed; only the count lines of the entity
    // being read are kept until its end.
    struct Count {
        size_t begin, end; // the value line
        int itemCode;      // the group code that it counts
    };
    struct Replace {
        size_t begin, end;
        long long value;
    };
    std::vector<Replace> replace;
    std::string entity;
    std::vector<Count> counts;
    long long items[3] = {}; // of the group codes 10, 11 and 40
    auto slot = [](int code) { return code == 10 ? 0 : code == 11 ? 1 : code == 40 ? 2 : -1; };
    auto finish = [&]() {
        for (const Count& c : counts) {
            const std::string v = Trim(bytes, c.begin, c.end);
            errno = 0;
            char* end = nullptr;
            const long long n = std::strtoll(v.c_str(), &end, 10);
            const long long have = items[slot(c.itemCode)];
            if (errno != 0 || n < 0 || n > have)
                replace.push_back({c.begin, c.end, n < 0 && errno == 0 ? 0 : have});
        }
        counts.clear();
        std::fill(std::begin(items), std::end(items), 0);
    };
    // The next line from `at`: false when none is left (a last line without
    // a line feed counts when it is not empty).
    const size_t size = bytes.size();
    auto nextLine = [&](size_t& at, size_t& begin, size_t& end) {
        if (at >= size)
            return false;
        const size_t nl = bytes.find('\n', at);
        begin = at;
        end = nl == std::string::npos ? size : nl;
        at = nl == std::string::npos ? size : nl + 1;
        return true;
    };
    size_t at = 0, cb = 0, ce = 0, vb = 0, ve = 0;
    while (nextLine(at, cb, ce) && nextLine(at, vb, ve)) {
        const std::string codeText = Trim(bytes, cb, ce);
        char* end = nullptr;
        const long code = std::strtol(codeText.c_str(), &end, 10);
        if (code == 0 || code == 9) {
            // Groups 0 and 9 both start an entity for the reader, which sees
            // each line as a C string (cut at the first NUL byte).  Over-
            // bounding a name it would not take costs nothing, so the
            // comparison ignores case as well.
            finish();
            entity = Trim(bytes, vb, ve);
            entity = Trim(entity, 0, std::min(entity.find('\0'), entity.size()));
            std::transform(entity.begin(), entity.end(), entity.begin(),
                           [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
            continue;
        }
        if (entity == "LWPOLYLINE") {
            if (code == 90)
                counts.push_back({vb, ve, 10});
        } else if (entity == "SPLINE") {
            if (code == 72)
                counts.push_back({vb, ve, 40});
            else if (code == 73)
                counts.push_back({vb, ve, 10});
            else if (code == 74)
                counts.push_back({vb, ve, 11});
        } else if (entity == "LEADER") {
            if (code == 76)
                counts.push_back({vb, ve, 10});
        } else {
            continue;
        }
        if (const int k = slot(static_cast<int>(code)); k >= 0)
            ++items[k];
    }
    finish();
    if (replace.empty())
        return bytes;
    std::string out;
    out.reserve(bytes.size());
    size_t copied = 0;
    for (const Replace& r : replace) {
        out.append(bytes, copied, r.begin - copied);
        out += std::to_string(r.value);
        if (r.end > r.begin && bytes[r.end - 1] == '\r')
            out += '\r';
        copied = r.end;
    }
    out.append(bytes, copied, std::string::npos);
    return out;
}

// --- scan -----------------------------------------------------------------------

DxfDrawingReader::Scan DxfDrawingReader::Prepare(std::string bytes, bool smartWop)
{
    Scan scan;
    if (bytes.rfind("AutoCAD Binary DXF", 0) == 0) {
        scan.error = Utf8(wxGetTranslation("DXF: this is a binary DXF drawing, which cannot be read; save it as ASCII DXF."));
        return scan;
    }
    std::string section, entity;
    bool namedBlock = false; // inside a block whose entities may be inserted
    bool sections = false;   // a section began: the file is a DXF drawing
    bool changed = false;
    std::string out;
    size_t copied = 0;
    size_t lineNo = 0;
    long code = -1; // the group code of the value line that comes next
    auto refuse = [&scan, &lineNo](const char* format, auto... args) {
        scan.error = Utf8(wxString::Format(wxGetTranslation(format), static_cast<unsigned long>(lineNo), args...));
    };
    // Where the entity being read began (its group 0 line, in the output)
    // and its kind when it counts as read; a damaged or cut-off drawing is
    // read up to there.
    size_t entityOut = 0;
    size_t entityLine = 0;
    std::string counted;
    bool ended = false;        // the group 0 EOF was read
    std::string damage;        // why the reading stops early, "" none
    std::string headerVariable; // the header variable whose value comes next
    for (size_t at = 0; at < bytes.size();) {
        size_t nl = bytes.find('\n', at);
        const size_t end = nl == std::string::npos ? bytes.size() : nl;
        ++lineNo;
        const bool isCode = code < 0;
        const size_t length = end - at;
        bool skipped = false;
        // A group code line is read once here.
        std::string codeText;
        long codeValue = 0;
        bool codeWhole = false;
        if (isCode) {
            codeText = Trim(bytes, at, end);
            char* stop = nullptr;
            errno = 0;
            codeValue = std::strtol(codeText.c_str(), &stop, 10);
            codeWhole = !codeText.empty() && *stop == '\0' && errno == 0;
        }
        if (isCode && sections) {
            // A group code is a whole number; anything else is a damaged
            // drawing (or lines out of step after a lost line).
            const std::string& t = codeText;
            if (!codeWhole) {
                const std::string shown = t.size() > 24 ? t.substr(0, 20) + "..." : t;
                damage = Utf8(wxString::Format(wxGetTranslation("DXF: line %lu: \"%s\" is no group code; the drawing "
                                                                "is damaged."),
                                               static_cast<unsigned long>(lineNo), wxString::FromUTF8(shown)));
                break;
            }
        }
        if (length > MaxLineLength) {
            const bool cr = bytes[end - 1] == '\r';
            const std::string eol = cr ? "\r\n" : "\n";
            const size_t textEnd = cr ? end - 1 : end;
            if (!isCode && entity == "MTEXT" && (code == 1 || code == 3)) {
                // Chunks of 250 characters in group 3, the last one in the
                // group of the line; the group code line before it is
                // replaced.
                size_t codeStart = at - 1; // the line feed ending the code line
                while (codeStart > 0 && bytes[codeStart - 1] != '\n')
                    --codeStart;
                out.append(bytes, copied, codeStart - copied);
                size_t from = at;
                while (textEnd - from > 250) {
                    size_t cut = from + 250;
                    // never inside a UTF-8 sequence
                    while (cut > from + 1 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80)
                        --cut;
                    out += "3" + eol;
                    out.append(bytes, from, cut - from);
                    out += eol;
                    from = cut;
                }
                out += std::to_string(code) + eol;
                out.append(bytes, from, textEnd - from);
                copied = textEnd;
            } else if (!isCode && !Needed(section, entity, code, smartWop)) {
                // A value the import does not use (an object's data, extended
                // data, a header value, an entity left out): read as empty.
                out.append(bytes, copied, at - copied);
                copied = textEnd;
                skipped = true;
                LogMessage(LOG_IMPORT | 6, "DXF: line %lu (group %ld of %s, %lu characters) is not used; skipped",
                           static_cast<unsigned long>(lineNo), code, entity.c_str(),
                           static_cast<unsigned long>(length));
            } else if (!sections) {
                // No section before it: no DXF drawing, and nothing to say.
                scan.bytes = std::move(bytes);
                return scan;
            } else {
                refuse("DXF: line %lu is longer than %lu characters; the drawing cannot be read.",
                       static_cast<unsigned long>(MaxLineLength));
                return scan;
            }
            changed = true;
        }
        if (isCode) {
            code = codeValue;
            if (code < 0)
                code = 0;
            if (code == 0) {
                // Sub-entities belong to the entity before them.
                const size_t valueEnd = std::min(bytes.find('\n', end + 1), bytes.size());
                const std::string next = end < bytes.size() ? Trim(bytes, end + 1, valueEnd) : std::string();
                if (next != "VERTEX" && next != "SEQEND" && next != "ATTRIB") {
                    entityOut = (changed ? out.size() : copied) + (at - copied);
                    entityLine = lineNo;
                    counted.clear();
                }
            }
        } else if (!skipped) {
            const std::string value = Trim(bytes, at, end);
            const bool geometry = (section == "ENTITIES" || section == "BLOCKS") && Geometry(entity, smartWop);
            double v = 0;
            bool isReal = false;
            if (sections && !NumberParses(code, value, v, isReal)) {
                const std::string shown = value.size() > 24 ? value.substr(0, 20) + "..." : value;
                damage = Utf8(wxString::Format(wxGetTranslation("DXF: line %lu: \"%s\" is no number, as group %ld "
                                                                "of %s needs; the drawing is damaged."),
                                               static_cast<unsigned long>(lineNo), wxString::FromUTF8(shown), code,
                                               wxString::FromUTF8(entity)));
                break;
            }
            if (section == "HEADER") {
                if (code == 9)
                    headerVariable = value;
                else if (headerVariable == "$ACADVER" && code == 1)
                    scan.version = value;
                else if (headerVariable == "$DWGCODEPAGE" && code == 3)
                    scan.codePage = value;
            }
            if (code == 0) {
                entity = value;
                if (section == "ENTITIES" && value != "ENDSEC" && value != "VERTEX" && value != "SEQEND" &&
                    value != "ATTRIB") {
                    counted = value;
                    ++scan.read[value];
                }
                if (value == "EOF") {
                    ended = true;
                    break;
                }
                if (value == "ENDSEC")
                    section.clear();
                else if (value == "ENDBLK")
                    namedBlock = false;
                else if ((section == "ENTITIES" || (section == "BLOCKS" && namedBlock)) && !Converted(value, smartWop))
                    ++scan.leftOut[value];
            } else if (code == 2 && entity == "SECTION") {
                section = value;
                sections = true;
            } else if (code == 2 && entity == "BLOCK") {
                namedBlock = !value.empty() && value[0] != '*';
            } else if (geometry && code >= 10 && code < 60 && (isReal || ParseReal(value, v) > 0)) {
                // dxflib reads what is no finite number as 0, and the
                // program would carry what lies beyond the bound.
                const bool coordinate = code < 39 || (code == 40 && (entity == "ARC" || entity == "CIRCLE"));
                const std::string shown = value.size() > 24 ? value.substr(0, 20) + "..." : value;
                if (!std::isfinite(v)) {
                    refuse("DXF: line %lu: group %ld of %s is no finite number (%s); the drawing is not converted.",
                           code, wxString::FromUTF8(entity), wxString::FromUTF8(shown));
                    return scan;
                }
                if (coordinate && std::fabs(v) > MaxCoordinate) {
                    refuse("DXF: line %lu: a coordinate of %s (%s) lies more than %.0f mm from the origin; the "
                           "drawing is not converted.",
                           wxString::FromUTF8(entity), wxString::FromUTF8(shown), MaxCoordinate);
                    return scan;
                }
            }
            code = -1;
        }
        if (skipped)
            code = -1;
        if (nl == std::string::npos)
            break;
        at = nl + 1;
    }
    if (changed) {
        out.append(bytes, copied, std::string::npos);
        scan.bytes = std::move(out);
    } else {
        scan.bytes = std::move(bytes);
    }
    if (sections && !ended && damage.empty())
        damage = Utf8(wxString::Format(wxGetTranslation("DXF: the drawing ends at line %lu without its end of file "
                                                        "(EOF): it is cut off."),
                                       static_cast<unsigned long>(lineNo)));
    if (!damage.empty()) {
        // The entity being read when the drawing broke off is left out
        // whole; the sections are closed so that what came before is read.
        if (!counted.empty() && --scan.read[counted] == 0)
            scan.read.erase(counted);
        scan.bytes.resize(std::min(entityOut, scan.bytes.size()));
        scan.bytes += "  0\nENDSEC\n  0\nEOF\n";
        wxString list;
        for (const auto& [kind, count] : scan.read)
            list += wxString::Format("%s%s %lld", list.empty() ? "" : ", ", wxString::FromUTF8(kind), count);
        scan.damage = damage + " " +
                      Utf8(list.empty() ? wxString::Format(wxGetTranslation("Nothing of it is read before line %lu."),
                                                           static_cast<unsigned long>(entityLine))
                                        : wxString::Format(wxGetTranslation("Read before line %lu: %s."),
                                                           static_cast<unsigned long>(entityLine), list));
    }
    return scan;
}

// --- reading ------------------------------------------------------------------------

bool DxfDrawingReader::ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // Read whole into one text of the file's size.
    std::string bytes;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size > 0 && in) {
        bytes.resize(static_cast<size_t>(size));
        in.read(bytes.data(), size);
        bytes.resize(static_cast<size_t>(in.gcount()));
        in.clear();
    }
    // Whatever it holds beyond that size (a file still growing, or one whose
    // size cannot be told).
    std::ostringstream rest;
    rest << in.rdbuf();
    if (in.bad())
        return false;
    bytes += rest.str();
    return ReadBytes(std::move(bytes));
}

bool DxfDrawingReader::ReadBytes(std::string bytes)
{
    try {
        m_budget = std::clamp(static_cast<long long>(bytes.size()) * PlacementPerByte, PlacementMin, PlacementMax);
        Scan scan = Prepare(std::move(bytes), m_smartWop);
        if (!scan.error.empty()) {
            m_refusal = scan.error;
            CamMessage(m_pp.Hooks(), wxString::FromUTF8(m_refusal));
            return false;
        }
        m_leftOut = std::move(scan.leftOut);
        SetNameEncoding(scan.version, scan.codePage);
        if (!scan.damage.empty())
            CamMessage(m_pp.Hooks(), wxString::FromUTF8(scan.damage));
        std::string prepared = BoundCounts(std::move(scan.bytes));
        // The reader below loops for ever on a line longer than its buffer:
        // whatever the preparation left, no such line reaches it.
        for (size_t at = 0, lineNo = 1; at < prepared.size(); ++lineNo) {
            const size_t nl = std::min(prepared.find('\n', at), prepared.size());
            if (nl - at > MaxLineLength) {
                if (prepared.find("SECTION") == std::string::npos)
                    return false; // no drawing: the next filter may take it
                m_refusal = Utf8(wxString::Format(
                    wxGetTranslation("DXF: line %lu is longer than %lu characters; the drawing cannot be read."),
                    static_cast<unsigned long>(lineNo), static_cast<unsigned long>(MaxLineLength)));
                CamMessage(m_pp.Hooks(), wxString::FromUTF8(m_refusal));
                return false;
            }
            at = nl + 1;
        }
        std::istringstream stream(std::move(prepared));
        DL_Dxf dxf;
        const bool ok = dxf.in(stream, this);
        m_inBlock = nullptr;
        if (!m_refusal.empty()) {
            CamMessage(m_pp.Hooks(), wxString::FromUTF8(m_refusal));
            return false;
        }
        if (ok)
            Report();
        return ok && m_refusal.empty();
    } catch (const std::exception& e) {
        LogMessage(LOG_IMPORT | 4, "DXF: file unreadable (%s)", e.what());
    } catch (...) {
        LogMessage(LOG_IMPORT | 4, "DXF: file unreadable");
    }
    m_inBlock = nullptr;
    return false;
}

// --- names ---------------------------------------------------------------------------

void DxfDrawingReader::SetNameEncoding(const std::string& version, const std::string& codePage)
{
    m_names.clear();
    m_charset.clear();
    // From AC1021 (2007) on a drawing is UTF-8; before, it is written in
    // the code page its header names.
    if (version.size() == 6 && version.rfind("AC", 0) == 0 && version < "AC1021")
        m_charset = Utf8(CharsetOf(codePage));
    m_windows1252 = version < "AC1021" && wxString::FromUTF8(codePage).Upper() == "ANSI_1252";
}

const std::string& DxfDrawingReader::Name(const std::string& raw)
{
    const auto known = m_names.find(raw);
    if (known != m_names.end())
        return known->second;
    std::string name;
    if (std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        name = raw;
    } else if (m_windows1252) {
        name = FromWindows1252(raw);
    } else {
        if (!m_charset.empty()) {
            const wxCSConv conv(wxString::FromUTF8(m_charset));
            if (conv.IsOk())
                name = Utf8(wxString(raw.data(), conv, raw.size()));
        }
        if (name.empty())
            name = Utf8(wxString::FromUTF8(raw));
        // Bytes that are no UTF-8: most writers that do not say their code
        // page write Windows-1252.
        if (name.empty())
            name = FromWindows1252(raw);
    }
    if (name != raw)
        LogMessage(LOG_IMPORT | 6, "DXF: name %s read as %s", raw.c_str(), name.c_str());
    return m_names.emplace(raw, name).first->second;
}

// --- callbacks ---------------------------------------------------------------------

bool DxfDrawingReader::Skip()
{
    if (m_inBlock)
        return false;
    if (attributes.isInPaperSpace()) {
        ++m_paperEntities;
        return true;
    }
    ++m_modelEntities;
    return false;
}

int DxfDrawingReader::Extrusion(const char* kind)
{
    double d[3] = {0, 0, 1};
    getExtrusion()->getDirection(d);
    const double across = std::hypot(d[0], d[1]);
    if (!std::isfinite(across) || !std::isfinite(d[2]) || across > 1e-9 * std::fabs(d[2])) {
        if (across == 0 && d[2] == 0)
            return 1; // no direction given
        ++m_leftOut[std::string(kind) + " (not in the drawing plane)"];
        return 0;
    }
    return d[2] < 0 ? -1 : 1;
}

void DxfDrawingReader::setVariableInt(const std::string& key, int value, int)
{
    if (key == "$INSUNITS")
        m_insUnits = value;
}

void DxfDrawingReader::Report()
{
    // What was left out, in one text: "SPLINE 3, TEXT 1".
    wxString list;
    for (const auto& [kind, count] : m_leftOut)
        list += wxString::Format("%s%s %lld", list.empty() ? "" : ", ", wxString::FromUTF8(kind), count);
    // A file with neither layers nor entities is no drawing at all (a text
    // file the import chain hands on to the next importer): nothing to say.
    const bool drawing = m_layers > 0 || m_modelEntities > 0 || m_paperEntities > 0 || !m_leftOut.empty();
    // SmartWOP drawings carry their program in texts as well.
    const bool nothing = m_smartWop ? m_modelEntities == 0 : m_cut == 0;
    if (drawing && nothing) {
        wxString text;
        if (m_modelEntities == 0 && m_leftOut.empty())
            text = m_paperEntities > 0 ? wxGetTranslation("DXF: no model-space entities (the drawing holds paper "
                                                          "space only); nothing is imported.")
                                       : wxGetTranslation("DXF: no model-space entities; nothing is imported.");
        else if (list.empty())
            text = wxGetTranslation("DXF: nothing is left to cut in the drawing; nothing is imported.");
        else
            text = wxString::Format(wxGetTranslation("DXF: nothing is left to cut in the drawing (left out of the "
                                                     "import: %s); nothing is imported."),
                                    list);
        CamMessage(m_pp.Hooks(), text);
        if (!m_smartWop)
            m_refusal = Utf8(text);
        return;
    }
    if (!list.empty())
        CamMessage(m_pp.Hooks(), wxString::Format(wxGetTranslation("DXF: left out of the import: %s."), list));
    if (const char* unit = UnitName(m_insUnits); unit && m_pp.scale == 1.0)
        CamMessage(m_pp.Hooks(),
                   wxString::Format(wxGetTranslation("DXF: the drawing declares its units as %s; it is imported "
                                                     "unconverted, one drawing unit as 1 mm."),
                                    wxGetTranslation(unit)));
}

DxfDrawingReader::Event DxfDrawingReader::Make(Event::Kind k)
{
    Event e;
    e.kind = k;
    e.layer = Name(attributes.getLayer());
    e.colour = attributes.getColor();
    e.linetype = attributes.getLinetype();
    return e;
}

void DxfDrawingReader::addLayer(const DL_LayerData& data)
{
    ++m_layers;
    const DL_LayerData named(Name(data.name), data.flags, data.off);
    m_pp.PP_SmartWOP(named, attributes.getColor(), std::string());
    if (!m_smartWop) {
        const size_t at = named.name.find("Rohmaterial");
        if (at != std::string::npos && at >= 1)
            m_pp.SetTangentialKnife(true);
    }
}

void DxfDrawingReader::addBlock(const DL_BlockData& data)
{
    m_pp.AddBlock(data);
    Block& b = m_blocks[data.name];
    b = Block();
    b.bx = data.bpx;
    b.by = data.bpy;
    b.bz = data.bpz;
    m_inBlock = &b;
}

void DxfDrawingReader::endBlock()
{
    m_pp.EndBlock();
    m_inBlock = nullptr;
}

void DxfDrawingReader::addPoint(const DL_PointData& data)
{
    if (Skip())
        return;
    Event e = Make(Event::Point);
    e.d[0] = data.x;
    e.d[1] = data.y;
    e.d[2] = data.z;
    Deliver(e, nullptr, 0);
}

void DxfDrawingReader::addLine(const DL_LineData& data)
{
    if (Skip())
        return;
    Event e = Make(Event::Line);
    const double v[6] = {data.x1, data.y1, data.z1, data.x2, data.y2, data.z2};
    std::copy(v, v + 6, e.d);
    Deliver(e, nullptr, 0);
}

void DxfDrawingReader::addArc(const DL_ArcData& data)
{
    if (Skip())
        return;
    const int ocs = Extrusion("ARC");
    if (ocs == 0)
        return;
    Event e = Make(Event::Arc);
    // Mirrored in X: the arc runs from 180 - a2 to 180 - a1.
    const double v[6] = {ocs * data.cx, data.cy, ocs * data.cz, data.radius,
                         ocs < 0 ? 180.0 - data.angle2 : data.angle1, ocs < 0 ? 180.0 - data.angle1 : data.angle2};
    std::copy(v, v + 6, e.d);
    Deliver(e, nullptr, 0);
}

void DxfDrawingReader::addCircle(const DL_CircleData& data)
{
    if (Skip())
        return;
    const int ocs = Extrusion("CIRCLE");
    if (ocs == 0)
        return;
    Event e = Make(Event::Circle);
    const double v[4] = {ocs * data.cx, data.cy, ocs * data.cz, data.radius};
    std::copy(v, v + 4, e.d);
    Deliver(e, nullptr, 0);
}

void DxfDrawingReader::addPolyline(const DL_PolylineData& data)
{
    // 3-D polylines and meshes stand in world coordinates.
    m_polyExtrusion = (data.flags & (8 | 16 | 64)) ? 1 : Extrusion("POLYLINE");
    if (Skip() || m_polyExtrusion == 0)
        return;
    Event e = Make(Event::Polyline);
    e.flags = data.flags;
    Deliver(e, nullptr, 0);
}

void DxfDrawingReader::addVertex(const DL_VertexData& data)
{
    if (Skip() || m_polyExtrusion == 0)
        return;
    Event e = Make(Event::Vertex);
    const int m = m_polyExtrusion;
    const double v[4] = {m * data.x, data.y, m * data.z, m * data.bulge};
    std::copy(v, v + 4, e.d);
    Deliver(e, nullptr, 0);
}

void DxfDrawingReader::addText(const DL_TextData& data)
{
    if (!m_smartWop || Skip())
        return;
    Event e = Make(Event::Text);
    e.text = data.text;
    Deliver(e, nullptr, 0);
}

void DxfDrawingReader::endSequence()
{
    if (!m_smartWop || Skip())
        return;
    Deliver(Make(Event::EndSequence), nullptr, 0);
}

void DxfDrawingReader::addInsert(const DL_InsertData& data)
{
    if (Skip())
        return;
    const int ocs = Extrusion("INSERT");
    if (ocs == 0)
        return;
    if (ocs < 0) {
        ++m_leftOut["INSERT (mirrored or unequal scale)"];
        return;
    }
    Event e = Make(Event::Insert);
    e.text = data.name;
    const double v[11] = {data.ipx, data.ipy, data.ipz, data.sx, data.sy, data.sz, data.angle,
                          static_cast<double>(data.cols), static_cast<double>(data.rows), data.colSp, data.rowSp};
    std::copy(v, v + 11, e.d);
    Deliver(e, nullptr, 0);
}

// --- placing --------------------------------------------------------------------------

bool DxfDrawingReader::CountPlacement()
{
    if (m_placed >= m_budget) {
        if (!m_budgetReported) {
            m_budgetReported = true;
            CamMessage(m_pp.Hooks(),
                       wxGetTranslation("DXF: the block inserts place too many entities; the rest is left out."));
        }
        return false;
    }
    ++m_placed;
    return true;
}

void DxfDrawingReader::Placement::Apply(double& x, double& y, double& z) const
{
    const double px = s * x, py = s * y;
    x = tx + c * px - sn * py;
    y = ty + sn * px + c * py;
    z = tz + sz * z;
}

bool DxfDrawingReader::Beyond(const Event& e, std::initializer_list<double> values)
{
    for (double v : values)
        if (!(std::fabs(v) <= MaxCoordinate)) {
            static const char* const kinds[] = {"POINT", "LINE", "ARC", "CIRCLE", "POLYLINE", "VERTEX"};
            const wxString kind = e.kind <= Event::Vertex ? kinds[e.kind] : "entity";
            m_refusal = Utf8(wxString::Format(
                wxGetTranslation("DXF: a %s on layer %s, placed by an insert of block %s, lies more than %.0f mm "
                                 "from the origin; the drawing is not converted."),
                kind, wxString::FromUTF8(e.layer), wxString::FromUTF8(m_placing ? *m_placing : std::string()),
                MaxCoordinate));
            return true;
        }
    return false;
}

void DxfDrawingReader::Deliver(const Event& e, const Placement* p, int depth)
{
    if (m_inBlock && !p) {
        m_inBlock->events.push_back(e);
        return;
    }
    if (!m_refusal.empty() || (p && !CountPlacement()))
        return;
    // The values of the file were bounded as they were read; placed copies
    // may lie further out.
    double x, y, z;
    switch (e.kind) {
    case Event::Point: {
        x = e.d[0], y = e.d[1], z = e.d[2];
        if (p)
            p->Apply(x, y, z);
        if (p && Beyond(e, {x, y, z}))
            return;
        ++m_cut;
        m_pp.AddPoint(DL_PointData(x, y, z), e.layer, e.colour);
        break;
    }
    case Event::Line: {
        double x1 = e.d[0], y1 = e.d[1], z1 = e.d[2], x2 = e.d[3], y2 = e.d[4], z2 = e.d[5];
        if (p) {
            p->Apply(x1, y1, z1);
            p->Apply(x2, y2, z2);
            if (Beyond(e, {x1, y1, z1, x2, y2, z2}))
                return;
        }
        if (e.linetype == "AXES") {
            LogMessage(LOG_IMPORT | 6, "Hilfslinie (%.3f, %.3f) (%.3f, %.3f) ignoriert", x1, y1, x2, y2);
            break;
        }
        ++m_cut;
        m_pp.AddLine(DL_LineData(x1, y1, z1, x2, y2, z2), e.layer);
        break;
    }
    case Event::Arc:
    case Event::Circle: {
        x = e.d[0], y = e.d[1], z = e.d[2];
        double r = e.d[3], a1 = e.d[4], a2 = e.d[5];
        if (p) {
            p->Apply(x, y, z);
            r *= std::fabs(p->s);
            const double turn = p->angle + (p->s < 0 ? 180.0 : 0.0);
            a1 += turn;
            a2 += turn;
            if (Beyond(e, {x, y, z, r}))
                return;
        }
        ++m_cut;
        if (e.kind == Event::Arc)
            m_pp.AddArc(DL_ArcData(x, y, z, r, a1, a2), e.layer, false);
        else
            m_pp.AddCircle(DL_CircleData(x, y, z, r), e.layer);
        break;
    }
    case Event::Polyline:
        m_pp.GCaddPolyline(DL_PolylineData(0, 0, 0, e.flags), e.layer, (e.flags & 1) != 0, e.colour);
        break;
    case Event::Vertex:
        x = e.d[0], y = e.d[1], z = e.d[2];
        if (p)
            p->Apply(x, y, z);
        if (p && Beyond(e, {x, y, z}))
            return;
        ++m_cut;
        m_pp.AddVertex(DL_VertexData(x, y, z, e.d[3]));
        break;
    case Event::Text: {
        DL_TextData t(0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, e.text, "STANDARD", 0);
        m_pp.AddText(t, e.layer);
        break;
    }
    case Event::EndSequence:
        m_pp.GCendSequence();
        break;
    case Event::Insert:
        Place(e, p, depth);
        break;
    }
}

void DxfDrawingReader::Place(const Event& insert, const Placement* outer, int depth)
{
    const auto it = m_blocks.find(insert.text);
    if (it == m_blocks.end() || depth >= MaxNesting) {
        CamMessage(m_pp.Hooks(), wxString::Format(wxGetTranslation("DXF: block %s cannot be inserted; left out."),
                                                  wxString::FromUTF8(insert.text)));
        return;
    }
    const Block& b = it->second;
    const double sx = insert.d[3], sy = insert.d[4], sz = insert.d[5], angle = insert.d[6];
    if (!(sx == sy) || sx == 0 || !std::isfinite(sx) || !std::isfinite(angle)) {
        ++m_leftOut["INSERT (mirrored or unequal scale)"];
        return;
    }
    const long long cols = std::max(1.0, std::min(insert.d[7], 1e9));
    const long long rows = std::max(1.0, std::min(insert.d[8], 1e9));
    const double c = std::cos(angle * DegToRad), sn = std::sin(angle * DegToRad);
    const std::string* outerBlock = m_placing;
    m_placing = &insert.text;
    bool full = false;
    for (long long r = 0; r < rows && !full && m_refusal.empty(); ++r)
        for (long long k = 0; k < cols && m_refusal.empty(); ++k) {
            // Every placed copy counts, also of an empty block.
            if (!CountPlacement()) {
                full = true;
                break;
            }
            // The block's base point goes to the insertion point; the array
            // steps run along the rotated axes.
            Placement p;
            p.s = sx;
            p.sz = sz;
            p.angle = angle;
            p.c = c;
            p.sn = sn;
            const double ox = k * insert.d[9], oy = r * insert.d[10];
            p.tx = insert.d[0] + c * ox - sn * oy - (c * sx * b.bx - sn * sx * b.by);
            p.ty = insert.d[1] + sn * ox + c * oy - (sn * sx * b.bx + c * sx * b.by);
            p.tz = insert.d[2] - sz * b.bz;
            if (outer) {
                // outer(p(x)): compose the two placements.
                Placement q;
                q.s = outer->s * p.s;
                q.sz = outer->sz * p.sz;
                q.angle = outer->angle + p.angle;
                q.c = std::cos(q.angle * DegToRad);
                q.sn = std::sin(q.angle * DegToRad);
                double tx = p.tx, ty = p.ty, tz = p.tz;
                outer->Apply(tx, ty, tz);
                q.tx = tx;
                q.ty = ty;
                q.tz = tz;
                p = q;
            }
            for (const Event& e : b.events)
                Deliver(e, &p, depth + 1);
            m_pp.PPclose();
        }
    m_placing = outerBlock;
}
