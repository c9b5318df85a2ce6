// The configuration the input GUI tests share: a program home of their own
// with the parameter files open, and the global hot-key table.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "config/configfiles.h"
#include "input/hotkeys.h"
#include "machine/axisconfig.h"
#include "tests/common/testutil.h"

namespace qvtest {

class InputGuiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_home = std::make_unique<TempDir>(true);
        CloseParameterFiles();
        OpenParameterFiles();
    }
    static void TearDownTestSuite()
    {
        CloseParameterFiles();
        s_home.reset();
    }
    void SetUp() override
    {
        // A machine with X, Y and Z, as every start builds one: the jog keys
        // move the axes of the handwheel order.
        const int xyz[NumChannels] = {1, 2, 3, 0, 0, 0, 0, 0, 0};
        GetAxisConfig().Build(xyz);
        table = std::make_unique<Hotkeys>();
        SetHotkeys(table.get());
        HotkeysFile.Clear();
    }
    void TearDown() override
    {
        SetHotkeys(nullptr);
        table.reset();
    }
    std::unique_ptr<Hotkeys> table;
    static inline std::unique_ptr<TempDir> s_home;
};

} // namespace qvtest
