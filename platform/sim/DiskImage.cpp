/*
 * Packs a folder into a JSON disk image and unpacks it again. diskImageOfFolder reads the tree
 * into memory, writeDiskImage and readDiskImage turn that into a document and back, and
 * unpackDiskImage writes the entries to disk. File bytes pass through the document as Base64.
 * Entry paths from a document could be anything; they are tested at unpacking, not at reading.
 */
#include "DiskImage.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <system_error>

#include "SimBase64.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace simmac {
namespace {

constexpr const char* kFormat = "simmac-disk-image";

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A relative path of plain components only.
bool isContainedPath(const std::string& path) {
    if (path.empty() || path[0] == '/') return false;
    for (const auto& part : fs::path(path)) {
        // A trailing slash makes the last component empty, so "a/b/" is refused, as is "a/../b".
        const std::string name = part.string();
        if (name == ".." || name == "." || name.empty() || name == "/") return false;
    }
    return true;
}

}  // namespace

DiskImage diskImageOfFolder(const fs::path& folder, const std::string& volumeName) {
    DiskImage image;
    image.volumeName = volumeName;
    std::error_code ec;
    // The walk gives a folder before its contents. A folder that cannot be opened gives an image
    // without entries.
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        DiskImageEntry entry;
        entry.path = fs::relative(it->path(), folder).generic_string();
        entry.directory = it->is_directory();
        entry.mode = static_cast<unsigned>(it->status().permissions()) & 07777u;
        if (!entry.directory) entry.bytes = readAll(it->path());
        image.entries.push_back(std::move(entry));
    }
    return image;
}

bool writeDiskImage(const DiskImage& image, const fs::path& file) {
    json entries = json::array();
    for (const auto& e : image.entries) {
        json entry = {{"path", e.path}, {"type", e.directory ? "directory" : "file"}, {"mode", e.mode}};
        // JSON strings must be UTF-8, and file bytes need not be.
        if (!e.directory) entry["data"] = base64Encode(e.bytes);
        entries.push_back(entry);
    }
    std::error_code ec;
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << json{{"format", kFormat}, {"volumeName", image.volumeName}, {"entries", entries}}.dump(1) << '\n';
    // The flush brings out late write errors; a file that could not be opened fails here too.
    return static_cast<bool>(out.flush());
}

std::optional<DiskImage> readDiskImage(const fs::path& file) {
    // With exceptions off, broken JSON becomes a value that is no object, and so nullopt.
    json document = json::parse(readAll(file), nullptr, false);
    if (!document.is_object() || document.value("format", std::string()) != kFormat) return std::nullopt;
    DiskImage image;
    image.volumeName = document.value("volumeName", std::string());
    if (!document.contains("entries") || !document["entries"].is_array()) return image;
    for (const auto& e : document["entries"]) {
        if (!e.is_object() || !e.contains("path") || !e["path"].is_string()) return std::nullopt;
        DiskImageEntry entry;
        entry.path = e["path"].get<std::string>();
        entry.directory = e.value("type", std::string("file")) == "directory";
        // A missing, negative or non-number mode becomes 0644; a stored 493 is 0755.
        entry.mode = e.contains("mode") && e["mode"].is_number_unsigned() ? e["mode"].get<unsigned>() & 07777u : 0644u;
        if (!entry.directory) entry.bytes = base64Decode(e.value("data", std::string()));
        image.entries.push_back(std::move(entry));
    }
    return image;
}

bool unpackDiskImage(const DiskImage& image, const fs::path& folder, std::string* why) {
    // Every path is checked before the first write, so one bad path leaves the folder untouched.
    for (const auto& entry : image.entries) {
        if (!isContainedPath(entry.path)) {
            if (why) *why = "entry outside the volume: " + entry.path;
            return false;
        }
    }
    std::error_code ec;
    std::vector<std::pair<fs::path, unsigned>> folders;  // their modes are set last
    for (const auto& entry : image.entries) {
        fs::path target = folder / entry.path;
        // Only folders this unpack made lie on the way (the checks above), but never follow a
        // link someone placed there meanwhile.
        for (fs::path p = target.parent_path(); p != folder && !p.empty(); p = p.parent_path()) {
            if (fs::is_symlink(p, ec)) {
                if (why) *why = "link on the way to " + entry.path;
                return false;
            }
        }
        if (entry.directory) {
            fs::create_directories(target, ec);
            // A folder mode such as 0555 would keep the files below it from being made, so it
            // waits.
            folders.emplace_back(target, entry.mode);
            continue;
        } else {
            fs::create_directories(target.parent_path(), ec);
            // Opening a link for writing would write to its target, so it is removed first.
            if (fs::is_symlink(target, ec)) fs::remove(target, ec);
            std::ofstream out(target, std::ios::binary | std::ios::trunc);
            out << entry.bytes;
        }
        ::chmod(target.c_str(), entry.mode);
    }
    // Backwards, so in an image that lists outer folders first the inner ones get their modes
    // first: an outer mode without search permission would block the way to them.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) ::chmod(it->first.c_str(), it->second);
    return true;
}

}  // namespace simmac
