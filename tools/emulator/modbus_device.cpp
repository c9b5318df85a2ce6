/*
 * Plays the devices of an emulated Modbus bus. One map holds the registers of every device, and
 * two sets mark which addresses exist and which registers fail. HandleBatch walks the frames of a
 * request batch, reads or writes that map and puts each answer where its request stood; the other
 * methods prepare or inspect the same state. One mutex covers it all, so a batch runs as a whole
 * between two outside calls.
 */
#include "modbus_device.h"

#include <algorithm>
#include <vector>

void ModbusDeviceBank::AddDevice(int address)
{
    std::lock_guard<std::mutex> l(m_mutex);
    m_devices.insert(address);
}

void ModbusDeviceBank::SetRegister(int device, int reg, uint16_t value)
{
    std::lock_guard<std::mutex> l(m_mutex);
    m_devices.insert(device);
    m_registers[{device, reg}] = value;
}

uint16_t ModbusDeviceBank::GetRegister(int device, int reg) const
{
    std::lock_guard<std::mutex> l(m_mutex);
    auto it = m_registers.find({device, reg});
    return it == m_registers.end() ? 0 : it->second;
}

void ModbusDeviceBank::SetFaulty(int device, int reg)
{
    std::lock_guard<std::mutex> l(m_mutex);
    m_faulty.insert({device, reg});
}

int ModbusDeviceBank::GetBatchCount() const
{
    std::lock_guard<std::mutex> l(m_mutex);
    return m_batches;
}

void ModbusDeviceBank::SetDeviceRate(int baud)
{
    std::lock_guard<std::mutex> l(m_mutex);
    m_rate = baud;
}

std::string ModbusDeviceBank::HandleBatch(const uint8_t* batch, int length, int busRate)
{
    std::lock_guard<std::mutex> l(m_mutex);
    ++m_batches;
    const bool heard = m_rate == 0 || busRate == m_rate;
    std::string out(batch, batch + length);
    int p = 0;
    while (p + 2 <= length) {
        const int L = batch[p], R = batch[p + 1];
        if (L == 0 && R == 0)
            break;
        // Request and reply share the max(L, R) bytes after the two length bytes: with L = 6 and R
        // = 7 the next frame starts 9 bytes on.
        const int room = std::max(L, R);
        if (p + 2 + room > length)
            break;
        const uint8_t* req = batch + p + 2;
        std::vector<uint8_t> reply;
        uint8_t status = 0;
        if (heard && L >= 6 && m_devices.count(req[0])) {
            const int dev = req[0], fn = req[1];
            const int reg = req[2] << 8 | req[3];
            const int n = req[4] << 8 | req[5];
            bool faulty = false;
            for (int i = 0; i < n; ++i)
                faulty = faulty || m_faulty.count({dev, reg + i});
            // The status stays 0 for an exception, since the device did answer; function 3 comes
            // back as 0x83.
            if (faulty || (fn != 3 && fn != 16) || n < 1 || n > 2) {
                reply = {uint8_t(dev), uint8_t(fn | 0x80), 2};
            } else if (fn == 3) {
                reply = {uint8_t(dev), 3, uint8_t(2 * n)};
                for (int i = 0; i < n; ++i) {
                    uint16_t v = m_registers[{dev, reg + i}];
                    reply.push_back(uint8_t(v >> 8));
                    reply.push_back(uint8_t(v));
                }
            } else if (L >= 7 + 2 * n) {
                // The data start at req[7], so writing two registers takes an L of at least 11.
                for (int i = 0; i < n; ++i)
                    m_registers[{dev, reg + i}] = uint16_t(req[7 + 2 * i] << 8 | req[8 + 2 * i]);
                reply = {uint8_t(dev), 16, req[2], req[3], req[4], req[5]};
            } else {
                reply = {uint8_t(dev), uint8_t(fn | 0x80), 3};
            }
        } else {
            status = kNoAnswer;
        }
        // A read of two registers answers with 3 + 4 = 7 bytes; in a room of 6 it would run into
        // the next frame.
        if (int(reply.size()) > room)
            reply.clear(), status = kNoAnswer;
        out[p] = char(status);
        out[p + 1] = char(reply.size());
        std::copy(reply.begin(), reply.end(), out.begin() + p + 2);
        p += 2 + room;
    }
    return out;
}
