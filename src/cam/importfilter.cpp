/*
 * Recognises programs of two foreign systems by marks in their text and prepares them before
 * loading. FilterProgram takes a file name through both filters: Detect reads the head of the file
 * and keeps its findings in the filter's members, and Convert acts on those members, so Detect has
 * to run first on the same object. ImportDinIso copies the program line by line with new F and S
 * numbers and supplies the name of the file to load. NCP_Filter checks statements and writes a
 * list that is not loaded. A failed DIN/ISO conversion refuses the program; a failed list is only
 * logged.
 */
#include "cam/importfilter.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <sys/stat.h>
#include <wx/filename.h>
#include <wx/intl.h>

#include "cam/camfile.h"
#include "cam/dxfparser.h"
#include "config/constants.h"
#include "config/errors.h"
#include "config/formatting.h"
#include "config/logging.h"
#include "config/regularfile.h"
#include "interp/textcontrol.h"
#include "machine/generalparams.h"

namespace {

// The detections read no more than this much of a file: their marks stand
// in its first lines, and a program of gigabytes without a line end must not
// be read whole to find that out.
constexpr long kDetectionHead = 1 << 20;

// A program of this size or more is refused (the program text's own limit),
// before any filter reads it.
constexpr uint64_t kMaxProgramSize = 0x80000000ull;

// One line of an open file without its line end, within the first
// kDetectionHead bytes of the file; false when the end of the file, or of
// that head, came before a line end.
bool ReadLine(std::FILE* f, std::string& line)
{
    line.clear();
    for (int c = std::getc(f); c != EOF; c = std::getc(f)) {
        if (c == '\n')
            return true;
        // Carriage returns are dropped wherever they stand, so files with CR LF and with LF line
        // ends compare alike.
        if (c != '\r')
            line += static_cast<char>(c);
        if (std::ftell(f) >= kDetectionHead)
            return false;
    }
    // The text read so far stays in `line` although the result is false; both detections use such
    // an unfinished last line.
    return false;
}

// std::string::compare throws when its position lies beyond the end, so the length is tested
// first. An empty line asked at position 1 gives false instead of an exception.
bool StartsAt(const std::string& s, size_t at, const char* what)
{
    return s.size() >= at && s.compare(at, std::strlen(what), what) == 0;
}

} // namespace

void ImportFilter::WriteLine(std::string& out, const char* text)
{
    out += text;
    out += '\n';
}

// --- ImportDinIso ------------------------------------------------------------

ImportDinIso::ImportDinIso(const wxString& fileName, ConstruCamDialog* dialog)
    : ImportFilter(fileName), m_outputName(fileName), m_dialog(dialog)
{
}

// The score is 20 for a known extension alone and 100 when the marks of the first and third line
// are both there. Only the marks set m_isConstruCam, so a file known by its extension passes
// through Convert unchanged.
int ImportDinIso::Detect()
{
    const wxString ext = wxFileName(m_fileName).GetExt().Upper();
    // A file that already carries the extension of the filter's output is not converted a second
    // time.
    if (ext == "CONVERTED")
        return 0;
    int score = (ext == "DIN" || ext == "NC" || ext == "TAP" || ext == "ISO") ? 20 : 0;
    std::FILE* f = RegularFile::OpenForReading(m_fileName);
    if (!f)
        return 0;
    std::string l1, l2, l3;
    const bool ok = ReadLine(f, l1) && ReadLine(f, l2);
    // The third line may be the last one and lack a line end, so the result is ignored here; the
    // first two must be complete.
    if (ok)
        ReadLine(f, l3);
    std::fclose(f);
    if (!ok)
        return 0;
    // Position 1 skips the first character of the line, whatever it is; the mark has to follow
    // directly behind it.
    const bool first = StartsAt(l1, 1, "ConstruCAM-3D");
    const bool third = StartsAt(l3, 1, "Export \"WinPC-NC / PC-NC\"") || StartsAt(l3, 1, "Export \"WinPC-NC Spec.Snnnn=Z\"");
    if (first && third) {
        const wxString out = ConvertedFileName(m_fileName);
        if (out.empty()) {
            // Nowhere safe to write: the program is loaded as it stands.
            LogMessage(0x13, "ConstruCam PP detected, no folder for the output");
            return score;
        }
        score = 100;
        m_isConstruCam = true;
        m_outputName = out;
        LogMessage(0x13, "ConstruCam PP detected, output=%s", static_cast<const char*>(out.utf8_str()));
    }
    return score;
}

// Finds the letter outside round brackets, takes the run of number characters behind it and
// replaces just that run; the rest of the line keeps its bytes. Only the first such word is
// changed. Example: "N10 F20 X5" with letter F, useOld and factor 60 reads 20, and the text of
// 1200 takes its place. Without useOld the old number and the factor do not matter, and `value` is
// written.
bool ImportDinIso::RewriteWord(std::string& line, char letter, bool useOld, double factor, double value, double* old)
{
    size_t i = 0;
    const size_t n = line.size();
    while (i < n) {
        if (line[i] == '(') {
            const size_t close = line.find(')', i + 1);
            // A bracket that is not closed makes the rest of the line a comment, so there is no
            // word left to find.
            if (close == std::string::npos)
                return false;
            i = close + 1;
            continue;
        }
        if (line[i] == letter)
            break;
        ++i;
    }
    if (i >= n)
        return false;
    const size_t start = i + 1;
    size_t end = start;
    // std::strchr also finds the zero that ends its own set, so a zero byte in the line would
    // count as a number character without the last test.
    while (end < n && (std::strchr("+-.0123456789", line[end]) != nullptr) && line[end] != 0)
        ++end;
    // The whole run must be one number (C locale), else it reads as 0.
    double v = 0;
    const char* b = line.data() + start;
    const char* e = line.data() + end;
    // std::from_chars accepts a minus sign but no plus sign, so a leading plus is stepped over.
    if (b < e && *b == '+')
        ++b;
    const auto r = std::from_chars(b, e, v);
    // Both tests are needed: for "1.2.3" the conversion succeeds with 1.2 but stops before the end
    // of the run, and the number counts as 0.
    if (r.ec != std::errc() || r.ptr != e)
        v = 0;
    if (old)
        *old = v;
    // Consecutive lines mostly carry the same F and S: the last two numbers
    // keep their text.
    struct Text {
        double value = 0;
        size_t len = 0; // 0: empty
        char chars[FormatFixedBufferSize];
    };
    // The two slots outlive the call, and each thread has its own pair, so no lock is needed.
    thread_local Text recent[2];
    thread_local int oldest = 0;
    const double wanted = useOld ? v * factor : value;
    Text* t = nullptr;
    // The bits are compared, not the values: 0 and -0 have different texts and must not share a
    // slot. The length test keeps an unused slot, whose value is 0, from matching a wanted 0.
    for (Text& r : recent)
        if (r.len > 0 && std::memcmp(&r.value, &wanted, sizeof wanted) == 0)
            t = &r;
    if (!t) {
        t = &recent[oldest];
        // The index flips between 0 and 1, so the slot filled longer ago is overwritten next. A
        // program that alternates between one F and one S number finds both texts ready from its
        // second round on.
        oldest ^= 1;
        t->value = wanted;
        t->len = FormatFixedChars(t->chars, wanted, 9, true);
    }
    line.replace(start, end - start, t->chars, t->len);
    return true;
}

// Asks for the options, then writes the rewritten copy to m_outputName. When the dialog is missing
// or declined, or no rewriting was chosen, nothing is written and the source itself becomes the
// output.
bool ImportDinIso::Convert(wxWindow* parent)
{
    if (m_isConstruCam) {
        ConstruCamChoice c;
        if (m_dialog && m_dialog->Show(parent, c)) {
            m_constantFeed = c.constantFeed;
            // A constant feed also needs the F words rewritten, and it wins when both options are
            // set, because RewriteWord is then called without useOld.
            m_rewriteFeed = c.replaceFeedMmPerS || m_constantFeed;
            m_feedValue = ParseDouble(c.feedText);
            if (m_constantFeed)
                GetGeneralParams().DefaultFeed = m_feedValue;
            m_constantSpindle = c.constantSpeed;
            m_spindleValue = ParseDouble(c.speedText);
            if (m_constantSpindle)
                GetGeneralParams().DefaultRPM = m_spindleValue;
        } else {
            m_isConstruCam = false;
        }
    }
    if (!m_isConstruCam || (!m_rewriteFeed && !m_constantSpindle)) {
        // Detect had already put the converted name here. It must go back to the source, or the
        // caller would load a file that this call did not write.
        m_outputName = m_fileName;
        return true;
    }
    TextControl text;
    int first = 0, last = 0;
    const int at = text.LoadFile(m_fileName);
    if (at <= 0 || !text.GetFileRange(at, first, last)) {
        m_error = "cannot read " + NarrowFileName(m_fileName);
        return false;
    }
    // The converted program is made again from its source at every load, so
    // it goes to its name without waiting for the disk.  It is written in
    // pieces of a size that stays in the processor's cache: one buffer of the
    // whole program costs more in fresh pages and copies than the writes.
    AtomicFile file;
    if (!file.Open(NarrowFileName(m_outputName), true, FileSync::Skip)) {
        m_error = file.Error();
        return false;
    }
    constexpr size_t kPiece = 1 << 20;
    std::string out;
    // A piece is written as soon as it reaches kPiece, so it can exceed that size by its last line
    // only. The 4096 spare bytes hold that line without a new allocation unless it is longer.
    out.reserve(kPiece + 4096);
    WriteLine(out, ("(" + std::string(Constants::AppName().utf8_str()) + " DinIso preprocessor for ConstruCAM)").c_str());
    text.GotoLine(first);
    std::string line;
    const char* t = nullptr;
    while (text.GetLineNumber() < last && text.NextLine(&t) > 0 && t) {
        // RewriteWord changes the line in place, so it works on a copy; the string keeps its
        // memory from line to line.
        line.assign(t);
        // The search for the letter is a cheap test that spares most other lines the call. The
        // factor 60 turns mm/s into mm/min: F25 becomes 1500.
        if (m_rewriteFeed && line.find('F') != std::string::npos)
            RewriteWord(line, 'F', !m_constantFeed, 60.0, m_feedValue);
        if (m_constantSpindle && line.find('S') != std::string::npos)
            RewriteWord(line, 'S', false, 1.0, m_spindleValue);
        out += line;
        out += '\n';
        if (out.size() >= kPiece) {
            if (!file.Write(out))
                break;
            out.clear();
        }
    }
    if (!file.Write(out) || !file.Commit()) {
        m_error = file.Error();
        return false;
    }
    return true;
}

// --- NCP_Filter --------------------------------------------------------------

NCP_Filter::NCP_Filter(const wxString& fileName) : ImportFilter(fileName), FileParser(), m_outputName(fileName) {}

// Searches each line of the head for the mark, at any position. Without a name for the list the
// file counts as not recognised, since the check would have nowhere to put its result.
int NCP_Filter::Detect()
{
    std::FILE* f = RegularFile::OpenForReading(ImportFilter::m_fileName);
    if (!f)
        return 0;
    std::string line;
    bool found = false;
    for (;;) {
        const bool complete = ReadLine(f, line);
        // The line is searched before `complete` is looked at, so a mark in a last line without a
        // line end is found too.
        if (line.find("IMF_PBL_V1.0") != std::string::npos) {
            found = true;
            break;
        }
        if (!complete)
            break;
    }
    std::fclose(f);
    if (!found)
        return 0;
    const wxString out = ConvertedFileName(ImportFilter::m_fileName);
    if (out.empty())
        return 0;
    m_detected = true;
    m_outputName = out;
    LogMessage(0x13, "Isel NCP file detected, output=%s", static_cast<const char*>(out.utf8_str()));
    return 100;
}

// Each modal group has one bit for the current statement, so a second word of the same group is an
// error. The shift limits n to 0..31.
void NCP_Filter::SetGroup(int n)
{
    if (m_groups & (1u << n))
        RaiseError(ERR_MULTIPLE_G);
    m_groups |= 1u << n;
}

// Delivers the next word of the line as a letter and a number, and false with letter 0 at the line
// end. A keyword is turned into the letter and number of its table entry, and no number is read
// from the text for it.
bool NCP_Filter::ReadWord(char& letter, double& value)
{
    SkipBlanksAndComments();
    if (IsEndOfLine()) {
        letter = 0;
        value = 0;
        return false;
    }
    letter = ReadAddressLetter();
    struct Keyword {
        char letter;
        const char* rest;
        char as;
        double value;
    };
    static const Keyword table[] = {
        {'C', "OOLANT", 'M', 0},  {'C', "CWHLXABS", 'G', 33}, {'C', "WHLXABS", 'G', 22}, {'C', "CWABS", 'G', 3},
        {'C', "WABS", 'G', 2},    {'F', "ASTVEL", 'V', 0},    {'F', "ASTABS", 'G', 0},   {'G', "ETTOOL", 'M', 6},
        {'I', "MF_PBL", '%', 0},  {'M', "OVEABS", 'G', 1},    {'P', "LANE", 'G', 17},    {'S', "PINDLE", 'M', 3},
        {'V', "EL", 'F', 0},
    };
    // The first letter has been consumed already, so the table holds only the rest: "PLANE" is P
    // plus "LANE" and comes back as G 17. Trying one entry after another relies on MatchKeyword
    // leaving the position alone when it does not match.
    for (const Keyword& k : table) {
        if (k.letter == letter && MatchKeyword(k.rest)) {
            letter = k.as;
            value = k.value;
            return true;
        }
    }
    value = ReadReal();
    return true;
}

// Checks the words of one line without executing them. The bits in m_letters and m_groups belong
// to this statement only, which is why both are cleared first.
void NCP_Filter::ReadStatement()
{
    m_letters = 0;
    m_groups = 0;
    char letter = 0;
    double value = 0;
    while (ReadWord(letter, value)) {
        switch (letter) {
        case '%':
            // The first start mark ends the statement at once, so the rest of its line, such as
            // the version behind "IMF_PBL", is not parsed. Convert then sets m_percentLine, which
            // makes a later mark an error.
            if (m_percentLine < 0) {
                m_percentSeen = true;
                return;
            }
            RaiseError(ERR_UNEXPECTED_CHAR);
        case 'N':
            // N has to come before the recorded words: a letter noted earlier in the statement,
            // another N included, makes it an error.
            if (m_letters != 0)
                RaiseError(ERR_N_NOT_ALLOWED);
            SetLetter('N');
            break;
        case 'G': {
            // Converting a double outside the range of int is undefined in C++, so such values and
            // non-finite ones become 0 first.
            const double t = std::isfinite(value) && std::fabs(value) < 2e9 ? value : 0;
            // The fraction is cut off and the low byte is read as a signed number: 17.9 gives 17,
            // while 200 gives -56, which matches no code and ends as an unknown G.
            const int n = static_cast<int8_t>(static_cast<uint8_t>(static_cast<int>(t) & 0xFF));
            static const int motion[] = {0, 1, 2, 3, 4, 28, 52, 63, 65, 66, 73, 74, 79, 80, 81,
                                         82, 83, 84, 85, 86, 87, 88, 89, 92};
            bool isMotion = false;
            for (int m : motion)
                isMotion = isMotion || m == n;
            if (isMotion) {
                // The letter G is recorded only for codes of the motion list. "G1 G17 G90"
                // therefore passes, "G1 G2" does not, and "G17 G18" is refused by SetGroup.
                if (HasLetter('G'))
                    RaiseError(ERR_MULTIPLE_G);
                SetLetter('G');
            } else if (n == 17 || n == 18 || n == 19) {
                SetGroup(3);
            } else if (n == 90 || n == 91) {
                SetGroup(12);
            } else {
                RaiseError(ERR_UNKNOWN_G);
            }
            break;
        }
        case 'M': {
            if (HasLetter('M'))
                RaiseError(ERR_MULTIPLE_M);
            SetLetter('M');
            const double t = std::isfinite(value) && std::fabs(value) < 2e9 ? value : 0;
            const int n = static_cast<int>(t);
            if (n < 3 || n > 9)
                RaiseError(ERR_UNKNOWN_M);
            break;
        }
        case 'S':
            if (HasLetter('S'))
                RaiseError(ERR_MULTIPLE_S);
            SetLetter('S');
            break;
        case 'T':
            if (HasLetter('T'))
                RaiseError(ERR_MULTIPLE_T);
            SetLetter('T');
            break;
        case 'F':
            break;
        case 'P':
        case 'D':
        case 'Q':
        case 'R':
            // Repeats of these letters are allowed; the record only serves the rule that N comes
            // first.
            SetLetter(letter);
            break;
        case 'A': case 'B': case 'C': case 'H': case 'I': case 'J':
        case 'K': case 'U': case 'W': case 'X': case 'Y': case 'Z':
            break;
        default:
            RaiseError(ERR_VAR_NOT_SUPPORTED);
        }
    }
}

// Runs ReadStatement over the whole program and collects the result in memory. An error is noted
// in the list and the check goes on with the next line, so one bad statement does not hide those
// behind it.
bool NCP_Filter::Convert(wxWindow*)
{
    if (!m_detected) {
        m_outputName = ImportFilter::m_fileName;
        return true;
    }
    NewMainFile(ImportFilter::m_fileName);
    m_percentLine = -1;
    m_percentSeen = false;
    ClearError();
    std::string out;
    do {
        try {
            ReadStatement();
        } catch (const Error_t&) {
            out += "Error";
        }
        // ReadStatement only raises the flag; the line number is stored here, and the flag is
        // cleared so that the mark is listed once.
        if (m_percentSeen) {
            m_percentLine = GetLineNumber();
            m_percentSeen = false;
            WriteLine(out, "%");
        }
    } while (NextLine());
    // The list is nobody's program: it never replaces an existing file (a
    // conversion of another program of the same base name, for one).
    return WriteFileAtomic(NarrowFileName(m_outputName), out, false, &m_error);
}

// --- the chain ---------------------------------------------------------------

ProgramLoad FilterProgram(const wxString& fileName, ConstruCamDialog& dialog, wxWindow* parent)
{
    ProgramLoad r;
    struct stat st;
    // A file that stat cannot read is not refused here; it goes on to the filters, whose
    // detections return 0 when it cannot be opened.
    if (::stat(NarrowFileName(fileName).c_str(), &st) == 0 && static_cast<uint64_t>(st.st_size) >= kMaxProgramSize) {
        r.ok = false;
        r.reason = std::string(_("the file is 2 GiB or larger").utf8_str());
        return r;
    }
    ImportDinIso din(fileName, &dialog);
    if (din.Detect() != 0 && !din.Convert(parent)) {
        r.ok = false;
        r.reason = "ConstruCam conversion failed: " + din.GetError();
        return r;
    }
    // This is the converted copy or, when nothing was rewritten, the opened file itself.
    r.fileToLoad = din.GetOutputFileName();
    // The check reads the file that was opened, not the output of the first filter, and its result
    // leaves fileToLoad as it is.
    NCP_Filter ncp(fileName);
    if (ncp.Detect() != 0 && !ncp.Convert(parent))
        LogMessage(0x404, "Isel NCP check not written: %s", ncp.GetError().c_str());
    return r;
}
