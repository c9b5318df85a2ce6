// Test main of the core tests: wxBase initialised, no display needed.
#include <gtest/gtest.h>
#include <wx/init.h>
#include <wx/intl.h>

#include "tests/common/testutil.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    qvtest::UseOwnHome();
    wxInitializer init;
    if (!init.IsOk())
        return 2;
    // As in the program, the main thread looks a text up before any worker
    // thread starts, so the toolkit's lazily made lookup state exists first.
    (void)wxGetTranslation("ok");
    return RUN_ALL_TESTS();
}
