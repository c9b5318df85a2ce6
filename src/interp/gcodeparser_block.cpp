// The block reader: words, keywords and variable assignments of one line.
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <wx/intl.h>

#include "config/configfiles.h"
#include "config/formatting.h"
#include "config/logging.h"
#include "config/messages.h"
#include "config/paths.h"
#include "config/regularfile.h"
#include "interp/evaluator.h"
#include "interp/execshared.h"
#include "interp/gcodeparser.h"
#include "interp/numconv.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/frontend.h"
#include "motion/machinestate.h"

using interp::RoundInt;
using interp::TruncInt;

namespace {

// Reads one line of program text into the block record that the executors work from. SetVariable
// loops over ReadWord, which returns an address letter or a keyword code with its index and value,
// and files the result in the letter, keyword and modal-group bits. Reading is not passive: many
// words go to the interpreter's state and the target at once, in the order written, so a later
// error does not take them back. Radius compensation is the exception and waits for the end of the
// block. The LOGFILE name is parsed here as well, and OpenLogFile opens the file.
constexpr int kPlasmaCutter = 5;

// An empty string is passed through untranslated, since gettext catalogues keep their header under
// the empty key and a lookup could return it.
wxString Translate(const wxString& s) { return s.empty() ? s : wxGetTranslation(s); }

// The M numbers the reader lets through; a new M code has to be added here as well, or its block
// ends with ERR_UNKNOWN_M before it is executed.
bool IsKnownMCode(int m)
{
    if (m >= 0 && m <= 11)
        return true;
    switch (m) {
    case 14: case 15: case 30: case 41: case 42: case 43: case 44: case 46: case 47:
    case 50: case 51: case 53: case 60: case 61: case 66: case 98: case 99:
        return true;
    default:
        return false;
    }
}

// The code of a G, M or L word: its whole part; -1 (no code) beyond the int
// range; a word that is no number raises -1008.
int WordCode(FileParser& r, double value)
{
    if (!std::isfinite(value))
        r.RaiseError(ERR_NUMBER_RANGE);
    // A fraction is dropped, so G54.1 is read as G54. The -1 matches no accepted code, so callers
    // end in their own error for it.
    return interp::FitsTruncInt(value) ? TruncInt(value) : -1;
}

} // namespace

// Codes of one group exclude each other within a block: G54 sets bit 0, and a G55 after it finds
// the bit set and raises. SetVariable clears the bits for the next block.
void GCodeParser::UseModalGroup(int group)
{
    unsigned bit = 1u << group;
    if (m_modalGroups & bit)
        RaiseError(ERR_MULTIPLE_G);
    m_modalGroups |= bit;
}

// Passes a word without an index on: to the interpreter's own state, which later expressions read,
// and as a command to the target. The value goes out as given, so a caller that wants it converted
// must do so first, as the F word does.
void GCodeParser::SendWord(char letter, double value)
{
    if (m_parserState)
        m_parserState->SetAxisVar(letter, value);
    if (m_target)
        m_target->AddCmd(NcCommand(letter, -1, value));
}

void GCodeParser::SendVariable(char letter, int index, double value)
{
    if (m_parserState)
        m_parserState->SetVarByWord(letter, index, value);
    if (m_target)
        m_target->AddCmd(NcCommand(letter, index, value));
}

// The target gets the command for any M number; the interpreter's state mirrors the flag for 50,
// 51 and 53 alone.
void GCodeParser::SendModeM(int m, bool flag)
{
    if (m_target)
        m_target->AddCmd(NcCommand('M', m, 0.0, flag));
    if (!m_parserState)
        return;
    if (m == 50)
        m_parserState->SetModalFlag(MODE_FEED_LOCK, flag);
    else if (m == 51)
        m_parserState->SetModalFlag(MODE_SPINDLE_LOCK, flag);
    else if (m == 53)
        m_parserState->SetModalFlag(MODE_DEFERRED_STOP, flag);
}

// Tells an assignment from a plain number. True means that index is set and the cursor stands on
// "=", which the caller still has to consume; false means that value holds the number read. "P3="
// gives index 3, "P3" gives value 3.
bool GCodeParser::ReadAssignTarget(int& index, double& value)
{
    if (CurrentChar() == '[') {
        index = ReadIndex(*this);
        if (CurrentChar() != '=')
            RaiseError(ERR_UNEXPECTED_CHAR);
        return true;
    }
    double v = ReadReal();
    if (m_lineOk && CurrentChar() == '=') {
        int n = RoundInt(v);
        if (n < 0)
            RaiseError(ERR_NO_NEGATIVE);
        // As for "[" index "]": no variable lies beyond #999, and a value
        // stored there would be dropped.
        if (!interp::FitsRoundInt(v) || n > 999)
            RaiseError(ERR_INDEX_RANGE);
        // Rounding tolerates tiny errors in the number: 5.00001 is index 5, while 5.2 is 0.2 away
        // from 5 and raises.
        if (std::fabs(v - n) > 0.0001)
            RaiseError(ERR_NO_DECIMAL_POINT);
        index = n;
        return true;
    }
    value = v;
    return false;
}

// Answers whether "=" with a 0 or 1 follows, not which of the two it was. The cursor moves past
// the number.
bool GCodeParser::ReadSwitchState()
{
    if (CurrentChar() != '=')
        return false;
    NextChar();
    const double v = ReadNumber(false, false);
    return m_lineOk && (v == 0 || v == 1);
}

void GCodeParser::ExpectSemicolon()
{
    SkipBlanks();
    if (CurrentChar() != ';')
        RaiseError(ERR_SEMICOLON_EXPECTED);
    NextChar();
    SkipBlanks();
}

// The result lands in m_condition, which UNTIL uses too, so it holds the condition of the last IF
// or UNTIL read. THEN must stand on the same line.
void GCodeParser::ParseIf()
{
    SkipBlanks();
    ParseCondition(*this, m_condition);
    SkipBlanks();
    if (!MatchKeyword("THEN"))
        RaiseError(ERR_MISSING_THEN);
}

void GCodeParser::ParseCall()
{
    SkipBlanksAndComments();
    wxString text = ReadQuotedString();
    size_t at = text.find('@');
    if (at == wxString::npos) {
        m_label = "$mode";
        m_callFile = text;
    } else {
        m_label = text.substr(0, at);
        m_callFile = text.substr(at + 1);
    }
}

void GCodeParser::ParseSkip()
{
    SkipBlanksAndComments();
    if (!ReadIdentifier(m_label))
        RaiseError(ERR_MISSING_SKIP_LABEL);
}

// ASKMULTI takes four strings parted by semicolons, in the order title, image, text, message; the
// other prompts take the message alone.
void GCodeParser::ParseAsk(int code)
{
    SkipBlanks();
    if (code != KW_ASKMULTI) {
        m_message = Translate(ReadQuotedString());
        return;
    }
    wxString title = Translate(ReadQuotedString());
    m_askTitle = title.empty() ? wxGetTranslation("Please confirm") : title;
    ExpectSemicolon();
    m_askImage = ReadQuotedString();
    ExpectSemicolon();
    m_askText = Translate(ReadQuotedString());
    ExpectSemicolon();
    m_message = Translate(ReadQuotedString());
    // The values follow the strings on the line, first those for the text and then those for the
    // message, so these two calls must keep their order.
    FillPlaceholders(m_askText);
    FillPlaceholders(m_message);
}

// Replaces %d and %f from left to right, reading one "; expression" from the line for each. With
// "Tool %d" and "; 3.0" the text becomes "Tool 3". Another character after "%", or a "%" at the
// end, raises, so a literal percent sign is not possible.
void GCodeParser::FillPlaceholders(wxString& text)
{
    size_t pos = 0;
    // The search position need not advance: the formatted number holds no "%", so the next find
    // moves on to the next placeholder.
    while ((pos = text.find('%', pos)) != wxString::npos) {
        if (pos + 1 >= text.length())
            RaiseError(ERR_FORMAT_SPEC);
        ExpectSemicolon();
        double v = ReadExpression(*this);
        wxUniChar kind = text[pos + 1];
        if (kind == 'd')
            text.Replace("%d", IntToString(TruncWhole(*this, v)), false);
        else if (kind == 'f')
            text.Replace("%f", FormatFixed(v, 9, true), false);
        else
            RaiseError(ERR_FORMAT_SPEC);
    }
}

// Borrows the fields of PRINT: m_message carries the file name and m_printToLog the mode, 0 when
// it is left out. OpenLogFile checks the mode, and must run before another PRINT or LOGFILE is
// parsed.
void GCodeParser::ParseLogfile()
{
    SkipBlanks();
    m_message = ReadQuotedString();
    m_printToLog = 0;
    if (ReadSeparator(*this))
        m_printToLog = ReadInteger();
}

namespace {

// The files of the log folder that the program writes itself: its log, the
// log's shrinking copy, the teach-in log, the facing wizard's program, the
// record of the imported drawings and the exported parameter sets of the
// desktop icons.
constexpr const char* kKeptLogFolderFiles[] = {"log.txt", "log.tmp", "TeachLog.txt", "planen.nc",
                                               "ImportedPrograms.txt"};

// Names compare without regard to case. The .ini rule holds for the folder itself: "Tools.INI" is
// kept, "sub/tools.ini" is not.
bool IsKeptLogFolderFile(const wxString& relative)
{
    for (const char* kept : kKeptLogFolderFiles)
        if (relative.CmpNoCase(kept) == 0)
            return true;
    return relative.Find('/') == wxNOT_FOUND && relative.Lower().EndsWith(".ini");
}

// The open file `st` is one that the program keeps: a file of the
// configuration folder or a kept file of the log folder, whatever its name.
bool IsKeptFile(const struct stat& st, const wxString& folder)
{
    // Compared by device and inode rather than by path, so another spelling of the name or a hard
    // link still matches. Kept files that do not exist are passed over.
    std::vector<wxString> kept;
    for (ParaFile* f : {&ParameterTableFile, &VariableTableFile, &ToolTableFile, &MappingTableFile,
                        &GuiSettingsFile, &HotkeysFile, &UsersFile, &SpindleMappingFile, &LogicArrayFile,
                        &ModbusTableFile, &StorageFile, &DealerFile})
        kept.push_back(f->GetName());
    for (const char* name : kKeptLogFolderFiles)
        kept.push_back(folder + "/" + name);
    for (const wxString& path : kept) {
        struct stat k;
        if (!path.empty() && ::stat(path.fn_str(), &k) == 0 && k.st_dev == st.st_dev && k.st_ino == st.st_ino)
            return true;
    }
    return false;
}

// Where the open file `fd` lies, relative to the real path of `folder`, as
// the system names it; false when that is outside the folder.  Without the
// system's names of open files the checks made before the open hold.
bool OpenFileStaysInFolder(int fd, const wxString& folder, wxString& relative)
{
    char buf[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    if (n <= 0)
        return true;
    // readlink does not terminate the text, which is why one byte of the buffer was held back.
    buf[n] = 0;
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::canonical(std::filesystem::path(folder.utf8_string()), ec);
    if (ec)
        return false;
    const std::filesystem::path rel = std::filesystem::path(buf).lexically_relative(base);
    if (rel.empty() || *rel.begin() == ".." || rel == ".")
        return false;
    relative = wxString::FromUTF8(rel.generic_string());
    return true;
}

} // namespace

// Opens the file named by LOGFILE: mode 0 empties an existing file, mode 1 appends. The name is
// checked at any level, but the file is opened only when TargetLevel is above 0.
void GCodeParser::OpenLogFile()
{
    ProgramLogFile& log = GetProgramLogFile();
    if (log.IsOpen())
        RaiseError(ERR_LOGFILE_ALREADY_OPEN);
    if (m_printToLog != 0 && m_printToLog != 1)
        RaiseError(ERR_NUMBER_RANGE);
    const bool append = m_printToLog == 1;
    // The name stays in the folder of the program's log files ("%appdata%"
    // names it; a relative name is taken there too), and never names a
    // file that the program keeps there itself.
    const wxString folder = Paths::GetLogDir();
    wxString name = m_message;
    // "%appdata%/run.txt" becomes the folder's full path plus "/run.txt", and the step below cuts
    // the folder off again, so the checks see "run.txt" as if it had been written that way.
    name.Replace("%appdata%", folder);
    if (name.StartsWith(folder + "/"))
        name = name.Mid(folder.length() + 1);
    wxString relative;
    // The real path counts: a link in the folder may lead out of it, or to
    // one of the kept files.
    wxString real;
    if (!interp::StaysInFolder(name, &relative) || IsKeptLogFolderFile(relative) ||
        !interp::RealPathStaysInFolder(folder, folder + "/" + relative, &real) || IsKeptLogFolderFile(real)) {
        // The detail names the file as the program wrote it, not the path built from it.
        m_errorDetail = m_message;
        RaiseError(ERR_LOGFILE_OPEN);
    }
    if (TargetLevel() > 0) {
        // Opened without following a link and without waiting for a reader,
        // then checked on the open file itself: a regular file with this one
        // name, in the folder, none of the kept files.  Only then is it
        // emptied.
        const wxString path = folder + "/" + relative;
        const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | (append ? O_APPEND : 0);
        const int fd = RegularFile::Open(std::string(path.fn_str()), flags, 0644);
        if (fd < 0) {
            m_errorDetail = m_message;
            RaiseError(ERR_LOGFILE_OPEN);
        }
        struct stat st;
        wxString where;
        // The order matters: ftruncate comes last, so a file that fails one of the checks before
        // it keeps its contents. The "w" of fdopen does not empty a file, so this call has to.
        const bool ok = fstat(fd, &st) == 0 && st.st_nlink == 1 && !IsKeptFile(st, folder) &&
                        OpenFileStaysInFolder(fd, folder, where) && !IsKeptLogFolderFile(where) &&
                        (append || ftruncate(fd, 0) == 0);
        FILE* f = ok ? fdopen(fd, append ? "a" : "w") : nullptr;
        // Without a stream nobody else owns the descriptor, so it is closed here; after a
        // successful fdopen it belongs to the stream.
        if (!f) {
            ::close(fd);
            m_errorDetail = m_message;
            RaiseError(ERR_LOGFILE_OPEN);
        }
        log.file = f;
        log.failed = false;
    }
}

// The first character is consumed as an address letter and keywords are matched by the rest, such
// as R and "ETURN". Keywords are tried before numbers, since their first letters are addresses as
// well. An index of -1 means that the word had none.
bool GCodeParser::ReadWord(char& letter, int& index, double& value)
{
    index = -1;
    letter = 0;
    value = 0.0;
    SkipBlanksAndComments();
    if (IsEndOfLine())
        return false;
    char c = ReadAddressLetter();
    // A number out of range does not stop the reading here; any other error already noted for the
    // line does.
    if (!m_lineOk && m_errorCode != ERR_NUMBER_RANGE)
        return false;
    letter = c;
    switch (c) {
    case 'R':
        // RETURN is handed on as M99, so SetVariable and the executors need no case of their own
        // for it.
        if (MatchKeyword("ETURN")) {
            letter = 'M';
            value = 99;
            SkipBlanksAndComments();
            return true;
        }
        if (MatchKeyword("EPEAT=")) {
            letter = KW_REPEAT;
            value = ReadExpression(*this);
            return true;
        }
        if (MatchKeyword("EWIND")) {
            letter = KW_REWIND;
            return true;
        }
        break;
    case '#': {
        char n = CurrentChar();
        // Inputs can be read in expressions but not assigned, so "#I" at the start of a word is an
        // error.
        if (n == 'I')
            RaiseError(ERR_ASSIGN_INPUT);
        if (n == 'O') {
            NextChar();
            letter = KW_OUTPUT;
        } else {
            letter = KW_ASSIGN;
        }
        double unused = 0;
        if (!ReadAssignTarget(index, unused))
            RaiseError(ERR_INDEX_EXPECTED);
        break;
    }
    case 'P':
        if (MatchKeyword("RINT")) {
            LogMessage(36, "PRINT...");
            letter = KW_PRINT;
            SkipBlanks();
            if (CurrentChar() == '>') {
                NextChar();
                if (CurrentChar() != '1')
                    RaiseError(ERR_PRINT_REDIRECT);
                NextChar();
                m_printToLog = 1;
                ExpectSemicolon();
            } else {
                m_printToLog = 0;
            }
            m_message = ReadPrintArgs(*this);
            return true;
        }
        // "P=5" has no index and goes straight to the common "=" handling below. "P3=5" gets index
        // 3 first and then arrives there too, while "P5" is complete here.
        if (CurrentChar() != '=') {
            double v = 0;
            if (!ReadAssignTarget(index, v)) {
                value = v;
                return true;
            }
            // The indexed P words run from P0 to P9, although ReadAssignTarget itself accepts up
            // to 999.
            if (index > 9) {
                index = -1;
                RaiseError(ERR_INDEX_RANGE);
            }
        }
        break;
    default:
        break;
    }

    if (CurrentChar() == '=') {
        if (letter == KW_OUTPUT) {
            if (index < 1 || index > 999)
                RaiseError(ERR_INDEX_RANGE);
            const char* at = GetCursor();
            if (!ReadSwitchState())
                RaiseError(ERR_SWITCH_STATE);
            value = at[1] == '1' ? 1.0 : 0.0;
            return true;
        }
        // After "=" a whole formula is allowed, so "X=#1+2" is evaluated here, for addresses and
        // for variable assignments alike.
        NextChar();
        value = ReadExpression(*this);
        return true;
    }

    switch (c) {
    case 'A': {
        static const struct {
            const char* rest;
            int code;
        } ask[] = {{"SKBOOL", KW_ASKBOOL}, {"SKINT", KW_ASKINT}, {"SKFLT", KW_ASKFLT},
                   {"SKMULTI", KW_ASKMULTI}, {"SKVAL", KW_ASKVAL}};
        for (const auto& a : ask) {
            if (MatchKeyword(a.rest)) {
                letter = static_cast<char>(a.code);
                ParseAsk(a.code);
                return true;
            }
        }
        break;
    }
    case 'C':
        if (MatchKeyword("ALL")) {
            letter = KW_CALL;
            ParseCall();
            return true;
        }
        if (MatchKeyword("LS")) {
            letter = KW_CLS;
            return true;
        }
        break;
    case 'E':
        if (MatchKeyword("NDIF")) {
            letter = KW_ENDIF;
            return true;
        }
        if (MatchKeyword("LSE")) {
            letter = KW_ELSE;
            return true;
        }
        if (MatchKeyword("XIT")) {
            letter = KW_EXIT;
            return true;
        }
        break;
    case 'I':
        if (MatchKeyword("F")) {
            letter = KW_IF;
            ParseIf();
            return true;
        }
        break;
    case 'L':
        if (MatchKeyword("OGFILE")) {
            letter = KW_LOGFILE;
            ParseLogfile();
            return true;
        }
        break;
    case 'N':
        if (MatchKeyword("EXT")) {
            letter = KW_NEXT;
            return true;
        }
        break;
    case 'Q':
        if (MatchKeyword("UIET")) {
            letter = KW_QUIET;
            return true;
        }
        break;
    case 'S':
        if (MatchKeyword("KIP")) {
            letter = KW_SKIP;
            ParseSkip();
            return true;
        }
        break;
    case 'U':
        if (MatchKeyword("NTIL")) {
            letter = KW_UNTIL;
            SkipBlanksAndComments();
            ParseCondition(*this, m_condition);
            return true;
        }
        break;
    default:
        break;
    }
    // Address words without "=" take plain numbers, not formulas.
    value = ReadReal();
    return true;
}

// Sorts a G code by when it acts. Motion and other one-per-block codes are noted in m_gCode for
// the executor, while modal switches such as G20, G54 or G90 are carried out as soon as they are
// read.
void GCodeParser::HandleGWord(double value)
{
    int g = WordCode(*this, value);
    switch (g) {
    case 0: case 1: case 2: case 3: case 4: case 10: case 28: case 52: case 63: case 65: case 66:
    case 73: case 74: case 79: case 80: case 81: case 82: case 83: case 84: case 85: case 86:
    case 87: case 88: case 89: case 92:
        if (IsLetterSet('G'))
            RaiseError(ERR_MULTIPLE_G);
        m_gCode = g;
        SetWordFlag('G');
        // Of these codes, G0 to G4 and the drilling cycles are also sent on as a G word, unless
        // m_skipTool is set.
        if (!m_skipTool && (g <= 4 || IsDrillCycle(g))) {
            LogMessage(34, "SetVariable() G=%d", g);
            SendWord('G', g);
        }
        break;
    case 17: case 18: case 19:
        UseModalGroup(3);
        // G17, G18 and G19 become plane 0, 1 and 2.
        m_plane = g - 17;
        break;
    case 20: case 21:
        UseModalGroup(11);
        SetInchMode(g == 20);
        break;
    case 40:
        UseModalGroup(4);
        SetRadiusComp(40);
        break;
    case 41: case 42:
        // Comes before the group check and before the code is noted, so a refusal leaves no
        // pending compensation behind.
        CheckRadiusCompOff(false);
        UseModalGroup(4);
        // Switched on once the whole block is read, so that a D word anywhere
        // in the block gives the radius.
        m_pendingRadiusComp = g;
        break;
    case 43: case 49:
        UseModalGroup(6);
        SetToolLengthComp(g == 43);
        break;
    case 50:
        UseModalGroup(20);
        SetScaling(false);
        break;
    case 51: case 68:
        // G51 and G68 need other words of the block, so they wait for the executor. They take both
        // their modal group and the block's G place: "G68 G1" raises in either order.
        UseModalGroup(g == 51 ? 20 : 21);
        if (IsLetterSet('G'))
            RaiseError(ERR_MULTIPLE_G);
        m_gCode = g;
        SetWordFlag('G');
        break;
    case 53:
        m_nonModalG53 = true;
        m_g53Move = false;
        // The offset in force is noted before SelectWorkOffset below selects another: number 2 is
        // kept as code 55. Without a state, 53 is kept.
        m_prevOffsetCode = (m_parserState ? m_parserState->GetCurrTransNum() : 0) + 53;
        LogMessage(0x803, "ParseLine G53");
        [[fallthrough]];
    case 54: case 55: case 56: case 57: case 58: case 59:
        UseModalGroup(0);
        LogMessage(0x8003, "SetOffset code=%d", g);
        SelectWorkOffset(g);
        m_offsetIndex = g - 53;
        ReadbackPos();
        break;
    case 61: case 62: case 64:
        UseModalGroup(7);
        // G62 is treated like G64; G61 alone turns continuous path mode off.
        SetPathMode(g != 61);
        break;
    case 69:
        UseModalGroup(21);
        SetRotation(false);
        break;
    case 90: case 91:
        UseModalGroup(12);
        SetAbsoluteMode(g == 91);
        break;
    // Accepted without any effect, so programs that contain them still run.
    case 71: case 94: case 97:
        break;
    default:
        RaiseError(ERR_UNKNOWN_G);
    }
}

// `before` holds the flags of the words already read, N left out. An L word therefore has to come
// first in its block, apart from "G10 L2", where the G word stands in front.
void GCodeParser::HandleLWord(double value, unsigned before)
{
    m_lCode = WordCode(*this, value);
    if (m_parserState)
        m_parserState->SetAxisVar('L', value);
    if (before) {
        // Only the G10 form may share the line.
        if (m_lCode == 2 && m_gCode == 10) {
            SetWordFlag('L');
            return;
        }
        RaiseError(ERR_L_NOT_ALLOWED);
    }
    switch (m_lCode) {
    case 0: case 47: case 48: case 49: case 51: case 52: case 53:
        SetWordFlag('L');
        // For these codes the position is synchronised while the block is still being read, before
        // the words behind the L word.
        SyncPosition();
        break;
    case 2:
        if (m_gCode == 10)
            break;
        [[fallthrough]];
    default:
        RaiseError(ERR_UNKNOWN_L);
    }
}

// Clears the flag sets but not m_gCode, m_mCode or the cycle values, which keep what an earlier
// block left. Whether a code belongs to this block is told by its letter or keyword flag.
void GCodeParser::SetVariable()
{
    m_letters = 0;
    m_keywords = 0;
    m_modalGroups = 0;
    m_pendingRadiusComp = 0;
    m_thcVoltageGiven = false;
    const GeneralParams& gp = GetGeneralParams();
    char letter;
    int index;
    double value;
    while (ReadWord(letter, index, value)) {
        switch (letter) {
        case 'N':
            // N must be the first word. Since it sets its own flag, a second N in the block raises
            // here as well.
            if (m_letters || m_keywords)
                RaiseError(ERR_N_NOT_ALLOWED);
            if (m_parserState)
                m_parserState->SetAxisVar('N', value);
            SetWordFlag('N');
            break;
        case 'G':
            HandleGWord(value);
            break;
        case 'M':
            if (IsLetterSet('M'))
                RaiseError(ERR_MULTIPLE_M);
            m_mCode = WordCode(*this, value);
            SetWordFlag('M');
            if (m_parserState)
                m_parserState->SetAxisVar('M', value);
            if (!IsKnownMCode(m_mCode))
                RaiseError(ERR_UNKNOWN_M);
            break;
        case 'S': {
            if (IsLetterSet('S'))
                RaiseError(ERR_MULTIPLE_S);
            // The order is replacement, tool limit, machine range. With a tool limit of 24000,
            // S30000 becomes 24000 before the range check; a limit of 0 means none. S0 is not
            // replaced, so it stays a zero speed.
            if (value != 0 && m_replaceS)
                value = gp.DoReplaceS ? gp.ReplaceSby : m_toolDefaultS;
            if (m_toolMaxRpm != 0 && value > m_toolMaxRpm) {
                value = m_toolMaxRpm;
                Print(wxString::Format(wxGetTranslation("S limited to max. RPM of tool = %f"), value));
            }
            CheckWordRange('S', value, gp.MinS, gp.MaxS);
            if (m_target)
                m_target->AddCmd(NcCommand('S', -1, value));
            break;
        }
        case 'T':
            if (IsLetterSet('T'))
                RaiseError(ERR_MULTIPLE_T);
            CheckWordRange('T', value, 0, 99999999);
            break;
        case 'F': {
            // While feeds are replaced the word is dropped whole: no conversion, no range check
            // and nothing sent.
            if (m_replaceF)
                break;
            const MachineParams& mp = GetMachineParams();
            // Converted first, because the limits and the value sent are in converted units: with
            // a factor of 25.4, F10 is checked and sent as 254. The factor 60 turns the per-second
            // limits into per-minute ones.
            value *= m_unitFactor;
            CheckWordRange('F', value, mp.MinFeed * 60, mp.MaxFeed * 60);
            SendWord('F', value);
            break;
        }
        case 'H':
            CheckWordRange('H', value, 0, 3600);
            SendWord('H', value);
            break;
        case 'I': case 'J': case 'K':
            // The word is sent as written, while the arc data below takes the converted value.
            SendWord(letter, value);
            SetArcWord(letter, value * m_unitFactor);
            break;
        case 'R':
            m_cycleR = value * m_unitFactor;
            // The distance mode is noted with R as it stands at this word, because a later G90 or
            // G91 must not change its meaning.
            m_cycleRIncremental = m_incremental;
            // In an arc R is the radius, otherwise a plain word. The choice rests on m_gCode as it
            // stands when R is reached.
            if (m_gCode == 2 || m_gCode == 3) {
                SetArcWord('R', value * m_unitFactor);
            } else {
                SendWord('R', value);
                SetWordFlag('R');
            }
            break;
        case 'L':
            HandleLWord(value, (m_letters & ~LetterBit('N')) | m_keywords);
            break;
        case 'P':
            SetWordFlag('P');
            if (index >= 0)
                SendVariable('P', index, value);
            else
                SendWord('P', value);
            break;
        case 'D':
            // An ignored D leaves neither a flag nor a command.
            if (gp.IgnoreD)
                break;
            SetWordFlag('D');
            SendWord('D', value);
            break;
        case 'Q':
            m_cycleQ = value * m_unitFactor;
            SetWordFlag('Q');
            SendWord('Q', value);
            break;
        case 'O':
            RaiseError(ERR_O_NOT_ALLOWED);
        case 'V':
            if (gp.MachineType == kPlasmaCutter) {
                // The upper limit follows the divider setting: a divider of 50 allows up to 500.
                CheckWordRange('V', value, 0, gp.ThcDivider * 10);
                SendWord('V', value);
                ClearWordFlag('V');  // not an axis word here
                m_thcVoltageGiven = true;
                break;
            }
            SetAxisWord('V', value);
            break;
        case 'A': case 'B': case 'C': case 'U': case 'W': case 'X': case 'Y': case 'Z':
            SetAxisWord(letter, value);
            break;
        case KW_UNTIL:
            // The G1 or G4 has to stand before UNTIL in the same block; a modal G1 from an earlier
            // block does not count.
            if (!IsLetterSet('G') || (m_gCode != 1 && m_gCode != 4))
                RaiseError(ERR_UNTIL_G1_G4);
            SetKeywordFlag(KW_UNTIL);
            break;
        case KW_REPEAT:
            SetKeywordFlag(KW_REPEAT);
            m_repeatCount = TruncWhole(*this, value);
            break;
        case KW_ASSIGN:
            if (index == 909) {
                // The work offset number: only G53..G59 exist.
                int n = TruncInt(value + 53) - 53;
                if (n < 0 || n > 6)
                    RaiseError(ERR_INDEX_RANGE);
                SendVariable('#', index, value);
                SelectWorkOffset(n + 53);
            } else {
                SendVariable('#', index, value);
            }
            break;
        case KW_OUTPUT:
            // m_mCode carries the output number here and the M flag stays clear, so the KW_OUTPUT
            // flag has to be tested before the field is read as an M code.
            m_mCode = index;
            m_outputState = value != 0;
            SetKeywordFlag(KW_OUTPUT);
            break;
        case KW_CALL: case KW_IF: case KW_ELSE: case KW_ENDIF: case KW_NEXT: case KW_QUIET: case KW_PRINT:
        case KW_SKIP: case KW_REWIND: case KW_ASKBOOL: case KW_ASKINT: case KW_ASKFLT: case KW_ASKMULTI:
        case KW_ASKVAL: case KW_LOGFILE: case KW_EXIT: case KW_CLS:
            // Keyword codes end at 22, so they fit the 32 flag bits and stay below the character
            // codes of "#" and the letters, with which they share `letter`.
            SetKeywordFlag(letter);
            break;
        default:
            RaiseError(ERR_VAR_NOT_SUPPORTED);
        }
    }
    if (m_pendingRadiusComp) {
        int g = m_pendingRadiusComp;
        // Cleared before the call, so the request does not linger if SetRadiusComp raises.
        m_pendingRadiusComp = 0;
        SetRadiusComp(g);
    }
}
