// Each driver against a virtual HID device of the kernel (/dev/uhid) and
// the system's hidapi back end; skipped where the machine offers no uhid.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/uhid.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "QuorvRC/usb_analoge_rc.h"
#include "QuorvRC/usb_remotecontrol.h"
#include "QuorvRC/usb_xhc.h"
#include "QuorvRC/usb_xhc_whb04b_6.h"
#include "QuorvRC/winpc_nc_fb.h"
#include "motion/machinestate.h"
#include "tests/QuorvRC/rcsink.h"
#include "tests/common/machineenv.h"
#include "tests/input/inputfakes.h"

using namespace qvtest;

namespace {

const auto* const g_env = AddMachineEnvironment([] { SetNineAxes(); });

// A virtual device: vendor-defined input report of `inBytes` and feature
// report of `featureBytes`, no report ids.  Answers the kernel's requests
// on a thread of its own.
class UhidDevice {
public:
    // On any failure the constructor leaves m_fd at -1 and starts no thread, so callers must check
    // Ok() before using the device.
    UhidDevice(int vendor, int product, int inBytes, int featureBytes)
    {
        m_fd = open("/dev/uhid", O_RDWR | O_CLOEXEC);
        if (m_fd < 0)
            return;
        // Both report lengths go into single bytes here, so inBytes and featureBytes must not
        // exceed 255.
        const unsigned char desc[] = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00,
                                      0x75, 0x08, 0x95, uint8_t(inBytes), 0x09, 0x01, 0x81, 0x02, 0x95,
                                      uint8_t(featureBytes), 0x09, 0x02, 0xB1, 0x02, 0xC0};
        uhid_event ev{};
        ev.type = UHID_CREATE2;
        std::strcpy(reinterpret_cast<char*>(ev.u.create2.name), "quorvane2 test pendant");
        std::memcpy(ev.u.create2.rd_data, desc, sizeof desc);
        ev.u.create2.rd_size = sizeof desc;
        ev.u.create2.bus = 0x03; // USB
        ev.u.create2.vendor = uint32_t(vendor);
        ev.u.create2.product = uint32_t(product);
        // The device exists only once the kernel has taken the whole event. Resetting m_fd after a
        // failure keeps the destructor from sending a destroy event or closing the descriptor a
        // second time.
        if (write(m_fd, &ev, sizeof ev) != sizeof ev) {
            close(m_fd);
            m_fd = -1;
            return;
        }
        m_thread = std::thread([this] { Serve(); });
    }
    ~UhidDevice()
    {
        // The order matters: Serve must have ended before the descriptor it polls is closed. The
        // join takes little more than one poll timeout.
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0) {
            uhid_event ev{};
            ev.type = UHID_DESTROY;
            (void)!write(m_fd, &ev, sizeof ev);
            close(m_fd);
        }
    }
    bool Ok() const { return m_fd >= 0; }
    void Input(const std::vector<unsigned char>& bytes)
    {
        // The bytes must fit the event's fixed data array, and their count should equal the
        // inBytes given to the constructor. This runs on the test's thread while Serve may be
        // writing replies; each write carries one complete event.
        uhid_event ev{};
        ev.type = UHID_INPUT2;
        ev.u.input2.size = uint16_t(bytes.size());
        std::memcpy(ev.u.input2.data, bytes.data(), bytes.size());
        (void)!write(m_fd, &ev, sizeof ev);
    }
    int Features() const { return m_features.load(); }

private:
    void Serve()
    {
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            // The 20 ms timeout lets the loop look at m_stop again even when the kernel sends
            // nothing.
            if (poll(&p, 1, 20) <= 0)
                continue;
            uhid_event ev{};
            if (read(m_fd, &ev, sizeof ev) <= 0)
                continue;
            uhid_event reply{};
            if (ev.type == UHID_SET_REPORT) {
                // Counted before the reply goes out, so a driver whose feature write has returned
                // is already included.
                ++m_features;
                reply.type = UHID_SET_REPORT_REPLY;
                // The kernel matches a reply to its request by this id. The err field stays 0 from
                // the initialisation, which reports success; without a reply the driver's write
                // would hang until the kernel gives up.
                reply.u.set_report_reply.id = ev.u.set_report.id;
                (void)!write(m_fd, &reply, sizeof reply);
            } else if (ev.type == UHID_GET_REPORT) {
                reply.type = UHID_GET_REPORT_REPLY;
                reply.u.get_report_reply.id = ev.u.get_report.id;
                // A nonzero error makes the read fail at once instead of running into the kernel's
                // timeout.
                reply.u.get_report_reply.err = 5;
                (void)!write(m_fd, &reply, sizeof reply);
            }
        }
    }
    int m_fd = -1;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_features{0};
};

struct UhidCase {
    const char* name;
    int vendor, product, inBytes, featureBytes;
    std::function<std::unique_ptr<USB_HandWheel>(wxEvtHandler*)> make;
    std::vector<unsigned char> press; // without the report-id byte
    // Key that must come first among those the owner receives after the press report.
    int key;
    bool twoInterfaces = false; // a second device stands for interface 1
};

void PrintTo(const UhidCase& c, std::ostream* os) { *os << c.name; }

class UhidTest : public ::testing::TestWithParam<UhidCase> {};

TEST_P(UhidTest, DriverReadsTheVirtualDevice)
{
    (void)g_env;
    // Having access does not mean that a device can be created, hence the second skip below.
    if (access("/dev/uhid", R_OK | W_OK) != 0)
        GTEST_SKIP() << "no /dev/uhid on this machine: the virtual-device test is skipped";
    const UhidCase& c = GetParam();
    UhidDevice dev(c.vendor, c.product, c.inBytes, c.featureBytes);
    if (!dev.Ok())
        GTEST_SKIP() << "/dev/uhid does not take a device here";
    // Lives until the end of the test but never sends input; the press reports go through dev
    // alone.
    std::unique_ptr<UhidDevice> second;
    if (c.twoInterfaces) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        second = std::make_unique<UhidDevice>(c.vendor, c.product, c.inBytes, c.featureBytes);
    }
    FakeBackEnd be;
    CurrentBackEndScope scope(&be);
    SetCurrentState(&RealState());
    RCSink owner;
    // The hidraw node comes shortly after the device.
    std::unique_ptr<USB_HandWheel> d;
    // Up to 50 tries with 100 ms pauses, about 5 s plus the time spent in Init. Each try uses a
    // new driver object, since one whose Init failed is dropped.
    for (int i = 0; i < 50 && !d; ++i) {
        d = c.make(&owner);
        if (!d->Init())
            d.reset();
        if (!d)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_NE(d, nullptr) << "no hidraw node for the virtual " << c.name;
    d->EnableTarget(true, &owner);
    bool seen = false;
    // The report is sent again in each round, so one that comes too early does no harm. After 100
    // rounds of 50 ms, about 5 s, the test gives up.
    for (int i = 0; i < 100 && !seen; ++i) {
        dev.Input(c.press);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        owner.Deliver();
        const auto keys = RCSink::Keys(owner.events);
        seen = !keys.empty() && keys.front() == c.key;
    }
    EXPECT_TRUE(seen) << c.name;
    d->UpdateDisplay();
    // The driver goes first, while the owner, the machine state and the virtual devices still
    // exist.
    d.reset();
    SetCurrentState(nullptr);
}

template <class D>
constexpr auto Make = MakeDriver<D, USB_HandWheel>;

// In each row the press has as many bytes as the declared input report: "hb04" declares 5 and
// sends 02 00 17 00 00, with 17 decimal, expecting key 4. The names become part of the test names,
// so they must be unique and free of spaces and dashes.
INSTANTIATE_TEST_SUITE_P(
    Drivers, UhidTest,
    ::testing::Values(UhidCase{"remote", 0x015C, 0x0100, 7, 17, Make<USB_RemoteControl>, {0, 0, 0, 0, 1, 0, 0}, 5},
                      UhidCase{"analogue", 0x04D8, 0xED16, 8, 52, Make<USB_Analoge_RC>, {0, 0, 0, 0, 0, 4, 0, 0}, 5},
                      UhidCase{"winpcnc", 0x04D8, 0x0666, 8, 8, Make<WINPCNCFB>, {0, 0, 0, 0, 0x20, 0, 0x10, 0}, 104, true},
                      UhidCase{"hb04", 0x10CE, 0xEB70, 5, 7, Make<USB_XHC>, {0x02, 0, 17, 0, 0}, 4},
                      UhidCase{"whb04b", 0x10CE, 0xEB93, 7, 7, Make<USB_XHC04B>, {0, 3, 0, 13, 17, 0, 0}, 3}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
