// Position output: machine positions become controller counts per motor
// channel, pass the tangential-knife and backlash filters, get the
// lead-screw offsets and go into the controller's buffer.  The reverse way
// (counts read back to machine coordinates) is ReverseCompensation.
#include <algorithm>
#include <cmath>

#include "config/logging.h"
#include "io/iomodules.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/tracebuffer.h"
#include "realmachine/realmachine.h"
#include "realmachine/spindlemapping.h"

namespace {

constexpr int kLogPos = LOG_POSITION | 4;
constexpr int kKnifeCutter = 3;
constexpr int kPlasmaCutter = 5;
constexpr int kCAxis = 5;

bool AllZero(const AxisSteps& s)
{
    for (int i = 0; i < NumAxes; ++i)
        if (s[i] != 0)
            return false;
    return true;
}

} // namespace

void RealMachine::ToMotorSteps(const AxisVector& pos, AxisSteps& counts)
{
    AxisVector p = pos;
    if (m_state.load(std::memory_order_relaxed) & stateHandwheel)
        machineState->SwapAltZAxis(p);
    else
        machineState->ToAltZAxis(p);
    p = GetMachineParams().AxisCompensation.ToMachine(p);
    const AxisConfig& ac = GetAxisConfig();
    for (int c = 0; c < NumAxes; ++c) {
        const int a = ac.AxisOfChannel(c);
        if (a < 0)
            continue;
        m_compPosB[c] = p[a];
        counts[c] = RoundToInt(p[a] * m_axisScale[c]);
    }
}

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
    AxisSteps counts = m_sentSteps;
    ToMotorSteps(pos, counts);
    double vel = m_planner.GetVelocity();
    bool velChanged = false;
    const bool knife = m_tangOn && IsTangentialTool();

    auto sendDelayedVelocity = [&](const char* what) {
        if (velChanged && vel != 0) {
            LogMessage(kLogPos, "%s delayed SetVelocity = %f", what, vel);
            m_driverOk = m_port.SetVelocity(m_module, vel);
            HandleDriverError();
        }
    };
    // One step of the knife filter with zero input (drains it).
    auto drainKnife = [&]() {
        const AxisSteps out = m_tangFilter.DoFilter(AxisSteps(), 0.0);
        m_tangSteps += out;
        float f = 0;
        velChanged = m_tangFilter.GetScalarOutput(f);
        vel = f;
        LogMessage(LOG_POSITION | 6, "Tangential filter stop X%d Y%d Z%d C%d", m_tangSteps[0], m_tangSteps[1],
                   m_tangSteps[2], m_tangSteps[kCAxis]);
        counts = m_tangSteps;
    };

    if (m_tangOn) {
        AxisSteps diff = counts - m_tangStepsB;
        if (m_tangAxis >= 0) {
            int32_t& dc = diff[m_tangAxis];
            if (dc > m_tangHalfTurn)
                dc -= m_tangTurn;
            else if (dc < -m_tangHalfTurn)
                dc += m_tangTurn;
        }
        m_tangStepsB = counts;
        if (!IsTangentialTool()) {
            m_tangSteps += diff;
        } else {
            AxisSteps out = m_tangFilter.DoFilter(diff, vel);
            float f = 0;
            velChanged = m_tangFilter.GetScalarOutput(f);
            vel = f;
            m_tangSteps += out;
            if (m_tangCount < m_tangParamB) {
                LogMessage(LOG_POSITION | 5, "Tangential filter start X%d Y%d Z%d C%d", out[0], out[1], out[2],
                           m_tangAxis >= 0 ? out[m_tangAxis] : 0);
                ++m_tangCount;
                if (AllZero(out)) {
                    sendDelayedVelocity("Tangential");
                    if (mode != 1)
                        return;
                    while (AllZero(out)) {
                        if (m_tangFilter.IsSettled())
                            return;
                        out = m_tangFilter.DoFilter(AxisSteps(), m_planner.GetVelocity());
                        m_tangSteps += out;
                    }
                }
            }
        }
        counts = m_tangSteps;
    }

    if (!m_backlashOn) {
        for (;;) {
            AxisSteps record = counts;
            if (m_screwMapOn)
                record += ForwardCompensation(0);
            sendDelayedVelocity("Tangential");
            SendPosition(record, mode);
            if (!(knife && mode == 1))
                return;
            if (m_tangFilter.IsSettled())
                break;
            drainKnife();
        }
        LogMessage(LOG_POSITION | 6, "Tangential filter settled!");
        return;
    }

    // Backlash: the direction of each logical axis is decided once, at the
    // axis, and shared by all its motor channels (a gantry's two motors).
    const int backlashMode = GetMachineParams().BacklashEna;
    const AxisConfig& ac = GetAxisConfig();
    int bits = m_backlashSigns;
    for (int a = 0; a < NumAxes; ++a) {
        const int master = ac.MasterChannel(a);
        if (master < 0)
            continue;
        const double one = 1.0 / std::fabs(m_axisScale[master]);
        const double d = pos[a] - m_compPos[a];
        int state = -1; // -1 unchanged, 0 positive, 1 negative
        if (d < -one)
            state = 1;
        else if (d > one)
            state = 0;
        else if (a == 2 && backlashMode == 2 && d >= 0)
            state = 0;
        if (state < 0)
            continue;
        m_compPos[a] = pos[a];
        for (int c = 0; c < NumAxes; ++c) {
            if (ac.AxisOfChannel(c) != a)
                continue;
            const int bit = 1 << c;
            const int newBits = state ? (bits | bit) : (bits & ~bit);
            if (newBits != bits)
                LogMessage(kLogPos, "Backlash change axis=%d diff=%1.3f", a, d);
            bits = newBits;
        }
    }
    AxisSteps offsets;
    for (int c = 0; c < NumAxes; ++c)
        offsets[c] = ((bits >> c) & 1) ? -m_compSteps[c] : m_compSteps[c];
    if (bits != m_backlashSigns) {
        LogMessage(kLogPos, "Backlash new signs %x", bits);
        m_backlashSigns = bits;
        if (m_trace) {
            StateChange* change = StateChange::New('b', 0);
            change->command.number = bits;
            m_trace->Write(static_cast<int16_t>(m_ref), m_planner.GetSegmentLine(), m_planner.GetStreamFeed(),
                   change);
        }
    }
    if (m_screwMapOn)
        offsets = ForwardCompensation(bits);
    for (;;) {
        const AxisSteps out = m_backlashFilter.DoFilter(offsets, vel);
        LogMessage(kLogPos, "Backlash blPos = X%d Y%d Z%d", out[0], out[1], out[2]);
        float f = 0;
        if (m_backlashFilter.GetScalarOutput(f) && f != 0) {
            LogMessage(kLogPos, "Backlash delayed SetVelocity = %f", f);
            m_driverOk = m_port.SetVelocity(m_module, f);
            HandleDriverError();
        }
        SendPosition(counts + out, mode);
        if (mode != 1)
            return;
        if (m_backlashFilter.IsSettled() && (!knife || m_tangFilter.IsSettled()))
            return;
        LogMessage(LOG_POSITION | 5, "Backlash filter P1=%1.3f P2=%1.3f P3=%1.3f P4=%1.3f", m_compPos[0], m_compPos[1],
                   m_compPos[2], m_compPos[3]);
        vel = 0;
        if (knife)
            drainKnife();
    }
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
    ++m_pollCounter;
    for (;;) {
        int level = m_bufLevel.load();
        if (mode == 2)
            level &= ~0x8000;
        if (level < m_bufHighWater) {
            int32_t ref = m_ref;
            int gauge = 0;
            m_driverOk = m_port.SendPosition(m_module, counts.Data(), m_posChannels, &ref, &gauge);
            m_ref = ref;
            m_bufLevel = gauge;
            m_moving = true;
            if (!m_driverOk) {
                LogMessage(LOG_POSITION | 1, "NextPosition SetPosition error");
                HandleDriverError();
                return;
            }
            ++m_positionsSent;
            if (!(gauge & 0x8000)) {
                if (IsLogEnabled(LOG_POSITION | 7))
                    LogMessage(LOG_POSITION | 7, "Pos = (%d,%d,%d,%d,%d) buf=%d", counts[0], counts[1], counts[2],
                               counts[3], counts[4], gauge);
                if (m_pollCounter > 19) {
                    DoPollIo(false);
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
        LogMessage(LOG_POSITION | 7, "NextPosition Sleep (40)");
        m_port.Pause(40);
        OnProgress(0);
        DoPollIo(true);
        LogMessage(LOG_INOUT | 4, "DoPollIo bufLevel= %d, status= %d", m_bufLevel.load(), m_ctrlStatus.load());
        CheckMachineStop(true);
        if (!m_driverOk)
            break;
    }
    HandleDriverError();
}

AxisSteps RealMachine::ForwardCompensation(int signs)
{
    AxisSteps result;
    if (!m_screwMapOn)
        return result;
    for (int c = 0; c < NumAxes; ++c) {
        const double v = m_compPosB[c];
        const double off = GetSpindleMapping(c).DisplayToDrive(v, ((signs >> c) & 1) == 0) - v;
        result[c] = RoundToInt(m_axisScale[c] * off);
    }
    if (IsLogEnabled(kLogPos))
        LogMessage(kLogPos, "Forward compensation offset X%f Y%f Z%f", result[0] / m_axisScale[0],
                   result[1] / m_axisScale[1], result[2] / m_axisScale[2]);
    return result;
}

void RealMachine::ReverseCompensation(const int32_t* counts, AxisVector* pos)
{
    const AxisConfig& ac = GetAxisConfig();
    AxisVector p, raw;
    for (int i = 0; i < NumAxes; ++i) {
        const int c = ac.MasterChannel(i);
        double v = 0;
        if (c >= 0 && c < m_posChannels) {
            v = counts[c] / m_axisScale[c];
            raw[i] = v;
            const bool backward = machineState->GetBacklashSign(c);
            if (m_screwMapOn) {
                v = GetSpindleMapping(c).DriveToDisplay(v, !backward);
            } else if (m_backlashOn) {
                double b = m_compSteps[c];
                if (backward)
                    b = -b;
                v -= b / m_axisScale[c];
            }
        }
        p[i] = v;
    }
    if ((m_screwMapOn || m_backlashOn) && IsLogEnabled(kLogPos))
        LogMessage(kLogPos, "Reverse compensation offset X%f Y%f Z%f", p[0] - raw[0], p[1] - raw[1], p[2] - raw[2]);
    p = GetMachineParams().AxisCompensation.ToWorkpiece(p);
    machineState->FromAltZAxis(p);
    *pos = p;
}

void RealMachine::InitAxisScales()
{
    const AxisConfig& ac = GetAxisConfig();
    const MachineParams& mp = GetMachineParams();
    const GeneralParams& gp = GetGeneralParams();
    for (int c = 0; c < NumAxes; ++c) {
        const int a = ac.AxisOfChannel(c);
        if (a < 0) {
            m_axisScale[c] = 1.0;
            continue;
        }
        double s = 4.0 * mp.Axis[a].Resolution;
        if (!(s > 0))
            s = 1.0; // an axis without resolution would divide by zero later
        const bool inverted = ac.IsSlaveChannel(c) ? mp.Axis[a].SlaveInverted : mp.Axis[a].DirInverted;
        m_axisScale[c] = inverted ? -s : s;
    }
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
    m_nozzles.SetLayout(gp.MistNozzles);
    UpdatePlannerLimits();
}

void RealMachine::InitTangentialFilter()
{
    m_tangFilter.Clear();
    m_tangOn = false;
    if (GetGeneralParams().MachineType != kKnifeCutter)
        return;
    const MachineParams& mp = GetMachineParams();
    m_tangAxis = GetAxisConfig().MasterChannel(kCAxis);
    if (m_tangAxis < 0)
        return;
    m_tangSteps = m_rawActPos;
    m_tangTurn = std::abs(RoundToInt(m_axisScale[m_tangAxis] * 360));
    if (m_tangTurn == 0)
        return;
    m_tangHalfTurn = m_tangTurn / 2;
    m_tangStepsB = m_tangSteps;
    m_tangStepsB[m_tangAxis] = m_tangSteps[m_tangAxis] % m_tangTurn;
    m_tangParamA = m_tangSteps[m_tangAxis] - m_tangStepsB[m_tangAxis];
    m_tangOn = true;

    int t1 = 0, t2 = 0;
    const AxisParams& c = mp.Axis[kCAxis];
    const double angle = GetGeneralParams().TanStopAngle;
    if (angle > 0 && c.MaxVelocity > 0 && c.WorkAcceler > 0)
        CalcFilterLengths(angle, c.MaxVelocity, c.WorkAcceler, Cycle, t1, t2);
    m_tangParamB = (t1 + t2) / 2;
    LogMessage(kLogPos, "Tangential knife filter t1=%d t2=%d", t1, t2);
    const AxisConfig& ac = GetAxisConfig();
    for (int ch = 0; ch < NumAxes; ++ch) {
        if (ch == m_tangAxis) {
            if (t1 > 0)
                m_tangFilter.AddAxisFilter(ch, new MovingAvg(t1, true));
            if (t2 > 0)
                m_tangFilter.AddAxisFilter(ch, new MovingAvg(t2, true));
        } else if (ac.IsChannelActive(ch) && m_tangParamB > 0) {
            m_tangFilter.AddAxisFilter(ch, new RingBuffer(m_tangParamB, true));
        }
    }
    if (m_tangParamB > 0)
        m_tangFilter.AddScalarFilter(new RingBuffer(m_tangParamB, false));
    m_tangFilter.Preset(AxisSteps());
}

void RealMachine::InitCompensation()
{
    const MachineParams& mp = GetMachineParams();
    const AxisConfig& ac = GetAxisConfig();
    m_backlashFilter.Clear();
    m_compOffset = AxisVector();
    m_backlashOn = mp.BacklashEna != 0;
    m_screwMapOn = IsSpindleMappingEnabled();
    if (m_screwMapOn) {
        for (int c = 0; c < NumAxes; ++c) {
            const int a = ac.AxisOfChannel(c);
            SpindleMapping& map = GetSpindleMapping(c);
            if (a >= 0 && map.IsMappingEnabled())
                map.SetMappingEnabled(map.Build(mp.Axis[a].MinPosition, mp.Axis[a].MaxPosition));
        }
        m_screwMapOn = IsSpindleMappingEnabled();
    }
    LogMessage(LOG_POSITION | 3, "InitCompensation() SMap=%d Backlash=%d", m_screwMapOn ? 1 : 0,
               m_backlashOn ? 1 : 0);
    if (!m_backlashOn)
        return;
    GetInternalActPos();
    int t1 = 0, t2 = 0;
    for (int c = 0; c < NumAxes; ++c) {
        const int a = ac.AxisOfChannel(c);
        if (a < 0) {
            m_compSteps[c] = 0;
            continue;
        }
        double b;
        if (mp.BacklashEna == 3) {
            b = GetAxisBacklash(c);
            m_compSteps[c] = 0;
        } else {
            m_compSteps[c] = RoundToInt(m_axisScale[c] * mp.Axis[a].Backlash / 2);
            b = m_compSteps[c] / m_axisScale[c];
        }
        m_compOffset[a] = b;
        if (b != 0 && mp.Axis[a].MaxVelocity > 0 && mp.Axis[a].WorkAcceler > 0) {
            int c1 = 0, c2 = 0;
            CalcFilterLengths(std::fabs(b), mp.Axis[a].MaxVelocity, mp.Axis[a].WorkAcceler, Cycle, c1, c2);
            t1 = std::max(t1, c1);
            t2 = std::max(t2, c2);
        }
        m_compPos[a] = m_actPos[a] - b;
    }
    LogMessage(kLogPos, "Backlash filter t1=%d t2=%d", t1, t2);
    if (t1 == 0 && t2 == 0) {
        m_backlashOn = false;
        return;
    }
    for (int c = 0; c < NumAxes; ++c) {
        if (!ac.IsChannelActive(c))
            continue;
        if (t1 > 0) {
            auto* f = new MovingAvg(t1, false);
            f->Fill(m_compSteps[c]);
            m_backlashFilter.AddAxisFilter(c, f);
        }
        if (t2 > 0) {
            auto* f = new MovingAvg(t2, false);
            f->Fill(m_compSteps[c]);
            m_backlashFilter.AddAxisFilter(c, f);
        }
    }
    if (t1 + t2 > 1) {
        auto* f = new RingBuffer((t1 + t2) / 2, false);
        f->Fill(0);
        m_backlashFilter.AddScalarFilter(f);
    }
    m_backlashSigns = 0;
}
