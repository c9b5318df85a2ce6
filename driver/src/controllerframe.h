// Controller frames: the 20-byte header, the command records sent to the
// modules and the reply records they send back.  Everything here is pure
// byte work on caller buffers: no threads, no sockets.
//
// Numbers of two or more bytes are little-endian, except the EtherType,
// which is the two bytes 0x15, 0xB3.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

using MacAddress6 = std::array<uint8_t, 6>;

constexpr size_t kFrameHeaderSize = 20;
constexpr size_t kMaxRecordBytes = 256;
constexpr size_t kMaxFrameSize = kFrameHeaderSize + kMaxRecordBytes; // 276
constexpr int kMaxRecordsPerFrame = 10;
constexpr size_t kMaxPayload = 254;
constexpr uint16_t kEtherType = 0x15B3;
constexpr uint16_t RESCOM = 0xFFFE; // scan and connection reset request
constexpr uint16_t ENDCOM = 0xFFFF; // end of connection / scan end
constexpr const char* kCaptureFilter = "ether proto 5555";
constexpr MacAddress6 kBroadcastMac = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// --- little-endian field access --------------------------------------------
inline void PutU16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void PutU24(uint8_t* p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); }
inline void PutU32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
}
inline uint16_t GetU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t GetU24(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16); }
inline uint32_t GetU32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// 16-bit sequence order: true when a is after b.
inline bool SeqAfter(uint16_t a, uint16_t b) { return int16_t(uint16_t(a - b)) > 0; }

// Module handle: bytes 2..5 of the MAC address, byte 2 lowest; 0 is no module.
uint32_t MacToHandle(const MacAddress6& mac);
bool MacEqual(const MacAddress6& a, const MacAddress6& b);
// "%02X:%02X:%02X:%02X:%02X:%02X"
std::string FormatMac(const MacAddress6& mac);
// Parses "01:02:03:04:05:06" (':' or '-' separated hex); false when malformed.
bool ParseMac(const std::string& text, MacAddress6& out);

// Firmware text rules: "newer than Sw V1.31" and "Sw V1.35 or newer", both as
// byte-wise comparisons of the software text.
bool SoftwareNewerThan131(const std::string& sw);
bool SoftwareAtLeast135(const std::string& sw);

// --- frame header ---------------------------------------------------------------
struct ControllerFrame {
    MacAddress6 destination{};
    MacAddress6 source{};
    uint16_t type = kEtherType;
    uint16_t length = 0; // record bytes, or RESCOM / ENDCOM
    uint16_t sn = 0;
    uint8_t an = 0;
    uint8_t ab = 0;

    // Writes the 20 header bytes.
    void Write(uint8_t* out) const;
    // Reads the header of a captured frame; false when fewer than 20 bytes
    // were captured.
    bool Read(const uint8_t* frame, size_t caplen);

    // A scan request (length RESCOM, sn/an/ab 0) or a scan end (ENDCOM):
    // exactly the 20 header bytes.  Returns the frame size (20).
    static size_t BuildScanRequest(uint8_t* out, const MacAddress6& dst, const MacAddress6& src);
    static size_t BuildScanEnd(uint8_t* out, const MacAddress6& dst, const MacAddress6& src);
};

// --- command records --------------------------------------------------------------
enum CommandCode : uint8_t {
    REC_NOP = 0,
    REC_SET_POSITION = 1,
    REC_NEXT_POSITION = 2,
    REC_ACCELERATION = 3,
    REC_VELOCITY = 4,
    REC_HALT = 5,
    REC_FEED_OVERRIDE = 6,
    REC_MOTION_8 = 8, // counted as motion, never produced
    REC_OUTPUTS = 9,
    REC_CLEAR_BUFFER = 10,
    REC_STOP_CONDITION = 11,
    REC_MAPPING = 12,
    REC_PWM = 13,
    REC_UPDATE_KEY = 14,
    REC_UPDATE_DATA = 15,
    REC_SPINDLE_OVERRIDE = 16,
    REC_UBUF_OUTPUT = 17,
    REC_THC = 20,
    REC_CODE21 = 21,
    REC_SET_PAR = 22,
    REC_GET_PAR = 23,
    REC_OUTPUT_SYNC = 24,
    REC_HANDWHEEL_MODE = 25,
    REC_HANDWHEEL_JOG = 26,
    REC_DISPLAY = 27,
    REC_MODBUS = 28,
    REC_MODBUS_ACK = 29,
};

// One command record: code, payload length n (0..254) and the payload.
struct ControllerCommand {
    uint8_t code = REC_NOP;
    uint8_t n = 0;
    uint8_t payload[kMaxPayload] = {};

    size_t Size() const { return size_t(n) + 2; }
    bool IsMotion() const { return code == REC_NEXT_POSITION || code == REC_MOTION_8; }
    // Writes code, n and payload (Size() bytes).
    void Write(uint8_t* out) const;

    // Builders.  Values computed from doubles are truncated toward zero and
    // limited to the range of their field.
    static ControllerCommand Nop();
    static ControllerCommand SetPosition(uint8_t axis, int32_t position);
    // k = 1..6 values; only their low 16 bits are sent.
    static ControllerCommand NextPosition(uint16_t cmdNum, const int32_t* values, int k);
    static ControllerCommand Acceleration(double a, double vmax, double filterTime, double estopAcc, double t,
                                          bool longForm);
    static ControllerCommand Velocity(uint16_t raw);
    static ControllerCommand Halt();
    static ControllerCommand FeedOverride(double percent);
    static ControllerCommand Outputs(uint16_t cmdNum, uint16_t word);
    static ControllerCommand ClearBuffer();
    static ControllerCommand StopCondition(uint32_t select, uint32_t state, uint32_t estopSelect, bool longForm);
    static ControllerCommand Mapping(uint8_t b0, uint8_t b1);
    static ControllerCommand Pwm(uint16_t cmdNum, double dutyPercent, double analogue, bool longForm);
    static ControllerCommand UpdateKey(const uint8_t block[128]);
    static ControllerCommand UpdateData(uint16_t address, const uint8_t* bytes, int length);
    static ControllerCommand SpindleOverride(double percent);
    static ControllerCommand UBufOutput(uint8_t bit, uint8_t state);
    static ControllerCommand Thc(bool on, uint8_t axis, double gain, double voltage, double deadband, int32_t lower,
                                 int32_t upper, int32_t velocity, int32_t acceleration, uint8_t automatic,
                                 bool invert);
    static ControllerCommand Code21(uint16_t a, uint16_t b, uint16_t c);
    static ControllerCommand SetPar(uint16_t index, const int32_t* values, int k);
    static ControllerCommand GetPar(uint16_t index, uint8_t k);
    static ControllerCommand OutputSync(uint16_t cmdNum, uint8_t bit, uint8_t state);
    static ControllerCommand HandwheelMode(int32_t ratio, uint8_t firstTime, uint8_t secondTime);
    static ControllerCommand HandwheelJog(int32_t value, const int32_t* values, int k);
    static ControllerCommand Display(uint16_t value, const uint8_t* bytes, int length);
    static ControllerCommand Modbus(const uint8_t* bytes, int length);
    static ControllerCommand ModbusAck();
};

// Truncation toward zero with the result limited to [lo, hi]; NaN gives 0.
int64_t TruncClamp(double v, int64_t lo, int64_t hi);

// --- reply records ----------------------------------------------------------------
enum ReplyType : uint8_t {
    REPLY_UPDATE_STATUS = 15,
    REPLY_PAR_VALUES = 23,
    REPLY_MODBUS_DATA = 29,
    REPLY_IDENTITY = 0xFF,
};

enum class ReplyResult {
    Ok,
    TooShort,   // fewer bytes captured than the header or the record claims
    SizeError,  // length field below 10 or L below 8 (outside the update case)
};

// What one reply record tells.  Fields that the record does not carry are
// flagged as absent, so that the caller keeps its last values.
struct ReplyData {
    uint8_t type = 0;
    uint8_t L = 0;
    bool shortUpdate = false;   // an UpdateStatus shorter than the status minimum
    // status layout
    bool hasGauge = false;
    uint16_t bufGauge = 0;
    bool hasRefNum = false;     // refNum is to be taken
    uint16_t refNum = 0;
    bool hasFlagsInputs = false;
    uint8_t flags = 0;
    uint32_t inputs = 0;
    int nValues = 0;            // 0..6 values (positions or parameter values)
    int32_t values[6] = {};
    // Modbus data
    int modbusLen = 0;
    uint8_t modbus[253] = {};
};

// Decodes the reply record of a status reply (Status, ParValues,
// UpdateStatus or ModbusData).  `inUpdate` is true while the module is in
// the update state.  Nothing beyond `caplen` is ever read.
ReplyResult DecodeReply(const uint8_t* frame, size_t caplen, bool inUpdate, ReplyData& out);

struct IdentityData {
    std::string product;  // up to 63 characters
    std::string hardware; // up to 15
    std::string software; // up to 15
};

// True for a scan reply: byte 20 (L) not 0, byte 21 is 0xFF and the L text
// bytes were captured.  Fills the three identity texts.
bool ParseIdentity(const uint8_t* frame, size_t caplen, IdentityData& out);
