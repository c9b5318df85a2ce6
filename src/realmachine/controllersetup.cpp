// The controller set-up: modules, the main controller's description, the
// output routing of the start-up and the torch height control words.
#include "realmachine/controllersetup.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "config/language.h"
#include "config/logging.h"
#include "config/messages.h"
#include "driver/src/controllerport.h"
#include "driver/src/drivertypes.h"
#include "io/iomapping.h"
#include "io/iomodules.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "realmachine/iocycle.h"
#include "realmachine/outputstage.h"

namespace {

constexpr int kInputEstop = 1;
constexpr int kOutputPwm = 5;
constexpr int kOutputChargePump = 6;
constexpr int kOutputEnableInverted = 17;

} // namespace

ControllerSetup::Settings ControllerSetup::Settings::FromParameters()
{
    const GeneralParams& gp = GetGeneralParams();
    Settings s;
    s.invertPwm = gp.InvertPwm;
    s.pwmFrequency = gp.PwmFreq;
    s.thcGain = gp.ThcGain;
    s.thcDivider = gp.ThcDivider;
    s.thcDeadband = gp.ThcDeadband;
    s.z = GetMachineParams().Axis[2];
    return s;
}

ControllerSetup::ControllerSetup(ControllerPort& port, ControllerLink& link, IoMapping& io, const AxisConfig& axes,
                                 const OutputStage& output, ControllerSetupHost& host)
    : m_port(port), m_link(link), m_io(io), m_axes(axes), m_output(output), m_host(host)
{
}

ControllerSetup::Modules ControllerSetup::OpenModules()
{
    Modules found;
    const int result = m_io.CheckModulesOpen();
    if (result > PRODUCT_OLD_FIRMWARE) {
        auto lock = m_io.Lock();
        IoModule* m = m_io.GetMainModule();
        found.handle = m ? m->GetHandle() : 0;
        found.main = dynamic_cast<IoModuleBase*>(m);
        found.handset = m_io.FindZilmoModule();
        if (found.handset)
            m_io.AssignZilmoSignals();
    }
    return found;
}

bool ControllerSetup::ReadDescription()
{
    // The number of position words decides how much of the actual position
    // is read back.
    ModuleDescription description;
    m_link.ok = m_port.GetModuleInfo(m_link.module, &description);
    if (!m_link.ok) {
        m_host.HandleDriverError();
        return false;
    }
    m_info.product = IoModule::CheckFirmware(description);
    m_info.channels = (m_info.product == PRODUCT_CNCVANTU || m_info.product == PRODUCT_NETKARVO2) ? 6 : 4;
    m_info.modbus = IsNetKarvo2V142(description);
    m_info.bufferHighWater = std::max(1, static_cast<int>(description.word512) - 112);
    return true;
}

PinRouting ControllerSetup::Routing()
{
    return PinRouting(m_port, m_link.module, [this](bool ok) {
        m_link.ok = ok;
        if (!ok)
            m_host.HandleDriverError();
    });
}

bool ControllerSetup::RouteOutputs(const Settings& settings)
{
    IoMapping& io = m_io;
    PinRouting routing = Routing();
    bool ok = true;
    // (a) The PWM output.
    int pwmPin = -1;
    {
        auto lock = io.Lock();
        OutputSignal* s = io.GetOutputSignal(kOutputPwm);
        if (s && s->pins[0].IsModulePin() && s->pins[0].IsUsed() && s->modules[0])
            pwmPin = s->pins[0].GetPinNumber() - s->modules[0]->GetFirstPin();
    }
    if (pwmPin >= 0) {
        if (settings.invertPwm)
            m_host.SendPwmDuty(100);
        if (pwmPin == 1 || pwmPin == 9 || pwmPin == 17 || pwmPin == 37)
            ok = routing.SendMapping(kOutputPwm, pwmPin) && ok;
        const double freq = settings.pwmFrequency;
        const double period = freq > 0.0392 ? 10.0 / freq : 2.0;
        // A frequency above the controller's 10 kHz (a hand-edited file)
        // would round to a period of 0: it gets the shortest period, 1.
        ok = routing.SendPwmPeriod(std::max(1, static_cast<int>(std::floor(period + 0.5)))) && ok;
    } else {
        ok = routing.SendMapping(kOutputPwm, 0) && ok;
    }
    // (b) The charge pump.  The drives are held disabled (servo enable
    // inverted on) at every connection, until the machine is ready.
    m_host.SetOutputDirect(kOutputEnableInverted, true);
    bool chargePump = false;
    bool pumpOn = false;
    std::vector<int> pumpPins;
    {
        auto lock = io.Lock();
        // (The fixed signal always exists: it counts once it has a pin.)
        OutputSignal* s = io.GetOutputSignal(kOutputChargePump);
        if (s && s->pins[0].IsUsed()) {
            chargePump = true;
            for (int k = 0; k < OutputSignal::MaxPins && s->pins[k].IsUsed(); ++k) {
                if (!s->pins[k].IsModulePin() || !s->modules[k])
                    continue;
                const int pin = s->pins[k].GetPinNumber() - s->modules[k]->GetFirstPin();
                if (pin == 16 || pin == 36)
                    pumpPins.push_back(pin);
            }
        }
    }
    if (ok && chargePump) {
        for (int pin : pumpPins) {
            ok = routing.SendMapping(kOutputChargePump, pin) && ok;
            if (!ok)
                break;
        }
        if (ok) {
            m_host.SetOutputDirect(kOutputChargePump, true);
            pumpOn = true;
        }
    } else {
        ok = routing.SendMapping(kOutputChargePump, 0) && ok;
    }
    // (c) The product's own records.
    const AxisConfig& ac = m_axes;
    if (m_info.product == PRODUCT_CNCVANTU) {
        const bool c4 = ac.IsChannelActive(4), c5 = ac.IsChannelActive(5);
        ok = routing.MapPinRange(22, 23, c4, io) && ok;
        ok = routing.MapPinRange(24, 25, c5, io) && ok;
        ok = routing.MapPinRange(26, 29, false, io) && ok;
        ok = routing.SendMappingPair(45, c4 ? 22 : 0) && ok;
        ok = routing.SendMappingPair(46, c5 ? 24 : 0) && ok;
    } else if (m_info.product == PRODUCT_MICROVANTU) {
        bool inverted = false;
        {
            auto lock = io.Lock();
            if (InputSignal* s = io.GetInputSignal(kInputEstop))
                inverted = s->invert;
        }
        ok = routing.SendMappingPair(1, inverted ? 0 : 1) && ok;
    } else if (m_info.product == PRODUCT_NETKARVO2) {
        int32_t masks[2] = {0, 0};
        {
            auto lock = io.Lock();
            for (int k = 0; k <= 5; ++k) {
                if (!ac.IsChannelActive(k))
                    continue;
                masks[0] |= 1 << k;
                InputSignal* s = io.GetInputSignal(10 + k);
                if (s && s->invert)
                    masks[1] |= 1 << k;
            }
        }
        m_link.ok = m_port.SetPar(m_link.module, 2, masks, 2);
        if (!m_link.ok) {
            m_host.HandleDriverError();
            ok = false;
        }
    }
    if (!ok && pumpOn) {
        // A start-up that fails once the charge pump is on switches it off
        // again (the drives stay disabled).  A failed step has lost the
        // link: the controller may not hear it, and the operator is told.
        m_host.SetOutputDirect(kOutputChargePump, false);
        if (!m_link.ok) {
            LogMessage(LOG_ALWAYS | 1, "Start-up failed with the charge pump on: its switch-off may not have arrived");
            Print(TranslateAnyThread("The controller's start-up failed after the charge pump was switched on, and "
                                     "the controller no longer answers: the charge pump output could not be switched "
                                     "off."));
        }
    }
    if (!ok)
        m_host.HandleDriverError();
    return ok;
}

bool ControllerSetup::SendThc(const Thc& thc, const Settings& settings, double& voltage)
{
    const AxisParams& z = settings.z;
    const int c = m_axes.MasterChannel(2);
    const double scale = c >= 0 ? m_output.GetAxisScale(c) : 1.0;
    const double r = z.Resolution;
    double lo = thc.zMin * scale, hi = thc.zMax * scale;
    if (lo > hi)
        std::swap(lo, hi);
    const double vel = z.MaxVelocity * r;
    const double acc = z.WorkAcceler * r;
    if (thc.on)
        LogMessage(LOG_POSITION | 3, "THC ON volt=%f vel=%f acc=%f auto=%d", thc.nominalVolt, vel, acc,
                   thc.automatic ? 1 : 0);
    else
        LogMessage(LOG_POSITION | 3, "THC OFF");
    const double divider = settings.thcDivider != 0 ? settings.thcDivider : 1.0;
    // A refused THC word (a value out of the controller's range) is not a
    // link failure: it is logged and the machine stays connected.
    if (!m_port.SetThc(m_link.module, thc.on, c, settings.thcGain, thc.nominalVolt / divider,
                       settings.thcDeadband / divider, static_cast<int32_t>(lo), static_cast<int32_t>(hi),
                       static_cast<int32_t>(vel), static_cast<int32_t>(acc), thc.automatic, z.DirInverted))
        LogMessage(LOG_POSITION | 1, "THC parameters refused by the controller");
    if (!thc.on && thc.takeVoltage) {
        int32_t value = 0;
        if (m_port.GetPar(m_link.module, 4, &value, 1)) {
            voltage = value * settings.thcDivider / 409.6;
            return true;
        }
    }
    return false;
}
