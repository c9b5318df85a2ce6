// The output routing of the controller start-up on its own: the pairs each
// request sends, the pins of a range, and a refused send reported to the
// owner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/iomapping.h"
#include "realmachine/pinrouting.h"
#include "rmtest.h"

namespace {

using rmtest::FakeController;
using rmtest::Record;

// Packs the numbers into a byte string. Zero bytes count towards its length, so Pairs({42, 0})
// holds two bytes and compares in full.
std::string Pairs(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes)
        s.push_back(static_cast<char>(b));
    return s;
}

class PinRoutingTest : public ::testing::Test {
protected:
    // One string per Mapping record, in the order sent, so its size counts the sends and not the
    // pairs.
    std::vector<std::string> Sent() const
    {
        std::vector<std::string> out;
        for (const Record& r : port.Of(Record::Mapping))
            out.push_back(r.bytes);
        return out;
    }

    // Declared before routing, which takes port by reference and whose callback writes to
    // outcomes: members are built in this order and destroyed in reverse.
    FakeController port;
    std::vector<bool> outcomes;
    PinRouting routing{port, 0x11, [this](bool ok) { outcomes.push_back(ok); }};
};

TEST_F(PinRoutingTest, EachRequestSendsItsPairs)
{
    const struct {
        const char* what;
        // Captureless lambdas convert to this plain pointer, so the fixture's routing has to be
        // passed in as an argument.
        bool (*send)(PinRouting&);
        std::string pairs;
    } cases[] = {
        {"pwm on pin 9", [](PinRouting& r) { return r.SendMapping(5, 9); }, Pairs({42, 9})},
        {"pwm unrouted", [](PinRouting& r) { return r.SendMapping(5, 0); }, Pairs({42, 0, 27, 17, 31, 37, 24, 1})},
        {"charge pump on 36", [](PinRouting& r) { return r.SendMapping(6, 36); }, Pairs({30, 0, 41, 36})},
        {"pin 22 used", [](PinRouting& r) { return r.MapPin(22, true); }, Pairs({32, 22})},
        {"pin 23 free", [](PinRouting& r) { return r.MapPin(23, false); }, Pairs({33, 0})},
        {"pair", [](PinRouting& r) { return r.SendMappingPair(45, 22); }, Pairs({45, 22})},
        {"pwm period", [](PinRouting& r) { return r.SendPwmPeriod(20); }, Pairs({43, 20})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        port.ClearRecords();
        outcomes.clear();
        EXPECT_TRUE(c.send(routing));
        // All pairs of a request travel in one record: the unrouted case puts four pairs, 8 bytes,
        // into a single send.
        ASSERT_EQ(Sent().size(), 1u);
        EXPECT_EQ(Sent()[0], c.pairs);
        EXPECT_EQ(outcomes, std::vector<bool>{true});
    }
}

TEST_F(PinRoutingTest, APinWithoutATableSendsNothing)
{
    // False here comes without a callback, unlike a refused send, which also reports false to the
    // owner.
    EXPECT_FALSE(routing.SendMapping(5, 3));
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(outcomes.empty());
}

TEST_F(PinRoutingTest, ARefusedSendIsReportedToTheOwner)
{
    port.failAll = true;
    EXPECT_FALSE(routing.SendMappingPair(1, 0));
    EXPECT_FALSE(routing.SendPwmPeriod(20));
    EXPECT_EQ(outcomes, (std::vector<bool>{false, false}));
}

TEST_F(PinRoutingTest, ARangeFollowsTheMainControllersOutputs)
{
    IoMapping io;
    EXPECT_TRUE(routing.MapPinRange(22, 23, false, io)); // no main controller: nothing to route
    EXPECT_TRUE(Sent().empty());
    io.AddModule(new CncVantuModule);
    EXPECT_TRUE(routing.MapPinRange(26, 29, true, io)); // reserved: every pin free
    // Both ends of the range count: 26 to 29 gives four records in pin order, first byte pin + 10,
    // second byte 0 although true was passed.
    EXPECT_EQ(Sent(), (std::vector<std::string>{Pairs({36, 0}), Pairs({37, 0}), Pairs({38, 0}), Pairs({39, 0})}));
}

} // namespace
