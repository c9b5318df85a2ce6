// The NC corpus through the interpreter into a recording machine stage
// (level 1): every call that shows a block's effect, the operator messages,
// how the run ended and where the machine stands, against <name>.expected.
#include <cstdio>

#include "tests/interp/corpus_runner.h"
#include "tests/interp/exec_fixture.h"

namespace {

class Corpus : public ExecTest, public ::testing::WithParamInterface<std::string> {
protected:
    std::vector<std::string> RunCorpus(const std::string& name)
    {
        const auto file = corpus::Prepare(home.path(), name);
        stage.SetLevel(1);
        stage.SetPosition(AxisVector());
        SetCurrentState(state.get());
        parser = std::make_unique<GCodeParser>();
        parser->NewMainFile(wxString::FromUTF8(file.string()));
        parser->SetTarget(&stage, state.get());
        // Cleared after the setup, so that calls recorded while the parser is attached do not get
        // into the trace.
        stage.Clear();
        messages.Clear();
        const int end = parser->ExecuteProgram("%");
        // The trace must be taken before the GetPosition call below, which the stage records like
        // any other call.
        std::vector<std::string> out = Trace();
        for (const std::string& m : Messages())
            out.push_back("P " + m);
        char buf[160];
        // The end state is always written, the error line only for a failed run, so a program that
        // starts or stops failing changes the number of lines.
        snprintf(buf, sizeof buf, "end=%d", end);
        out.push_back(buf);
        if (!parser->IsOk()) {
            snprintf(buf, sizeof buf, "error=%d line=%d column=%d", ErrorCode(), ErrorLine(), ErrorColumn());
            out.push_back(buf);
        }
        AxisVector m;
        stage.GetPosition(m);
        snprintf(buf, sizeof buf, "at %.3f %.3f %.3f", m[0], m[1], m[2]);
        out.push_back(buf);
        return out;
    }
};

TEST_P(Corpus, RecordsTheExpectedCalls)
{
    const std::string name = GetParam();
    const std::vector<std::string> got = RunCorpus(name);
    // In this mode the results are written as the new expectation and the test is skipped, so
    // nothing is compared in such a run.
    if (corpus::Blessing()) {
        std::string text;
        for (const std::string& s : got)
            text += s + "\n";
        qvtest::WriteFile(corpus::ExpectedPath(name), text);
        GTEST_SKIP() << "expected calls written";
    }
    const std::vector<std::string> want = corpus::Expected(name);
    // An empty expectation fails here with its own message instead of as a long difference between
    // two lists.
    ASSERT_FALSE(want.empty()) << "no expected calls for " << name;
    EXPECT_EQ(got, want) << name;
}

INSTANTIATE_TEST_SUITE_P(Programs, Corpus, ::testing::ValuesIn(corpus::Programs()), corpus::TestName);

} // namespace
