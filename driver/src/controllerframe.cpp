/*
 * Turns command values into byte records for the modules, and captured frame bytes back into plain
 * structs. The static builders fix a record's code and payload length through Rec and then fill
 * the payload at fixed offsets; ControllerCommand::Write later copies the finished record behind a
 * header that ControllerFrame::Write has laid down. In the other direction, DecodeReply takes
 * status and Modbus replies while ParseIdentity takes scan replies, and both compare the captured
 * length with the record's own L before they touch its data. Nothing is kept between calls, so the
 * caller owns each buffer and must size the output buffers itself.
 */
#include "driver/src/controllerframe.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// Bytes 0 and 1 are left out, so two addresses that differ only there share one handle. For
// example, 01:02:03:04:05:06 gives 0x06050403.
uint32_t MacToHandle(const MacAddress6& mac)
{
    return uint32_t(mac[2]) | (uint32_t(mac[3]) << 8) | (uint32_t(mac[4]) << 16) | (uint32_t(mac[5]) << 24);
}

bool MacEqual(const MacAddress6& a, const MacAddress6& b) { return a == b; }

std::string FormatMac(const MacAddress6& mac)
{
    char buf[24];
    snprintf(buf, sizeof buf, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return buf;
}

// A group may have one or two digits, so "1:2:3:4:5:6" parses too, and the two separators may be
// mixed. The result is built in a local copy, which leaves out untouched on failure.
bool ParseMac(const std::string& text, MacAddress6& out)
{
    MacAddress6 m{};
    size_t pos = 0;
    for (int i = 0; i < 6; ++i) {
        if (i > 0) {
            if (pos >= text.size() || (text[pos] != ':' && text[pos] != '-'))
                return false;
            ++pos;
        }
        int v = 0, digits = 0;
        // The limit of two digits keeps v within 255, so the later cast to a byte loses nothing. A
        // third digit stays in the text and fails the separator test of the next group or the
        // final length test.
        while (pos < text.size() && digits < 2 && isxdigit(static_cast<unsigned char>(text[pos]))) {
            char c = text[pos];
            // Setting bit 0x20 turns 'A'..'F' into 'a'..'f', so both cases share one formula. "1F"
            // gives 1, then 1 * 16 + 15 = 31.
            v = v * 16 + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
            ++pos;
            ++digits;
        }
        if (digits == 0)
            return false;
        m[i] = uint8_t(v);
    }
    // Text left over after the sixth group, even a space, makes the whole address malformed.
    if (pos != text.size())
        return false;
    out = m;
    return true;
}

// A longer text that starts with the compared one counts as greater, so "Sw V1.31a" is newer than
// 1.31. An empty text fails both tests.
bool SoftwareNewerThan131(const std::string& sw) { return sw.compare("Sw V1.31") > 0; }
bool SoftwareAtLeast135(const std::string& sw) { return sw.compare("Sw V1.35") >= 0; }

// --- header -------------------------------------------------------------------------
void ControllerFrame::Write(uint8_t* out) const
{
    memcpy(out, destination.data(), 6);
    memcpy(out + 6, source.data(), 6);
    out[12] = uint8_t(type >> 8); // EtherType: 0x15 then 0xB3
    out[13] = uint8_t(type);
    PutU16(out + 14, length);
    PutU16(out + 16, sn);
    out[18] = an;
    out[19] = ab;
}

// A short capture leaves the fields as they were. The type is stored as found and not compared
// with kEtherType, so a true result says nothing about the protocol.
bool ControllerFrame::Read(const uint8_t* f, size_t caplen)
{
    if (caplen < kFrameHeaderSize)
        return false;
    memcpy(destination.data(), f, 6);
    memcpy(source.data(), f + 6, 6);
    type = uint16_t((f[12] << 8) | f[13]);
    length = GetU16(f + 14);
    sn = GetU16(f + 16);
    an = f[18];
    ab = f[19];
    return true;
}

// The marker travels in the length field in place of a byte count. The other fields keep the
// defaults of a fresh ControllerFrame, which supply the EtherType and the zeros.
static size_t BuildMarker(uint8_t* out, const MacAddress6& dst, const MacAddress6& src, uint16_t marker)
{
    ControllerFrame h;
    h.destination = dst;
    h.source = src;
    h.length = marker;
    h.Write(out);
    return kFrameHeaderSize;
}

size_t ControllerFrame::BuildScanRequest(uint8_t* out, const MacAddress6& dst, const MacAddress6& src)
{
    return BuildMarker(out, dst, src, RESCOM);
}

size_t ControllerFrame::BuildScanEnd(uint8_t* out, const MacAddress6& dst, const MacAddress6& src)
{
    return BuildMarker(out, dst, src, ENDCOM);
}

// --- records ------------------------------------------------------------------------
int64_t TruncClamp(double v, int64_t lo, int64_t hi)
{
    // NaN has to be caught first: both comparisons below would be false for it, and converting NaN
    // to an integer is undefined.
    if (std::isnan(v))
        return 0;
    double t = std::trunc(v);
    // The limits are tested as doubles, so infinities and huge values return here instead of
    // reaching a cast that could not represent them. With limits 0 and 65535, 12.9 gives 12, -3.7
    // gives 0 and 70000 gives 65535.
    if (t <= double(lo))
        return lo;
    if (t >= double(hi))
        return hi;
    return int64_t(t);
}

static uint16_t U16Of(double v) { return uint16_t(TruncClamp(v, 0, 65535)); }
static int16_t I16Of(double v) { return int16_t(TruncClamp(v, -32768, 32767)); }

// The caller must provide Size() bytes, at most 256. n must not exceed kMaxPayload (254), although
// its type could hold 255; the builders keep to that.
void ControllerCommand::Write(uint8_t* out) const
{
    out[0] = code;
    out[1] = n;
    memcpy(out + 2, payload, n);
}

// The payload starts out zeroed by its member initializer, so a builder may leave bytes unset and
// they go out as 0. n must match the bytes the builder fills, because Write copies exactly that
// many.
static ControllerCommand Rec(uint8_t code, uint8_t n)
{
    ControllerCommand c;
    c.code = code;
    c.n = n;
    return c;
}

// A record of two bytes.
static ControllerCommand TwoByteRec(uint8_t code, uint8_t b0, uint8_t b1)
{
    ControllerCommand c = Rec(code, 2);
    c.payload[0] = b0;
    c.payload[1] = b1;
    return c;
}

// An override record: the percentage (NaN as 0) limited to 0..max, in
// 1/1024 of full speed.
static ControllerCommand OverrideRec(uint8_t code, double percent, double max)
{
    ControllerCommand c = Rec(code, 2);
    double p = std::isnan(percent) ? 0.0 : std::clamp(percent, 0.0, max);
    // 50 percent gives 512, 100 gives 1024 and the largest limit in use, 150, gives 1536, all well
    // inside the signed 16-bit range.
    PutU16(c.payload, uint16_t(I16Of(p * 1024.0 / 100.0)));
    return c;
}

ControllerCommand ControllerCommand::Nop() { return Rec(REC_NOP, 0); }

ControllerCommand ControllerCommand::SetPosition(uint8_t axis, int32_t position)
{
    ControllerCommand c = Rec(REC_SET_POSITION, 5);
    c.payload[0] = axis;
    // The value starts at the odd offset 1, directly after the axis byte; PutU32 stores single
    // bytes, so alignment does not matter. All 32 bits go out, unlike in NextPosition.
    PutU32(c.payload + 1, uint32_t(position));
    return c;
}

ControllerCommand ControllerCommand::NextPosition(uint16_t cmdNum, const int32_t* values, int k)
{
    // The limit bounds both the reads from values and the payload, which is at most 2 + 2 * 6 = 14
    // bytes. A negative k gives a record with the command number alone.
    k = std::clamp(k, 0, 6);
    ControllerCommand c = Rec(REC_NEXT_POSITION, uint8_t(2 + 2 * k));
    PutU16(c.payload, cmdNum);
    // Each value is sent modulo 65536: 70000 goes out as 4464 and -1 as 0xFFFF.
    for (int i = 0; i < k; ++i)
        PutU16(c.payload + 2 + 2 * i, uint16_t(uint32_t(values[i]) & 0xFFFF));
    return c;
}

// Worked example: a = 500 and vmax = 100 take 0.2 s to reach full speed, which is 40 periods of 5
// ms, so the field is 65535 / 40 = 1638 after truncation. With IEEE doubles, a of 0 and a positive
// vmax divide to infinity and the field becomes 0.
ControllerCommand ControllerCommand::Acceleration(double a, double vmax, double filterTime, double estopAcc,
                                                  double t, bool longForm)
{
    ControllerCommand c = Rec(REC_ACCELERATION, longForm ? 8 : 4);
    // fraction of vmax (out of 65535) gained in one 5 ms period
    PutU16(c.payload, U16Of(65535.0 / ((vmax / a) / 0.005)));
    uint16_t filter = U16Of(filterTime / 0.00125);
    // The filter time counts in steps of 1.25 ms and is never sent below 8, which is 10 ms. A time
    // of 5 ms is about 4 steps and is raised to 8, as are zero, negative and NaN input.
    if (filter < 8)
        filter = 8;
    PutU16(c.payload + 2, filter);
    // Only the long form carries t, in the same 1.25 ms steps but without a minimum, and the
    // emergency stop value, scaled like a. The short form drops both.
    if (longForm) {
        PutU16(c.payload + 4, U16Of(t / 0.00125));
        PutU16(c.payload + 6, U16Of(65535.0 / ((vmax / estopAcc) / 0.005)));
    }
    return c;
}

ControllerCommand ControllerCommand::Velocity(uint16_t raw)
{
    ControllerCommand c = Rec(REC_VELOCITY, 2);
    PutU16(c.payload, raw);
    return c;
}

ControllerCommand ControllerCommand::Halt() { return Rec(REC_HALT, 0); }

ControllerCommand ControllerCommand::FeedOverride(double percent)
{
    return OverrideRec(REC_FEED_OVERRIDE, percent, 100.0);
}

ControllerCommand ControllerCommand::Outputs(uint16_t cmdNum, uint16_t word)
{
    ControllerCommand c = Rec(REC_OUTPUTS, 4);
    PutU16(c.payload, cmdNum);
    PutU16(c.payload + 2, word);
    return c;
}

ControllerCommand ControllerCommand::ClearBuffer() { return Rec(REC_CLEAR_BUFFER, 0); }

ControllerCommand ControllerCommand::StopCondition(uint32_t select, uint32_t state, uint32_t estopSelect,
                                                   bool longForm)
{
    ControllerCommand c = Rec(REC_STOP_CONDITION, longForm ? 9 : 6);
    if (longForm) {
        PutU24(c.payload, select & 0xFFFFFF);
        PutU24(c.payload + 3, state & 0xFFFFFF);
        PutU24(c.payload + 6, estopSelect & 0xFFFFFF);
    } else {
        // The short form has no third mask, so the estop bits are merged into the selection:
        // select 0x01 with estopSelect 0x04 sends 0x05. The receiver can then no longer tell the
        // two groups apart.
        PutU24(c.payload, (select | estopSelect) & 0xFFFFFF);
        PutU24(c.payload + 3, state & 0xFFFFFF);
    }
    return c;
}

ControllerCommand ControllerCommand::Mapping(uint8_t b0, uint8_t b1) { return TwoByteRec(REC_MAPPING, b0, b1); }

ControllerCommand ControllerCommand::Pwm(uint16_t cmdNum, double dutyPercent, double analogue, bool longForm)
{
    ControllerCommand c = Rec(REC_PWM, longForm ? 6 : 4);
    PutU16(c.payload, cmdNum);
    double d = std::isnan(dutyPercent) ? 0.0 : std::clamp(dutyPercent, 0.0, 100.0);
    // Full duty maps to 65535, and 50 percent to 32767 because 32767.5 is truncated.
    PutU16(c.payload + 2, U16Of(d * 65535.0 / 100.0));
    if (longForm) {
        // The factor 1023.9 lets 1.0 truncate to 1023, the largest 10-bit value; 0.5 gives 511.
        int64_t x = TruncClamp(analogue * 1023.9, INT32_MIN, INT32_MAX);
        PutU16(c.payload + 4, uint16_t(x & 0x3FF));
    }
    return c;
}

// The array bound in the parameter is not enforced by the compiler, which sees a plain pointer, so
// the caller must make sure that 128 bytes are readable.
ControllerCommand ControllerCommand::UpdateKey(const uint8_t block[128])
{
    ControllerCommand c = Rec(REC_UPDATE_KEY, 128);
    memcpy(c.payload, block, 128);
    return c;
}

ControllerCommand ControllerCommand::UpdateData(uint16_t address, const uint8_t* bytes, int length)
{
    // Longer data is cut, not spread over several records, so the caller has to hand it over in
    // pieces of at most 224 bytes. The record length adds 2 for the address.
    length = std::clamp(length, 0, 224);
    ControllerCommand c = Rec(REC_UPDATE_DATA, uint8_t(length + 2));
    PutU16(c.payload, address);
    memcpy(c.payload + 2, bytes, size_t(length));
    return c;
}

ControllerCommand ControllerCommand::SpindleOverride(double percent)
{
    return OverrideRec(REC_SPINDLE_OVERRIDE, percent, 150.0);
}

ControllerCommand ControllerCommand::UBufOutput(uint8_t bit, uint8_t state)
{
    return TwoByteRec(REC_UBUF_OUTPUT, bit, state);
}

ControllerCommand ControllerCommand::Thc(bool on, uint8_t axis, double gain, double voltage, double deadband,
                                         int32_t lower, int32_t upper, int32_t velocity, int32_t acceleration,
                                         uint8_t automatic, bool invert)
{
    ControllerCommand c = Rec(REC_THC, 26);
    uint8_t* p = c.payload;
    p[0] = 16;
    p[1] = axis;
    p[2] = 0xFF;
    p[3] = on ? 3 : 0;
    // The gain is sent as a signed number in 1/256 steps, so 1.5 becomes 384. The lower limit
    // keeps it at 1 step or more, and 127 gives 32512, which still fits 16 bits. The sign is
    // applied after the limits, so they hold for the magnitude in both directions.
    double g = std::isnan(gain) ? 1.0 / 256.0 : std::clamp(gain, 1.0 / 256.0, 127.0);
    if (invert)
        g = -g;
    PutU16(p + 4, uint16_t(I16Of(g * 256.0)));
    // 0..10 maps to 0..4095, so 5.0 gives 2047 after truncation.
    double v = std::isnan(voltage) ? 0.0 : std::clamp(voltage, 0.0, 10.0);
    PutU16(p + 6, uint16_t(I16Of(v * 409.5)));
    PutU32(p + 8, uint32_t(lower));
    PutU32(p + 12, uint32_t(upper));
    PutU32(p + 16, uint32_t(velocity));
    // The division comes first and truncates, so 50000 becomes 250. The clamp is still needed,
    // since a large 32-bit input divided by 200 can exceed 16 bits.
    PutU16(p + 20, uint16_t(int16_t(std::clamp(acceleration / 200, -32768, 32767))));
    PutU16(p + 22, automatic ? 1 : 0);
    // Uses the voltage scale, but is limited only by the 16-bit field, not to 0..10; 0.5 gives
    // 204.
    PutU16(p + 24, uint16_t(I16Of(deadband * 409.5)));
    return c;
}

ControllerCommand ControllerCommand::Code21(uint16_t a, uint16_t b, uint16_t c3)
{
    ControllerCommand c = Rec(REC_CODE21, 6);
    PutU16(c.payload, a);
    PutU16(c.payload + 2, b);
    PutU16(c.payload + 4, c3);
    return c;
}

ControllerCommand ControllerCommand::SetPar(uint16_t index, const int32_t* values, int k)
{
    k = std::clamp(k, 0, 6);
    // Unlike in NextPosition, each value takes its full 32 bits, so the payload is 2 to 26 bytes
    // long.
    ControllerCommand c = Rec(REC_SET_PAR, uint8_t(2 + 4 * k));
    PutU16(c.payload, index);
    for (int i = 0; i < k; ++i)
        PutU32(c.payload + 2 + 4 * i, uint32_t(values[i]));
    return c;
}

ControllerCommand ControllerCommand::GetPar(uint16_t index, uint8_t k)
{
    ControllerCommand c = Rec(REC_GET_PAR, 3);
    PutU16(c.payload, index);
    // k is sent unchanged, but DecodeReply hands back at most 6 values from a reply.
    c.payload[2] = k;
    return c;
}

ControllerCommand ControllerCommand::OutputSync(uint16_t cmdNum, uint8_t bit, uint8_t state)
{
    ControllerCommand c = Rec(REC_OUTPUT_SYNC, 4);
    PutU16(c.payload, cmdNum);
    c.payload[2] = bit;
    c.payload[3] = state;
    return c;
}

ControllerCommand ControllerCommand::HandwheelMode(int32_t ratio, uint8_t firstTime, uint8_t secondTime)
{
    ControllerCommand c = Rec(REC_HANDWHEEL_MODE, 6);
    PutU32(c.payload, uint32_t(ratio));
    c.payload[4] = firstTime;
    c.payload[5] = secondTime;
    return c;
}

ControllerCommand ControllerCommand::HandwheelJog(int32_t value, const int32_t* values, int k)
{
    k = std::clamp(k, 0, 6);
    ControllerCommand c = Rec(REC_HANDWHEEL_JOG, uint8_t(4 + 4 * k));
    PutU32(c.payload, uint32_t(value));
    for (int i = 0; i < k; ++i)
        PutU32(c.payload + 4 + 4 * i, uint32_t(values[i]));
    return c;
}

ControllerCommand ControllerCommand::Display(uint16_t value, const uint8_t* bytes, int length)
{
    length = std::clamp(length, 0, 60);
    ControllerCommand c = Rec(REC_DISPLAY, uint8_t(length + 2));
    PutU16(c.payload, value);
    memcpy(c.payload + 2, bytes, size_t(length));
    return c;
}

ControllerCommand ControllerCommand::Modbus(const uint8_t* bytes, int length)
{
    // There is no prefix before the bytes, so they may fill the entire payload. With 254 bytes the
    // record reaches kMaxRecordBytes.
    length = std::clamp(length, 0, 254);
    ControllerCommand c = Rec(REC_MODBUS, uint8_t(length));
    memcpy(c.payload, bytes, size_t(length));
    return c;
}

ControllerCommand ControllerCommand::ModbusAck() { return Rec(REC_MODBUS_ACK, 0); }

// --- replies ------------------------------------------------------------------------
ReplyResult DecodeReply(const uint8_t* f, size_t caplen, bool inUpdate, ReplyData& out)
{
    // Clearing first means that an early return leaves no flags from an earlier reply. A size
    // failure found after this point still reports type and L once they have been read.
    out = ReplyData{};
    if (caplen < kFrameHeaderSize + 2)
        return ReplyResult::TooShort;
    const uint16_t lengthField = GetU16(f + 14);
    const uint8_t L = f[20];
    const uint8_t type = f[21];
    out.type = type;
    out.L = L;
    // The record must have been captured whole: on veth links short frames
    // arrive unpadded, and the claimed length is the peer's word only.
    if (caplen < kFrameHeaderSize + 2 + size_t(L))
        return ReplyResult::TooShort;
    // A full status record has 8 data bytes plus the L and type bytes, hence 10 in the length
    // field. Only an update status received in the update state may be shorter.
    if (lengthField < 10 || L < 8) {
        if (!(inUpdate && type == REPLY_UPDATE_STATUS))
            return ReplyResult::SizeError;
        out.shortUpdate = true;
    }
    const uint8_t* d = f + 22;
    // Modbus data has its own layout, so it returns before the status fields are read and their
    // flags stay false. An L above 253 would overrun the modbus array; it gives Ok with modbusLen
    // 0.
    if (type == REPLY_MODBUS_DATA) {
        if (L >= 1 && L <= 253) {
            out.modbusLen = L;
            memcpy(out.modbus, d, L);
        }
        return ReplyResult::Ok;
    }
    // Each field group has its own length test because a short update reply may end after any
    // byte.
    if (L >= 2) {
        out.hasGauge = true;
        out.bufGauge = GetU16(d);
    }
    if (L >= 8) {
        out.hasFlagsInputs = true;
        out.flags = d[4];
        out.inputs = GetU24(d + 5);
    }
    // k = (L - 8) / 4; a short update reply has k <= 0, taken as 0.
    int k = L >= 8 ? (L - 8) / 4 : 0;
    if (k > 6)
        k = 6;
    // An L of 20 gives three values, read from frame offset 30 onwards. Trailing bytes that do not
    // fill a whole value are ignored.
    for (int i = 0; i < k; ++i)
        out.values[i] = int32_t(GetU32(d + 8 + 4 * i));
    out.nValues = k;
    // In a parameter reply that carries values, bytes 2 and 3 are not taken as a reference number,
    // so the caller keeps its last one.
    if (L >= 4 && (k == 0 || type != REPLY_PAR_VALUES)) {
        out.hasRefNum = true;
        out.refNum = GetU16(d + 2);
    }
    return ReplyResult::Ok;
}

bool ParseIdentity(const uint8_t* f, size_t caplen, IdentityData& out)
{
    if (caplen < kFrameHeaderSize + 2)
        return false;
    const uint8_t L = f[20];
    if (L == 0 || f[21] != REPLY_IDENTITY)
        return false;
    if (caplen < kFrameHeaderSize + 2 + size_t(L))
        return false;
    // The text need not end in a NUL, so it is built from L and then cut at the first NUL, if
    // there is one.
    std::string text(reinterpret_cast<const char*>(f + 22), L);
    size_t nul = text.find('\0');
    if (nul != std::string::npos)
        text.resize(nul);
    std::string lines[3];
    size_t start = 0;
    // Missing lines stay empty and are no error: "A\nB" gives product A, hardware B and an empty
    // software text. start may equal the text size after a final line feed, which is still valid
    // for find and substr.
    for (int i = 0; i < 3 && start <= text.size(); ++i) {
        size_t lf = text.find('\n', start);
        if (lf == std::string::npos) {
            lines[i] = text.substr(start);
            break;
        }
        lines[i] = text.substr(start, lf - start);
        start = lf + 1;
    }
    out.product = lines[0].substr(0, 63);
    out.hardware = lines[1].substr(0, 15);
    out.software = lines[2].substr(0, 15);
    return true;
}
