// Operator prompts of a running program, PRINT and the program log file.
#include <functional>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <wx/defs.h>

#include "config/configfiles.h"
#include "config/paths.h"
#include "tests/interp/exec_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// What the operator answers: the field texts and the button.
std::vector<std::string> g_answers;
int g_button = wxID_OK;
int g_shown = 0;
int g_lastInputs = -1;
int g_lastType = -1;
std::string g_lastMessage;

int AnswerPrompt(AskMsgRequest& request)
{
    ++g_shown;
    g_lastInputs = request.GetInputCount();
    g_lastType = request.GetType();
    g_lastMessage = std::string(request.GetMessage().utf8_str());
    for (int i = 0; i < request.GetInputCount() && i < static_cast<int>(g_answers.size()); ++i)
        request.GetInput(i).text = wxString::FromUTF8(g_answers[i].c_str());
    return g_button;
}

// A stage that, like a machine, holds the run at the 'M' 0 command until the
// prompt has been shown.
class PausingStage : public RecordingFrontEnd {
public:
    using RecordingFrontEnd::RecordingFrontEnd;
    void AddCmd(const NcCommand& cmd) override
    {
        RecordingFrontEnd::AddCmd(cmd);
        if (cmd.code == 'M' && (cmd.number == 0 || cmd.number == 1) && onPause)
            onPause();
    }
    std::function<void()> onPause;
};

class Prompts : public ExecTest {
protected:
    PausingStage machine{1};
    std::vector<bool> results;

    // LOGFILE with `name` ends the run at its line with the refusal that
    // names the file, and no log file is open.
    void ExpectLogFileRefused(const std::string& name, int level)
    {
        SCOPED_TRACE(name + " level " + std::to_string(level));
        EXPECT_EQ(RunOnMachine("%\nLOGFILE \"" + name + "\"\nPRINT>1;\"written\"\n", level), END_ERROR);
        EXPECT_EQ(ErrorCode(), ERR_LOGFILE_OPEN);
        EXPECT_EQ(ErrorLine(), 2);
        const std::string text(parser->GetErrorText().utf8_str());
        EXPECT_NE(text.find(name), std::string::npos) << text;
        EXPECT_NE(text.find("line 2 column"), std::string::npos) << text;
        EXPECT_FALSE(GetProgramLogFile().IsOpen());
    }

    void SetUp() override
    {
        ExecTest::SetUp();
        g_answers.clear();
        g_button = wxID_OK;
        g_shown = 0;
        g_lastInputs = -1;
        g_lastType = -1;
        SetAskMsgPresenter(&AnswerPrompt);
        std::filesystem::create_directories(std::string(Paths::GetLogDir().utf8_str()));
        machine.onPause = [this] { results.push_back(parser->ShowAskDialog()); };
    }
    void TearDown() override
    {
        parser.reset();
        machine.SetMachineState(nullptr);
        ExecTest::TearDown();
    }
    int RunOnMachine(const std::string& program, int level = 1)
    {
        qvtest::WriteFile(home / "prog.nc", program);
        messages.Clear();
        machine.SetLevel(level);
        machine.SetMachineState(state.get());
        parser = std::make_unique<GCodeParser>();
        parser->NewMainFile(wxString::FromUTF8((home / "prog.nc").string()));
        parser->SetTarget(&machine, state.get());
        machine.Clear();
        results.clear();
        return parser->ExecuteProgram("%");
    }
    int PromptCommands() const
    {
        int n = 0;
        for (const StageCall& c : machine.Of(StageCall::AddCmd))
            n += (c.cmd.code == 'M' && c.cmd.number == 0) ? 1 : 0;
        return n;
    }
};

TEST_F(Prompts, AskMultiCollectsItsValuesAndShowsOnePrompt)
{
    g_answers = {"1.5", "2", "-3"};
    EXPECT_EQ(RunOnMachine("%\nASKMULTI \"Title\";\"\";\"note\";\"three values\" I3\nASKVAL \"a\"\n"
                           "ASKVAL \"b\"\nASKVAL \"c\"\n#1=P0+P1+P2\n"),
              END_OF_TEXT)
        << parser->GetErrorText().utf8_str().data();
    EXPECT_EQ(PromptCommands(), 1);
    EXPECT_EQ(g_shown, 1);
    EXPECT_EQ(g_lastInputs, 3);
    EXPECT_EQ(results, (std::vector<bool>{true}));
    EXPECT_DOUBLE_EQ(Var(1), 0.5);
    // The answers also reach the machine's view.
    EXPECT_DOUBLE_EQ(state->GetVarByWord('P', 2), -3);
    EXPECT_EQ(pendingPrompt.load(), nullptr);
}

TEST_F(Prompts, AskMultiWithoutInputsShowsAtOnce)
{
    EXPECT_EQ(RunOnMachine("%\nASKMULTI \"T\";\"\";\"\";\"go on?\" I0\n"), END_OF_TEXT);
    EXPECT_EQ(g_shown, 1);
    EXPECT_EQ(g_lastInputs, 0);
}

TEST_F(Prompts, AskMultiCountAndAskValErrors)
{
    EXPECT_EQ(RunOnMachine("%\nASKMULTI \"T\";\"\";\"\";\"m\" I11\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_NUMBER_RANGE);
    EXPECT_EQ(RunOnMachine("%\nASKVAL \"a\"\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_ASKVAL_WITHOUT_ASKMULTI);
    EXPECT_EQ(g_shown, 0);
}

TEST_F(Prompts, ASecondAskMultiReplacesTheFirstPrompt)
{
    // The first prompt never got its values; the second one is shown alone.
    g_answers = {"7"};
    EXPECT_EQ(RunOnMachine("%\nASKMULTI \"T\";\"\";\"\";\"first\" I2\nASKVAL \"a\"\n"
                           "ASKMULTI \"T\";\"\";\"\";\"second\" I1\nASKVAL \"b\"\n"),
              END_OF_TEXT)
        << parser->GetErrorText().utf8_str().data();
    EXPECT_EQ(g_shown, 1);
    EXPECT_EQ(g_lastMessage, "second");
    EXPECT_EQ(g_lastInputs, 1);
    EXPECT_DOUBLE_EQ(Var(56), 7);
}

TEST_F(Prompts, AskIntStartsFromHashZeroWithinItsLimits)
{
    g_answers = {"7"};
    struct Seen {
        double min = 0, max = 0, value = 0;
    } seen;
    machine.onPause = [this, &seen] {
        AskMsgRequest* p = pendingPrompt.load();
        ASSERT_NE(p, nullptr);
        seen.min = p->GetInput(0).min;
        seen.max = p->GetInput(0).max;
        seen.value = p->GetInput(0).value;
        results.push_back(parser->ShowAskDialog());
    };
    EXPECT_EQ(RunOnMachine("%\n#0=5\nASKINT \"how many?\" I1 J10\n#1=#0\n"), END_OF_TEXT)
        << parser->GetErrorText().utf8_str().data();
    EXPECT_DOUBLE_EQ(seen.min, 1);
    EXPECT_DOUBLE_EQ(seen.max, 10);
    EXPECT_DOUBLE_EQ(seen.value, 5);
    EXPECT_EQ(g_lastType, AskMsgRequest::EnterInteger);
    EXPECT_DOUBLE_EQ(Var(1), 7);
}

TEST_F(Prompts, BreakpointsAndConfirmations)
{
    EXPECT_EQ(RunOnMachine("%\nM0\nASKBOOL \"sure?\" I2\n"), END_OF_TEXT);
    EXPECT_EQ(g_shown, 2);
    EXPECT_EQ(results, (std::vector<bool>{true, true}));
    g_button = wxID_CANCEL;
    EXPECT_EQ(RunOnMachine("%\nM1\n"), END_OF_TEXT);
    EXPECT_EQ(results, (std::vector<bool>{false}));
    // Without a prompt there is nothing to show.
    EXPECT_FALSE(parser->ShowAskDialog());
}

TEST_F(Prompts, ThePreviewIgnoresPromptsPrintAndLogfile)
{
    EXPECT_EQ(RunOnMachine("%\nASKBOOL \"q\"\nPRINT \"hello\"\nLOGFILE \"%appdata%/prev.txt\"\nPRINT>1;\"x\"\n", 0),
              END_OF_TEXT)
        << parser->GetErrorText().utf8_str().data();
    EXPECT_EQ(g_shown, 0);
    EXPECT_EQ(PromptCommands(), 0);
    EXPECT_TRUE(Messages().empty());
    EXPECT_FALSE(std::filesystem::exists(std::string((Paths::GetLogDir() + "/prev.txt").utf8_str())));
}

TEST_F(Prompts, PrintIntoTheProgramLogFile)
{
    EXPECT_EQ(RunOnMachine("%\nPRINT>1;\"early\"\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_LOGFILE_OPEN);

    const std::string path = std::string(Paths::GetLogDir().utf8_str()) + "/run.txt";
    EXPECT_EQ(RunOnMachine("%\nLOGFILE \"%appdata%/run.txt\"\nPRINT>1;\"value \";#5\nPRINT \"screen\"\n"
                           "LOGFILE \"%appdata%/run.txt\";1\n"),
              END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_LOGFILE_ALREADY_OPEN);
    EXPECT_EQ(qvtest::ReadFile(path), "value 0.0\n");
    EXPECT_EQ(Messages().front(), "screen");
    // The file was closed at the end of the program: append to it.
    EXPECT_EQ(RunOnMachine("%\nLOGFILE \"%appdata%/run.txt\";1\nPRINT>1;\"more\"\n"), END_OF_TEXT);
    EXPECT_FALSE(GetProgramLogFile().IsOpen());
    EXPECT_EQ(qvtest::ReadFile(path), "value 0.0\nmore\n");
    EXPECT_EQ(RunOnMachine("%\nLOGFILE \"x.txt\";2\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_NUMBER_RANGE);
}

// A log file that takes no more lines (a full disk; here a file size limit
// of 16 bytes): the failure is said once with its reason, the run goes on,
// and the next file that opens is said again when it fails.
TEST_F(Prompts, ALogFileThatCannotBeWrittenIsSaidOnceAndTheRunGoesOn)
{
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 16;
    const std::string program = "%\nLOGFILE \"%appdata%/full.txt\"\nPRINT>1;\"0123456789\"\nPRINT>1;\"0123456789\"\n"
                                "PRINT>1;\"0123456789\"\nG0 X5\n";
    qvtest::WriteFile(home / "prog.nc", program);
    machine.SetMachineState(state.get());
    std::vector<Lines> said;
    std::vector<int> ends, moves;
    for (int run = 0; run < 2; ++run) {
        parser = std::make_unique<GCodeParser>();
        parser->NewMainFile(wxString::FromUTF8((home / "prog.nc").string()));
        parser->SetTarget(&machine, state.get());
        machine.Clear();
        messages.Clear();
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        ends.push_back(parser->ExecuteProgram("%"));
        setrlimit(RLIMIT_FSIZE, &old);
        said.push_back(Messages());
        moves.push_back(static_cast<int>(machine.Of(StageCall::AddLine).size()));
    }
    std::signal(SIGXFSZ, oldHandler);
    const Lines once = {"The program's log file could not be written: File too large"};
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        EXPECT_EQ(ends[run], END_OF_TEXT);
        EXPECT_EQ(said[run], once);
        EXPECT_EQ(moves[run], 1);
    }
    EXPECT_EQ(qvtest::ReadFile(std::string(Paths::GetLogDir().utf8_str()) + "/full.txt").rfind("0123456789\n", 0), 0u);
}

TEST_F(Prompts, ASubProgramWritesIntoTheOpenLogFileButCannotOpenAnother)
{
    qvtest::WriteFile(home / "sub.nc", "w\nPRINT>1;\"from sub\"\nM99\no\nLOGFILE \"%appdata%/b.txt\"\nM99\n");
    const std::string path = std::string(Paths::GetLogDir().utf8_str()) + "/a.txt";
    EXPECT_EQ(RunOnMachine("%\nLOGFILE \"%appdata%/a.txt\"\nCALL \"w@sub.nc\"\nCALL \"o@sub.nc\"\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_SUBPROGRAM);
    EXPECT_EQ(qvtest::ReadFile(path), "from sub\n");
    bool already = false;
    for (const std::string& m : Messages())
        already = already || m.find("Logfile is already open") != std::string::npos;
    EXPECT_TRUE(already);
}

} // namespace

// A program names its log file inside the folder of the program's log files
// ("%appdata%", or a name relative to it); a name that leaves the folder or
// names a file the program keeps there is refused with its line and column,
// in the preview as on a machine, and the file stays as it was.
TEST_F(Prompts, ALogFileNameStaysInTheLogFolderAndSparesTheProgramsFiles)
{
    const std::filesystem::path logDir(std::string(Paths::GetLogDir().utf8_str()));
    const std::filesystem::path config = logDir.parent_path() / "config";
    std::filesystem::create_directories(config);
    const std::filesystem::path users = config / "Users.txt";
    const std::filesystem::path outside = home / "outside.txt";
    const std::filesystem::path kept = logDir / "log.txt";
    const std::filesystem::path icon = logDir / "Router.ini";
    for (const auto& f : {users, outside, kept, icon})
        qvtest::WriteFile(f, "keep me\n");
    const std::string refused[] = {
        "%appdata%/../config/Users.txt",
        "%appdata%/sub/../../config/Users.txt",
        "../outside.txt",
        outside.string(),
        "%appdata%/log.txt",
        "./log.txt",
        "%appdata%/Router.ini",
    };
    for (int level : {0, 1})
        for (const std::string& name : refused)
            ExpectLogFileRefused(name, level);
    for (const auto& f : {users, outside, kept, icon})
        EXPECT_EQ(qvtest::ReadFile(f), "keep me\n") << f;
    // Inside the folder, a plain name included.
    EXPECT_EQ(RunOnMachine("%\nLOGFILE \"plain.txt\"\nPRINT>1;\"a\"\n"), END_OF_TEXT)
        << parser->GetErrorText().utf8_str().data();
    EXPECT_EQ(qvtest::ReadFile(logDir / "plain.txt"), "a\n");
    std::filesystem::create_directories(logDir / "sub");
    EXPECT_EQ(RunOnMachine("%\nLOGFILE \"%appdata%/sub/../sub/b.txt\"\nPRINT>1;\"b\"\n"), END_OF_TEXT)
        << parser->GetErrorText().utf8_str().data();
    EXPECT_EQ(qvtest::ReadFile(logDir / "sub" / "b.txt"), "b\n");
}

// The log file is checked on the open file: a second name of another file
// (a hard link to the users' store or to a file outside), a named pipe, a
// folder and the record of the imported drawings are refused like a name
// that leaves the folder, at once and with every file as it was.
TEST_F(Prompts, ALogFileIsARegularFileOfItsOwn)
{
    namespace fs = std::filesystem;
    const fs::path logDir(std::string(Paths::GetLogDir().utf8_str()));
    const fs::path users(std::string(UsersFile.GetName().utf8_str()));
    ASSERT_FALSE(users.empty());
    fs::create_directories(users.parent_path());
    const bool hadUsers = fs::exists(users);
    const std::string usersBefore = hadUsers ? qvtest::ReadFile(users) : "";
    if (!hadUsers)
        qvtest::WriteFile(users, "keep me\n");
    const fs::path victim = home / "victim.txt";
    qvtest::WriteFile(victim, "keep me\n");
    qvtest::WriteFile(logDir / "ImportedPrograms.txt", "keep me\n");
    fs::create_hard_link(users, logDir / "hard.txt");
    fs::create_hard_link(victim, logDir / "hardout.txt");
    ASSERT_EQ(mkfifo((logDir / "pipe.txt").c_str(), 0644), 0);
    fs::create_directories(logDir / "folder.txt");
    for (int level : {1, 2})
        for (const char* name : {"%appdata%/hard.txt", "hardout.txt", "%appdata%/pipe.txt", "folder.txt",
                                 "%appdata%/ImportedPrograms.txt"})
            ExpectLogFileRefused(name, level);
    EXPECT_EQ(qvtest::ReadFile(users), hadUsers ? usersBefore : "keep me\n");
    EXPECT_EQ(qvtest::ReadFile(victim), "keep me\n");
    EXPECT_EQ(qvtest::ReadFile(logDir / "ImportedPrograms.txt"), "keep me\n");
    EXPECT_TRUE(fs::is_fifo(logDir / "pipe.txt"));
    fs::remove(logDir / "hard.txt");
    if (!hadUsers)
        fs::remove(users);
    // A file of its own is still written, and emptied first.
    qvtest::WriteFile(logDir / "own.txt", "old text\n");
    EXPECT_EQ(RunOnMachine("%\nLOGFILE \"own.txt\"\nPRINT>1;\"new\"\n"), END_OF_TEXT)
        << parser->GetErrorText().utf8_str().data();
    EXPECT_EQ(qvtest::ReadFile(logDir / "own.txt"), "new\n");
    EXPECT_EQ(RunOnMachine("%\nLOGFILE \"own.txt\";1\nPRINT>1;\"more\"\n"), END_OF_TEXT);
    EXPECT_EQ(qvtest::ReadFile(logDir / "own.txt"), "new\nmore\n");
}

// Symbolic links in the log folder count by where they lead: out of the
// folder (a file, a folder, a link to nothing) or to a file the program
// keeps there is refused like ".."; a link within the folder is fine.
TEST_F(Prompts, ALogFileNameCannotLeaveTheLogFolderThroughALink)
{
    namespace fs = std::filesystem;
    const fs::path logDir(std::string(Paths::GetLogDir().utf8_str()));
    const fs::path elsewhere = home / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directories(logDir / "sub");
    const fs::path victim = home / "victim.txt";
    const fs::path kept = logDir / "log.txt";
    qvtest::WriteFile(victim, "keep me\n");
    qvtest::WriteFile(kept, "keep me\n");
    fs::create_symlink(victim, logDir / "victim.txt");
    fs::create_symlink(elsewhere, logDir / "lnkdir");
    fs::create_symlink(home / "made.txt", logDir / "nowhere.txt");
    fs::create_symlink(kept, logDir / "kept.txt");
    fs::create_symlink(logDir / "sub", logDir / "inside");
    const std::string refused[] = {
        "%appdata%/victim.txt",
        "victim.txt",
        "%appdata%/lnkdir/x.txt",
        "%appdata%/nowhere.txt",
        "%appdata%/kept.txt",
    };
    for (int level : {0, 1})
        for (const std::string& name : refused)
            ExpectLogFileRefused(name, level);
    EXPECT_EQ(qvtest::ReadFile(victim), "keep me\n");
    EXPECT_EQ(qvtest::ReadFile(kept), "keep me\n");
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_FALSE(fs::exists(home / "made.txt"));
    EXPECT_EQ(RunOnMachine("%\nLOGFILE \"%appdata%/inside/c.txt\"\nPRINT>1;\"c\"\n"), END_OF_TEXT)
        << parser->GetErrorText().utf8_str().data();
    EXPECT_EQ(qvtest::ReadFile(logDir / "sub" / "c.txt"), "c\n");
}
