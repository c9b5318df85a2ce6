// Writes small GNU gettext catalogues (".mo") for the language tests.
#pragma once
#include <filesystem>
#include <map>
#include <string>

namespace qvtest {
// Message ids and their translations (UTF-8).
void WriteMoFile(const std::filesystem::path& path, const std::map<std::string, std::string>& messages);
}
