#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Disk images of the simulated Mac. An image is a JSON document of our own (not Apple's UDIF):
//   {"format": "simmac-disk-image", "volumeName": "Firefox",
//    "entries": [{"path": "Firefox.app", "type": "directory", "mode": 493},
//                {"path": "Firefox.app/Contents/Info.plist", "type": "file", "mode": 420,
//                 "data": "<Base64>"}, ...]}
// `hdiutil convert` keeps the document as it is; `hdiutil attach` unpacks it into the machine's
// Volumes folder. Entry paths are relative, "/"-separated and never leave the volume.
namespace simmac {

struct DiskImageEntry {
    std::string path;
    bool directory = false;
    std::string bytes;
    unsigned mode = 0644;
};

struct DiskImage {
    std::string volumeName;
    std::vector<DiskImageEntry> entries;
};

// The image of a folder's contents (files and folders, with their permission bits).
DiskImage diskImageOfFolder(const std::filesystem::path& folder, const std::string& volumeName);
bool writeDiskImage(const DiskImage& image, const std::filesystem::path& file);
// nullopt when the file is not a disk image of this format.
std::optional<DiskImage> readDiskImage(const std::filesystem::path& file);

// Writes the entries below `folder` (which must exist). False, with the reason, for an entry
// whose path is absolute, has a ".." component or would pass through a link; nothing of such an
// image is written.
bool unpackDiskImage(const DiskImage& image, const std::filesystem::path& folder, std::string* why);

}  // namespace simmac
