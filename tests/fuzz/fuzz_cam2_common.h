// Shared set-up of the fuzz targets of the plot, board, program and raster
// importers: the toolkit, a folder of the run and writing the input there.
#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <wx/init.h>

#include "tests/fuzz/fuzz_tempdir.h"

inline std::string FuzzPut(const std::filesystem::path& dir, const std::string& name, const uint8_t* data, size_t size)
{
    const auto p = dir / name;
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return p.string();
}

inline std::filesystem::path FuzzInit(const char* name)
{
    static wxInitializer init;
    return FuzzTempDir(name);
}
