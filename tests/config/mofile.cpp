/*
 * Builds a gettext catalogue in memory and writes it with a single WriteFile call. The strings are
 * gathered first, so that each table entry can name the length and file offset of its text;
 * header, both tables and strings are then joined in that order.
 */
#include "mofile.h"

#include "../common/testutil.h"

#include <cstdint>
#include <vector>

namespace qvtest {

namespace {
// Lowest byte first, whatever the byte order of the machine.
void Put32(std::string& s, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
} // namespace

void WriteMoFile(const std::filesystem::path& path, const std::map<std::string, std::string>& messages)
{
    std::map<std::string, std::string> all = messages;
    all[""] = "Content-Type: text/plain; charset=UTF-8\n";
    const auto n = static_cast<std::uint32_t>(all.size());
    // The seven header words take 28 bytes; with n = 3 the tables start at 28 and 52 and the
    // strings at 76.
    const std::uint32_t origTable = 28, transTable = origTable + 8 * n;
    std::uint32_t strings = transTable + 8 * n;
    std::string head, tables1, tables2, data;
    Put32(head, 0x950412de);
    Put32(head, 0);
    Put32(head, n);
    Put32(head, origTable);
    Put32(head, transTable);
    Put32(head, 0);
    Put32(head, 0);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> orig, trans;
    // The map hands out the ids sorted, as gettext's binary search needs them.
    for (const auto& [id, text] : all) {
        orig.emplace_back(static_cast<std::uint32_t>(id.size()), strings + static_cast<std::uint32_t>(data.size()));
        data += id;
        data += '\0';
    }
    for (const auto& [id, text] : all) {
        trans.emplace_back(static_cast<std::uint32_t>(text.size()), strings + static_cast<std::uint32_t>(data.size()));
        data += text;
        data += '\0';
    }
    for (auto [len, off] : orig) {
        Put32(tables1, len);
        Put32(tables1, off);
    }
    for (auto [len, off] : trans) {
        Put32(tables2, len);
        Put32(tables2, off);
    }
    WriteFile(path, head + tables1 + tables2 + data);
}

} // namespace qvtest
