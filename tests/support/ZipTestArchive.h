#pragma once
#include <filesystem>
#include <string>
#include <vector>

// Zip archives for tests, written with minizip as a Mac's archiver writes them (Unix modes, links
// stored as entries whose data is the link's target).
struct ZipTestEntry {
    enum class Kind { file, directory, symlink };
    std::string name;   // as stored: "App/Contents/Info.plist", "App/" for a folder
    std::string bytes;  // file contents, or a link's target
    Kind kind = Kind::file;
    unsigned mode = 0644;
};

void writeZipTestArchive(const std::filesystem::path& file, const std::vector<ZipTestEntry>& entries);
