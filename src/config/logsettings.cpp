/*
 * Carries the two filter values between the parameter file and the running log filter; values read
 * take effect only once ApplyLogSettings is called.
 */
#include "config/logsettings.h"

#include "config/logging.h"
#include "config/parafile.h"

void ReadLogSettings(ParaFile& file, LogSettings& settings)
{
    file.ReadInt("LogLevel", &settings.level);
    file.ReadInt("LogMask", &settings.mask);
}

void WriteLogSettings(ParaFile& file, const LogSettings& settings)
{
    file.WriteInt("LogLevel", settings.level);
    file.WriteInt("LogMask", settings.mask);
}

void ApplyLogSettings(const LogSettings& settings)
{
    SetLogCategoryMask(settings.mask);
    SetLogLevel(settings.level);
}
