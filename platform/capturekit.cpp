#include "platform/capturekit.h"

namespace platform {

const std::vector<CaptureSize>& CaptureKit::StandardSizes()
{
    static const std::vector<CaptureSize> sizes = {
        {2560, 1920}, {2450, 1440}, {2048, 1536}, {1920, 1080}, {1600, 1200}, {1280, 720},
        {1280, 960},  {1024, 768},  {800, 600},   {800, 450},   {640, 480},   {640, 360},
        {480, 360},   {480, 270},   {320, 240},   {320, 180},
    };
    return sizes;
}

CaptureKit::CaptureKit(std::shared_ptr<VideoDeviceOps> ops) : m_ops(ops ? std::move(ops) : SystemVideoDeviceOps()) {}
CaptureKit::~CaptureKit() {}
int CaptureKit::ListDevices() { return 0; }
std::string CaptureKit::GetDeviceName(int) const { return {}; }
std::string CaptureKit::GetDeviceNode(int) const { return {}; }
bool CaptureKit::SetupDevice(int, int, int) { return false; }
bool CaptureKit::IsSetUp(int) const { return false; }
void CaptureKit::StopDevice(int) {}
int CaptureKit::GetWidth(int) const { return 0; }
int CaptureKit::GetHeight(int) const { return 0; }
int CaptureKit::GetSize(int) const { return 0; }
std::vector<CaptureSize> CaptureKit::EnumerateSizes(int) { return {}; }
CaptureSize CaptureKit::NearestSize(const std::vector<CaptureSize>& sizes, int, int) { return sizes.empty() ? CaptureSize{} : sizes[0]; }
bool CaptureKit::IsFrameNew(int) { return false; }
bool CaptureKit::GetPixels(int, unsigned char*, size_t) { return false; }
uint64_t CaptureKit::GetFrameCount(int) const { return 0; }
bool CaptureKit::GetSetting(int, int, CaptureSetting&) { return false; }
bool CaptureKit::SetSetting(int, int, long, long) { return false; }

} // namespace platform
