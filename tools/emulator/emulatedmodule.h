// One emulated controller module: the module side of the controller link.
//
// It answers scan requests with its identity, keeps its own receive window
// and acknowledgement bitmap, executes the command records of each frame
// exactly once and in sequence order (frames that arrive early are held
// until the gap is filled), keeps a motion buffer that it consumes at a
// configurable pace, reports inputs, outputs, positions and reference
// numbers in its status replies, and takes parameters and firmware images.
//
// This class does no I/O: frames come in through OnFrame with the current
// time, replies go out through the vector it fills.  It is written apart
// from the driver's own frame code on purpose, so that a misreading of the
// format on one side is caught by the other.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "machine_switches.h"
#include "motionrecorder.h"

class ModbusDeviceBank;

namespace emu {

using Mac = std::array<uint8_t, 6>;
using Frame = std::vector<uint8_t>;

constexpr uint16_t kEtherType = 0x15B3;
constexpr uint16_t kRescom = 0xFFFE;
constexpr uint16_t kEndcom = 0xFFFF;
constexpr int kImageSize = 32800;
// Positions a second that the program's stream stands for: it sends one
// position for every 5 ms of motion.  A module consuming at this rate runs
// the motion in real time.
constexpr double kRealTimeRate = 200;

struct ModuleConfig {
    Mac mac{0x00, 0x1A, 0x51, 0x00, 0x00, 0x01};
    std::string product = "CncVantu";
    std::string hardware = "Hw V1.10";
    std::string software = "Sw V1.35";
    // The firmware version reported after an update the module accepted,
    // when the image names none ("Sw V..." in its bytes); empty keeps the
    // version.
    std::string updatedSoftware;
    int bufferCapacity = 4000;   // motion records the buffer holds
    double consumeRate = 0;      // motion records per second at feed override 100 %; 0 executes at once
    int axes = 6;                // positions in each status reply (0..6)
    bool shortUpdateReplies = true; // update-state replies carry only gauge and refNum
    bool acceptUpdate = true;    // report a complete image as accepted
    bool record = true;          // keep every executed record
};

// One executed command record, in execution order.
struct ExecutedRecord {
    uint8_t code;
    std::string payload;
};

// A motion (or numbered output) command waiting in the buffer.
struct BufferedCommand {
    uint8_t code;
    uint16_t cmdNum;
    int16_t values[6];
    int k;
    uint16_t word;
};

struct ModuleCounters {
    uint64_t framesIn = 0;        // command frames that reached the module
    uint64_t duplicates = 0;      // of them, already received before
    uint64_t outOfOrder = 0;      // held until an earlier frame arrived
    uint64_t repliesOut = 0;
    uint64_t scans = 0;           // scan requests answered
    uint64_t scanEnds = 0;
    uint64_t endComs = 0;
    uint64_t overflows = 0;       // motion records refused for a full buffer
    uint64_t motionConsumed = 0;
    uint64_t framesIgnored = 0;   // command frames while not connected
};

// Identities of the operator modules on the network: the two handset
// models (3, 4: product codes 5 and 6 of the program) and the I/O extension
// module (product code 9).  A handset reports its wheel count and knobs as
// counts (SetCount) and its keys as inputs (HandsetKeys).
ModuleConfig HandsetModule(int model);
ModuleConfig IoExtensionModule();
// The input word a handset reports while the keys on the given input pins
// (the program's pin numbers) are held: pins 1..29 are bit pin - 1, pins
// 30..37 of the second model bits 15..22.
uint32_t HandsetKeys(std::initializer_list<int> pins);

class EmulatedModule {
public:
    explicit EmulatedModule(const ModuleConfig& config);

    const Mac& GetMac() const { return m_cfg.mac; }
    // True when the frame is for this module (its address, or a broadcast scan).
    bool Wants(const uint8_t* frame, size_t len) const;
    // Handles one frame from the PC at time `nowUs` (microseconds, any
    // monotonic origin); replies are appended to `out`.
    void OnFrame(const uint8_t* frame, size_t len, int64_t nowUs, std::vector<Frame>& out);
    // Executes buffered commands due by `nowUs`.
    void Tick(int64_t nowUs);

    // Controls.
    void SetMute(bool mute);          // answers nothing at all while set
    void SetInputs(uint32_t inputs);
    // Sets the count that status replies report for `channel` (0..5), as a
    // handset module's wheel does for its count.
    void SetCount(int channel, int32_t count);
    void SetModbusFlag(bool on);
    // Modbus devices on this module's serial bus (modbus_device.h): a Modbus
    // record is carried out on them and answered with a ModbusData reply.
    // Null (the default) ignores Modbus records.
    void SetModbusBank(ModbusDeviceBank* bank);
    void SetConsumeRate(double perSecond);
    void SetAcceptUpdate(bool accept);
    // From now on each command frame and each reply is lost with this
    // probability (a lossy link that sets in while the module runs; seeded,
    // scans pass).
    void SetLoss(double probability);
    // The identity the module answers scans with from now on.
    void SetIdentity(const std::string& product, const std::string& hardware, const std::string& software);

    // Observations (copies, taken under the module's lock).
    std::vector<ExecutedRecord> Executed();
    // "product / hardware / software" as the module answers scans now.
    std::string Identity();
    std::string Software();
    // Every output word carried out (Outputs records), in order.
    std::vector<uint16_t> OutputWords();
    // Every display record as it arrived: the display word, then the bytes.
    struct DisplayRecord {
        uint16_t value;
        std::vector<uint8_t> bytes;
    };
    std::vector<DisplayRecord> DisplayRecords();
    // Command numbers and first values of every NextPosition record, in order.
    std::vector<std::pair<uint16_t, std::vector<int16_t>>> Positions();
    ModuleCounters Counters();
    bool IsConnected();
    uint16_t OutputWord();
    // The last PWM word carried out (0..65535 for 0..100 % duty).
    uint16_t PwmWord();
    uint16_t RefNum();
    int BufferLevel();
    int32_t Parameter(uint16_t index);
    std::vector<uint8_t> Image();            // firmware image received (32800 bytes)
    std::vector<uint8_t> UpdateKey();        // last 128-byte update block
    std::map<int, int> UpdateBlocks();       // address -> length, every block taken
    bool InUpdate();
    size_t HeldFrames();
    // The motion stream as executed (motionrecorder.h).
    MotionRecorder& Motion() { return m_motion; }
    // The machine around the module: switches, probe, relays, the stops the
    // controller makes by itself (machine_switches.h).
    MachineSwitches& Machine() { return m_machine; }

private:
    void Reset(const Mac& pc);
    void Execute(const uint8_t* records, size_t len);
    void ExecuteRecord(uint8_t code, const uint8_t* p, uint8_t n);
    void Consume();
    bool UpdateComplete() const;
    void TakeUpdatedVersion();
    Frame BuildReply();
    Frame BuildIdentity();
    void Header(Frame& f, uint16_t length, uint16_t sn, uint8_t an, uint8_t ab);

    std::mutex m_mutex;
    ModuleConfig m_cfg;
    bool m_mute = false;
    double m_loss = 0;
    std::mt19937 m_lossRng{7};
    bool m_connected = false;
    Mac m_pc{};
    // receive window: bit 7 of m_bits is frame m_hi, bit 7-k frame m_hi-k
    uint16_t m_hi = 0;
    uint8_t m_bits = 0xFF;
    uint16_t m_nextExec = 1;
    std::map<uint16_t, Frame> m_held;
    uint16_t m_txSn = 0;
    // status
    std::deque<BufferedCommand> m_buffer;
    int m_motionInBuffer = 0;
    uint16_t m_refNum = 0;
    uint8_t m_flags = 0;
    ModbusDeviceBank* m_modbusBank = nullptr;
    std::string m_modbusReply; // sent as the next reply
    uint32_t m_inputs = 0;
    int32_t m_positions[6] = {};
    uint16_t m_outputs = 0;
    uint16_t m_pwm = 0;
    uint32_t m_outputBits = 0;
    int64_t m_lastTick = -1;
    double m_consumeCredit = 0;
    std::map<uint16_t, int32_t> m_params;
    bool m_parReply = false;
    int32_t m_parValues[6] = {};
    int m_parCount = 0;
    // firmware update
    bool m_update = false;
    std::vector<uint8_t> m_key;
    std::vector<uint8_t> m_image;
    std::map<int, int> m_blocks;
    uint16_t m_lastBlock = 0;
    // observations
    std::vector<ExecutedRecord> m_executed;
    std::vector<std::pair<uint16_t, std::vector<int16_t>>> m_positionLog;
    ModuleCounters m_count;
    MotionRecorder m_motion;
    MachineSwitches m_machine;
};

} // namespace emu
