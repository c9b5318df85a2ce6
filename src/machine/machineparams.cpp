#include "machine/machineparams.h"

#include "config/formatting.h"
#include "config/parafile.h"
#include "machine/axisconfig.h"
#include "machine/configstore.h"
#include "machine/generalparams.h"

#include <algorithm>
#include <cmath>
#include <wx/intl.h>

namespace {

// A key of the file and the field of S it holds: a double, a bool or an int.
template <class S>
struct FieldKey {
    const char* name;
    double S::*d = nullptr;
    bool S::*b = nullptr;
    int S::*i = nullptr;
};

template <class S>
constexpr FieldKey<S> Key(const char* name, double S::*d)
{
    return FieldKey<S>{name, d, nullptr, nullptr};
}
template <class S>
constexpr FieldKey<S> Key(const char* name, bool S::*b)
{
    return FieldKey<S>{name, nullptr, b, nullptr};
}
template <class S>
constexpr FieldKey<S> Key(const char* name, int S::*i)
{
    return FieldKey<S>{name, nullptr, nullptr, i};
}

// The per-axis keys and the single keys of one value each.
using AxisKey = FieldKey<AxisParams>;
using SingleKey = FieldKey<MachineParams>;
#define AK(n) Key(#n, &AxisParams::n)
#define MK(n) Key(#n, &MachineParams::n)

// The 21 per-axis keys in file order.
const AxisKey kAxisKeys[] = {
    AK(Resolution),   AK(MaxVelocity),   AK(RefVelocity),  AK(RefInching),  AK(StopAcceler),
    AK(WorkAcceler),  AK(MaxJumpVel),    AK(MinPosition),  AK(MaxPosition), AK(HomePosition),
    AK(RefOffset),    AK(SlaveOffset),   AK(RefTolerance), AK(Backlash),    AK(DisplayAxis),
    AK(HandwheelAxis), AK(DirInverted),  AK(SlaveInverted), AK(HomeSwitchMode), AK(HomeExclude),
    AK(SignalType),
};

// After the jog lists, in the order of both reading and writing.
const SingleKey kJogAndDrum[] = {
    MK(JogRapid),   MK(SafeZLevel), MK(RunFromRapid), MK(BacklashEna), MK(JogFastLin),
    MK(JogSlowLin), MK(JogFastRot), MK(JogSlowRot),   MK(DrumAxis),
};
const SingleKey kDrumFlags[] = {MK(DrumEngraving), MK(AutoDrumPos), MK(GantryHomeMode)};
const SingleKey kWheel[] = {
    MK(WheelLinSpeed1), MK(WheelLinSpeed1v), MK(WheelLinSpeed2), MK(WheelLinSpeed2v),
    MK(WheelRotSpeed1), MK(WheelRotSpeed1v), MK(WheelRotSpeed2), MK(WheelRotSpeed2v),
    MK(WheelLinStep1),  MK(WheelLinStep1v),  MK(WheelLinStep2),  MK(WheelLinStep2v),
    MK(WheelRotStep1),  MK(WheelRotStep1v),  MK(WheelRotStep2),  MK(WheelRotStep2v),
    MK(WheelVelMode),   MK(WheelPitch4Steps), MK(WheelFovrOnStart), MK(WheelEnaAlways),
    MK(WheelHideIo),    MK(WheelAccFactor),  MK(WheelFilterTime),
};
#undef AK
#undef MK

bool ReadFiniteDouble(ParaFile& file, const char* name, double* field, const double* shipped);

// `shipped`: the shipped set the values fall back on, null for none.
template <size_t N>
void ReadSingles(MachineParams& p, ParaFile& f, const SingleKey (&keys)[N], const MachineParams* shipped)
{
    for (const SingleKey& k : keys) {
        if (k.d)
            ReadFiniteDouble(f, k.name, &(p.*k.d), shipped ? &(shipped->*k.d) : nullptr);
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

// What the last ReadAxes did not take as it stood (GUI thread).
std::vector<ParameterReadNote>& ReadNotes()
{
    static std::vector<ParameterReadNote> notes;
    return notes;
}

// The name of the shipped set the read falls back on (GUI thread, during
// ReadAxes).
wxString& ShippedSetName()
{
    static wxString name;
    return name;
}

// Where a value used instead comes from.
wxString FromShippedSet() { return wxString::Format(_("the value of the shipped set %s"), ShippedSetName()); }
wxString FromBefore() { return _("the value in force before the file was read"); }

// Fields of the set being read that the notes name; their values in force
// are taken at the end of the read.
std::vector<const double*>& NotedFields()
{
    static std::vector<const double*> fields;
    return fields;
}

wxString Num(double v) { return wxString::Format("%.10g", v); }

// One note a key: the first reason and value stand.  With `track` the
// value in force is taken again at the end of ReadAxes (after its clamp).
void AddNote(const wxString& key, const wxString& text, const wxString& reason, const double* field,
             const wxString& source, bool track = true)
{
    for (const ParameterReadNote& n : ReadNotes())
        if (n.key == key)
            return;
    ReadNotes().push_back(ParameterReadNote{key, text, reason, *field, source});
    NotedFields().push_back(track ? field : nullptr);
}

// The number of `text` into `field` when it is a finite number; else the
// field takes the shipped set's value (`shipped`, null for none), or keeps
// its own, and the note names it.  False then.
bool TakeFinite(const wxString& key, const wxString& text, double* field, const double* shipped, bool track = true)
{
    const double v = ParseDouble(text);
    if (!std::isfinite(v)) {
        if (shipped && std::isfinite(*shipped))
            *field = *shipped;
        AddNote(key, text, _("not a finite number"), field,
                shipped && std::isfinite(*shipped) ? FromShippedSet() : FromBefore(), track);
        return false;
    }
    *field = v;
    return true;
}

bool ReadFiniteDouble(ParaFile& file, const char* name, double* field, const double* shipped)
{
    wxString text;
    return file.ReadString(name, &text) && TakeFinite(name, text, field, shipped);
}

bool ReadFiniteIndexed(ParaFile& file, const char* name, int index, double* field, const double* shipped,
                       wxString* text = nullptr)
{
    wxString own;
    wxString& t = text ? *text : own;
    return file.ReadIndexedString(name, index, &t) && TakeFinite(IndexedKey(name, index), t, field, shipped);
}

// The value that replaces one the read refuses: the shipped set's
// (`shipped`, null for none) when it `fits`, else `before` (the value in
// force before the read) when it fits; the note's source says which.  False
// when neither does (the caller then brings the value into its limit).
template <class Fits>
bool TakeReplacement(double& value, double before, const double* shipped, Fits fits, wxString& source)
{
    if (shipped && std::isfinite(*shipped) && fits(*shipped)) {
        value = *shipped;
        source = FromShippedSet();
        return true;
    }
    if (std::isfinite(before) && fits(before)) {
        value = before;
        source = FromBefore();
        return true;
    }
    return false;
}

// The value of `key` read as `text` that the dialog would not take: the
// shipped set's or the one before the read in its place; when neither is in
// the range, the one before brought into it (never the end of the range the
// damaged value lies beyond: a travel or a speed is not widened by it).
void LimitToRange(const wxString& key, const wxString& text, double& value, const FieldRange& range,
                  double before, const double* shipped)
{
    if (value >= range.min && value <= range.max)
        return;
    const wxString reason = wxString::Format(_("outside %s to %s"), Num(range.min), Num(range.max));
    wxString source;
    if (!TakeReplacement(value, before, shipped, [&range](double v) { return v >= range.min && v <= range.max; },
                         source)) {
        value = std::clamp(std::isfinite(before) ? before : range.min, range.min, range.max);
        source = _("the value in force before the file was read, brought into the range");
    }
    AddNote(key, text, reason, &value, source);
}

// The same for key `name` of axis n; only values read from the file
// (`read`) are looked at.
void LimitToRange(int n, const char* name, const wxString* read, double& value, const FieldRange& range,
                  double before, const double* shipped)
{
    if (read)
        LimitToRange(IndexedKey(name, n), *read, value, range, before, shipped);
}

size_t KeyIndex(const char* name)
{
    for (size_t i = 0; i < std::size(kAxisKeys); ++i)
        if (std::string_view(kAxisKeys[i].name) == name)
            return i;
    return 0;
}

// The ranges of the configuration dialog's axis page and its two limits of
// the controller applied to the values of an axis in use as they were read:
// what the dialog would not store never reaches the machine, and a travel
// never ends below its start.
void LimitReadAxis(int n, AxisParams& a, const AxisParams& before, const AxisParams* shipped, const bool* read,
                   const wxString* texts)
{
    using R = AxisPageRanges;
    auto set = [shipped](double AxisParams::*f) { return shipped ? &(shipped->*f) : nullptr; };
    // The text of a key read from the file, null for one not read.
    auto was = [&](const char* name) { return read[KeyIndex(name)] ? &texts[KeyIndex(name)] : nullptr; };
    auto textOf = [&](const char* name, double value) { return was(name) ? *was(name) : Num(value); };
    LimitToRange(n, "Resolution", was("Resolution"), a.Resolution, R::Resolution, before.Resolution,
                 set(&AxisParams::Resolution));
    LimitToRange(n, "MaxVelocity", was("MaxVelocity"), a.MaxVelocity, {R::MinVelocity, R::MaxVelocity},
                 before.MaxVelocity, set(&AxisParams::MaxVelocity));
    LimitToRange(n, "RefVelocity", was("RefVelocity"), a.RefVelocity, {R::MinVelocity, R::MaxHomingVelocity},
                 before.RefVelocity, set(&AxisParams::RefVelocity));
    if (a.RefInching != 0)
        LimitToRange(n, "RefInching", was("RefInching"), a.RefInching, {R::MinVelocity, R::MaxHomingVelocity},
                     before.RefInching, set(&AxisParams::RefInching));
    LimitToRange(n, "StopAcceler", was("StopAcceler"), a.StopAcceler, R::Acceleration, before.StopAcceler,
                 set(&AxisParams::StopAcceler));
    LimitToRange(n, "WorkAcceler", was("WorkAcceler"), a.WorkAcceler, R::Acceleration, before.WorkAcceler,
                 set(&AxisParams::WorkAcceler));
    LimitToRange(n, "MaxJumpVel", was("MaxJumpVel"), a.MaxJumpVel, {0, R::MaxJerk}, before.MaxJumpVel,
                 set(&AxisParams::MaxJumpVel));
    LimitToRange(n, "MinPosition", was("MinPosition"), a.MinPosition, R::Position, before.MinPosition,
                 set(&AxisParams::MinPosition));
    LimitToRange(n, "MaxPosition", was("MaxPosition"), a.MaxPosition, R::Position, before.MaxPosition,
                 set(&AxisParams::MaxPosition));
    LimitToRange(n, "HomePosition", was("HomePosition"), a.HomePosition, R::HomePosition, before.HomePosition,
                 set(&AxisParams::HomePosition));

    // A travel that ends at or below its start: the end read is refused,
    // then the start, each keeping the value it had.
    const bool readTravel = was("MinPosition") || was("MaxPosition");
    if (readTravel && !(a.MaxPosition > a.MinPosition)) {
        const wxString reason = wxString::Format(_("not above %s=%s"), IndexedKey("MinPosition", n),
                                                 Num(a.MinPosition));
        if (was("MaxPosition")) {
            AddNote(IndexedKey("MaxPosition", n), textOf("MaxPosition", a.MaxPosition), reason, &a.MaxPosition,
                    FromBefore());
            a.MaxPosition = before.MaxPosition;
        }
        if (!(a.MaxPosition > a.MinPosition) && was("MinPosition")) {
            AddNote(IndexedKey("MinPosition", n), textOf("MinPosition", a.MinPosition),
                    wxString::Format(_("not below %s=%s"), IndexedKey("MaxPosition", n),
                                     Num(a.MaxPosition)),
                    &a.MinPosition, FromBefore());
            a.MinPosition = before.MinPosition;
        }
    }

    // The controller's step count: a travel end or home position its 32
    // bits do not hold at the axis's resolution takes the shipped set's or
    // the one before the read where the count holds that one, else the
    // farthest the count reaches.
    if (was("MinPosition") || was("MaxPosition") || was("HomePosition") || was("Resolution")) {
        const double reach = StepCountReach(a.Resolution);
        auto fits = [reach](double v) { return std::fabs(v) <= reach; };
        for (auto [name, field] : {std::pair{"MinPosition", &AxisParams::MinPosition},
                                   {"MaxPosition", &AxisParams::MaxPosition},
                                   {"HomePosition", &AxisParams::HomePosition}}) {
            if (fits(a.*field))
                continue;
            const wxString text = textOf(name, a.*field);
            wxString source;
            if (!TakeReplacement(a.*field, before.*field, set(field), fits, source)) {
                a.*field = std::clamp(a.*field, -reach, reach);
                source = _("the farthest position the controller counts");
            }
            AddNote(IndexedKey(name, n), text,
                    wxString::Format(_("beyond the step count of the controller at %s=%s"),
                                     IndexedKey("Resolution", n), Num(a.Resolution)),
                    &(a.*field), source);
        }
    }

    // The controller's step frequency and its longest acceleration ramp.
    // A speed beyond them takes the shipped set's or the one before the read
    // where that one keeps within both, else the highest they allow.
    if (was("MaxVelocity") || was("Resolution") || was("WorkAcceler")) {
        auto fits = [&a](double v) {
            return v >= R::MinVelocity && a.Resolution * v <= MaxStepFrequency && v <= a.WorkAcceler * MaxRampTime;
        };
        if (a.Resolution * a.MaxVelocity > MaxStepFrequency) {
            const wxString text = textOf("MaxVelocity", a.MaxVelocity);
            wxString source;
            if (!TakeReplacement(a.MaxVelocity, before.MaxVelocity, set(&AxisParams::MaxVelocity), fits, source)) {
                a.MaxVelocity = MaxStepFrequency / a.Resolution;
                source = _("the highest value the controller allows");
            }
            AddNote(IndexedKey("MaxVelocity", n), text,
                    wxString::Format(_("above the step frequency of the controller at %s=%s"),
                                     IndexedKey("Resolution", n), Num(a.Resolution)),
                    &a.MaxVelocity, source);
        }
        if (a.MaxVelocity > a.WorkAcceler * MaxRampTime) {
            const wxString text = textOf("MaxVelocity", a.MaxVelocity);
            wxString source;
            if (!TakeReplacement(a.MaxVelocity, before.MaxVelocity, set(&AxisParams::MaxVelocity), fits, source)) {
                a.MaxVelocity = a.WorkAcceler * MaxRampTime;
                source = _("the highest value the controller allows");
            }
            AddNote(IndexedKey("MaxVelocity", n), text,
                    wxString::Format(_("above the longest acceleration ramp of the controller at %s=%s"),
                                     IndexedKey("WorkAcceler", n), Num(a.WorkAcceler)),
                    &a.MaxVelocity, source);
        }
    }
}

// The handwheel's share of the axes' acceleration and its smoothing time
// as read, brought into what the configuration dialog stores (5..100 %,
// 0..250 ms): above 100 % the wheel would accelerate past the axes, below
// 0 % it would drive away from its own target, and a negative or huge
// filter time leaves the wheel's filter without a length or swamps it.  A
// factor of 0 stays: the clamp makes it the 50 % it stands for.
void LimitReadWheel(ParaFile& file, double& accFactor, double accBefore, int& filterTime,
                    const MachineParams* shipped)
{
    constexpr FieldRange kAccFactor{5, 100};
    constexpr int kMaxFilterTime = 250;
    wxString text;
    if (accFactor != 0 && file.ReadString("WheelAccFactor", &text))
        LimitToRange("WheelAccFactor", text, accFactor, kAccFactor, accBefore,
                     shipped ? &shipped->WheelAccFactor : nullptr);
    if ((filterTime < 0 || filterTime > kMaxFilterTime) && file.ReadString("WheelFilterTime", &text)) {
        const bool fromSet = shipped && shipped->WheelFilterTime >= 0 && shipped->WheelFilterTime <= kMaxFilterTime;
        const double used = fromSet ? shipped->WheelFilterTime : std::clamp(filterTime, 0, kMaxFilterTime);
        AddNote("WheelFilterTime", text, wxString::Format(_("outside %s to %s"), Num(0), Num(kMaxFilterTime)),
                &used, fromSet ? FromShippedSet() : _("the nearest end of the range"), false);
        filterTime = static_cast<int>(used);
    }
}

} // namespace

bool ReadFiniteParameter(ParaFile& file, const char* name, int index, double* field)
{
    wxString text;
    if (index < 0)
        return file.ReadString(name, &text) && TakeFinite(name, text, field, nullptr, false);
    return file.ReadIndexedString(name, index, &text) &&
           TakeFinite(IndexedKey(name, index), text, field, nullptr, false);
}

const std::vector<ParameterReadNote>& LastParameterReadNotes() { return ReadNotes(); }

wxString ParameterReadNotesText(const wxString& fileName)
{
    const std::vector<ParameterReadNote>& notes = ReadNotes();
    if (notes.empty())
        return wxString();
    wxString text = wxString::Format(_("These values of %s could not be used as they stand:"), fileName);
    for (const ParameterReadNote& n : notes)
        text << "\n- " << n.key << "=" << n.text << " (" << n.reason << "): "
             << wxString::Format(_("%s is used instead"), Num(n.used))
             << (n.source.empty() ? wxString() : ", " + n.source) << ".";
    return text;
}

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

void MachineParams::ReadAxes(ParaFile& file, const MachineParams* shipped, const wxString& shippedName)
{
    ReadNotes().clear();
    NotedFields().clear();
    ShippedSetName() = shippedName;
    const double wheelAccBefore = WheelAccFactor;
    // The axes in use as the same file assigns them.
    AxisConfig inUse = GetAxisConfig();
    inUse.Load(file);
    for (int n = 0; n < 9; ++n) {
        AxisParams& a = Axis[n];
        const AxisParams before = a;
        bool read[std::size(kAxisKeys)] = {};
        wxString texts[std::size(kAxisKeys)];
        for (size_t i = 0; i < std::size(kAxisKeys); ++i) {
            const AxisKey& k = kAxisKeys[i];
            if (k.d) {
                read[i] = ReadFiniteIndexed(file, k.name, n, &(a.*k.d), shipped ? &(shipped->Axis[n].*k.d) : nullptr,
                                            &texts[i]);
            } else if (k.b) {
                file.ReadIndexedBool(k.name, n, &(a.*k.b));
            } else {
                file.ReadIndexedInt(k.name, n, &(a.*k.i));
            }
        }
        if (inUse.IsAxisEnabled(n))
            LimitReadAxis(n, a, before, shipped ? &shipped->Axis[n] : nullptr, read, texts);
    }
    ClampAxes();

    file.ReadInt("DisplayPrecision", &DisplayPrecision);
    file.ReadInt("HomingOrder", &HomingOrder);
    file.ReadInt("AbsEncType", &AbsEncType);
    file.ReadInt("OrientXY", &OrientXY);
    file.ReadInt("AxisConfig", &AxisSetIndex);
    file.ReadInt("GantryConfig", &GantryConfig);
    for (int i = 0; i < 5; ++i) {
        ReadFiniteIndexed(file, "JogSpeed", i, &JogSpeed[i], shipped ? &shipped->JogSpeed[i] : nullptr);
        ReadFiniteIndexed(file, "JogStep", i, &JogStep[i], shipped ? &shipped->JogStep[i] : nullptr);
    }
    ReadSingles(*this, file, kJogAndDrum, shipped);
    ReadFiniteDouble(file, "DrumPosX", &DrumPos.x, shipped ? &shipped->DrumPos.x : nullptr);
    ReadFiniteDouble(file, "DrumPosY", &DrumPos.y, shipped ? &shipped->DrumPos.y : nullptr);
    ReadFiniteDouble(file, "DrumPosZ", &DrumPos.z, shipped ? &shipped->DrumPos.z : nullptr);
    ReadSingles(*this, file, kDrumFlags, shipped);
    ReadSingles(*this, file, kWheel, shipped);
    LimitReadWheel(file, WheelAccFactor, wheelAccBefore, WheelFilterTime, shipped);

    AxisCompensation.Load("G53", file);
    AxisCompensation.SetOffset(AxisVector());
    // The values in force after the clamp.
    for (size_t i = 0; i < ReadNotes().size(); ++i)
        if (NotedFields()[i])
            ReadNotes()[i].used = *NotedFields()[i];
    NotedFields().clear();
    ShippedSetName().clear();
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
