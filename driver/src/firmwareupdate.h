// Module firmware update: checks a firmware file (size, CRC-32, version
// rules), opens the module in update mode, sends the update block and the
// image in blocks of 224 bytes, and asks the module whether it took it.
//
// This is the working part of the firmware update dialog (VantuUpdate); the
// dialog shows InfoText, proposes ProposeFile, asks the operator's
// confirmation and then calls RunUpdate, showing GetMessage on failure.
#pragma once

#include "driver/src/drivertypes.h"

#include <cstdint>
#include <functional>
#include <vector>
#include <wx/string.h>

class QuorvDriver;

constexpr int kFirmwareFileSize = 32808;
constexpr int kFirmwareImageSize = 32800;
constexpr int kFirmwareBlock = 224;

// The standard CRC-32 (IEEE 802.3, zlib) continued from `start`.
uint32_t FirmwareCrc32(uint32_t start, const uint8_t* bytes, size_t n);

// The version text of a firmware file: what follows the last capital V of
// the file's name (the folders of the path do not count).
wxString FirmwareVersionText(const wxString& path);

// The pseudo-random bytes of the update block, from its seed.
class UpdateKeyStream {
public:
    explicit UpdateKeyStream(uint32_t seed) : m_state(seed) {}
    uint8_t Next()
    {
        m_state = m_state * 214013u + 2531011u;
        return uint8_t(((m_state >> 16) & 0x7FFF) % 256);
    }

private:
    uint32_t m_state;
};

class FirmwareUpdate {
public:
    // `driver` may be null for the file checks alone.
    FirmwareUpdate(QuorvDriver* driver, const ModuleDescription& module);

    // "Name: ...\nHardware: ...\nSoftware: ...\nMAC No: ..."
    wxString InfoText() const;
    // The first 12 characters of the product name followed by "*.rom".
    wxString FileMask() const;
    // The update folder's file with the greatest name that begins with the
    // product name's first 12 characters and ends in ".rom", as a full
    // path; empty when there is none.
    wxString ProposeFile() const;
    // The update may start only for a module with a handle and a chosen file.
    bool CanUpdate(bool fileChosen) const { return m_hasHandle && fileChosen; }

    bool CheckFile(const wxString& path);
    bool SendKey();
    // Check, open in update mode, key, blocks, acceptance, close.  `progress`
    // gets the address of each block sent.  The module is closed whenever it
    // was opened.
    bool RunUpdate(const wxString& path, const std::function<void(int)>& progress = nullptr);
    const wxString& GetMessage() const { return m_message; }

    // Test support: the seed of the next update block (0 = a random one).
    void SetSeed(uint32_t seed) { m_seed = seed; }

private:
    QuorvDriver* m_driver;
    ModuleDescription m_module;
    uint32_t m_handle;
    bool m_hasHandle;
    wxString m_message;
    std::vector<uint8_t> m_image;
    uint32_t m_seed = 0;
};
