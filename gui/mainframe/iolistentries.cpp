/*
 * Walks the I/O mapping and turns its used signals into list rows that pair a display text with
 * the signal number. Outputs are walked pin by pin and need duplicates removed, while inputs are
 * walked signal by signal.
 */
#include "gui/mainframe/iolistentries.h"

#include "io/iomapping.h"
#include "io/iopins.h"

#include <wx/intl.h>

std::vector<IoListEntry> BuildOutputEntries(const IoMapping& mapping, const IoListOptions& options)
{
    std::vector<IoListEntry> entries;
    OutputSignal* signal = nullptr;
    IoPin* pin = nullptr;
    int last = -1;
    while (mapping.NextOutputPin(signal, pin)) {
        if (!signal || !pin || !pin->IsUsed())
            continue;
        const int n = signal->number;
        // An output on several pins is listed once, at its first used pin.
        if (n == last)
            continue;
        // Only the last listed number is remembered, so a signal's pins must come one after
        // another: 5, 5, 7 lists 5 and 7, but 5, 7, 5 would list 5 twice.
        if (options.hideWheelSignals && n >= 60 && n <= 74)
            continue;
        entries.push_back({wxString::Format("#O%-3d %s", n, GetOutputSignalText(*signal)), n});
        last = n;
    }
    return entries;
}

std::vector<IoListEntry> BuildInputEntries(const IoMapping& mapping, const IoListOptions& options,
                                           const AxisConfig* axes)
{
    std::vector<IoListEntry> entries;
    InputSignal* signal = nullptr;
    while (mapping.NextSignal(signal)) {
        const int n = signal->number;
        const bool shown = signal->pin.IsUsed() && !(options.hideWheelSignals && n >= 60 && n <= 79);
        // Lets input 57 in without a used pin; the wheel range starts at 60, so hiding those
        // signals does not affect it.
        const bool arcOk = options.plasma && n == 57 && options.thcUseLimits;
        if (!shown && !arcOk)
            continue;
        entries.push_back({wxString::Format("#I%-3d %s", n, mapping.GetSignalText(*signal, axes)), n});
    }
    return entries;
}

wxString AlarmLabel(const IoMapping& mapping, int alarm, const AxisConfig* axes)
{
    const int input = alarm == 1 ? 2 : 3;
    if (const InputSignal* signal = mapping.GetInputSignal(input))
        return mapping.GetSignalText(*signal, axes);
    return alarm == 1 ? _("Alarm 1") : _("Alarm 2");
}
