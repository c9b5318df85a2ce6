#include "machine/machineparams.h"

#include "config/parafile.h"
#include "machine/generalparams.h"

#include <algorithm>

namespace {

// The 21 per-axis keys in file order.
struct AxisKey {
    const char* name;
    double AxisParams::*d = nullptr;
    bool AxisParams::*b = nullptr;
    int AxisParams::*i = nullptr;
};

#define AD(n) AxisKey{#n, &AxisParams::n, nullptr, nullptr}
#define AB(n) AxisKey{#n, nullptr, &AxisParams::n, nullptr}
#define AI(n) AxisKey{#n, nullptr, nullptr, &AxisParams::n}
const AxisKey kAxisKeys[] = {
    AD(Resolution),   AD(MaxVelocity),   AD(RefVelocity),  AD(RefInching),  AD(StopAcceler),
    AD(WorkAcceler),  AD(MaxJumpVel),    AD(MinPosition),  AD(MaxPosition), AD(HomePosition),
    AD(RefOffset),    AD(SlaveOffset),   AD(RefTolerance), AD(Backlash),    AB(DisplayAxis),
    AB(HandwheelAxis), AB(DirInverted),  AB(SlaveInverted), AI(HomeSwitchMode), AB(HomeExclude),
    AI(SignalType),
};
#undef AD
#undef AB
#undef AI

// Single keys of one value each.
struct SingleKey {
    const char* name;
    double MachineParams::*d = nullptr;
    bool MachineParams::*b = nullptr;
    int MachineParams::*i = nullptr;
};
#define MD(n) SingleKey{#n, &MachineParams::n, nullptr, nullptr}
#define MB(n) SingleKey{#n, nullptr, &MachineParams::n, nullptr}
#define MI(n) SingleKey{#n, nullptr, nullptr, &MachineParams::n}

// After the jog lists, in the order of both reading and writing.
const SingleKey kJogAndDrum[] = {
    MB(JogRapid),   MD(SafeZLevel), MB(RunFromRapid), MI(BacklashEna), MI(JogFastLin),
    MI(JogSlowLin), MI(JogFastRot), MI(JogSlowRot),   MI(DrumAxis),
};
const SingleKey kDrumFlags[] = {MB(DrumEngraving), MB(AutoDrumPos), MB(GantryHomeMode)};
const SingleKey kWheel[] = {
    MI(WheelLinSpeed1), MD(WheelLinSpeed1v), MI(WheelLinSpeed2), MD(WheelLinSpeed2v),
    MI(WheelRotSpeed1), MD(WheelRotSpeed1v), MI(WheelRotSpeed2), MD(WheelRotSpeed2v),
    MI(WheelLinStep1),  MD(WheelLinStep1v),  MI(WheelLinStep2),  MD(WheelLinStep2v),
    MI(WheelRotStep1),  MD(WheelRotStep1v),  MI(WheelRotStep2),  MD(WheelRotStep2v),
    MB(WheelVelMode),   MB(WheelPitch4Steps), MB(WheelFovrOnStart), MB(WheelEnaAlways),
    MB(WheelHideIo),    MD(WheelAccFactor),  MI(WheelFilterTime),
};
#undef MD
#undef MB
#undef MI

template <size_t N>
void ReadSingles(MachineParams& p, ParaFile& f, const SingleKey (&keys)[N])
{
    for (const SingleKey& k : keys) {
        if (k.d)
            f.ReadDouble(k.name, &(p.*k.d));
        else if (k.b)
            f.ReadBool(k.name, &(p.*k.b));
        else
            f.ReadInt(k.name, &(p.*k.i));
    }
}

template <size_t N>
void WriteSingles(const MachineParams& p, ParaFile& f, const SingleKey (&keys)[N])
{
    for (const SingleKey& k : keys) {
        if (k.d)
            f.WriteDouble(k.name, p.*k.d);
        else if (k.b)
            f.WriteBool(k.name, p.*k.b);
        else
            f.WriteInt(k.name, p.*k.i);
    }
}

// Homing sequences 0..5 (axis numbers 0 X .. 8 W).
const int kHomingOrder[6][9] = {
    {2, 8, 0, 1, 3, 4, 5, 6, 7}, // Z first, X next, then Y
    {2, 8, 1, 0, 3, 4, 5, 6, 7}, // Z first, Y next, then X
    {2, 8, 3, 4, 5, 0, 1, 6, 7}, // Z first, ABC before XY
    {0, 1, 3, 4, 5, 2, 6, 7, 8}, // X first, Z last
    {2, 8, 0, 1, 3, 4, 5, 6, 7}, // Z first, X+Y simultaneously
    {0, 2, 8, 1, 3, 4, 5, 6, 7}, // X first, Z next, then Y
};

} // namespace

MachineParams& GetMachineParams()
{
    static MachineParams params;
    return params;
}

MachineParams::MachineParams()
{
    BaseTransformation.SetTag(0);
    AxisCompensation.SetTag(-1);
    for (int k = 0; k < 6; ++k) {
        WorkTransformation[k] = Transformation();
        WorkTransformation[k].SetTag(k + 1);
    }
}

void MachineParams::ReadAxes(ParaFile& file)
{
    for (int n = 0; n < 9; ++n) {
        AxisParams& a = Axis[n];
        for (const AxisKey& k : kAxisKeys) {
            if (k.d)
                file.ReadIndexedDouble(k.name, n, &(a.*k.d));
            else if (k.b)
                file.ReadIndexedBool(k.name, n, &(a.*k.b));
            else
                file.ReadIndexedInt(k.name, n, &(a.*k.i));
        }
    }
    ClampAxes();

    file.ReadInt("DisplayPrecision", &DisplayPrecision);
    file.ReadInt("HomingOrder", &HomingOrder);
    file.ReadInt("AbsEncType", &AbsEncType);
    file.ReadInt("OrientXY", &OrientXY);
    file.ReadInt("AxisConfig", &AxisSetIndex);
    file.ReadInt("GantryConfig", &GantryConfig);
    for (int i = 0; i < 5; ++i) {
        file.ReadIndexedDouble("JogSpeed", i, &JogSpeed[i]);
        file.ReadIndexedDouble("JogStep", i, &JogStep[i]);
    }
    ReadSingles(*this, file, kJogAndDrum);
    file.ReadDouble("DrumPosX", &DrumPos.x);
    file.ReadDouble("DrumPosY", &DrumPos.y);
    file.ReadDouble("DrumPosZ", &DrumPos.z);
    ReadSingles(*this, file, kDrumFlags);
    ReadSingles(*this, file, kWheel);

    AxisCompensation.Load("G53", file);
    AxisCompensation.SetOffset(AxisVector());
}

void MachineParams::ClampAxes()
{
    for (AxisParams& a : Axis) {
        a.Resolution = std::max(a.Resolution, 1.0);
        a.MaxVelocity = std::max(a.MaxVelocity, 0.1);
        a.RefVelocity = std::max(a.RefVelocity, 0.01);
        if (a.MaxVelocity > a.WorkAcceler)
            a.WorkAcceler = a.MaxVelocity;
        if (a.WorkAcceler > a.StopAcceler)
            a.StopAcceler = a.WorkAcceler;
        if (a.MinPosition > a.MaxPosition)
            a.MaxPosition = a.MinPosition;
        if (a.HomePosition > a.MaxPosition)
            a.HomePosition = a.MaxPosition;
        if (a.MinPosition > a.HomePosition)
            a.HomePosition = a.MinPosition;
    }
    for (int i = 0; i < 5; ++i) {
        JogSpeed[i] = std::max(JogSpeed[i], 0.0);
        JogStep[i] = std::max(JogStep[i], 0.0);
    }
    if (JogSpeed[0] == 0)
        JogSpeed[0] = 100;
    if (JogStep[0] == 0)
        JogStep[0] = 1;
    if (WheelAccFactor == 0)
        WheelAccFactor = 50;

    MinFeed = 0.01;
    const bool knife = GetGeneralParams().MachineType == 3;
    double maxVel = 0;
    double maxRes = 1;
    for (int n = 0; n < 9; ++n) {
        if (!(knife && n == 5))
            maxVel = std::max(maxVel, Axis[n].MaxVelocity);
        maxRes = std::max(maxRes, Axis[n].Resolution);
    }
    MaxFeed = maxVel;
    PositionEpsilon = 0.5 / maxRes;
}

void MachineParams::WriteAxes(ParaFile& file)
{
    ClampAxes();
    for (int n = 0; n < 9; ++n) {
        const AxisParams& a = Axis[n];
        for (const AxisKey& k : kAxisKeys) {
            if (k.d)
                file.WriteIndexedDouble(k.name, n, a.*k.d);
            else if (k.b)
                file.WriteIndexedInt(k.name, n, (a.*k.b) ? 1 : 0);
            else
                file.WriteIndexedInt(k.name, n, a.*k.i);
        }
    }
    file.WriteInt("HomingOrder", HomingOrder);
    file.WriteInt("AbsEncType", AbsEncType);
    file.WriteInt("OrientXY", OrientXY);
    file.WriteInt("DisplayPrecision", DisplayPrecision);
    file.WriteInt("AxisConfig", AxisSetIndex);
    file.WriteInt("GantryConfig", GantryConfig);
    for (int i = 0; i < 5; ++i) {
        file.WriteIndexedDouble("JogSpeed", i, JogSpeed[i]);
        file.WriteIndexedDouble("JogStep", i, JogStep[i]);
    }
    WriteSingles(*this, file, kJogAndDrum);
    file.WriteDouble("DrumPosX", DrumPos.x);
    file.WriteDouble("DrumPosY", DrumPos.y);
    file.WriteDouble("DrumPosZ", DrumPos.z);
    WriteSingles(*this, file, kDrumFlags);
    WriteSingles(*this, file, kWheel);
    AxisCompensation.Save("G53", file);
}

int MachineParams::MapAxis(int step) const
{
    if (HomingOrder >= 0 && HomingOrder <= 5 && step >= 0 && step < 9)
        return kHomingOrder[HomingOrder][step];
    return step;
}
