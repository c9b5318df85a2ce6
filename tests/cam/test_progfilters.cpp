// The program filters on programs that the tests write: ConstruCAM DIN/ISO
// recognition and F/S rewriting, the isel NCP statement check, the
// converted-file name and the chain that the main window runs on a load.
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cam/camfile.h"
#include "cam/importchain.h"
#include "cam/importfilter.h"
#include "machine/generalparams.h"
#include "tests/cam/cam_fixture.h"
#include "tests/cam/fakeconstrucam.h"
#include "tests/common/testutil.h"

using namespace camtest;
namespace fs = std::filesystem;

namespace {

// The three head lines by which the tests get a program recognised as ConstruCAM's. The first line
// of a body put behind them has the index 3.
const char* const Head = "(ConstruCAM-3D V5)\n(Job 1)\n(Export \"WinPC-NC / PC-NC\")\n";

class ProgFilters : public CamExecTest {
protected:
    // Writes below the test's home folder and returns the full path. A second call with the same
    // name puts the file back, which some tests use after removing it.
    std::string Put(const std::string& name, const std::string& text)
    {
        qvtest::WriteFile(home / name, text);
        return (home / name).string();
    }
    static wxString W(const std::string& s) { return wxString::FromUTF8(s); }
};

// --- DIN/ISO ----------------------------------------------------------------------------------

TEST_F(ProgFilters, DinIsoDetection)
{
    struct Case {
        const char* name;
        std::string text;
        int score;
    } cases[] = {
        {"part.din", "G0 X0\nG1 X1\nM30\n", 20},
        {"part.NC", "G0 X0\nG1 X1\nM30\n", 20},
        {"part.txt", "G0 X0\nG1 X1\nM30\n", 0},
        {"one.din", "G0 X0\n", 0},
        {"two.din", "G0 X0\nG1 X1", 0},
        {"cc.txt", std::string(Head) + "G1 X1 F25\n", 100},
        {"spec.din", "(ConstruCAM-3D)\n\n(Export \"WinPC-NC Spec.Snnnn=Z\")\n", 100},
        {"third.din", "(ConstruCAM-3D)\n\n(Export \"WinPC-NC\")\n", 20},
        {"part.converted", std::string(Head) + "G1 X1\n", 0},
        {"PART.CONVERTED", std::string(Head) + "G1 X1\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Put(c.name, c.text);
        // Recognition gets by without the dialog, so none is passed.
        ImportDinIso f(W(path), nullptr);
        EXPECT_EQ(f.Detect(), c.score);
        // With a score of 100 the output is the input's stem with the ending .converted, in the
        // same folder. Otherwise it is the input itself, so a caller can load the output name in
        // both cases. A .din or .nc name alone does not suffice for the 20: the programs of one
        // and two lines score 0.
        if (c.score == 100)
            EXPECT_EQ(std::string(f.GetOutputFileName().utf8_str()),
                      (home / fs::path(c.name).stem()).string() + ".converted");
        else
            EXPECT_EQ(std::string(f.GetOutputFileName().utf8_str()), path);
    }
    ImportDinIso missing(W((home / "none.din").string()), nullptr);
    EXPECT_EQ(missing.Detect(), 0);
}

TEST_F(ProgFilters, WordRewrites)
{
    struct Case {
        const char* line;
        char letter;
        bool useOld;
        double value;
        const char* result;
    } cases[] = {
        {"G1 X10 F25", 'F', true, 0, "G1 X10 F1500.0"},
        {"G1 X10 F25.5", 'F', true, 0, "G1 X10 F1530.0"},
        {"G1 X10 F25 Y2", 'F', false, 800, "G1 X10 F800.0 Y2"},
        {"G1 F X1", 'F', true, 0, "G1 F0.0 X1"},
        {"(FEED IN MM/S) G1 X1", 'F', true, 0, "(FEED IN MM/S) G1 X1"},
        {"G1 f25", 'F', true, 0, "G1 f25"},
        {"G1 F2 F3", 'F', true, 0, "G1 F120.0 F3"},
        {"M3 S1000", 'S', false, 12000, "M3 S12000.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::string l = c.line;
        // With useOld the old number is multiplied by 60, so F25.5 becomes 1530.0; without it the
        // given value is put in and the factor has no effect. A letter with no number counts as 0.
        // Only the first matching word outside a comment changes, and a small letter does not
        // match.
        ImportDinIso::RewriteWord(l, c.letter, c.useOld, 60.0, c.value);
        EXPECT_EQ(l, c.result);
    }
    // No limit on the length of a line.
    std::string longLine = "G1 F2 (" + std::string(70000, 'x') + ")";
    ImportDinIso::RewriteWord(longLine, 'F', true, 60, 0);
    EXPECT_EQ(longLine.substr(0, 9), "G1 F120.0");
    // The line had 70008 characters, and F120.0 is four longer than F2.
    EXPECT_EQ(longLine.size(), 70000u + 12);
}

TEST_F(ProgFilters, ConvertedProgramEqualsItsInputButHeaderFAndS)
{
    std::string body;
    for (int i = 0; i < 50; ++i)
        body += "N" + std::to_string(i) + " G1 X" + std::to_string(i) + " Y2 F" + std::to_string(10 + i) +
                " (F in comment) S" + std::to_string(100 * i) + "\n";
    body += "M30\n";
    const std::string path = Put("cc.din", std::string(Head) + body);
    FakeConstruCam dlg;
    dlg.choice.replaceFeedMmPerS = true;
    dlg.choice.constantSpeed = true;
    dlg.choice.speedText = "18000";
    ImportDinIso f(W(path), &dlg);
    ASSERT_EQ(f.Detect(), 100);
    ASSERT_TRUE(f.Convert(nullptr)) << f.GetError();
    // The chosen speed is not only written into the program: it also becomes the default speed in
    // the general parameters, which outlive the filter.
    EXPECT_EQ(GetGeneralParams().DefaultRPM, 18000);
    const auto in = Lines(std::string(Head) + body);
    const auto out = Lines(qvtest::ReadFile(std::string(f.GetOutputFileName().utf8_str())));
    // The first head line is replaced and not added to, so the lines of both files stay in step
    // and the comparison can begin at 1.
    ASSERT_EQ(out.size(), in.size());
    EXPECT_EQ(out[0], "(Quorvane2 DinIso preprocessor for ConstruCAM)");
    for (size_t i = 1; i < in.size(); ++i) {
        // Without their F and S numbers the lines are the input's.
        auto strip = [](std::string l) {
            // The search includes the blank before the letter, so the F right after the bracket of
            // the comment is not taken for a word. The letter itself stays, and only its digits
            // and points are erased.
            for (char c : {'F', 'S'}) {
                const size_t at = l.find(std::string(" ") + c);
                if (at != std::string::npos) {
                    size_t end = at + 2;
                    while (end < l.size() && (isdigit(static_cast<unsigned char>(l[end])) || l[end] == '.'))
                        ++end;
                    l.erase(at + 2, end - at - 2);
                }
            }
            return l;
        };
        EXPECT_EQ(strip(out[i]), strip(in[i])) << i;
    }
    // Index 4 is the second body line, with F11 and S100: 11 * 60 = 660, and the speed is the
    // constant one.
    EXPECT_EQ(out[4], "N1 G1 X1 Y2 F660.0 (F in comment) S18000.0");
}

TEST_F(ProgFilters, ConvertedProgramRunsThroughTheInterpreter)
{
    PathRules rules;
    rules.materialTop = -100; // a milling program: no rule on its depths
    ExpectRunsClean(
        [this]() {
            const std::string path =
                Put("run.din", std::string(Head) + "G90\nG0 X0 Y0 Z5\nM3 S500\nG1 Z-1 F5\nG1 X10 F20\nG2 X20 Y0 I5 J0\nG0 Z5\nM30\n");
            FakeConstruCam dlg;
            dlg.choice.constantFeed = true;
            dlg.choice.feedText = "900";
            ImportDinIso f(W(path), &dlg);
            // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a
            // lambda that returns a string.
            EXPECT_EQ(f.Detect(), 100);
            EXPECT_TRUE(f.Convert(nullptr));
            return std::string(f.GetOutputFileName().utf8_str());
        },
        rules);
}

TEST_F(ProgFilters, NothingToConvertLoadsTheInputAndLeavesNoFile)
{
    const std::string path = Put("cc.din", std::string(Head) + "G1 X1 F2\n");
    for (bool cancel : {true, false}) {
        FakeConstruCam dlg;
        dlg.ok = !cancel; // OK with "Leave F unchanged" and "Leave S unchanged"
        ImportDinIso f(W(path), &dlg);
        ASSERT_EQ(f.Detect(), 100);
        EXPECT_TRUE(f.Convert(nullptr));
        // After Detect the output name was the .converted one; a Convert that changes nothing sets
        // it back to the input. The name must therefore be asked for after Convert.
        EXPECT_EQ(std::string(f.GetOutputFileName().utf8_str()), path);
        EXPECT_FALSE(fs::exists(home / "cc.converted"));
    }
}

TEST_F(ProgFilters, FailedConversionIsRefusedAndLeavesNothing)
{
    const std::string path = Put("gone.din", std::string(Head) + "G1 X1 F2\n");
    FakeConstruCam dlg;
    // A choice is needed to get as far as a failure: with nothing chosen there is nothing to
    // convert, and Convert succeeds as in the test above.
    dlg.choice.replaceFeedMmPerS = true;
    ImportDinIso f(W(path), &dlg);
    ASSERT_EQ(f.Detect(), 100);
    fs::remove(path); // unreadable by the time it is converted
    EXPECT_FALSE(f.Convert(nullptr));
    EXPECT_FALSE(f.GetError().empty());
    EXPECT_FALSE(fs::exists(home / "gone.converted"));
    // The chain refuses the load with the reason instead of loading an empty
    // program.
    Put("gone.din", std::string(Head) + "G1 X1 F2\n");
    fs::create_directory(home / "gone.converted"); // the output cannot replace a folder
    // The input can be read again here, so this time it is the writing that fails.
    const ProgramLoad load = FilterProgram(W(path), dlg);
    EXPECT_FALSE(load.ok);
    EXPECT_FALSE(load.reason.empty());
}

TEST_F(ProgFilters, PrivateTemporaryFolderIsRefusedWhenUnsafe)
{
    const std::string dir = UserTempDir();
    ASSERT_FALSE(dir.empty());
    struct stat st {};
    // lstat looks at the name itself, so a link to a folder would not pass for a folder.
    ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Opened to others, or replaced by a link: not used.
    ::chmod(dir.c_str(), 0755);
    // The refusal is an empty string; the mode is not quietly set back to 0700.
    EXPECT_TRUE(UserTempDir().empty());
    fs::remove_all(dir);
    fs::create_directory(home / "elsewhere");
    fs::create_directory_symlink(home / "elsewhere", dir);
    EXPECT_TRUE(UserTempDir().empty());
    // This removes the link and not the folder behind it. With the name free again, the next call
    // can make a new folder.
    fs::remove(dir);
    EXPECT_FALSE(UserTempDir().empty());
}

TEST_F(ProgFilters, AtomicWritesKeepOrReplace)
{
    const std::string path = (home / "out.txt").string();
    EXPECT_TRUE(WriteFileAtomic(path, "one\n", false));
    std::string why;
    // The third argument allows replacing. Without it an existing file keeps its content and the
    // call fails.
    EXPECT_FALSE(WriteFileAtomic(path, "two\n", false, &why));
    EXPECT_EQ(qvtest::ReadFile(path), "one\n");
    EXPECT_TRUE(WriteFileAtomic(path, "three\n", true));
    EXPECT_EQ(qvtest::ReadFile(path), "three\n");
    EXPECT_FALSE(WriteFileAtomic((home / "no" / "x").string(), "x", true, &why));
    // Counts the names that begin with the prefix of the temporaries: neither the successful nor
    // the refused writes may leave one behind.
    int left = 0;
    for (const auto& e : fs::directory_iterator(home.path()))
        left += e.path().filename().string().rfind(".qvtmp", 0) == 0;
    EXPECT_EQ(left, 0);
    std::string line;
    ImportFilter::WriteLine(line, "");
    EXPECT_EQ(line, "\n");
}

// The temporaries that killed writes left in the folder (hidden, 0 bytes)
// go with the next write there once an hour old; a younger one, another
// name and a folder of the name stay.
TEST_F(ProgFilters, AWriteSweepsOldTemporariesOfTheFolder)
{
    const fs::path old1 = home / ".qvtmp-aB3xYz";
    const fs::path old2 = home / ".qvtmp-000000";
    const fs::path young = home / ".qvtmp-Young1";
    const fs::path other = home / ".qvtmp-longer-name";
    // The word folder has six characters like the endings of the two old files, so it is kept for
    // being a directory and not for its name.
    const fs::path folder = home / ".qvtmp-folder";
    for (const fs::path& p : {old1, old2, young, other})
        qvtest::WriteFile(p, "");
    fs::create_directories(folder);
    // Counted back from the time of a file just written, so the ages are on the file system's own
    // clock.
    const auto twoHoursAgo = fs::last_write_time(young) - std::chrono::hours(2);
    for (const fs::path& p : {old1, old2, other, folder})
        fs::last_write_time(p, twoHoursAgo);
    EXPECT_TRUE(WriteFileAtomic((home / "out.nc").string(), "%\nM30\n", true));
    EXPECT_FALSE(fs::exists(old1));
    EXPECT_FALSE(fs::exists(old2));
    EXPECT_TRUE(fs::exists(young));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(qvtest::ReadFile(home / "out.nc"), "%\nM30\n");
}

namespace {

// Files may grow to `bytes` only while it lives (a full disk in small).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        // A write beyond the limit raises SIGXFSZ, which by default ends the process. Ignored, it
        // lets the write fail with EFBIG instead, so it has to be in place before the limit.
        m_oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        // Only the soft limit is lowered: a process without privileges could not raise the hard
        // one again.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // Both settings hold for the whole process, so they are put back here, the limit first: in
        // the other order there would be a moment with the low limit and the deadly default
        // signal.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldSignal);
    }

private:
    rlimit m_old{};
    void (*m_oldSignal)(int) = nullptr;
};

// An importer that writes its program at once.
class WritingImporter : public DrawingImporter {
public:
    explicit WritingImporter(std::string nc) : m_nc(std::move(nc)) {}
    // A score of 1 is enough to be chosen, as it is the only importer in the chain.
    int Recognise() override { return 1; }
    // Replacing is allowed because the test imports the same drawing twice.
    bool Import() override { return WriteFileAtomic(m_nc, "%\nG0 X1\nM30\n", true); }
    wxString NcFile() const override { return wxString::FromUTF8(m_nc); }

private:
    std::string m_nc;
};

} // namespace

// The record of the imported programs that cannot be written (a full disk)
// is said: the import's result names the record and the reason.
TEST_F(ProgFilters, ARecordOfTheImportedProgramsThatCannotBeWrittenIsSaid)
{
    const std::string drawing = Put("part.dxf", "0\nEOF\n");
    const std::string nc = (home / "part.nc").string();
    const std::vector<DrawingImporterFactory> chain = {
        [&nc](const wxString&) { return std::make_unique<WritingImporter>(nc); }};
    DrawingImportResult r;
    {
        // Room for the program, not for the record beside its other lines.
        const std::string program = "%\nG0 X1\nM30\n";
        // The limit of 12 bytes holds for each file by itself: the program fits exactly, while the
        // record, which needs more, runs into it. The block ends the limit before the checks.
        FileSizeLimit full(program.size());
        r = ImportDrawing(W(drawing), chain);
    }
    // The import counts as written although its record failed; the problem is reported beside the
    // result and does not undo it.
    EXPECT_TRUE(r.written);
    EXPECT_EQ(qvtest::ReadFile(nc), "%\nG0 X1\nM30\n");
    EXPECT_EQ(r.recordProblem.rfind("The record of the imported programs ", 0), 0u) << r.recordProblem;
    EXPECT_NE(r.recordProblem.find("ImportedPrograms.txt could not be written: "), std::string::npos)
        << r.recordProblem;
    EXPECT_NE(r.recordProblem.find(std::strerror(EFBIG)), std::string::npos) << r.recordProblem;
    EXPECT_FALSE(IsOwnProgramAsWritten(nc));
    // With room again the record is written and nothing is said.
    r = ImportDrawing(W(drawing), chain);
    EXPECT_TRUE(r.written);
    EXPECT_EQ(r.recordProblem, "");
    EXPECT_TRUE(IsOwnProgramAsWritten(nc));
}

// --- NCP --------------------------------------------------------------------------------------

TEST_F(ProgFilters, NcpStatementsAreChecked)
{
    // The output is a line with % and then one Error, without line breaks, for each statement that
    // fails. In the no start row the mark inside a comment satisfies Detect but does not start the
    // check, so not even the % is written. G256 passes because only its low byte counts, 256 - 256
    // = 0, as for G0.
    struct Case {
        const char* name;
        std::string body;
        const char* output;
    } cases[] = {
        {"all pass", "IMF_PBL_V1.0\nMOVEABS X1000 Y2000\nFASTABS X0\nPLANE\nSPINDLE S1000\nGETTOOL T2\n", "%\n"},
        {"no start", "(IMF_PBL_V1.0 in a comment)\nMOVEABS X1\n", ""},
        {"keywords that fail", "IMF_PBL_V1.0\nVEL 5000\nCOOLANT ON\nFASTVEL 10000\nCWHLXABS X1\n",
         "%\nErrorErrorErrorError"},
        {"second start", "IMF_PBL_V1.0\nIMF_PBL_V1.0\n", "%\nError"},
        {"doubled words", "IMF_PBL_V1.0\nG17 G18\nG0 G1\nM3 M4\nS1 S2\nT1 T2\nN1 N2\nM3 N1\nG1 N5\nM2\n",
         "%\nErrorErrorErrorErrorErrorErrorErrorErrorError"},
        {"low byte of G", "IMF_PBL_V1.0\nG256\nG22\n", "%\nError"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Put("p.ncp", c.body);
        // Convert does not replace an existing list, so the one of the previous row has to go
        // first.
        fs::remove(home / "p.converted");
        NCP_Filter f(W(path));
        const int score = f.Detect();
        EXPECT_EQ(score, 100);
        EXPECT_TRUE(f.Convert(nullptr)) << f.GetError();
        EXPECT_EQ(qvtest::ReadFile(home / "p.converted"), c.output);
    }
    NCP_Filter lower(W(Put("l.ncp", "imf_pbl_v1.0\n")));
    EXPECT_EQ(lower.Detect(), 0);
    NCP_Filter lastLine(W(Put("e.converted", "G1\nIMF_PBL_V1.0")));
    // The mark counts on a last line without a line end, and the .converted ending, which
    // ImportDinIso leaves alone, is no obstacle here.
    EXPECT_EQ(lastLine.Detect(), 100);
}

TEST_F(ProgFilters, NcpListNeverReplacesAnExistingFile)
{
    const std::string path = Put("same.ncp", "IMF_PBL_V1.0\nVEL 1\n");
    // same.din would be converted to this very name, so a list that replaced it could destroy a
    // finished program.
    qvtest::WriteFile(home / "same.converted", "a conversion\n");
    NCP_Filter f(W(path));
    ASSERT_EQ(f.Detect(), 100);
    EXPECT_FALSE(f.Convert(nullptr));
    EXPECT_EQ(qvtest::ReadFile(home / "same.converted"), "a conversion\n");
}

// A program of 2 GiB or more is refused by its size before any filter reads
// it; and the detections read only the head of a file: a mark far behind a
// megabyte-long first line is not looked for.
TEST_F(ProgFilters, HugeProgramsAreRefusedFirstAndDetectionReadsAHead)
{
    FakeConstruCam dlg;
    const fs::path huge = home / "huge.nc";
    qvtest::WriteFile(huge, "");
    fs::resize_file(huge, 3ull << 30); // sparse: no disk space taken
    const ProgramLoad big = FilterProgram(W(huge.string()), dlg);
    EXPECT_FALSE(big.ok);
    EXPECT_EQ(big.reason, "the file is 2 GiB or larger");
    // The refusal comes before the dialog, so the user is not asked about a program that will not
    // load.
    EXPECT_EQ(dlg.shown, 0);
    EXPECT_FALSE(fs::exists(home / "huge.converted"));
    // 2147483647 bytes, the largest size that a signed 32-bit number holds; one byte more is
    // refused.
    fs::resize_file(huge, (2ull << 30) - 1); // just under: loaded as it is
    EXPECT_TRUE(FilterProgram(W(huge.string()), dlg).ok);
    fs::remove(huge);

    const std::string longLine(3u << 20, 'G');
    NCP_Filter behind(W(Put("b.ncp", longLine + "IMF_PBL_V1.0\n")));
    EXPECT_EQ(behind.Detect(), 0);
    NCP_Filter laterLine(W(Put("c.ncp", "G1\n" + std::string(1000, 'X') + "\nIMF_PBL_V1.0\n" + longLine)));
    // The mark stands about 1000 characters in, near enough to be found although 3 MiB follow it.
    EXPECT_EQ(laterLine.Detect(), 100);
    ImportDinIso din(W(Put("d.din", longLine + "\n" + Head)), &dlg);
    EXPECT_EQ(din.Detect(), 0);
}

TEST_F(ProgFilters, ChainLoadsTheDinConversionAndNeverTheNcpList)
{
    FakeConstruCam dlg;
    dlg.choice.replaceFeedMmPerS = true;
    const std::string plain = Put("plain.nc", "G0 X0\nG1 X1\nM30\n");
    ProgramLoad a = FilterProgram(W(plain), dlg);
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(std::string(a.fileToLoad.utf8_str()), plain);
    const std::string cc = Put("cc.din", std::string(Head) + "G1 X1 F2\n");
    ProgramLoad b = FilterProgram(W(cc), dlg);
    EXPECT_TRUE(b.ok);
    EXPECT_EQ(std::string(b.fileToLoad.utf8_str()), (home / "cc.converted").string());
    const std::string ncp = Put("n.ncp", "IMF_PBL_V1.0\nMOVEABS X1\n");
    ProgramLoad c = FilterProgram(W(ncp), dlg);
    EXPECT_TRUE(c.ok);
    // The list is written next to the program, but what gets loaded is the NCP file itself.
    EXPECT_EQ(std::string(c.fileToLoad.utf8_str()), ncp);
    EXPECT_EQ(qvtest::ReadFile(home / "n.converted"), "%\n");
    // Three loads and one dialog: only the ConstruCAM program asks for choices.
    EXPECT_EQ(dlg.shown, 1);
}

} // namespace
