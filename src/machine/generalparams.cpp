/*
 * Moves the machine-wide settings between a ParaFile and the one GeneralParams object. Tables pair
 * each key with a pointer to its member, and two templates walk a table to read or write it by the
 * member's type. Read and Write go through the tables in the same order, handling a few keys by
 * hand in between. Read ends with Clamp and Write begins with it, so values that contradict each
 * other are put right on both paths. The folder functions at the end work on the same global
 * object.
 */
#include "machine/generalparams.h"

#include "config/constants.h"
#include "config/formatting.h"
#include "config/logging.h"
#include "config/parafile.h"
#include "config/paths.h"

#include <algorithm>
#include <cmath>
#include <variant>

namespace {

using Field = std::variant<wxString GeneralParams::*, int GeneralParams::*, double GeneralParams::*,
                           bool GeneralParams::*>;

// Holds a pointer to a member, not to a value, so one table serves reading and writing on whatever
// object is passed in. A member of a type outside the four in Field does not compile here.
struct Key {
    const char* name;
    Field field;
};

// Keys in the order Write puts them into the file.  "Version", "AppName",
// "ControllerAdr", the keep-out limits and the folder texts are handled
// where they stand in Write and Read.
#define GP(name) {#name, &GeneralParams::name}
// The macro turns the member's name into the key text, so renaming a member also renames its key,
// and files written before would no longer fill it.
const Key kHead[] = {GP(Language), GP(MachineType), GP(MachineDescr)};
const Key kBody1[] = {
    GP(Multithread), GP(RemoteMode), GP(StopOnError), GP(ignoreZPreview), GP(DisplayF),
    GP(DisplayOvr), GP(DisplayS), GP(DisplayM4), GP(DisplayM7), GP(CvAccLimited),
    GP(MaxStopAngle), GP(MaxBendAngle), GP(CvAcceler), GP(TrajectTol), GP(CenterTolerance),
    GP(CenterAbs), GP(InvertPwm), GP(DefaultRotDia), GP(DefaultFeed), GP(DefaultRPM),
    GP(PwmFreq), GP(SCurveTime), GP(SCurveRate), GP(SCurveSpeed), GP(ThcGain),
    GP(ThcDivider), GP(ThcMinVolt), GP(ThcMaxVolt), GP(ThcUseLimits), GP(ThcDeadband),
    GP(ThcJogSpeed), GP(ThcAutoMode), GP(MinS), GP(MaxS), GP(SpindleDelay),
    GP(SpindleRamp), GP(CoolantDelay), GP(MinPwmDuty), GP(MaxPwmDuty), GP(MaxPwmVolt),
    GP(DemoMode),
};
const Key kBody2[] = {
    GP(ToolChangeMode), GP(ToolChangeInt), GP(AlwaysG79), GP(RetractZ), GP(TreatWasZ),
    GP(SaveZReset), GP(SpindleOff), GP(CoolantOff), GP(DefaultCv), GP(IgnoreD),
    GP(HomeAfterStop), GP(RedundantCircuit), GP(EnablePermanent), GP(SafetyDoorMode),
    GP(WarnHomeMode), GP(ReducedSpeed), GP(BrakeDelay), GP(EnforceSoftLimits),
};
const Key kFolders[] = {GP(MacroDir), GP(IconDir)};
const Key kBody3[] = {
    GP(TanStopAngle), GP(TanSkipAngle), GP(TangentialMode), GP(FoamWireLen), GP(LaserBias),
};
// Kept apart from the other tables because Read takes these two only when ReplacePerm is set,
// while Write puts them out regardless.
const Key kReplace[] = {GP(DoReplaceF), GP(DoReplaceS)};
const Key kBody4[] = {
    GP(ReplacePerm), GP(ReplaceFby), GP(ReplaceSby), GP(WatchFileMode), GP(WatchFileDir),
    GP(RestoreTransformation), GP(DisplayInch),
};
const Key kTail[] = {
    GP(AtcHasKeepout), GP(AtcKeepoutMask), GP(SaveJogSettings), GP(LoadLastJob),
    GP(StartupOnEsRel), GP(MaintOpHours), GP(MaintTotDays), GP(MaintPdfName),
    GP(MaintDsiplayPdf), GP(LubeOpMins), GP(LubeTotMins), GP(LubeDistM), GP(LubePulsSecs),
    GP(ModalG53), GP(MistNozzles),
};
#undef GP

// The number of key `name` (with index >= 0 the indexed key) into `field`
// when it is a finite number; "nan" or "inf" is refused and logged, the
// field keeping its value, so that no feed, speed or limit becomes one.
void ReadFinite(ParaFile& f, const char* name, int index, double* field)
{
    // Read into a local first, so a refused number never reaches the field, not even briefly.
    double v = 0;
    // A negative index means a plain key; 0 is already a real index, the first of the three
    // keep-out coordinates. When the read returns false the field keeps its value.
    if (!(index < 0 ? f.ReadDouble(name, &v) : f.ReadIndexedDouble(name, index, &v)))
        return;
    if (std::isfinite(v)) {
        *field = v;
        return;
    }
    const wxString key = index < 0 ? wxString(name) : IndexedKey(name, index);
    LogMessage(LOG_ALWAYS | 2, "%s=%s is no finite number; %s=%.10g is kept", key.utf8_str().data(),
               FormatFixed(v, 9, true).utf8_str().data(), key.utf8_str().data(), *field);
}

template <size_t N>
void ReadKeys(GeneralParams& p, ParaFile& f, const Key (&keys)[N])
{
    for (const Key& k : keys) {
        std::visit(
            [&](auto member) {
                using T = std::remove_reference_t<decltype(p.*member)>;
                // The test is made at compile time because each ParaFile call accepts only its own
                // field type; a run-time if would have to compile all four calls for each type.
                if constexpr (std::is_same_v<T, wxString>)
                    f.ReadText(k.name, &(p.*member));
                else if constexpr (std::is_same_v<T, int>)
                    f.ReadInt(k.name, &(p.*member));
                else if constexpr (std::is_same_v<T, double>)
                    ReadFinite(f, k.name, -1, &(p.*member));
                else
                    f.ReadBool(k.name, &(p.*member));
            },
            k.field);
    }
}

template <size_t N>
void WriteKeys(GeneralParams& p, ParaFile& f, const Key (&keys)[N])
{
    // `p` is not const here for a reason: through a const object T would be a const type, match
    // none of the comparisons below and fall through to the bool branch.
    for (const Key& k : keys) {
        std::visit(
            [&](auto member) {
                using T = std::remove_reference_t<decltype(p.*member)>;
                if constexpr (std::is_same_v<T, wxString>)
                    f.WriteText(k.name, p.*member);
                else if constexpr (std::is_same_v<T, int>)
                    f.WriteInt(k.name, p.*member);
                else if constexpr (std::is_same_v<T, double>)
                    f.WriteDouble(k.name, p.*member);
                else
                    f.WriteBool(k.name, p.*member);
            },
            k.field);
    }
}

} // namespace

GeneralParams& GetGeneralParams()
{
    static GeneralParams params;
    return params;
}

void GeneralParams::Read(ParaFile& file, bool withControllerAddress)
{
    ReadKeys(*this, file, kHead);
    ReadKeys(*this, file, kBody1);
    if (withControllerAddress)
        file.ReadText("ControllerAdr", &ControllerAdr);
    ReadKeys(*this, file, kBody2);

    ReadKeys(*this, file, kFolders);
    // An empty folder text gets its default before the conversion below, so that the conversion
    // never sees an empty one.
    if (MacroDir.empty())
        MacroDir = "macros";
    if (IconDir.empty())
        IconDir = "icons";
    MacroDir = Paths::MakeConfigRelative(MacroDir);
    IconDir = Paths::MakeConfigRelative(IconDir);

    ReadKeys(*this, file, kBody3);
    // Read ahead of its place in kBody4 because it decides about kReplace; kBody4 later reads the
    // same key again.
    file.ReadBool("ReplacePerm", &ReplacePerm);
    if (ReplacePerm) {
        ReadKeys(*this, file, kReplace);
    } else {
        // Cleared rather than left alone, so that flags set before this read, or stored as true in
        // the file, do not survive without ReplacePerm.
        DoReplaceF = false;
        DoReplaceS = false;
    }
    ReadKeys(*this, file, kBody4);
    for (int i = 0; i < 3; ++i) {
        ReadFinite(file, "AtcKeepoutMin", i, &AtcKeepoutMin[i]);
        ReadFinite(file, "AtcKeepoutMax", i, &AtcKeepoutMax[i]);
    }
    ReadKeys(*this, file, kTail);
    Clamp();
}

void GeneralParams::Write(ParaFile& file, bool withControllerAddress)
{
    // This changes the object itself, not just the output, so the settings in force and those in
    // the file agree.
    Clamp();
    WriteKeys(*this, file, kHead);
    file.WriteText("Version", Constants::VersionText());
    file.WriteText("AppName", Constants::AppName());
    WriteKeys(*this, file, kBody1);
    if (withControllerAddress)
        file.WriteText("ControllerAdr", ControllerAdr);
    WriteKeys(*this, file, kBody2);
    WriteKeys(*this, file, kFolders);
    WriteKeys(*this, file, kBody3);
    WriteKeys(*this, file, kReplace);
    WriteKeys(*this, file, kBody4);
    for (int i = 0; i < 3; ++i) {
        file.WriteIndexedDouble("AtcKeepoutMin", i, AtcKeepoutMin[i]);
        file.WriteIndexedDouble("AtcKeepoutMax", i, AtcKeepoutMax[i]);
    }
    WriteKeys(*this, file, kTail);
}

void GeneralParams::Clamp()
{
    if (ThcDivider < 1)
        ThcDivider = 1;
    // The minimum wins: 120 and 80 become 120 and 120.
    if (ThcMinVolt > ThcMaxVolt)
        ThcMaxVolt = ThcMinVolt;
    if (ThcJogSpeed < 1)
        ThcJogSpeed = 1;
    // The door mode that allows slow jogging with no speed to slow to would
    // let the machine jog at full speed with the door open: it slows to the
    // speed the configuration dialog offers when that mode is chosen, and
    // never faster than the dialog's largest (mm/min).
    if (SafetyDoorMode == 3) {
        // Written as a negated test so that NaN fails it too; it has to come before the std::min,
        // which would pass NaN through. So 0 or infinity gives 1000, 5000 gives 2000, and 500
        // stays.
        if (!(ReducedSpeed > 0 && std::isfinite(ReducedSpeed)))
            ReducedSpeed = 1000;
        ReducedSpeed = std::min(ReducedSpeed, 2000.0);
    }
}

namespace Paths {

wxString GetMacroDir() { return ResolveConfigPath(GetGeneralParams().MacroDir); }
wxString GetIconDir() { return ResolveConfigPath(GetGeneralParams().IconDir); }
void SetMacroDir(const wxString& folder) { GetGeneralParams().MacroDir = MakeConfigRelative(folder); }
void SetIconDir(const wxString& folder) { GetGeneralParams().IconDir = MakeConfigRelative(folder); }

} // namespace Paths
