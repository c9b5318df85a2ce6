// Machining values of SmartWOP drawings: layer names (single tool) and texts
// on the layers (multi tool) become tools, feeds, depths, drilling and
// Clamex values; the writer selects the tools of the multi-tool drawings.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "cam/postprocessor.h"
#include "config/formatting.h"
#include "config/logging.h"
#include "machine/tooltable.h"

namespace {

// Layer names and texts are matched in capitals, so "werkstk_19" and "WERKSTK_19" mean the same.
// The cast to unsigned char is needed because toupper is undefined for negative char values, which
// the bytes of an umlaut can be.
std::string Upper(const std::string& s)
{
    std::string u = s;
    for (char& c : u)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

bool StartsWith(const std::string& s, const char* prefix)
{
    return s.rfind(prefix, 0) == 0;
}

// The number after a prefix, "_" standing for the decimal point; false (and
// 0) when the rest is no finite number ("NAN" and "INF" read as numbers).
bool PrefixValue(const std::string& s, size_t prefixLength, double& value)
{
    // substr throws when the start lies beyond the end of the string, so a shorter text gives an
    // empty number here and fails at the parse below. "WERKSTK_19_5" with a prefix length of 8
    // leaves "19_5", which becomes 19.5.
    std::string t = s.size() > prefixLength ? s.substr(prefixLength) : std::string();
    std::replace(t.begin(), t.end(), '_', '.');
    wxString w = wxString::FromUTF8(t);
    value = 0;
    double v = 0;
    if (!TryParseDouble(w, &v) || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

// For callers that need no failure report: a missing or unreadable number comes back as 0, so
// "CLAMEX_" alone yields 0 just as "CLAMEX_0" does.
double PrefixValue(const std::string& s, size_t prefixLength)
{
    double v = 0;
    PrefixValue(s, prefixLength, v);
    return v;
}

// Linear search through the tool table from its first record. `out` is written on a match alone;
// an empty table or an unknown number leaves it as the caller passed it.
bool ToolInTable(int number, ToolRecord& out)
{
    ToolRecord r;
    if (!GetToolTable().GetFirst(r))
        return false;
    do {
        if (r.number == number) {
            out = r;
            return true;
        }
    } while (GetToolTable().GetNext(r));
    return false;
}

} // namespace

// Finds `key` anywhere in the text and reads the number behind it. The result tells whether the
// key was found, not whether a number followed: "Z" with nothing behind it returns true with value
// 0. Callers therefore test the range as well where 0 is not acceptable. `value` is overwritten
// with 0 even on failure, so a caller's earlier value does not survive the call.
bool PostProcessor::ParseLayerValue(const std::string& text, const std::string& key, double& value)
{
    value = 0;
    if (key.empty())
        return false;
    // A key counts only where no letter follows it: "F" is not the start of
    // "FZ", so "Z10FZ500F2000" cuts at F2000 and not at an XY feed of 0.
    size_t at = text.find(key);
    while (at != std::string::npos) {
        const size_t after = at + key.size();
        if (after >= text.size() || !std::isalpha(static_cast<unsigned char>(text[after])))
            break;
        at = text.find(key, at + 1);
    }
    if (at == std::string::npos)
        return false;
    // The number runs over digits, "-" and "_", and the next key letter ends it. In "Z12_5F2000"
    // the key "Z" collects "12_5", which is read as 12.5. A point is not in the set and would end
    // the number too.
    size_t end = at + key.size();
    while (end < text.size() && std::string("0123456789-_").find(text[end]) != std::string::npos)
        ++end;
    std::string run = text.substr(at + key.size(), end - at - key.size());
    std::replace(run.begin(), run.end(), '_', '.');
    if (!run.empty()) {
        wxString w = wxString::FromUTF8(run);
        double v = 0;
        if (TryParseDouble(w, &v))
            value = v;
    }
    return true;
}

// Copies the drawing-wide values into one layer. The drilling depth and feed are taken from the
// layer's own depth and zFeed, so those must have been parsed before this call. safeZ must already
// include the workpiece thickness.
void PostProcessor::ApplyGlobalsToLayer(PPLayerSettings& L) const
{
    L.spindleSpeed = spindleSpeed;
    L.tool = 1;
    L.safeZ = safeZ;
    L.materialTop = materialTop;
    L.drillDepth = L.depth;
    L.drillRetract = materialTop + 2;
    L.drillDwell = 0;
    L.drillPeck = drillInfeed;
    L.drillCycle = 83;
    L.drillFeed = L.zFeed;
    L.drillTool = 1;
}

// A Clamex layer: connectors with the number after "CLAMEX_".
void PostProcessor::ClamexLayer(PPLayerSettings& L, double value) const
{
    L.clamex = true;
    L.clamexValue = value;
    L.tool = 2;
    L.spindleSpeed = 5000;
    L.xyFeed = 1000;
}

// PPclose runs before the new layer's rules are applied; swapping the two calls would let it see
// the settings of the layer that is just beginning.
void PostProcessor::PP_SmartWOP(const DL_LayerData& layer, int colour, const std::string& text)
{
    PPclose();
    LayerRules(layer, colour, text);
}

// Interprets one layer in one of three ways: in smartWopMode by its name, in smartWopMultiTool by
// the text on it, otherwise by giving it the current global speed and feeds. The first two return
// early, so the defaults at the end do not overwrite what they parsed.
void PostProcessor::LayerRules(const DL_LayerData& layer, int colour, const std::string& text)
{
    const int i = GetLayerIndex(layer.name);
    LogMessage(LOG_IMPORT | 6, "Add/Update LAYER: %s No.:%d flags: %d\n", layer.name.c_str(), i, layer.flags);
    PPLayerSettings& L = layers[i].settings;
    L.colour = colour;
    const int level = LOG_IMPORT | 4;

    if (smartWopMode) {
        const std::string N = Upper(layer.name);
        bool invalid = false;
        // The workpiece, tool and feed layers may come in any order, so the globals are handed out
        // at the first layer after all three are known. Layers before this one are caught up here;
        // a "Z" layer fetches them itself once its depth and feeds are parsed. The flag keeps
        // safeZ from being raised twice: a clearance of 40 over a 19 thick workpiece becomes the
        // height 59 once.
        if (workpieceSet && smartWopToolValid && smartWopFeedsValid && !smartWopGlobalsApplied) {
            smartWopGlobalsApplied = true;
            safeZ += materialTop;
            for (int k = 0; k < i; ++k)
                ApplyGlobalsToLayer(layers[k].settings);
        }
        PPLayerSettings& Li = layers[i].settings;
        if (StartsWith(N, "W_FM")) {
            // This layer carries values in its name and nothing to machine, so it is disabled. The
            // same holds for the "W_D" and "WERKSTK_" layers.
            Li.enabled = false;
            if (!ParseLayerValue(N, "FM", xyFeed) || xyFeed < 0.1) {
                invalid = true;
                LogMessage(level, "PP_SmartWOP: FmaxXY false %f", xyFeed);
            }
            if (!ParseLayerValue(N, "FZ", zFeed) || zFeed < 0.1) {
                invalid = true;
                LogMessage(level, "PP_SmartWOP: FmaxZ false %f", zFeed);
            }
            if (!ParseLayerValue(N, "S", spindleSpeed) || spindleSpeed < 1) {
                invalid = true;
                LogMessage(level, "PP_SmartWOP: SpindelSpeed false %f", spindleSpeed);
            }
            // A missing or out-of-range ramp angle falls back to 30 and does not make the layer
            // invalid, unlike the feeds and the spindle speed above, for which there is no
            // sensible substitute here.
            if (!ParseLayerValue(N, "ZW", rampAngle) || rampAngle < 0.1 || rampAngle > 90) {
                rampAngle = 30;
                LogMessage(level, "PP_SmartWOP: RampAngle false %f", rampAngle);
            }
            if (!invalid)
                smartWopFeedsValid = true;
        } else if (StartsWith(N, "W_D")) {
            Li.enabled = false;
            if (!ParseLayerValue(N, "W_D", toolDiameter) || toolDiameter < 0.1 || toolDiameter > 25) {
                invalid = true;
                LogMessage(level, "PP_SmartWOP: Tool Diameter false %f", toolDiameter);
            }
            if (!ParseLayerValue(N, "ZP", drillInfeed) || drillInfeed < 0.1 || drillInfeed > 25) {
                invalid = true;
                LogMessage(level, "PP_SmartWOP: ApBohr false %f", drillInfeed);
            }
            // Has to follow the "ZP" check, because drillInfeed is the fallback: with "ZP5" and no
            // "ZF" the milling infeed becomes 5 as well.
            if (!ParseLayerValue(N, "ZF", millInfeed) || millInfeed < 0.1 || millInfeed > 25) {
                millInfeed = drillInfeed;
                LogMessage(level, "PP_SmartWOP: ApFraes false %f", millInfeed);
            }
            // At this point safeZ is still the clearance above the workpiece; the thickness is
            // added when the globals are applied. The fallback of 40 is a clearance too.
            if (!ParseLayerValue(N, "AB", safeZ) || safeZ < 0.1) {
                safeZ = 40;
                LogMessage(level, "PP_SmartWOP: ZG0 false %f", safeZ);
            }
            if (!invalid)
                smartWopToolValid = true;
        } else if (StartsWith(N, "Z")) {
            // A machining layer, for instance "Z10FZ500F2000": depth 10, xyFeed 2000, zFeed 500.
            // Without "Z" or "F" it stays disabled, while a missing "FZ" just reuses the XY feed.
            // A negative depth such as "Z-3" is raised to 0.
            if (!ParseLayerValue(N, "Z", Li.depth)) {
                invalid = true;
                LogMessage(level, "PP_SmartWOP: Z-Value false %f", Li.depth);
            }
            if (Li.depth < 0)
                Li.depth = 0;
            if (!ParseLayerValue(N, "F", Li.xyFeed)) {
                invalid = true;
                LogMessage(level, "PP_SmartWOP: XYFeed false %f", Li.xyFeed);
            }
            if (!ParseLayerValue(N, "FZ", Li.zFeed)) {
                Li.zFeed = Li.xyFeed;
                LogMessage(level, "PP_SmartWOP: ZFeed false %f, XYFeed applied", Li.zFeed);
            }
            Li.enabled = !invalid;
            // Before the globals are complete this is skipped, and the layer receives them later
            // from the loop above or from CheckSmartWOP. It must come after the parsing, since
            // drillDepth and drillFeed are copied from the values just read.
            if (smartWopGlobalsApplied)
                ApplyGlobalsToLayer(Li);
        } else if (StartsWith(N, "WERKSTK_")) {
            // A thickness that is no number sets no workpiece: as 0 every
            // height of the program would lie inside the stock.
            Li.enabled = false;
            double thickness = 0;
            if (!PrefixValue(N, 8, thickness)) {
                LogMessage(level, "PP_SmartWOP: Workpiece thickness false %s", N.c_str() + 8);
                return;
            }
            materialTop = thickness;
            workpieceSet = true;
            // Layers read before the workpiece get their retract height now, 2 above the top: a
            // thickness of 19 gives 21. Later layers take it from ApplyGlobalsToLayer.
            for (int k = 0; k < i; ++k)
                layers[k].settings.drillRetract = materialTop + 2;
        } else if (StartsWith(N, "CLAMEX_")) {
            ClamexLayer(Li, PrefixValue(N, 7));
        } else {
            LogMessage(level, "PP: Layer: %s unknown. Disabled.", layer.name.c_str());
            Li.enabled = false;
        }
        return;
    }

    if (smartWopMultiTool) {
        const std::string T = Upper(text);
        bool invalid = false;
        // Must be tested before the plain "W" below, which "WERKSTK_" also starts with; in the
        // other order the workpiece would be taken for a tool.
        if (StartsWith(T, "WERKSTK_")) {
            double thickness = 0;
            if (PrefixValue(T, 8, thickness)) {
                materialTop = thickness;
                workpieceSet = true;
            } else {
                LogMessage(level, "PP_SmartWOP: Workpiece thickness false %s", T.c_str() + 8);
            }
        } else if (StartsWith(T, "W")) {
            PPTool t;
            double number = 0;
            ToolRecord rec;
            if (ParseLayerValue(T, "W", number) && number > 0) {
                t.number = static_cast<int>(number);
                if (ToolInTable(t.number, rec)) {
                    // A value in the text wins over the tool table if it is at least 0.1;
                    // otherwise the record's value is used. "W3FM8000" takes the feed 8000 from
                    // the text and the remaining values of tool 3 from its record.
                    auto value = [&](const char* key, double fallback) {
                        double x = 0;
                        if (!ParseLayerValue(T, key, x) || x < 0.1)
                            x = fallback;
                        return x;
                    };
                    t.clearance = value("AB", rec.SW_ab);
                    t.drillInfeed = value("ZP", rec.SW_zp);
                    t.millInfeed = value("ZF", rec.SW_zf);
                    t.xyFeed = value("FM", rec.SW_fm);
                    t.zFeed = value("FZ", rec.SW_fz);
                    t.spindleSpeed = value("S", rec.maxRpm);
                    t.rampAngle = value("ZW", rec.SW_zw);
                }
            }
            LogMessage(level, "PP_SmartWOP: Tool %d hinzugef\xc3\xbcgt.", t.number);
            // The tool is stored even when its number or table record was not found. Rejecting is
            // left to CheckSmartWOP, which looks just at tools that an enabled layer uses.
            tools.push_back(t);
        } else if (StartsWith(T, "Z")) {
            PPLayerSettings& Li = layers[i].settings;
            double w = 0;
            // Depth and tool number are both required: "Z10W5" cuts 10 deep with tool 5, and
            // without "W" the layer is disabled. The tool's text may come later in the drawing, as
            // the number is resolved in CheckSmartWOP.
            if (!ParseLayerValue(T, "Z", Li.depth))
                invalid = true;
            if (ParseLayerValue(T, "W", w))
                Li.tool = static_cast<int>(w);
            else
                invalid = true;
            if (Li.depth < 0)
                Li.depth = 0;
            ParseLayerValue(T, "F", Li.xyFeed);
            ParseLayerValue(T, "FZ", Li.zFeed);
            Li.enabled = !invalid;
            if (!invalid && T.find("BOHR") != std::string::npos)
                Li.drillingLayer = true;
        } else if (StartsWith(T, "CLAMEX_")) {
            ClamexLayer(layers[i].settings, PrefixValue(T, 7));
        } else {
            LogMessage(level, "PP: Layer: %s unknown. Disabled.", layer.name.c_str());
        }
        return;
    }

    // Ordinary drawings: the layer starts with tool 0, which WriteToolChange treats as the tool
    // already in the spindle, and with the processor's current speed and feeds.
    L.tool = 0;
    L.spindleSpeed = spindleSpeed;
    L.xyFeed = xyFeed;
    L.zFeed = zFeed;
}

// To be called once the layers are read. It completes the layer settings and decides whether the
// drawing can be converted; on false, smartWopProblem holds the message that was also passed to
// CamMessage. Drawings of neither SmartWOP mode return true untouched.
bool PostProcessor::CheckSmartWOP()
{
    smartWopProblem.clear();
    if (smartWopMode) {
        // The global values reach the layers at the first layer after the
        // workpiece, tool and feed layers; a layer table that ends with the
        // last of them gets them here.
        if (workpieceSet && smartWopToolValid && smartWopFeedsValid && !smartWopGlobalsApplied) {
            smartWopGlobalsApplied = true;
            safeZ += materialTop;
            for (auto& layer : layers)
                ApplyGlobalsToLayer(layer.settings);
        }
        if (smartWopGlobalsApplied)
            return true;
        // Without them every contour would be cut with the spindle at S0 and
        // reached with rapids at Z0, inside the workpiece: the drawing is
        // refused rather than written so.
        bool content = false;
        for (const auto& layer : layers)
            content = content || (layer.settings.enabled && (!layer.segments.empty() || !layer.drillPoints.empty()));
        // With no enabled layer that holds segments or drill points there is nothing that could be
        // cut with wrong values, so missing globals are no reason to refuse.
        if (!content)
            return true;
        wxString missing;
        const std::pair<bool, const char*> groups[3] = {
            {workpieceSet, "WERKSTK_"}, {smartWopToolValid, "W_D"}, {smartWopFeedsValid, "W_FM"}};
        // Lists the absent groups separated by commas: with just the workpiece known the text
        // becomes "W_D, W_FM".
        for (const auto& g : groups)
            if (!g.first)
                missing += (missing.empty() ? "" : ", ") + wxString(g.second);
        smartWopProblem = wxString::Format(
            wxGetTranslation("SmartWOP: the drawing has no valid layer %s (workpiece, tool and feed values); it is "
                             "not converted."),
            missing);
        CamMessage(hooks, smartWopProblem);
        return false;
    }
    if (!smartWopMultiTool)
        return true;
    if (!workpieceSet) {
        smartWopProblem = wxGetTranslation("SmartWOP: the drawing has no workpiece text (WERKSTK_).");
        CamMessage(hooks, smartWopProblem);
        return false;
    }
    for (auto& layer : layers) {
        PPLayerSettings& L = layer.settings;
        // Disabled layers are not machined, so an unknown tool on one of them does not refuse the
        // drawing.
        if (!L.enabled)
            continue;
        L.materialTop = materialTop;
        L.drillRetract = materialTop + 2;
        L.drillDwell = 0;
        L.drillCycle = 83;
        bool matched = false;
        for (const PPTool& t : tools) {
            if (t.number != L.tool)
                continue;
            matched = true;
            L.spindleSpeed = t.spindleSpeed;
            // The clearance is relative to the workpiece top, the layer's safeZ is a height:
            // clearance 40 over a top of 19 gives 59.
            L.safeZ = materialTop + t.clearance;
            L.drillDepth = L.depth;
            // The peck of the drilling cycle is the tool's drilling step
            // ("ZP"), not its clearance above the workpiece ("AB").
            L.drillPeck = t.drillInfeed;
            L.drillFeed = t.zFeed;
            L.xyFeed = t.xyFeed;
            L.zFeed = t.zFeed;
        }
        if (!matched) {
            smartWopProblem = wxString::Format(wxGetTranslation("SmartWOP: layer %s uses tool %d, which no tool text defines."),
                                               wxString::FromUTF8(L.name), L.tool);
            CamMessage(hooks, smartWopProblem);
            return false;
        }
        // A tool text of a tool that the tool table does not hold gives no
        // values: its contours would be cut at S0 and F0 with the rapids on
        // the top of the workpiece.
        if (!(L.spindleSpeed > 0) || !(L.xyFeed > 0) || !(L.zFeed > 0)) {
            smartWopProblem = wxString::Format(
                wxGetTranslation("SmartWOP: tool %d of layer %s has no spindle speed or feed (is it in the tool "
                                 "table?); the drawing is not converted."),
                L.tool, wxString::FromUTF8(L.name));
            CamMessage(hooks, smartWopProblem);
            return false;
        }
    }
    return true;
}

// Makes the tool's values the processor's current ones. An unknown number returns false and
// changes nothing, so the values of the previous tool stay in force.
bool PostProcessor::SelectTool(int number)
{
    for (const PPTool& t : tools) {
        if (t.number != number)
            continue;
        spindleSpeed = t.spindleSpeed;
        toolDiameter = t.diameter;
        drillInfeed = t.drillInfeed;
        millInfeed = t.millInfeed;
        xyFeed = t.xyFeed;
        zFeed = t.zFeed;
        rampAngle = t.rampAngle;
        // Computed afresh from the clearance instead of added to the old safeZ, so repeated tool
        // changes do not let the height grow.
        safeZ = t.clearance + materialTop;
        return true;
    }
    return false;
}
