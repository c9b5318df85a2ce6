// Shared set-up of the interpreter tests: a fresh program folder, a machine
// with X Y Z A (limits 0..500, Z -100..0) and 1000 steps per mm, a machine
// state, a recording stage and an interpreter bound to them.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/configfiles.h"
#include "config/messages.h"
#include "interp/gcodeparser.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "machine/tooltable.h"
#include "motion/machinestate.h"
#include "tests/common/testutil.h"
#include "tests/interp/recording_frontend.h"

// Axes X Y Z A at 1000 steps per mm and 100 mm/s (F up to 6000), the travel
// left to the caller; no work offsets.
inline void SetXyzaAxes()
{
    int names[9] = {1, 2, 3, 4, 0, 0, 0, 0, 0};  // X Y Z A
    GetAxisConfig().Build(names);
    MachineParams& mp = GetMachineParams();
    for (int i = 0; i < 9; ++i) {
        mp.Axis[i].Resolution = 1000;
        mp.Axis[i].MaxVelocity = 100;
    }
    for (int i = 0; i < 7; ++i)
        mp.WorkOffset[i] = AxisVector();
}

// A milling machine with a spindle of 0..24000, shown in mm, that neither
// ignores D words nor stops on errors, draws Z in the preview and replaces
// no F or S word.
inline void SetPlainProgramParams()
{
    GeneralParams& gp = GetGeneralParams();
    gp.MachineType = 0;
    gp.MinS = 0;
    gp.MaxS = 24000;
    gp.IgnoreD = false;
    gp.StopOnError = false;
    gp.ignoreZPreview = false;
    gp.DisplayInch = false;
    gp.DoReplaceF = false;
    gp.DoReplaceS = false;
}

class InterpTest : public ::testing::Test {
protected:
    qvtest::TempDir home;
    MachineParams savedMp;
    GeneralParams savedGp;
    AxisConfig savedAc;
    std::unique_ptr<MachineState> state;
    RecordingFrontEnd stage{0};
    std::unique_ptr<GCodeParser> parser;
    MessageRing messages;

    void SetUp() override
    {
        OpenParameterFiles();
        savedMp = GetMachineParams();
        savedGp = GetGeneralParams();
        savedAc = GetAxisConfig();
        SetXyzaAxes();
        MachineParams& mp = GetMachineParams();
        for (int i = 0; i < 9; ++i) {
            mp.Axis[i].MinPosition = 0;
            mp.Axis[i].MaxPosition = 500;
        }
        mp.Axis[2].MinPosition = -100;
        mp.Axis[2].MaxPosition = 0;
        mp.Axis[3].MinPosition = -100000;
        mp.Axis[3].MaxPosition = 100000;
        mp.ClampAxes();
        SetPlainProgramParams();
        GetToolTable().Clear();
        state = std::make_unique<MachineState>("Test");
        state->SetCurrTransNum(0);
        stage.SetMachineState(state.get());
        SetGlobalMessageList(&messages);
    }
    void TearDown() override
    {
        parser.reset();
        SetGlobalMessageList(nullptr);
        GetToolTable().Clear();
        GetMachineParams() = savedMp;
        GetGeneralParams() = savedGp;
        GetAxisConfig() = savedAc;
        state.reset();
    }

    // A program file with the given lines, loaded into a new interpreter that
    // is bound to the stage and a fresh machine state (keepState: the state
    // of the run before); the reader stands on line 1.
    GCodeParser& Load(const std::string& program, int level = 0, bool keepState = false)
    {
        qvtest::WriteFile(home / "prog.nc", program);
        stage.SetLevel(level);
        parser.reset();
        if (!keepState) {
            stage.SetMachineState(nullptr);
            state = std::make_unique<MachineState>("Test");
            stage.SetMachineState(state.get());
        }
        parser = std::make_unique<GCodeParser>();
        parser->NewMainFile(wxString::FromUTF8((home / "prog.nc").string()));
        parser->SetTarget(&stage, state.get());
        stage.Clear();
        return *parser;
    }

    // Reads the current block; 0 or the error code.  Steps to the next line.
    int Block()
    {
        int code = 0;
        try {
            parser->SetVariable();
        } catch (const Error_t& e) {
            code = e.GetCode();
        }
        parser->NextLine();
        return code;
    }

    // Reads one block given as text with a fresh interpreter.
    int One(const std::string& line, int level = 0)
    {
        Load(line + "\n", level);
        return Block();
    }

    std::vector<std::string> Messages() const
    {
        std::vector<std::string> v;
        for (const wxString& s : messages.GetLines())
            v.push_back(std::string(s.utf8_str()));
        return v;
    }
    double Var(int n) const { return parser->GetMachineState()->GetVar(n); }
    double Letter(char c) const { return parser->GetMachineState()->GetAxisVar(c); }
};
