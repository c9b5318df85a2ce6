// Folders under QUORV_HOME and the XDG folders, the config-relative path
// rules, the desktop shortcut and opening manuals.
#include <gtest/gtest.h>

#include "config/constants.h"
#include "config/messages.h"
#include "config/paths.h"
#include "../common/testutil.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

#include <wx/filefn.h>

namespace fs = std::filesystem;

namespace {

// Sets or unsets an environment variable for the life of the object.
class EnvVar {
public:
    // A null `value` removes the variable for the scope, which is not the same as setting it to an
    // empty string.
    EnvVar(const char* name, const char* value) : m_name(name)
    {
        // The old value is copied before the change, because the pointer from getenv may no longer
        // be valid after setenv or unsetenv.
        if (const char* old = std::getenv(name)) {
            m_had = true;
            m_old = old;
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvVar()
    {
        // `m_had` tells a variable that did not exist from one that was empty, so the former is
        // removed again and not left behind as "". Nested objects end in reverse order, so each
        // puts back what it found.
        if (m_had)
            setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

private:
    std::string m_name, m_old;
    bool m_had = false;
};

// Takes the path's bytes as UTF-8, so the comparisons do not depend on the locale.
wxString W(const fs::path& p) { return wxString::FromUTF8(p.string()); }

} // namespace

TEST(Paths, FoldersLieBelowQuorvHome)
{
    qvtest::TempDir home;
    const wxString h = W(home.path());
    // The comparisons are exact, including the final '/': the defaults, backup and help folders
    // carry one, the others do not. Code that appends a file name to these results depends on that
    // difference.
    EXPECT_EQ(Paths::GetParameterDir(), h + "/config");
    EXPECT_EQ(Paths::GetDefaultsDir(), h + "/config/defaults/");
    EXPECT_EQ(Paths::GetBackupDir(), h + "/config/backup/");
    EXPECT_EQ(Paths::GetHelpDir(), h + "/config/Help/");
    EXPECT_EQ(Paths::GetLogDir(), h + "/data");
    EXPECT_EQ(Paths::GetTempDir(), h + "/tmp");
    EXPECT_EQ(Paths::GetDesktopDir(), h + "/Desktop");
    EXPECT_EQ(Paths::GetInstanceLockDir(), h);

    // Read again on every call.
    qvtest::TempDir other;
    // `home` still exists here, but the newer TempDir decides the result. A path remembered from
    // the first calls would fail this check.
    EXPECT_EQ(Paths::GetParameterDir(), W(other.path()) + "/config");
}

TEST(Paths, XdgFoldersWithoutQuorvHome)
{
    // Stays in force for the whole test. With QUORV_HOME set, the XDG variables below would not
    // decide the folders.
    EnvVar noHome("QUORV_HOME", nullptr);
    EnvVar home("HOME", "/home/op");
    {
        EnvVar cfg("XDG_CONFIG_HOME", "/x/cfg");
        EnvVar data("XDG_DATA_HOME", "/x/data");
        EXPECT_EQ(Paths::GetParameterDir(), "/x/cfg/quorvane2");
        EXPECT_EQ(Paths::GetLogDir(), "/x/data/quorvane2");
        EXPECT_EQ(Paths::GetBackupDir(), "/x/cfg/quorvane2/backup/");
    }
    {
        EnvVar cfg("XDG_CONFIG_HOME", nullptr);
        // A relative XDG value counts as unset, so the data folder falls back to ".local/share"
        // below HOME, just as the config folder falls back to ".config".
        EnvVar data("XDG_DATA_HOME", "relative/is/ignored");
        EXPECT_EQ(Paths::GetParameterDir(), "/home/op/.config/quorvane2");
        EXPECT_EQ(Paths::GetLogDir(), "/home/op/.local/share/quorvane2");
    }
    // Without QUORV_HOME the result is empty, whereas with it the home folder itself is returned.
    EXPECT_TRUE(Paths::GetInstanceLockDir().empty());
}

TEST(Paths, MakeConfigRelative)
{
    qvtest::TempDir home;
    const wxString cfg = Paths::GetParameterDir();
    const wxString h = W(home.path());
    // The last component is not counted as a folder: in "/a/b/macros" the folders are a and b. A
    // path that cannot be shortened comes back character for character, so callers get either a
    // relative form or their own input.
    const struct {
        wxString in;
        wxString out;
    } cases[] = {
        {cfg + "/a/b/macros", "a/b/macros"},           // two folder components
        {cfg + "/a/b/c/macros", cfg + "/a/b/c/macros"}, // three: unchanged
        {cfg + "/a/b/macros/", cfg + "/a/b/macros/"},  // trailing '/': three
        {cfg + "/macros", "macros"},
        {h + "/macros", "../macros"},
        {"/elsewhere/deep/down/x", "/elsewhere/deep/down/x"},
        {"relative/x", "relative/x"},
        {"macros", "macros"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Paths::MakeConfigRelative(c.in), c.out) << c.in;
}

TEST(Paths, ResolveConfigPath)
{
    qvtest::TempDir home;
    const wxString cfg = Paths::GetParameterDir();
    const wxString h = W(home.path());
    EXPECT_EQ(Paths::ResolveConfigPath("/abs/olute/x"), "/abs/olute/x");
    EXPECT_EQ(Paths::ResolveConfigPath("../x"), h + "/x");
    EXPECT_EQ(Paths::ResolveConfigPath("macros"), cfg + "/macros");
    // The dots are resolved in the text: "a/./b/../c" drops "." and then "b/..", leaving "a/c".
    // The test creates none of these folders, so the result cannot depend on their existence.
    EXPECT_EQ(Paths::ResolveConfigPath("a/./b/../c"), cfg + "/a/c");
    // "~" follows HOME, not QUORV_HOME, so the two are given different values here.
    EnvVar userHome("HOME", "/home/op");
    EXPECT_EQ(Paths::ResolveConfigPath("~/macros"), "/home/op/macros");
    // Round trip through the relative form.
    EXPECT_EQ(Paths::ResolveConfigPath(Paths::MakeConfigRelative(cfg + "/a/b/macros")), cfg + "/a/b/macros");
    // The short form is "../macros", so this way back also needs the ".." to be resolved against
    // the config folder.
    EXPECT_EQ(Paths::ResolveConfigPath(Paths::MakeConfigRelative(h + "/macros")), h + "/macros");
}

TEST(Paths, ResourceFolders)
{
    qvtest::TempDir home;
    // Without resources of its own below QUORV_HOME the program finds the
    // build's (a link to the source tree's, beside the program's folder) or
    // the source tree's.
    const fs::path src = fs::path(QV_SOURCE_DIR) / "resources";
    // The folder beside the program's own: for a program in "/b/bin" this is "/b/resources".
    const fs::path beside = fs::path(Paths::GetProgramDir().utf8_str().data()).parent_path() / "resources";
    const wxString found = Paths::GetResourcesDir();
    EXPECT_EQ(found, W(fs::is_directory(beside) ? beside : src));
    // The two candidates differ as text, but equivalent() follows links, so either must lead to
    // the source tree's folder.
    EXPECT_TRUE(fs::equivalent(fs::path(found.utf8_str().data()), src));
    EXPECT_EQ(Paths::GetLangDir(), found + "/lang");

    // Creating the folder is enough to change the answer, so the search must run again after the
    // earlier GetResourcesDir call.
    fs::create_directories(home / "resources");
    const wxString res = W(home.path()) + "/resources";
    EXPECT_EQ(Paths::GetResourcesDir(), res);
    // An empty name adds no '/', so the result equals the resource folder itself. Below, the
    // images and update folders end in '/', unlike the other subfolders.
    EXPECT_EQ(Paths::GetResourceSubDir(""), res);
    EXPECT_EQ(Paths::GetLangDir(), res + "/lang");
    EXPECT_EQ(Paths::GetImagesPbDir(), res + "/images_pb");
    EXPECT_EQ(Paths::GetToolsDir(), res + "/tools");
    EXPECT_EQ(Paths::GetStlDir(), res + "/stl");
    EXPECT_EQ(Paths::GetImagesDir(), res + "/images/");
    EXPECT_EQ(Paths::GetUpdateDir(), res + "/update/");
}

TEST(Paths, ProgramFolder)
{
    const wxString exe = Paths::GetExecutablePath();
    ASSERT_TRUE(exe.StartsWith("/"));
    EXPECT_TRUE(wxFileExists(exe));
    // Putting the folder and the last component together must give the executable's path again, so
    // nothing is lost or doubled at the '/'.
    EXPECT_EQ(Paths::GetProgramDir() + "/" + exe.AfterLast('/'), exe);
    EXPECT_FALSE(Paths::GetProgramDir().EndsWith("/"));
}

TEST(Constants, ManualPath)
{
    qvtest::TempDir home;
    // Callers pass a bare name without an extension; ManualPath adds the help folder and ".pdf".
    EXPECT_EQ(Constants::ManualPath(Constants::UserManualName()),
              W(home.path()) + "/config/Help/Quorvane2_UserManualEnglish.pdf");
    EXPECT_EQ(Constants::ReferenceManualName(), "Quorvane2_ReferenceManualEnglish");
}

// --- desktop shortcut -------------------------------------------------------

TEST(DesktopShortcut, WritesLauncherWithQuotedPaths)
{
    qvtest::TempDir home;
    const std::string exe = "/opt/my tools/quorvane2";
    // The space, the '$' and the backticks all have a meaning in an Exec line, so this name
    // exercises the quoting and the escaping together.
    const std::string ini = (home.path() / "data" / "Set $HOME `x`.ini").string();
    const wxString target = "\"" + wxString::FromUTF8(exe) + "\"";
    const wxString args = "\"" + wxString::FromUTF8(ini) + "\"";
    // The caller passes target and arguments already in quotes. The ".lnk" ending is replaced by
    // ".desktop" and does not appear in the Name entry.
    ASSERT_TRUE(CreateDesktopShortcut("Set_A.lnk", target, "Quorvane2 Set_A", "/opt/my tools", args));

    const fs::path file = home / "Desktop" / "Set_A.desktop";
    ASSERT_TRUE(fs::exists(file));
    // No temporary file may remain beside the finished launcher.
    EXPECT_FALSE(fs::exists(home / "Desktop" / "Set_A.desktop.tmp"));
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR);
    const std::string text = qvtest::ReadFile(file);
    EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(text.find("Type=Application\n"), std::string::npos);
    EXPECT_NE(text.find("Name=Set_A\n"), std::string::npos);
    EXPECT_NE(text.find("Comment=Quorvane2 Set_A\n"), std::string::npos);
    EXPECT_NE(text.find("Path=/opt/my tools\n"), std::string::npos);
    // The key file escapes the backslashes once more ("\\$" for "\$").
    const std::string exec = "Exec=\"/opt/my tools/quorvane2\" \"" + (home.path() / "data").string() +
                             "/Set \\\\$HOME \\\\`x\\\\`.ini\"\n";
    // Four backslashes in the literal are two in the file. A reader undoes them in two steps:
    // "\\$" becomes "\$" as a key file string, then "$" inside the quoted argument.
    EXPECT_NE(text.find(exec), std::string::npos) << text;
}

TEST(DesktopShortcut, FailsWithoutTarget)
{
    qvtest::TempDir home;
    // An empty target and an empty link name are each refused on their own, with the other
    // arguments filled in.
    EXPECT_FALSE(CreateDesktopShortcut("x.lnk", "", "d", "/", ""));
    EXPECT_FALSE(CreateDesktopShortcut("", "/bin/true", "d", "/", ""));
}

// --- manuals ----------------------------------------------------------------

namespace {

// Holds the texts of the latest box only, while `count` adds up all of them since the last reset.
struct ShownBox {
    wxString message, caption;
    int count = 0;
};
ShownBox g_box;

// Answers wxOK at once, so the code under test goes on without a window or a user.
int CaptureBox(const wxString& message, const wxString& caption, long)
{
    g_box.message = message;
    g_box.caption = caption;
    ++g_box.count;
    return wxOK;
}

class OpenManualTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // `g_box` is global and outlives each test, so a count from the previous one would
        // otherwise carry over.
        g_box = ShownBox{};
        m_prev = SetMessageBoxHandler(&CaptureBox);
        fs::create_directories(m_home / "bin");
    }
    // Puts back the handler that SetUp replaced, so tests outside this fixture do not write into
    // `g_box`.
    void TearDown() override { SetMessageBoxHandler(m_prev); }

    // A stand-in for a desktop tool in the test's own PATH.
    void Tool(const std::string& name, const std::string& body)
    {
        const fs::path p = m_home / "bin" / name;
        qvtest::WriteFile(p, "#!/bin/sh\n" + body);
        // Without the execute right the script could not be started as a program from PATH.
        fs::permissions(p, fs::perms::owner_all);
    }

    qvtest::TempDir m_home;
    MessageBoxHandler m_prev = nullptr;
};

} // namespace

TEST_F(OpenManualTest, MissingFileIsReportedWithItsPath)
{
    const wxString path = W(m_home.path()) + "/config/Help/none.pdf";
    EXPECT_FALSE(Paths::OpenManual(path));
    EXPECT_EQ(g_box.count, 1);
    EXPECT_EQ(g_box.caption, "Error opening manual");
    EXPECT_EQ(g_box.message, "The manual could not be found or is damaged.\nPlease try to reinstall. (" + path + ")");
}

TEST_F(OpenManualTest, NoViewerForPdf)
{
    const fs::path pdf = m_home / "m.pdf";
    qvtest::WriteFile(pdf, "%PDF-1.4\n");
    // PATH holds nothing but the test's own folder, still empty here, so openers installed on the
    // machine cannot be found.
    EnvVar path("PATH", (m_home / "bin").c_str());
    // No opener at all.
    EXPECT_FALSE(Paths::OpenManual(W(pdf)));
    EXPECT_EQ(g_box.message, "There is no PDF-Reader installed on this computer.");
    // An opener, but nothing associated with the type.
    Tool("xdg-open", "exit 0\n");
    // Replies to the "filetype" query and prints nothing for the "default" one, which means that
    // no viewer is registered.
    Tool("xdg-mime", "if [ \"$2\" = filetype ]; then echo application/pdf; fi\n");
    g_box = ShownBox{};
    EXPECT_FALSE(Paths::OpenManual(W(pdf)));
    EXPECT_EQ(g_box.count, 1);
    EXPECT_EQ(g_box.message, "There is no PDF-Reader installed on this computer.");
}

TEST_F(OpenManualTest, PathReachesViewerAsOneArgument)
{
    // A name a shell would split and expand.
    const fs::path pdf = m_home / "my manual $(touch pwned) 'x'.pdf";
    qvtest::WriteFile(pdf, "%PDF-1.4\n");
    const fs::path out = m_home / "opened.txt";
    EnvVar path("PATH", ((m_home / "bin").string() + ":/usr/bin:/bin").c_str());
    Tool("xdg-mime", "case \"$2\" in filetype) echo application/pdf;; default) echo viewer.desktop;; esac\n");
    // Records the argument count and the first argument. The rename makes the file appear
    // complete, so the waiting loop cannot read half of it.
    Tool("xdg-open", "printf '%s|%s\\n' \"$#\" \"$1\" > \"" + out.string() + ".part\"; mv \"" + out.string() +
                         ".part\" \"" + out.string() + "\"\n");
    EXPECT_TRUE(Paths::OpenManual(W(pdf)));
    EXPECT_EQ(g_box.count, 0);
    // The viewer may still be running when OpenManual returns, so this waits up to 500 times 10
    // ms, about five seconds.
    for (int i = 0; i < 500 && !fs::exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(qvtest::ReadFile(out), "1|" + pdf.string() + "\n");
    // A shell that expanded the name would have run touch in its working folder; both the test's
    // home and the current folder are checked.
    EXPECT_FALSE(fs::exists(m_home / "pwned"));
    EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(OpenManualTest, StandardPathsDiagnosticShowsNineBoxes)
{
    Paths::LogStandardPaths();
    // SetUp cleared the count, so all nine boxes come from this one call, and the message checked
    // next belongs to the last of them.
    EXPECT_EQ(g_box.count, 9);
    EXPECT_TRUE(g_box.message.StartsWith("UserLocalDataDir: ")) << g_box.message;
}
