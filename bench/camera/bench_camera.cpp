// What one view update costs: ProcessCameraImage on a 1920 x 1080 frame for
// a 640 x 400 panel (plain, turned and grey, freely turned), and one grab of
// a 1920 x 1080 YUYV frame converted to RGB.  The camera grabs five frames
// a second by default, so each must stay well below 200 ms.
#include <benchmark/benchmark.h>
#include <linux/videodev2.h>

#include "gui/camera/camparams.h"
#include "gui/camera/processimage.h"
#include "platform/capturekit.h"
#include "tests/common/fakevideodevice.h"

namespace {

wxImage Frame()
{
    const std::vector<unsigned char> rgb = qvtest::TestPattern(1920, 1080, 0);
    wxImage img(1920, 1080);
    std::copy(rgb.begin(), rgb.end(), img.GetData());
    return img;
}

void BM_ProcessImage(benchmark::State& state)
{
    const wxImage frame = Frame();
    CamParams cam;
    cam.SetOrientation(static_cast<int>(state.range(0)), 10);
    cam.SetCircle(true, wxColour(0, 255, 0));
    for (auto _ : state) {
        wxImage picture = frame.Copy();
        ProcessCameraImage(cam, picture, 640, 400);
        benchmark::DoNotOptimize(picture.GetData());
    }
}
BENCHMARK(BM_ProcessImage)->Arg(0)->Arg(CamRotate90Cw | CamGreyscale)->Arg(CamRotateAngle)->Unit(benchmark::kMillisecond);

void BM_GrabYuyv(benchmark::State& state)
{
    qvtest::FakeCameraSpec spec;
    spec.sizes = {{1920, 1080}};
    auto devices = std::make_shared<qvtest::FakeVideoDevices>(std::vector{spec});
    platform::CaptureKit kit(devices);
    kit.ListDevices();
    if (!kit.SetupDevice(0, 1920, 1080)) {
        state.SkipWithError("set-up failed");
        return;
    }
    std::vector<unsigned char> rgb(static_cast<size_t>(kit.GetSize(0)));
    for (auto _ : state) {
        if (!kit.IsFrameNew(0) || !kit.GetPixels(0, rgb.data(), rgb.size()))
            state.SkipWithError("no frame");
        benchmark::DoNotOptimize(rgb.data());
    }
}
BENCHMARK(BM_GrabYuyv)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
