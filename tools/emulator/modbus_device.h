// Modbus devices behind an emulated main controller: carries out the
// request batch of a Modbus record and builds the reply batch, frame by
// frame at the same byte positions.  Plain logic, no network.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

class ModbusDeviceBank {
public:
    // Status byte of a frame whose device does not answer.
    static constexpr uint8_t kNoAnswer = 3;

    // Devices answer only once they exist; registers of an existing device
    // start at 0.
    void AddDevice(int address);
    void SetRegister(int device, int reg, uint16_t value);
    uint16_t GetRegister(int device, int reg) const;
    // Registers that answer with an exception (code 2, illegal address).
    void SetFaulty(int device, int reg);

    // The data rate (bit/s) the devices are set to; 0 (the default): they
    // answer at any rate.
    void SetDeviceRate(int baud);

    // Carries out a request batch sent on the bus at `busRate` bit/s (0: not
    // set); returns the reply batch (same length).  Devices set to another
    // rate do not understand the requests and answer none.
    std::string HandleBatch(const uint8_t* batch, int length, int busRate = 0);

    // Batches carried out so far.
    int GetBatchCount() const;

private:
    using Key = std::pair<int, int>;
    mutable std::mutex m_mutex;
    std::set<int> m_devices;
    std::map<Key, uint16_t> m_registers;
    std::set<Key> m_faulty;
    int m_batches = 0;
    int m_rate = 0;
};
