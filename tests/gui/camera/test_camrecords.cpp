// Camera records and the camera keys of "GuiSettings.txt": the example
// round trip, what a missing key does, saving, clearing, and the safe forms
// (settings only for the device they were stored for, names with line
// breaks kept on one line).
#include <gtest/gtest.h>
#include <linux/videodev2.h>
#include <wx/log.h>

#include "config/configfiles.h"
#include "gui/state/guiparameters.h"
#include "machine/paraexport.h"
#include "tests/gui/camera/camtestutil.h"
#include "tests/gui/machine/guitest.h"

using camtest::CameraLines;
using camtest::Device;
using camtest::SettingsFile;
using qvtest::FakeVideoDevices;

namespace {

// The order matters: the round trip compares a saved file with this list line by line, and another
// test replaces entry 1 by position, counting on the device name being there.
const std::vector<std::string> Example = {
    "CamName:_00=Top camera",   "CamDevName:_00=USB Video Device", "CamFlags:_00=68",
    "CamAngle:_00=0.0",         "CamCross:_00=1",                  "CamCross_R:_00=255",
    "CamCross_G:_00=0",         "CamCross_B:_00=0",                "CamCrossX:_00=50.0",
    "CamCrossY:_00=50.0",       "CamCircle:_00=0",                 "CamCircle_R:_00=0",
    "CamCircle_G:_00=255",      "CamCircle_B:_00=0",               "CamCircleRad:_00=10.0",
    "HWResX:_00=1280",          "HWResY:_00=720",                  "Cam00-Name:_00=Brightness",
    "Cam00-ID:_00=0",           "Cam00-val:_00=128",               "Cam00-flag:_00=2",
    "Cam00-Name:_01=Contrast",  "Cam00-ID:_01=1",                  "Cam00-val:_01=32",
    "Cam00-flag:_01=2",         "ParameterCnt:_00=2",
};

// A camera object over fake devices of the given names, started on `file`.
struct Rig {
    // Init runs inside the constructor, so the keys in `file` have already been applied when a
    // test gets the rig. The specs keep the order of `cards`: cards[0] is fake device 0 and camera
    // 1 of VideoCam.
    explicit Rig(ParaFile& file, std::vector<std::string> cards = {"USB Video Device"})
    {
        std::vector<qvtest::FakeCameraSpec> specs;
        for (const std::string& c : cards)
            specs.push_back(Device(c));
        devices = std::make_shared<FakeVideoDevices>(specs);
        cam = std::make_unique<VideoCam>(devices, clock.Fn());
        count = cam->Init(file);
    }
    // The function given to VideoCam points at this clock. It is declared before cam so that it is
    // destroyed after it, and a Rig must not be moved while its camera is in use.
    camtest::TestClock clock;
    std::shared_ptr<FakeVideoDevices> devices;
    std::unique_ptr<VideoCam> cam;
    int count = 0;
};

// Drops the lines of the given keys from a copy. The "=" is part of the match, so "CamCross:_00"
// leaves "CamCross_R:_00" and "CamCrossX:_00" in place; a key has to be given in full, with its
// index.
std::vector<std::string> Without(std::vector<std::string> lines, const std::vector<std::string>& keys)
{
    for (const std::string& k : keys)
        std::erase_if(lines, [&](const std::string& l) { return l.rfind(k + "=", 0) == 0; });
    return lines;
}

// Appends to a copy and does not look for keys that are already there. To change a value, take the
// old line out with Without first.
std::vector<std::string> With(std::vector<std::string> lines, const std::vector<std::string>& more)
{
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

// Collects the toolkit's log messages.
class LogCollector : public wxLog {
public:
    // SetActiveTarget returns the target it replaces; it is kept, not owned, and the destructor
    // puts it back. Collecting therefore lasts exactly as long as the object's scope.
    LogCollector() : m_old(wxLog::SetActiveTarget(this)) {}
    ~LogCollector() override { wxLog::SetActiveTarget(m_old); }
    std::vector<wxString> messages;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override
    {
        // Other levels are dropped, so warnings or debug output cannot end up among the messages a
        // test searches.
        if (level == wxLOG_Message)
            messages.push_back(msg);
    }

private:
    wxLog* m_old;
};

} // namespace

TEST(CameraRecords, NewRecordHoldsTheInitialValues)
{
    CamParams p;
    EXPECT_TRUE(p.GetCross());
    EXPECT_EQ(p.GetCrossColour(), wxColour(255, 0, 0));
    // angle starts at 1 so that the later check for 0 proves GetOrientation wrote to it.
    double x = 0, y = 0, angle = 1;
    p.GetCrossPosition(x, y);
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 50);
    EXPECT_FALSE(p.GetCircle());
    EXPECT_EQ(p.GetCircleColour(), wxColour(0, 255, 0));
    EXPECT_EQ(p.GetCircleRadius(), 10);
    EXPECT_EQ(p.GetOrientation(angle), 0);
    EXPECT_EQ(angle, 0);
    CameraSetting s;
    EXPECT_FALSE(p.FirstSetting(s));
    // A record made without a device has no settings, so there is no entry for key 0 to change.
    EXPECT_FALSE(p.SetSettingIfPresent(0, 1, 2));
    EXPECT_STREQ(CameraPropertyName(8), "BacklightCompensation");
    EXPECT_STREQ(CameraPropertyName(10), "");
}

// Four controls go in but three entries come out: automatic gain gets no key of its own and shows
// up as the flags of the gain entry. The second device has a brightness default of 300 in a range
// of 0 to 255, which must keep that entry out of its list.
TEST(CameraRecords, SettingsListVisitsEveryEntryOnceAndChecksBrightness)
{
    qvtest::FakeCameraSpec good = Device("Cam");
    good.controls.push_back({V4L2_CID_AUTOGAIN, 0, 1, 1, 0, 1});
    good.controls.push_back({V4L2_CID_GAIN, 0, 63, 1, 16, 20});
    qvtest::FakeCameraSpec bad = Device("Odd");
    bad.controls[0] = {V4L2_CID_BRIGHTNESS, 0, 255, 1, 300, 100};  // default outside the range
    auto devices = std::make_shared<FakeVideoDevices>(std::vector{good, bad});
    platform::CaptureKit kit(devices);
    kit.ListDevices();

    CamParams p(0, &kit);
    EXPECT_EQ(p.GetDeviceName(), "Cam");
    EXPECT_EQ(p.GetName(), "Cam");
    std::vector<int> keys;
    CameraSetting s;
    for (bool ok = p.FirstSetting(s); ok; ok = p.NextSetting(s))
        keys.push_back(s.key);
    EXPECT_EQ(keys, (std::vector<int>{0, 1, 9}));
    EXPECT_EQ(p.GetSettingCount(), 3);
    // The walk stays at its end until FirstSetting starts it again, as the next line does.
    EXPECT_FALSE(p.NextSetting(s));
    ASSERT_TRUE(p.FirstSetting(s));
    EXPECT_EQ(s.name, "Brightness");
    EXPECT_EQ(s.kind, 1);
    // 100 is the current value in the fake device's brightness control and 128 its default; mixing
    // the two up would fail here.
    EXPECT_EQ(s.value, 100);
    EXPECT_EQ(s.defaultValue, 128);
    EXPECT_EQ(p.GetSettings()[2].flags, 1);  // gain on automatic

    // A set that the device accepts updates the list.
    EXPECT_TRUE(p.SetSettingIfPresent(1, 70, 2));
    EXPECT_EQ(p.GetSettings()[1].value, 70);
    // The list and the device are checked separately, since updating the list alone would also
    // satisfy the line above.
    EXPECT_EQ(devices->Control(0, V4L2_CID_CONTRAST), 70);
    EXPECT_FALSE(p.SetSettingIfPresent(2, 5, 2));  // hue: not offered

    CamParams odd(1, &kit);
    ASSERT_TRUE(odd.FirstSetting(s));
    EXPECT_EQ(s.key, 1);  // brightness left out
    // A copy is a value of its own.
    CamParams copy = p;
    // Renaming the copy must not reach p, while the settings read from the device must have been
    // copied along.
    copy.SetName("Copy");
    EXPECT_EQ(p.GetName(), "Cam");
    EXPECT_EQ(copy.GetSettingCount(), 3);
}

TEST(CameraConfig, ExampleLoadsAndSavesBackLineForLine)
{
    SettingsFile settings(With({"Language=en"}, Example));
    Rig rig(settings.file());
    ASSERT_EQ(rig.count, 1);
    VideoCam& cam = *rig.cam;
    // Cameras are numbered from 1 in calls but from 0 in the file and in the fake devices, so
    // camera 1 owns the keys ending in ":_00" and device 0.
    EXPECT_EQ(cam.GetName(1), "Top camera");
    double angle = -1;
    EXPECT_EQ(cam.GetOrientation(1, angle), 68);
    // Starting from -1 shows that the stored 0.0 was really delivered.
    EXPECT_EQ(angle, 0);
    wxColour c;
    EXPECT_TRUE(cam.GetCross(1, c));
    EXPECT_EQ(c, wxColour(255, 0, 0));
    EXPECT_FALSE(cam.GetCircle(1, c));
    EXPECT_EQ(c, wxColour(0, 255, 0));
    int w = 0, h = 0;
    cam.GetResolution(1, w, h);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
    // The fake device starts with brightness 100 and contrast 40, so 128 and 32 can only have come
    // from the file.
    EXPECT_EQ(rig.devices->Control(0, V4L2_CID_BRIGHTNESS), 128);
    EXPECT_EQ(rig.devices->Control(0, V4L2_CID_CONTRAST), 32);

    SettingsFile fresh;
    cam.SaveConfig(fresh.file());
    // The file was empty before, so this fixes the order in which SaveConfig writes its keys as
    // well as their number format, such as "50.0".
    EXPECT_EQ(fresh.DiskLines(), Example);
    // Saving over the loaded file replaces every line in place.
    cam.SaveConfig(settings.file());
    EXPECT_EQ(settings.DiskLines(), With({"Language=en"}, Example));
}

// Each case starts a camera on an empty file, changes its state with `before`, then loads the
// case's lines. That separates a missing key that sets its default from one that leaves the
// current value alone.
TEST(CameraConfig, MissingKeysTakeTheirDefaults)
{
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::function<void(VideoCam&)> before;  // state before the load
        std::function<void(VideoCam&, FakeVideoDevices&)> check;
    };
    const auto noop = [](VideoCam&) {};
    const Case cases[] = {
        {"empty file", {}, noop,
         [](VideoCam& cam, FakeVideoDevices& dev) {
             EXPECT_EQ(cam.GetName(1), "USB Video Device");
             int w = 0, h = 0;
             cam.GetResolution(1, w, h);
             EXPECT_EQ(w, 1920);  // as Init chose it
             // One stream start, the one made by Init: without a stored size the load does not
             // restart the stream.
             EXPECT_EQ(dev.StreamOns(0), 1);
             EXPECT_EQ(dev.Control(0, V4L2_CID_BRIGHTNESS), 100);
         }},
        {"no device name", Without(Example, {"CamDevName:_00"}), noop,
         [](VideoCam& cam, FakeVideoDevices& dev) {
             EXPECT_EQ(cam.GetName(1), "USB Video Device");
             double a = 0;
             // Without a device name the whole record is passed over, so the stored flags of 68
             // and the name "Top camera" are not used either.
             EXPECT_EQ(cam.GetOrientation(1, a), 0);
             EXPECT_EQ(dev.StreamOns(0), 1);
         }},
        {"only CamCross:", With(Without(Example, {"CamCross:_00", "CamCross_R:_00", "CamCross_G:_00", "CamCross_B:_00"}),
                               {"CamCross:_00=0"}),
         noop,
         [](VideoCam& cam, FakeVideoDevices&) {
             wxColour c;
             // The file says 0, yet the cross is on: with its colour keys missing, the stored
             // switch is ignored and the group takes its defaults.
             EXPECT_TRUE(cam.GetCross(1, c));
             EXPECT_EQ(c, wxColour(255, 0, 0));
         }},
        {"cross X missing", With(Without(Example, {"CamCrossX:_00", "CamCrossY:_00"}), {"CamCrossY:_00=20.5"}),
         [](VideoCam& cam) { cam.SetCrossPosition(1, 7, 7); },
         [](VideoCam& cam, FakeVideoDevices&) {
             double x = 0, y = 0;
             cam.GetCrossPosition(1, x, y);
             // The coordinates fall back separately: X goes to its default 50, not to the 7 set
             // before the load, while Y takes the stored 20.5.
             EXPECT_EQ(x, 50);
             EXPECT_EQ(y, 20.5);
         }},
        {"circle partly present", With(Without(Example, {"CamCircle_G:_00"}), {"CamCircle:_00=1"}),
         [](VideoCam& cam) { cam.SetCircle(1, true, wxColour(1, 2, 3)); },
         [](VideoCam& cam, FakeVideoDevices&) {
             wxColour c;
             // With one colour part missing the circle returns to off and green; the state set
             // before the load, on with colour 1, 2, 3, does not survive.
             EXPECT_FALSE(cam.GetCircle(1, c));
             EXPECT_EQ(c, wxColour(0, 255, 0));
         }},
        {"flags without angle", Without(Example, {"CamAngle:_00"}), noop,
         [](VideoCam& cam, FakeVideoDevices&) {
             double a = 0;
             // Flags and angle count as a pair: the stored 68 is dropped when the angle is
             // missing.
             EXPECT_EQ(cam.GetOrientation(1, a), 0);
         }},
        {"no size, no radius", Without(Example, {"HWResX:_00", "HWResY:_00", "CamCircleRad:_00"}),
         [](VideoCam& cam) { cam.SetCircleRadius(1, 33); },
         [](VideoCam& cam, FakeVideoDevices&) {
             int w = 0, h = 0;
             cam.GetResolution(1, w, h);
             EXPECT_EQ(w, 1920);
             EXPECT_EQ(h, 1080);
             // The default replaces the 33 set before the load, whereas the size above stays as
             // Init chose it.
             EXPECT_EQ(cam.GetCircleRadius(1), 10);
         }},
        {"width only", Without(Example, {"HWResY:_00"}), noop,
         [](VideoCam& cam, FakeVideoDevices&) {
             int w = 0, h = 0;
             cam.GetResolution(1, w, h);  // nearest to 1280 x 10000
             EXPECT_EQ(w, 1280);
             EXPECT_EQ(h, 720);
         }},
        {"entry 1 of 3 lacks its flag",
         With(Without(Example, {"ParameterCnt:_00", "Cam00-flag:_01"}),
              {"Cam00-ID:_02=1", "Cam00-val:_02=77", "Cam00-flag:_02=2", "ParameterCnt:_00=3"}),
         noop,
         [](VideoCam&, FakeVideoDevices& dev) {
             // Entry 1 is skipped but does not end the loop: entry 2, which also carries ID 1,
             // still sets the contrast to 77.
             EXPECT_EQ(dev.Control(0, V4L2_CID_BRIGHTNESS), 128);
             EXPECT_EQ(dev.Control(0, V4L2_CID_CONTRAST), 77);
         }},
        {"values no range check", With(Without(Example, {"CamCross_R:_00", "CamFlags:_00", "CamAngle:_00"}),
                                       {"CamCross_R:_00=300", "CamFlags:_00=abc", "CamAngle:_00=-725.5"}),
         noop,
         [](VideoCam& cam, FakeVideoDevices&) {
             wxColour c;
             cam.GetCross(1, c);
             // 300 is cut to its low byte, 300 - 256 = 44, rather than limited to 255.
             EXPECT_EQ(c.Red(), 300 & 0xff);
             double a = 0;
             // "abc" reads as flags 0, and the angle comes back as stored, neither wrapped into
             // one turn nor made positive.
             EXPECT_EQ(cam.GetOrientation(1, a), 0);
             EXPECT_EQ(a, -725.5);
         }},
        {"setting the device lacks", With(Without(Example, {"ParameterCnt:_00"}),
                                          {"Cam00-ID:_02=2", "Cam00-val:_02=5", "Cam00-flag:_02=2", "ParameterCnt:_00=3"}),
         noop,
         [](VideoCam& cam, FakeVideoDevices&) { EXPECT_EQ(cam.GetName(1), "Top camera"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SettingsFile empty;
        Rig rig(empty.file());
        ASSERT_EQ(rig.count, 1);
        c.before(*rig.cam);
        SettingsFile settings(c.lines);
        rig.cam->LoadConfig(settings.file());
        c.check(*rig.cam, *rig.devices);
    }
}

TEST(CameraConfig, SettingsGoOnlyToTheDeviceTheyWereStoredFor)
{
    // Index 0 was stored for a camera that is not there now; index 1 matches.
    std::vector<std::string> lines = Example;
    // Entry 1 of Example is the device name, so just the owner of record 0 changes and its other
    // keys stay valid.
    lines[1] = "CamDevName:_00=Old Camera";
    lines = With(lines, {"CamName:_01=Side", "CamDevName:_01=Side Device", "CamFlags:_01=1", "CamAngle:_01=0.0"});
    SettingsFile settings(lines);
    Rig rig(settings.file(), {"USB Video Device", "Side Device"});
    ASSERT_EQ(rig.count, 2);
    EXPECT_EQ(rig.cam->GetName(1), "USB Video Device");
    double a = 0;
    EXPECT_EQ(rig.cam->GetOrientation(1, a), 0);
    // 100 is the device's own value; the stored 128 belongs to the old camera and must not be sent
    // to this one.
    EXPECT_EQ(rig.devices->Control(0, V4L2_CID_BRIGHTNESS), 100);
    EXPECT_EQ(rig.cam->GetName(2), "Side");
    EXPECT_EQ(rig.cam->GetOrientation(2, a), 1);
}

TEST(CameraConfig, NamesWithLineBreaksStayOnOneLine)
{
    SettingsFile settings;
    Rig rig(settings.file());
    ASSERT_TRUE(rig.cam->SetName(1, "Top\ncamera\r\nleft\rside"));
    rig.cam->SaveConfig(settings.file());
    const std::vector<std::string> lines = settings.DiskLines();
    // Each break is written as a backslash and an "n". The pair "\r\n" counts as one break and a
    // lone "\r" as one too, which gives three in all.
    EXPECT_EQ(lines.front(), "CamName:_00=Top\\ncamera\\nleft\\nside");
    EXPECT_EQ(lines[1], "CamDevName:_00=USB Video Device");
    settings.Reopen();
    Rig again(settings.file());
    // The name comes back with plain "\n" breaks, so the kind of line break is not kept, only its
    // place.
    EXPECT_EQ(again.cam->GetName(1), "Top\ncamera\nleft\nside");
}

TEST(CameraConfig, SavesEveryCameraAndLeavesOtherIndexesAlone)
{
    // Index 2 has no camera in this rig, whose two cameras write indexes 0 and 1, so its lines
    // must come through the save unchanged.
    SettingsFile settings({"CamName:_02=Third", "CamDevName:_02=Gone", "ParameterCnt:_02=0", "Other=1"});
    Rig rig(settings.file(), {"A", "B"});
    ASSERT_EQ(rig.count, 2);
    rig.cam->SetCrossPosition(2, 12.25, 80);
    rig.cam->SetCircle(2, true, wxColour(10, 20, 30));
    rig.cam->SetCircleRadius(2, 12.7);
    // Flags are saved in decimal: 0x21 is expected as "CamFlags:_01=33" below.
    rig.cam->SetOrientation(2, 0x21, 12.5);
    ASSERT_TRUE(rig.cam->SetResolution(2, 640, 480));
    LogCollector log;
    rig.cam->SaveConfig(settings.file());
    EXPECT_NE(std::find(log.messages.begin(), log.messages.end(), "VideoCam::SaveConfig called"), log.messages.end());
    const std::vector<std::string> lines = settings.DiskLines();
    auto has = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) != lines.end(); };
    // In the settings keys the camera index stands after "Cam" and the entry index after the
    // colon: "Cam01-val:_01=40" is the second camera's contrast, still at the device's value.
    for (const char* l : {"CamName:_02=Third", "CamDevName:_02=Gone", "ParameterCnt:_02=0", "Other=1", "CamName:_00=A",
                          "CamName:_01=B", "Cam00-ID:_01=1", "Cam01-ID:_00=0", "Cam01-val:_01=40", "ParameterCnt:_00=2",
                          "ParameterCnt:_01=2", "CamCrossX:_01=12.25", "CamCrossY:_01=80.0", "CamCircle:_01=1",
                          "CamCircle_B:_01=30", "CamCircleRad:_01=12.7", "CamFlags:_01=33", "CamAngle:_01=12.5",
                          "HWResX:_01=640", "HWResY:_01=480", "HWResX:_00=1920"})
        EXPECT_TRUE(has(l)) << l;

    // What was saved comes back on the next start.
    settings.Reopen();
    // The same card names in the same order are needed here, because a stored record applies only
    // when its device name matches.
    Rig again(settings.file(), {"A", "B"});
    double x = 0, y = 0, angle = 0;
    again.cam->GetCrossPosition(2, x, y);
    EXPECT_EQ(x, 12.25);
    EXPECT_EQ(again.cam->GetOrientation(2, angle), 0x21);
    EXPECT_EQ(angle, 12.5);
    int w = 0, h = 0;
    again.cam->GetResolution(2, w, h);
    EXPECT_EQ(w, 640);
}

TEST(CameraConfig, ClearRemovesTheKeysAndTheCameras)
{
    SettingsFile settings(With(Example, {"Keep=me", "Cam00-ResX:_00=640", "Cam00-ResY:_00=480", "Cam00-ResX:_01=320",
                                         "Cam00-ResY:_01=240", "CamName:_01=Not a camera now"}));
    Rig rig(settings.file());
    ASSERT_EQ(rig.count, 1);
    rig.cam->ClearConfig(settings.file());
    // Clearing also shuts the cameras down: none is counted, names are empty and the stream has
    // stopped.
    EXPECT_EQ(rig.cam->GetCameraCount(), 0);
    EXPECT_EQ(rig.cam->GetName(1), "");
    EXPECT_FALSE(rig.devices->Streaming(0));
    // Not written yet: the removal is in memory.
    EXPECT_EQ(settings.DiskLines().size(), Example.size() + 6);
    // Saving afterwards writes the file without the keys of the cleared cameras.
    rig.cam->SaveConfig(settings.file());
    // The "Cam00-ResX" and "Cam00-ResY" lines go as well, though SaveConfig does not write them in
    // the round trip above. "CamName:_01" stays because one camera was present, so only index 0
    // was cleared.
    EXPECT_EQ(settings.DiskLines(), (std::vector<std::string>{"Keep=me", "CamName:_01=Not a camera now"}));
    // A later Init finds no camera before the next start.
    EXPECT_EQ(rig.cam->Init(settings.file()), 0);
    EXPECT_EQ(rig.devices->StreamOns(0), 2);  // the start and the stored size; nothing since
}

// Works on the program's global settings file instead of a SettingsFile, because the export and
// import functions use the global configuration.
TEST(CameraConfig, KeysStayOutOfExportsAndSurviveAGuiImport)
{
    qvtest::TempDir home;
    gtest_machine::OpenConfiguration();
    {
        // The inner block destroys the camera object before the export, the import and the closing
        // of the file it was started on.
        Rig rig(GuiSettingsFile, {"USB Video Device"});
        ASSERT_EQ(rig.count, 1);
        rig.cam->SetName(1, "Top camera");
        rig.cam->SaveConfig(GuiSettingsFile);
    }
    const auto exported = home / "export.ini";
    ASSERT_TRUE(ExportParameters(wxString::FromUTF8(exported.string()), PARA_ALL));
    const std::string text = qvtest::ReadFile(exported);
    // Shows that the GUI section was exported at all; without it the searches for absent camera
    // keys would pass on an empty text.
    EXPECT_NE(text.find("[GuiParameters]"), std::string::npos);
    for (const char* key : {"CamName:", "CamDevName:", "HWResX:", "Cam00-", "ParameterCnt:"})
        EXPECT_EQ(text.find(key), std::string::npos) << key;

    const auto import = home / "import.ini";
    qvtest::WriteFile(import, "[GuiParameters]\r\nFONTSIZE=17\r\n");
    int imported = 0;
    ASSERT_TRUE(ImportParameterFile(wxString::FromUTF8(import.string()), PARA_GUI, imported, nullptr));
    ImportAllParameters(wxString::FromUTF8(import.string()));
    gtest_machine::CloseConfiguration();
    // Closing and opening again before the reads shows that the camera keys outlast the session in
    // which the import ran.
    gtest_machine::OpenConfiguration();
    wxString name;
    EXPECT_TRUE(GuiSettingsFile.ReadIndexedString("CamName:", 0, &name));
    EXPECT_EQ(name, "Top camera");
    int count = 0;
    EXPECT_TRUE(GuiSettingsFile.ReadIndexedInt("ParameterCnt:", 0, &count));
    // The two entries are the fake device's brightness and contrast.
    EXPECT_EQ(count, 2);
    gtest_machine::CloseConfiguration();
    // Puts the global back to its initial values so that what was imported, such as FONTSIZE=17,
    // does not carry over into later tests.
    guiParameters = GuiParameters();
}
