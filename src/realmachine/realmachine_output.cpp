// Position output: the planner's positions go through the output stage
// (OutputStage: counts, filters, lead-screw compensation) and come back as
// counts, which wait for room in the controller's buffer and go to the port
// together with the I/O poll and the trace marks of the stream.
#include <algorithm>
#include <cmath>
#include <wx/intl.h>

#include "config/language.h"
#include "config/logging.h"
#include "config/messages.h"
#include "io/iomodules.h"
#include "machine/generalparams.h"
#include "motion/tracebuffer.h"
#include "realmachine/realmachine.h"

namespace {

constexpr int kPlasmaCutter = 5;
constexpr int kCAxis = 5;

} // namespace

void RealMachine::NextPosition(const AxisVector& pos, int mode)
{
    if (m_pwmOnTheFly && m_sCountCur != 0) {
        const AxisVector& last = m_planner.GetInterpolatedPosition();
        const double d1 = VectorLength2D(last[0] - m_sPosCurX, last[1] - m_sPosCurY);
        const double d2 = VectorLength2D(pos[0] - m_sPosCurX, pos[1] - m_sPosCurY);
        m_pwmTime = d1 + d2 > 0 ? d1 / (d1 + d2) : 0.0;
        LogMessage(LOG_POSITION | 6, "NextPosition() from x=%1.3f y=%1.3f to x=%1.3f y=%1.3f", last[0], last[1], pos[0],
                   pos[1]);
    } else if (IsLogEnabled(LOG_POSITION | 6)) {
        LogMessage(LOG_POSITION | 6, "NextPosition() x=%1.3f y=%1.3f z=%1.3f c=%1.3f", pos[0], pos[1], pos[2],
                   pos[kCAxis]);
    }
    // (The planner sets it too; positions of homing come from elsewhere.)
    m_planner.SetInterpolatedPosition(pos);
    m_output.Output(pos, mode, m_planner.GetVelocity(), (m_state.load(std::memory_order_relaxed) & stateHandwheel) != 0,
                    m_sentSteps);
}

void RealMachine::SendPosition(const AxisSteps& counts, int mode)
{
    if (mode == 1 && (counts == m_sentSteps || (m_state.load() & stateBreak)))
        return;
    m_sentSteps = counts;
    if (!m_safety.IsConnected()) {
        m_planner.DropSegment();
        Raise(ERR_NETWORK);
    }
    if (m_pwmOnTheFly && m_sCountCur != 0)
        UpdatePwm(true);
    const int withoutPoll = m_io.CountWithoutPoll();
    for (;;) {
        int level = m_io.GetBufferLevel();
        if (mode == 2)
            level &= ~0x8000;
        if (level < m_bufHighWater) {
            NoteStreamPace(false);
            int32_t ref = m_ref;
            int gauge = 0;
            m_link.ok = m_port.SendPosition(m_link.module, counts.Data(), m_link.channels, &ref, &gauge);
            m_ref = ref;
            m_io.SetBufferLevel(gauge);
            m_moving = true;
            if (!m_link.ok) {
                LogMessage(LOG_POSITION | 1, "NextPosition SetPosition error");
                // A stream stuck on a bad link fell behind first: said
                // before the link error.
                NoteStreamPace(false);
                HandleDriverError();
                return;
            }
            ++m_positionsSent;
            if (!(gauge & 0x8000)) {
                if (IsLogEnabled(LOG_POSITION | 7))
                    LogMessage(LOG_POSITION | 7, "Pos = (%d,%d,%d,%d,%d) buf=%d", counts[0], counts[1], counts[2],
                               counts[3], counts[4], gauge);
                if (withoutPoll > 19) {
                    m_io.Poll(false);
                    CheckMachineStop(true);
                    m_port.Pause(25);
                }
                if (m_segCounter == 0 && m_trace)
                    m_trace->Write(static_cast<int16_t>(m_ref), m_planner.GetSegmentLine(), m_planner.GetStreamFeed(),
                                   nullptr);
                if (++m_segCounter >= 65)
                    m_segCounter = 0;
                return;
            }
            LogMessage(LOG_POSITION | 2, "NextPosition Warning");
            if (mode == 2)
                return;
            CheckMachineStop(true);
            return;
        }
        NoteStreamPace(true);
        LogMessage(LOG_POSITION | 7, "NextPosition Sleep (40)");
        m_port.Pause(40);
        OnProgress(0);
        m_io.Poll(true);
        LogMessage(LOG_INOUT | 4, "DoPollIo bufLevel= %d, status= %d", m_io.GetBufferLevel(), m_io.GetStatus());
        CheckMachineStop(true);
        if (MotionLinkLost())
            break;
    }
    HandleDriverError();
}

// The stream against the program's pace: each position stands for one
// cycle of motion.  Measured from the last time the controller's buffer was
// full or the machine started from standstill, a stream that sent fewer
// positions than the time passed stands for drains the controller's buffer:
// the link brings the positions slower than the program runs them, and
// soon the machine waits for each.  Said once a run (half a second behind),
// with what the operator can do.
void RealMachine::NoteStreamPace(bool full)
{
    if (!m_streamWatched)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (full || m_streamLead < 0) {
        m_streamSince = now;
        m_streamLead = 0;
        m_streamCount = 0;
        return;
    }
    ++m_streamCount;
    const double elapsed = std::chrono::duration<double>(now - m_streamSince).count();
    const double planned = double(m_streamCount) * OutputStage::Cycle;
    if (m_streamBehindTold || elapsed < planned + 0.5)
        return;
    m_streamBehindTold = true;
    LogMessage(LOG_POSITION | 1, "NextPosition: the stream is %.1f s behind", elapsed - planned);
    Print(TranslateAnyThread("The link to the controller is slower than the program: the machine waits for its "
                             "positions.\nCheck the network cable and the network adapter (no other traffic on it, no "
                             "power saving), or lower the feed override."));
}

void RealMachine::SetDelayedVelocity(double v)
{
    m_link.ok = m_port.SetVelocity(m_link.module, v);
    HandleDriverError();
}

void RealMachine::BacklashSignsChanged(int bits)
{
    if (!m_trace)
        return;
    StateChange* change = StateChange::New('b', 0);
    change->command.number = bits;
    m_trace->Write(static_cast<int16_t>(m_ref), m_planner.GetSegmentLine(), m_planner.GetStreamFeed(),
                   change);
}

void RealMachine::InitAxisScales()
{
    const GeneralParams& gp = GetGeneralParams();
    m_output.InitAxisScales();
    m_planner.Lookahead().Merge(RealState());
    m_pwmOnTheFly = IsEngraverMachine(gp.MachineType);
    m_pwmTime = 0;
    SetPwmBias(m_pwmOnTheFly ? gp.LaserBias / 100 : -1);
    bool thc = false;
    if (gp.MachineType == kPlasmaCutter) {
        auto lock = GetIoMapping().Lock();
        if (auto* main = dynamic_cast<IoModuleBase*>(GetIoMapping().GetMainModule()))
            thc = main->HasThc();
    }
    m_thcAvailable = thc;
    m_thcZMin = m_planner.Lookahead().GetAxisMin(2);
    m_thcZMax = m_planner.Lookahead().GetAxisMax(2);
    m_io.SetMistLayout(gp.MistNozzles);
    UpdatePlannerLimits();
}
