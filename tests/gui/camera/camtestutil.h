// Helpers of the camera tests: fake devices with JPEG frames made by
// wxImage, a settings file on disk, a clock the test moves.
#pragma once
#include <chrono>
#include <memory>
#include <string>
#include <vector>
#include <wx/string.h>

#include "config/parafile.h"
#include "gui/camera/videocam.h"
#include "tests/common/fakevideodevice.h"
#include "tests/common/testutil.h"

namespace camtest {

// A device with the given card name; sizes 1920x1080, 1280x720, 640x480,
// 320x240; YUYV; brightness and contrast only.
qvtest::FakeCameraSpec Device(const std::string& card);
// JPEG bytes of an RGB frame (wxImage's encoder).
std::string EncodeJpeg(const std::vector<unsigned char>& rgb, int w, int h);

// A clock the test sets.
struct TestClock {
    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
    VideoCam::Clock Fn()
    {
        return [this] { return now; };
    }
    void Advance(int ms) { now += std::chrono::milliseconds(ms); }
};

// "GuiSettings.txt" in a temporary folder, opened as the program opens it.
class SettingsFile {
public:
    explicit SettingsFile(const std::vector<std::string>& lines = {});
    ParaFile& file() { return *m_file; }
    // The lines on disk (CR LF or LF endings removed).
    std::vector<std::string> DiskLines() const;
    // Re-reads the file from disk.
    void Reopen();
    std::filesystem::path path() const { return m_dir / "GuiSettings.txt"; }

private:
    qvtest::TempDir m_dir;
    std::unique_ptr<ParaFile> m_file;
};

// The keys of `lines` that belong to the cameras.
std::vector<std::string> CameraLines(const std::vector<std::string>& lines);

} // namespace camtest
