// The support package, the log trim, the advertising holder and the choice
// of the newest installer.
#include "config/configfiles.h"
#include "config/messages.h"
#include "config/paths.h"
#include "gui/service/progupdate.h"
#include "gui/service/support.h"
#include "gui/service/werbung.h"
#include "tests/common/testutil.h"

#include <gtest/gtest.h>
#include <wx/log.h>
#include <wx/frame.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include <filesystem>
#include <functional>
#include <map>

namespace fs = std::filesystem;

namespace {

// Box and Capture write into these globals because the message box handler is a plain function
// without a fixture to reach; SetUp empties them, and a test clears them again before a call whose
// output it counts.
std::vector<std::string> g_boxes;
std::vector<std::string> g_lines;
// One answer for every box, whatever it asks: a test that sets wxNO refuses the replace question
// just as it refuses to add the NC program.
int g_answer = wxYES;
int Box(const wxString& text, const wxString&, long)
{
    g_boxes.push_back(text.utf8_string());
    return g_answer;
}

// Stands in for the folder dialog, so that CreateSupportFile runs without a person. An empty
// folder plays the cancelled dialog, and asked shows whether the choice was reached at all.
class TestSupport : public Support {
public:
    wxString folder;
    int asked = 0;

protected:
    wxString ChooseFolder(wxWindow*) override
    {
        ++asked;
        return folder;
    }
};

// Entry name -> content of a zip archive.
std::map<std::string, std::string> ReadZip(const fs::path& p)
{
    std::map<std::string, std::string> out;
    wxFFileInputStream file(wxString::FromUTF8(p.string()));
    wxZipInputStream zip(file);
    // GetNextEntry hands over ownership of each entry and gives null after the last one, which
    // ends the loop; the unique_ptr frees the entry on each pass.
    while (std::unique_ptr<wxZipEntry> e{zip.GetNextEntry()}) {
        std::string bytes;
        char buf[65536];
        while (zip.Read(buf, sizeof buf).LastRead() > 0)
            bytes.append(buf, zip.LastRead());
        // Two entries of the same name would fall together here, so the size of the map counts
        // distinct names.
        out[e->GetName().utf8_string()] = bytes;
    }
    return out;
}

// Puts the lines of the message list into g_lines, where a test can compare them in order; the
// flag is ignored.
struct Capture : MessageRing {
    void OnLineAdded(const wxString& text, bool) override { g_lines.push_back(text.utf8_string()); }
};

// Gives each test its own home folder with a dealer address, a short log and an empty output
// folder, and routes boxes and message lines into the globals above.
class SupportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CloseParameterFiles();
        fs::create_directories(m_home / "config");
        // Written before OpenParameterFiles, so that the support address is there when the
        // parameter files are opened.
        qvtest::WriteFile(m_home / "config" / "dealer.txt", "Support_mail=help@dealer.test\r\n");
        OpenParameterFiles();
        fs::create_directories(fs::path(Paths::GetLogDir().utf8_string()));
        logPath = fs::path(Paths::GetLogDir().utf8_string()) / "log.txt";
        qvtest::WriteFile(logPath, "log line\n");
        out = m_home / "out";
        fs::create_directories(out);
        g_boxes.clear();
        g_lines.clear();
        g_answer = wxYES;
        m_old = SetMessageBoxHandler(&Box);
        SetGlobalMessageList(&ring);
        frame = new wxFrame(nullptr, wxID_ANY, "support");
        // The toolkit's own log lines go to stderr, not into message boxes
        // that would wait for a person at the end of the run.
        delete wxLog::SetActiveTarget(new wxLogStderr);
    }
    void TearDown() override
    {
        frame->Destroy();
        // The ring is a member of the fixture and dies with it, so the global list must let go of
        // it first.
        SetGlobalMessageList(nullptr);
        SetMessageBoxHandler(m_old);
        CloseParameterFiles();
    }
    qvtest::TempDir m_home;
    fs::path logPath;
    fs::path out;
    MessageBoxHandler m_old = nullptr;
    Capture ring;
    wxFrame* frame = nullptr;
};

} // namespace

TEST_F(SupportTest, PackageWithAndWithoutTheProgram)
{
    const fs::path nc = m_home / "part.nc";
    qvtest::WriteFile(nc, "G0 X1\n");
    // The answer decides whether the NC program goes in: wxNO gives message.txt, config.ini and
    // log.txt, wxYES adds part.nc as the fourth. The first round finds the output folder empty, so
    // no replace question arises there either.
    for (int answer : {wxNO, wxYES}) {
        TestSupport s;
        EXPECT_EQ(Support::GetMailAddress(), "help@dealer.test");
        s.folder = wxString::FromUTF8(out.string());
        s.SetNcFile(wxString::FromUTF8(nc.string()));
        g_boxes.clear();
        g_lines.clear();
        g_answer = answer;
        if (answer == wxYES)
            fs::remove(out / "supportfile.zip"); // no replace question this time
        ASSERT_TRUE(s.CreateSupportFile("My machine stops.", frame));
        const auto zip = ReadZip(out / "supportfile.zip");
        ASSERT_EQ(zip.size(), answer == wxYES ? 4u : 3u);
        EXPECT_EQ(zip.at("message.txt"), "My machine stops.");
        EXPECT_NE(zip.at("config.ini").find("[MachineParameters]"), std::string::npos);
        EXPECT_EQ(zip.at("log.txt"), "log line\n");
        if (answer == wxYES) {
            // The entry carries the bare file name, without the folder the program came from.
            EXPECT_EQ(zip.at("part.nc"), "G0 X1\n");
        }
        EXPECT_EQ(g_lines, (std::vector<std::string>{"All information stored successfully.",
                                                     "Please send the supportfile.zip to: ", "help@dealer.test"}));
        // Nothing but the package in the operator's folder.
        int files = 0;
        for (const auto& e : fs::directory_iterator(out))
            files += e.is_regular_file();
        EXPECT_EQ(files, 1);
        EXPECT_NE(g_boxes.back().find("help@dealer.test"), std::string::npos);
    }
}

TEST_F(SupportTest, ExistingPackageIsReplacedOnlyAfterAsking)
{
    // These bytes are no zip archive, so the readable package at the end proves that the file was
    // replaced and not appended to.
    qvtest::WriteFile(out / "supportfile.zip", "old");
    TestSupport s;
    s.folder = wxString::FromUTF8(out.string());
    g_answer = wxNO;
    EXPECT_FALSE(s.CreateSupportFile("x", frame));
    // A refused replacement returns false, leaves the old bytes untouched and adds no line to the
    // message list.
    EXPECT_EQ(qvtest::ReadFile(out / "supportfile.zip"), "old");
    EXPECT_TRUE(g_lines.empty());
    g_answer = wxYES;
    EXPECT_TRUE(s.CreateSupportFile("x", frame));
    // Three entries, since no NC file was set.
    EXPECT_EQ(ReadZip(out / "supportfile.zip").size(), 3u);
}

TEST_F(SupportTest, FailuresAreReported)
{
    TestSupport s;
    // Without a parent window the call gives up before the folder is asked for, hence the count of
    // 0 below.
    EXPECT_FALSE(s.CreateSupportFile("x", nullptr)); // no parent: nothing
    EXPECT_EQ(s.asked, 0);
    s.folder.clear(); // no folder chosen
    EXPECT_FALSE(s.CreateSupportFile("x", frame));
    EXPECT_TRUE(g_lines.empty());

    // A chosen folder that does not exist is not created; the call fails and the last box says so.
    s.folder = wxString::FromUTF8((m_home / "no" / "such" / "folder").string());
    g_boxes.clear();
    EXPECT_FALSE(s.CreateSupportFile("x", frame));
    EXPECT_TRUE(g_lines.empty()); // no success message
    ASSERT_FALSE(g_boxes.empty());
    EXPECT_NE(g_boxes.back().find("could not be written"), std::string::npos);
}

// The log is what may have broken: a package is written without it, and its
// message says which log and why.
// Without a support address in "dealer.txt" the end does not point to an
// empty address.
TEST_F(SupportTest, NoSupportAddressIsSaid)
{
    // The files are closed and opened again around the change, so that the address from SetUp does
    // not remain in force.
    CloseParameterFiles();
    qvtest::WriteFile(m_home / "config" / "dealer.txt", "\r\n");
    OpenParameterFiles();
    TestSupport s;
    EXPECT_EQ(Support::GetMailAddress(), "");
    s.folder = wxString::FromUTF8(out.string());
    g_lines.clear();
    ASSERT_TRUE(s.CreateSupportFile("My machine stops.", frame));
    EXPECT_EQ(g_lines, (std::vector<std::string>{"All information stored successfully.",
                                                 "No support address is set (\"Support_mail\" in dealer.txt): please "
                                                 "send the supportfile.zip to your dealer."}));
}

TEST_F(SupportTest, PackageWithoutAReadableLog)
{
    struct Case {
        const char* what;
        std::function<void()> breakLog;
        const char* reason;
    } cases[] = {
        {"removed", [this] { fs::remove(logPath); }, "No such file or directory"},
        {"a folder in its place", [this] { fs::create_directories(logPath); }, "Is a directory"},
    };
    for (const Case& c : cases) {
        std::error_code ec;
        // The log of SetUp or the remains of the previous case must go first: create_directories
        // cannot put a folder where a file stands.
        fs::remove_all(logPath, ec);
        // Without the old package no replace question comes up in the second case.
        fs::remove(out / "supportfile.zip", ec);
        c.breakLog();
        TestSupport s;
        s.folder = wxString::FromUTF8(out.string());
        g_boxes.clear();
        g_lines.clear();
        ASSERT_TRUE(s.CreateSupportFile("My machine stops.", frame)) << c.what;
        const auto zip = ReadZip(out / "supportfile.zip");
        // Only message.txt and config.ini are left. The unreadable log does not make the call
        // fail; its note follows the operator's text after a blank line.
        EXPECT_EQ(zip.size(), 2u) << c.what;
        EXPECT_EQ(zip.count("log.txt"), 0u) << c.what;
        EXPECT_NE(zip.at("config.ini").find("[MachineParameters]"), std::string::npos);
        EXPECT_EQ(zip.at("message.txt"), "My machine stops.\n\nThe log file " + logPath.string() +
                                             " could not be read (" + c.reason + ").")
            << c.what;
        for (const std::string& b : g_boxes)
            EXPECT_EQ(b.find("could not be written"), std::string::npos) << c.what << ": " << b;
        // The message list says that the log is missing.
        EXPECT_EQ(g_lines, (std::vector<std::string>{"All information stored successfully.",
                                                     "The log file " + logPath.string() + " could not be read (" +
                                                         c.reason + ").",
                                                     "Please send the supportfile.zip to: ", "help@dealer.test"}))
            << c.what;
    }
    // The last case leaves a folder at the log's path; it is cleared away so that a log file can
    // be written there again.
    std::error_code ec;
    fs::remove_all(logPath, ec);
}

TEST_F(SupportTest, LargeFilesKeepTheirNewestMegabyte)
{
    // One byte over the limit, with marked ends: exactly the leading 'F' has to go, so the stored
    // entry starts with 'a' and still ends with 'Z'.
    std::string big(Support::kMaxEntryBytes + 1, 'a');
    big.back() = 'Z';
    big.front() = 'F';
    qvtest::WriteFile(logPath, big);
    TestSupport s;
    s.folder = wxString::FromUTF8(out.string());
    ASSERT_TRUE(s.CreateSupportFile("x", frame));
    const std::string stored = ReadZip(out / "supportfile.zip").at("log.txt");
    EXPECT_EQ(stored.size(), Support::kMaxEntryBytes);
    EXPECT_EQ(stored.back(), 'Z');
    EXPECT_EQ(stored.front(), 'a');
}

TEST_F(SupportTest, LogTrim)
{
    // The limit is 100000 bytes: a file of exactly that size stays whole, 100001 loses its first
    // byte, and 250000 loses the first 150000.
    struct Case {
        size_t size;
        size_t kept;
    } cases[] = {{100000, 100000}, {100001, 100000}, {250000, 100000}, {10, 10}};
    for (const Case& c : cases) {
        std::string bytes(c.size, 'x');
        // The pattern repeats every 251 bytes, so a cut at the wrong place shows: the tail of the
        // 250000 byte file must begin with 150000 % 251 = 153, not with 0.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i % 251);
        qvtest::WriteFile(logPath, bytes);
        const wxFileName name = ShrinkLogFile("log.txt");
        EXPECT_EQ(name.GetFullPath().utf8_string(), logPath.string());
        EXPECT_EQ(qvtest::ReadFile(logPath), bytes.substr(c.size - c.kept)) << c.size;
    }
}

TEST(Werbung, NeverBusy)
{
    Werbung w(nullptr, "folder", 3);
    EXPECT_FALSE(w.IsBusy());
}

TEST(ProgUpdateVersions, NewestInstallerAboveTheInstalledOne)
{
    EXPECT_EQ(ProgUpdate::InstalledVersion(), 342);
    // Versions compare as major and minor digits read together: 3.43 is 343 and 10.01 is 1001,
    // while 3.5 gives only 35 and loses to 342. In the first list the later name with the same
    // version does not displace index 1, and the upper-case name is passed over despite its 3.99.
    // Names without "_S", without the "V" or without a number do not count, but text after the S
    // number does no harm. With no newer installer the index is -1 and the version stays the
    // installed one.
    struct Case {
        std::vector<const char*> names;
        int index;
        int version;
    } cases[] = {
        {{"Quorvane2_V3.42_S1.exe", "Quorvane2_V3.43_S1.exe", "Quorvane2_V3.43_S2.exe", "QUORVANE2_V3.99_S1.exe"}, 1,
         343},
        {{"Quorvane2_V3.44.exe", "Quorvane2_3.45_S1.exe", "Quorvane2_Vx_S1.exe"}, -1, 342},
        {{"Quorvane2_V3.5_S1.exe"}, -1, 342}, // reads as 35
        {{"Other_V9.99_S1.exe", "Quorvane2_V10.01_S3beta.exe"}, 1, 1001},
    };
    for (const Case& c : cases) {
        wxArrayString names;
        for (const char* n : c.names)
            names.Add(n);
        // Starts at 0, so the expected 342 proves that PickNewest sets the version even when it
        // finds nothing.
        int version = 0;
        EXPECT_EQ(ProgUpdate::PickNewest(names, 342, &version), c.index);
        EXPECT_EQ(version, c.version);
    }
    // CheckForUpdate was not called on this object, so it has no installer to offer and
    // ProceedUpdate must return without connecting.
    ProgUpdate fresh;
    EXPECT_EQ(fresh.GetUpdateText(), "");
    fresh.ProceedUpdate("/tmp/never", nullptr); // nothing found yet: nothing happens
    EXPECT_FALSE(fresh.IsConnected());
}
