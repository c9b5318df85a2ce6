// Firmware files for the update tests.
#pragma once

#include "driver/src/controllerframe.h"
#include "driver/src/firmwareupdate.h"

#include <random>
#include <string>

namespace drvtest {

// A valid file: CRC-32 of bytes 8.. in bytes 0..3, `word` in bytes 4..7,
// pseudo-random image bytes from `seed`.
inline std::string FirmwareFile(uint32_t seed = 1, uint32_t word = 0xA1B2C3D4, size_t size = kFirmwareFileSize)
{
    std::string f(size, '\0');
    std::mt19937 rng(seed);
    for (size_t i = 8; i < size; ++i)
        f[i] = char(rng() & 0xFF);
    auto* p = reinterpret_cast<uint8_t*>(f.data());
    if (size >= 8) {
        PutU32(p + 4, word);
        size_t n = size >= size_t(kFirmwareFileSize) ? size_t(kFirmwareImageSize) : size - 8;
        PutU32(p, FirmwareCrc32(0, p + 8, n));
    }
    return f;
}

} // namespace drvtest
