// Controller frames and records, byte for byte.
#include "driver/src/controllerframe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Size() covers the whole record, type and length bytes included, and the buffer has exactly that
// size, so Write must not go past it. Comparing the returned vector therefore checks the length as
// well as the content.
Bytes RecordBytes(const ControllerCommand& c)
{
    Bytes b(c.Size());
    c.Write(b.data());
    return b;
}

struct RecordCase {
    const char* name;
    ControllerCommand record;
    Bytes expected;
};

// 70000 and 0x12345678 do not fit in 16 bits, so NextPosition shows its cut to the low half of
// each value: 0x12345678 leaves as 78 56.
const int32_t kPos3[] = {70000, -1, 0x12345678};
// SetPar sends whole 32-bit values, low byte first: -2 becomes FE FF FF FF and 0x01020304 becomes
// 04 03 02 01.
const int32_t kPar2[] = {-2, 0x01020304};
const uint8_t kDisplay[] = {'H', 'i'};

// Each expected vector holds the record type, then the number of bytes that follow the length
// byte, then the fields with their low byte first. SetPar with two values therefore says 10: 2 for
// the parameter number and 2 * 4 for the values.
std::vector<RecordCase> RecordCases()
{
    // Some numbers behind the rows: the filter time counts 800 per second, so 0.1 s gives 80. 33.3
    // % of 1024 is 340.99, cut to 340 (0x0154). A spindle override of 200 is limited to 150 %,
    // which is 1536 (0x0600). The short StopCondition merges its third mask into the first,
    // 0x000101 | 0x100000 = 0x100101, while the long one sends all three.
    return {
        {"Nop", ControllerCommand::Nop(), {0, 0}},
        {"SetPosition", ControllerCommand::SetPosition(2, -2), {1, 5, 2, 0xFE, 0xFF, 0xFF, 0xFF}},
        // low 16 bits of each value: 70000 -> 4464 (0x1170), -1 -> 0xFFFF
        {"NextPosition", ControllerCommand::NextPosition(0x0102, kPos3, 3),
         {2, 8, 0x02, 0x01, 0x70, 0x11, 0xFF, 0xFF, 0x78, 0x56}},
        // 65535 / ((100 / 1000) / 0.005) = 3276.75 -> 3276; filter 0.005 s -> 4 -> raised to 8
        {"Acceleration short", ControllerCommand::Acceleration(1000, 100, 0.005, 2000, 0, false),
         {3, 4, 0xCC, 0x0C, 8, 0}},
        // long form: t 0.0125 -> 10; e-stop 65535 / ((100/2000)/0.005) = 6553.5 -> 6553
        {"Acceleration long", ControllerCommand::Acceleration(1000, 100, 0.1, 2000, 0.0125, true),
         {3, 8, 0xCC, 0x0C, 80, 0, 10, 0, 0x99, 0x19}},
        {"Velocity", ControllerCommand::Velocity(0xABCD), {4, 2, 0xCD, 0xAB}},
        {"Halt", ControllerCommand::Halt(), {5, 0}},
        {"FeedOverride 150% -> 1024", ControllerCommand::FeedOverride(150), {6, 2, 0x00, 0x04}},
        {"FeedOverride -5% -> 0", ControllerCommand::FeedOverride(-5), {6, 2, 0, 0}},
        {"FeedOverride 33.3% -> 340", ControllerCommand::FeedOverride(33.3), {6, 2, 0x54, 0x01}},
        {"Outputs", ControllerCommand::Outputs(7, 0x8001), {9, 4, 7, 0, 0x01, 0x80}},
        {"ClearBuffer", ControllerCommand::ClearBuffer(), {10, 0}},
        {"StopCondition short ORs e-stop", ControllerCommand::StopCondition(0x000101, 0x020000, 0x100000, false),
         {11, 6, 0x01, 0x01, 0x10, 0x00, 0x00, 0x02}},
        {"StopCondition long", ControllerCommand::StopCondition(0x000101, 0x020000, 0x100000, true),
         {11, 9, 0x01, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x10}},
        {"Mapping", ControllerCommand::Mapping(3, 200), {12, 2, 3, 200}},
        // 50 % -> 32767; analogue 0.5 * 1023.9 = 511.95 -> 511
        {"Pwm short", ControllerCommand::Pwm(5, 50, 0.5, false), {13, 4, 5, 0, 0xFF, 0x7F}},
        {"Pwm long", ControllerCommand::Pwm(5, 150, 0.5, true), {13, 6, 5, 0, 0xFF, 0xFF, 0xFF, 0x01}},
        {"SpindleOverride 150%", ControllerCommand::SpindleOverride(200), {16, 2, 0x00, 0x06}},
        {"UBufOutput", ControllerCommand::UBufOutput(4, 1), {17, 2, 4, 1}},
        {"Code21", ControllerCommand::Code21(1, 2, 0x0304), {21, 6, 1, 0, 2, 0, 4, 3}},
        {"SetPar", ControllerCommand::SetPar(0x0110, kPar2, 2),
         {22, 10, 0x10, 0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0x04, 0x03, 0x02, 0x01}},
        {"SetPar no values", ControllerCommand::SetPar(9, nullptr, 0), {22, 2, 9, 0}},
        {"GetPar", ControllerCommand::GetPar(0x0203, 6), {23, 3, 3, 2, 6}},
        {"OutputSync", ControllerCommand::OutputSync(0xFFFF, 12, 1), {24, 4, 0xFF, 0xFF, 12, 1}},
        {"HandwheelMode", ControllerCommand::HandwheelMode(1073741824, 20, 8), {25, 6, 0, 0, 0, 0x40, 20, 8}},
        {"HandwheelJog", ControllerCommand::HandwheelJog(-1, kPar2, 1),
         {26, 8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF}},
        {"Display", ControllerCommand::Display(0x0A0B, kDisplay, 2), {27, 4, 0x0B, 0x0A, 'H', 'i'}},
        {"Modbus", ControllerCommand::Modbus(kDisplay, 2), {28, 2, 'H', 'i'}},
        {"ModbusAck", ControllerCommand::ModbusAck(), {29, 0}},
    };
}

// EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run names every row that
// differs.
TEST(ControllerRecord, EveryRecordByteForByte)
{
    for (const auto& c : RecordCases())
        EXPECT_EQ(RecordBytes(c.record), c.expected) << c.name;
}

// The record is 2 header bytes and 26 bytes of fields. The arguments lie outside the gain and
// voltage limits on purpose, so the limiting shows in the bytes.
TEST(ControllerRecord, ThcLayout)
{
    // gain 200 -> 127 and inverted; voltage 12 V -> 10 V
    ControllerCommand c = ControllerCommand::Thc(true, 2, 200, 12, 0.5, -1000, 5000, 60, 4000, 1, true);
    Bytes b = RecordBytes(c);
    ASSERT_EQ(b.size(), 28u);
    EXPECT_EQ(b[0], 20);
    EXPECT_EQ(b[1], 26);
    // From here on offsets count from the first field; in the whole record each lies two higher.
    const uint8_t* p = b.data() + 2;
    EXPECT_EQ(p[0], 16);
    EXPECT_EQ(p[1], 2);
    EXPECT_EQ(p[2], 0xFF);
    EXPECT_EQ(p[3], 3);
    // The gain is limited to 127, negated by the invert flag and scaled by 256, which gives
    // -32512. GetU16 returns the unsigned pattern 33024, so the cast is needed to get the sign
    // back.
    EXPECT_EQ(int16_t(GetU16(p + 4)), -127 * 256);
    // The voltage scale is 409.5 per volt: 12 V limited to 10 V gives 4095.
    EXPECT_EQ(int16_t(GetU16(p + 6)), 4095);
    EXPECT_EQ(int32_t(GetU32(p + 8)), -1000);
    EXPECT_EQ(int32_t(GetU32(p + 12)), 5000);
    EXPECT_EQ(int32_t(GetU32(p + 16)), 60);
    EXPECT_EQ(int16_t(GetU16(p + 20)), 20);
    EXPECT_EQ(GetU16(p + 22), 1);
    EXPECT_EQ(int16_t(GetU16(p + 24)), 204); // 0.5 * 409.5
    // switched off: mode 0, gain at its lower limit
    Bytes off = RecordBytes(ControllerCommand::Thc(false, 0, 0, 0, 0, 0, 1, 50, 200, 0, false));
    EXPECT_EQ(off[2 + 3], 0);
    // The lower limit applies to the scaled value: a gain of 0 is sent as 1, not as 256, which
    // would be a whole gain step.
    EXPECT_EQ(GetU16(off.data() + 2 + 4), 1);
}

TEST(ControllerRecord, UpdateRecordsAndLimits)
{
    uint8_t key[128];
    // A different value in each place makes a shifted or reordered key visible; the last byte,
    // 127, must end up at 2 + 127 = 129.
    for (int i = 0; i < 128; ++i)
        key[i] = uint8_t(i);
    Bytes k = RecordBytes(ControllerCommand::UpdateKey(key));
    ASSERT_EQ(k.size(), 130u);
    EXPECT_EQ(k[0], 14);
    EXPECT_EQ(k[1], 128);
    EXPECT_EQ(k[129], 127);

    std::vector<uint8_t> img(224, 0x5A);
    // The record carries a 16-bit offset before the data: 2 + 2 + 96 = 100 bytes in all, with 98
    // in the length byte. The offset 146 * 224 = 32704 still fits its field.
    Bytes d = RecordBytes(ControllerCommand::UpdateData(146 * 224, img.data(), 96));
    ASSERT_EQ(d.size(), 100u);
    EXPECT_EQ(d[1], 98);
    EXPECT_EQ(GetU16(d.data() + 2), 32704);
    EXPECT_EQ(RecordBytes(ControllerCommand::UpdateData(0, img.data(), 224)).size(), 228u);

    // Values outside a field's range are limited, never wrapped.
    EXPECT_EQ(GetU16(RecordBytes(ControllerCommand::Acceleration(1e9, 1, 1e6, 1, 0, false)).data() + 2), 65535);
    // The filter field follows the 2 header bytes and the 16-bit acceleration, hence 2 + 2. A
    // filter time of 0 is raised to the same minimum of 8 as in the short acceleration row.
    EXPECT_EQ(GetU16(RecordBytes(ControllerCommand::Acceleration(1e9, 1, 0, 1, 0, false)).data() + 2 + 2), 8);
}

TEST(ControllerFrame, HeaderAndMarkers)
{
    // No byte value occurs twice in the two addresses, so swapped addresses or a reversed byte
    // order cannot pass unnoticed.
    MacAddress6 dst{1, 2, 3, 4, 5, 6}, src{0xA, 0xB, 0xC, 0xD, 0xE, 0xF};
    uint8_t f[kFrameHeaderSize];
    EXPECT_EQ(ControllerFrame::BuildScanRequest(f, kBroadcastMac, src), 20u);
    Bytes scan(f, f + 20);
    // The type 0x15B3 goes out high byte first, but the length field after it low byte first. Here
    // that field holds the marker 0xFFFE instead of a length; the end of a scan uses 0xFFFF.
    Bytes want = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xA, 0xB, 0xC, 0xD, 0xE, 0xF, 0x15, 0xB3, 0xFE, 0xFF, 0, 0, 0, 0};
    EXPECT_EQ(scan, want);
    ControllerFrame::BuildScanEnd(f, dst, src);
    EXPECT_EQ(f[14], 0xFF);
    EXPECT_EQ(f[15], 0xFF);
    for (int i = 16; i < 20; ++i)
        EXPECT_EQ(f[i], 0);

    ControllerFrame h;
    h.destination = dst;
    h.source = src;
    // The two bytes of the length differ, as do those of the sequence number below, so their
    // low-byte-first order can be checked.
    h.length = 0x0102;
    h.sn = 0xFEDC;
    h.an = 0x42;
    h.ab = 0xBF;
    h.Write(f);
    EXPECT_EQ(f[12], 0x15);
    EXPECT_EQ(f[13], 0xB3);
    EXPECT_EQ(f[14], 0x02);
    EXPECT_EQ(f[15], 0x01);
    EXPECT_EQ(f[16], 0xDC);
    EXPECT_EQ(f[17], 0xFE);
    ControllerFrame r;
    ASSERT_TRUE(r.Read(f, 20));
    EXPECT_EQ(r.type, kEtherType);
    EXPECT_EQ(r.sn, 0xFEDC);
    EXPECT_EQ(r.an, 0x42);
    EXPECT_EQ(r.ab, 0xBF);
    EXPECT_EQ(r.destination, dst);
    // The header takes 20 bytes, so Read must refuse 19 instead of reading past the end.
    EXPECT_FALSE(r.Read(f, 19));
}

TEST(ControllerFrame, HandleMacAndVersions)
{
    MacAddress6 m{0x00, 0x1A, 0x11, 0x22, 0x33, 0x44};
    // The handle is built from the last four address bytes, with 0x11 lowest. The first two do not
    // enter it, so modules that differ only there would get the same handle.
    EXPECT_EQ(MacToHandle(m), 0x44332211u);
    EXPECT_EQ(FormatMac(m), "00:1A:11:22:33:44");
    MacAddress6 p{};
    // Lower-case hex digits are accepted, although FormatMac writes upper case. Exactly six groups
    // are required.
    EXPECT_TRUE(ParseMac("00:1a:11:22:33:44", p));
    EXPECT_EQ(p, m);
    EXPECT_FALSE(ParseMac("00:1a:11:22:33", p));
    EXPECT_FALSE(ParseMac("00:1a:11:22:33:44:55", p));
    EXPECT_FALSE(ParseMac("zz:1a:11:22:33:44", p));

    // The two version checks treat their limits differently: 1.31 itself is not newer than 1.31,
    // while 1.35 does count as at least 1.35.
    EXPECT_FALSE(SoftwareNewerThan131("Sw V1.31"));
    EXPECT_TRUE(SoftwareNewerThan131("Sw V1.32"));
    EXPECT_FALSE(SoftwareAtLeast135("Sw V1.34"));
    EXPECT_TRUE(SoftwareAtLeast135("Sw V1.35"));
    // The major number has to count too: comparing only the minor part, 00 against 35, would call
    // 2.00 too old.
    EXPECT_TRUE(SoftwareAtLeast135("Sw V2.00"));
    // Sequence numbers are compared by their distance modulo 65536: from 0xFFFF to 0 is one step
    // forward, as is 0x7FFF to 0x8000. A number does not come after itself.
    EXPECT_TRUE(SeqAfter(0, 0xFFFF));
    EXPECT_TRUE(SeqAfter(0x8000, 0x7FFF));
    EXPECT_FALSE(SeqAfter(5, 5));
}

// --- replies ----------------------------------------------------------------------------
Bytes Reply(uint8_t type, const Bytes& data, int lengthField = -1)
{
    // Addresses, sequence number and acknowledgement stay zero, as the tests below check only the
    // type, the lengths and the data.
    Bytes f(20, 0);
    f[12] = 0x15;
    f[13] = 0xB3;
    // The header length normally counts the data plus the size and type bytes. Passing lengthField
    // puts another value there, so that a test can make it too small.
    PutU16(f.data() + 14, uint16_t(lengthField < 0 ? data.size() + 2 : lengthField));
    // In a reply the size comes before the type, the reverse of the command records, and it counts
    // only the data.
    f.push_back(uint8_t(data.size()));
    f.push_back(type);
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

Bytes StatusData(uint16_t gauge, uint16_t ref, uint8_t flags, uint32_t inputs, std::vector<int32_t> values)
{
    // The fixed part takes 8 bytes: gauge at 0, reference number at 2, flags at 4 and 24 bits of
    // inputs at 5 to 7. Each value adds 4 bytes, so three values give L = 20.
    Bytes d(8);
    PutU16(d.data(), gauge);
    PutU16(d.data() + 2, ref);
    d[4] = flags;
    PutU24(d.data() + 5, inputs);
    for (int32_t v : values) {
        uint8_t b[4];
        PutU32(b, uint32_t(v));
        d.insert(d.end(), b, b + 4);
    }
    return d;
}

TEST(ControllerReply, StatusLayouts)
{
    ReplyData d;
    Bytes st = Reply(0, StatusData(12, 0x8001, 0x10, 0xABCDEF, {1, -2, 3}));
    ASSERT_EQ(DecodeReply(st.data(), st.size(), false, d), ReplyResult::Ok);
    EXPECT_EQ(d.bufGauge, 12);
    EXPECT_TRUE(d.hasRefNum);
    // The reference number is still unsigned at this stage, so 0x8001 must not turn negative.
    EXPECT_EQ(d.refNum, 0x8001);
    EXPECT_EQ(d.flags, 0x10);
    EXPECT_EQ(d.inputs, 0xABCDEFu);
    ASSERT_EQ(d.nValues, 3);
    EXPECT_EQ(d.values[1], -2);

    // L = 8: no positions, refNum taken
    Bytes s8 = Reply(0, StatusData(1, 77, 0, 0, {}));
    ASSERT_EQ(DecodeReply(s8.data(), s8.size(), false, d), ReplyResult::Ok);
    EXPECT_EQ(d.nValues, 0);
    EXPECT_TRUE(d.hasRefNum);
    EXPECT_EQ(d.refNum, 77);

    // ParValues: with values refNum is left alone; with L = 8 it is taken
    Bytes pv = Reply(23, StatusData(0, 99, 0, 0, {5, 6}));
    ASSERT_EQ(DecodeReply(pv.data(), pv.size(), false, d), ReplyResult::Ok);
    // The previous call left hasRefNum true in the same d, so this also shows that DecodeReply
    // clears old results.
    EXPECT_FALSE(d.hasRefNum);
    EXPECT_EQ(d.values[0], 5);
    Bytes pv8 = Reply(23, StatusData(0, 99, 0, 0, {}));
    ASSERT_EQ(DecodeReply(pv8.data(), pv8.size(), false, d), ReplyResult::Ok);
    EXPECT_TRUE(d.hasRefNum);

    // more than six values: the rest is ignored
    Bytes many = Reply(0, StatusData(0, 0, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}));
    ASSERT_EQ(DecodeReply(many.data(), many.size(), false, d), ReplyResult::Ok);
    EXPECT_EQ(d.nValues, 6);

    // A reply of type 29 has no status layout: all nine bytes are taken as they are, and the
    // length comes from L.
    Bytes mb = Reply(29, Bytes{1, 3, 4, 0, 1, 2, 3, 4, 5});
    ASSERT_EQ(DecodeReply(mb.data(), mb.size(), false, d), ReplyResult::Ok);
    EXPECT_EQ(d.modbusLen, 9);
    EXPECT_EQ(d.modbus[8], 5);
}

TEST(ControllerReply, SizeRulesAndShortFrames)
{
    ReplyData d;
    // L < 8 outside the update case is a size error
    Bytes small = Reply(0, Bytes{1, 0, 2, 0});
    EXPECT_EQ(DecodeReply(small.data(), small.size(), false, d), ReplyResult::SizeError);
    // a length field below 10 as well
    Bytes lf = Reply(0, StatusData(0, 0, 0, 0, {}), 9);
    EXPECT_EQ(DecodeReply(lf.data(), lf.size(), false, d), ReplyResult::SizeError);

    // UpdateStatus with L = 4 in the update state: gauge and refNum, nothing else
    Bytes up = Reply(15, Bytes{0xFF, 0x0F, 0xC0, 0x7F}, 6);
    ASSERT_EQ(DecodeReply(up.data(), up.size(), true, d), ReplyResult::Ok);
    EXPECT_TRUE(d.shortUpdate);
    EXPECT_EQ(d.bufGauge, 4095);
    EXPECT_TRUE(d.hasRefNum);
    EXPECT_EQ(d.refNum, 0x7FC0);
    EXPECT_FALSE(d.hasFlagsInputs);
    EXPECT_EQ(d.nValues, 0);
    // The same bytes are refused outside the update state, so the caller's flag decides, not the
    // reply type alone.
    EXPECT_EQ(DecodeReply(up.data(), up.size(), false, d), ReplyResult::SizeError);
    // L < 4: neither refNum nor anything beyond what was sent
    Bytes up2 = Reply(15, Bytes{0x01, 0x00}, 4);
    ASSERT_EQ(DecodeReply(up2.data(), up2.size(), true, d), ReplyResult::Ok);
    EXPECT_TRUE(d.hasGauge);
    EXPECT_FALSE(d.hasRefNum);
    Bytes up0 = Reply(15, Bytes{}, 2);
    // Even a reply without data is accepted in the update state; it just delivers no gauge.
    ASSERT_EQ(DecodeReply(up0.data(), up0.size(), true, d), ReplyResult::Ok);
    EXPECT_FALSE(d.hasGauge);

    // A record that claims more bytes than were captured is refused.
    Bytes st = Reply(0, StatusData(1, 2, 0, 0, {1, 2, 3, 4}));
    // The cuts leave out the type byte (21), all of the data (22), the last byte of the fixed part
    // (29) and the last byte of the final value.
    for (size_t cut : {size_t(21), size_t(22), size_t(29), st.size() - 1})
        EXPECT_EQ(DecodeReply(st.data(), cut, false, d), ReplyResult::TooShort) << cut;
}

TEST(ControllerReply, Identity)
{
    std::string text = "CncVantu-with-a-very-long-product-name-that-exceeds-sixty-three-chars\nHw V1.10 and more text\nSw V1.35";
    Bytes id = Reply(0xFF, Bytes(text.begin(), text.end()));
    IdentityData d;
    ASSERT_TRUE(ParseIdentity(id.data(), id.size(), d));
    EXPECT_EQ(d.product.size(), 63u);
    // Product and hardware are limited to 63 and 15 characters. The text is split at the line
    // feeds first, so cutting one part does not shift the next.
    EXPECT_EQ(d.hardware, "Hw V1.10 and mo");
    EXPECT_EQ(d.software, "Sw V1.35");

    Bytes two = Reply(0xFF, Bytes{'A', '\n', 'B'});
    ASSERT_TRUE(ParseIdentity(two.data(), two.size(), d));
    EXPECT_EQ(d.product, "A");
    EXPECT_EQ(d.hardware, "B");
    // d still held a software text from the first parse; a missing third line must clear it.
    EXPECT_EQ(d.software, "");

    Bytes empty = Reply(0xFF, Bytes{});
    EXPECT_FALSE(ParseIdentity(empty.data(), empty.size(), d)); // L = 0
    Bytes status = Reply(0, Bytes{'A'});
    EXPECT_FALSE(ParseIdentity(status.data(), status.size(), d));
    EXPECT_FALSE(ParseIdentity(id.data(), id.size() - 1, d)); // text not captured whole
}

} // namespace
