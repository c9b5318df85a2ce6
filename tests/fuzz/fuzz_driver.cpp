// Fuzz target of the controller link's reply decoding: any bytes as a
// captured frame, through the decoders and through a module's send window
// (connected or in the update state, chosen by the first byte).
#include "driver/src/controllerframe.h"
#include "driver/src/netinterface.h"
#include "driver/src/networkbuffer.h"

#include <cstddef>
#include <cstdint>

namespace {

class NullAdapter : public InterfaceInfo {
public:
    int Send(const uint8_t*, size_t n) override { return int(n); }
};

struct Harness {
    AlarmClock clock;
    JobList jobs;
    NullAdapter adapter;
    NetworkBuffer nb;
    Harness()
    {
        jobs.Start();
        nb.CreateTimers(&clock);
        nb.SetJobList(&jobs);
        nb.SetLink(&adapter, {2, 0, 0, 0, 0, 1}, {0, 0x1A, 0x51, 0, 0, 1});
        nb.SetModStat(STAT_RESCOM);
        nb.SetModStat(STAT_CONNECTED);
    }
    void Feed(const uint8_t* data, size_t size)
    {
        int want = size > 0 && (data[0] & 1) ? STAT_UPDATE : STAT_CONNECTED;
        int st = nb.GetModStat();
        if (st != STAT_CONNECTED && st != STAT_UPDATE) {
            nb.SetModStat(STAT_RESCOM);
            st = STAT_RESCOM;
        }
        if (st != want)
            nb.SetModStat(want);
        // keep a few frames in flight so that acknowledgements have work,
        // never so many that sending would wait
        if (nb.GetWindowState().inFlight < 4)
            nb.SendNow(ControllerCommand::Nop());
        nb.OnFrame(data, size);
        int level, flags;
        nb.GetStatus(&level, &flags);
        int32_t pos[6], ref;
        nb.GetPositions(pos, 6, &ref);
        uint8_t mb[253];
        nb.GetModbusReply(mb, sizeof mb);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ControllerFrame h;
    h.Read(data, size);
    ReplyData d;
    DecodeReply(data, size, false, d);
    DecodeReply(data, size, true, d);
    IdentityData id;
    ParseIdentity(data, size, id);
    static Harness* harness = new Harness; // lives to the end of the run
    harness->Feed(data, size);
    return 0;
}
