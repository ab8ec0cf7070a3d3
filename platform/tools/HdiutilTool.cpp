// Stand-in for hdiutil: `convert` and `attach` of the simulated Mac's disk images (see
// DiskImage.h). Attach unpacks the image into the machine's Volumes folder, remembers the mount
// in machine.json ("mountedImages", which umount reads) and prints the real tool's table, whose
// last column is the "/Volumes/..." mount point.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "DiskImage.h"
#include "Machine.h"
#include "ToolRegistry.h"
#include "platform/Paths.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Returns the exit status, so callers can report and leave in one statement.
int fail(const std::string& verb, const std::string& why) {
    std::cerr << "hdiutil: " << verb << " failed - " << why << "\n";
    return 1;
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// hdiutil convert IMAGE -format FORMAT -o OUTPUT
int convert(const std::vector<std::string>& args) {
    std::string image, format, output;
    for (size_t i = 1; i < args.size(); ++i) {
        // A trailing "-o" or "-format" without a value falls through to the last branch and is an
        // invalid argument, since an image name can't start with a dash.
        if (args[i] == "-format" && i + 1 < args.size()) format = args[++i];
        else if (args[i] == "-o" && i + 1 < args.size()) output = args[++i];
        else if (image.empty() && !args[i].empty() && args[i][0] != '-') image = args[i];
        else return fail("convert", "invalid argument");
    }
    if (image.empty() || format.empty() || output.empty()) {
        std::cerr << "Usage: hdiutil convert -format <format> -o <outfile> [options] <image>\n";
        return 1;
    }
    // The match is exact and case-sensitive. Past this check the format only picks the extension;
    // writeDiskImage is not told about it.
    static const std::vector<std::string> formats = {"UDTO", "UDZO", "UDRW", "UDRO", "UDBZ", "UDSP", "UDSB"};
    if (std::find(formats.begin(), formats.end(), format) == formats.end())
        return fail("convert", "invalid argument");
    auto contents = simmac::readDiskImage(platform::Paths::resolve(image));
    if (!contents) return fail("convert", "image not recognized");
    // The format's own extension is added unless the name already has it.
    const std::string extension = format == "UDTO" ? ".cdr" : format == "UDSP" ? ".sparseimage" : ".dmg";
    // With UDTO, "disk" becomes "disk.cdr" and "disk.dmg" becomes "disk.dmg.cdr". This comes
    // before the existence check, so the check looks at the name that will really be written.
    if (!endsWith(output, extension)) output += extension;
    fs::path target = platform::Paths::resolve(output);
    std::error_code ec;
    if (fs::exists(target, ec)) return fail("convert", "File exists");
    if (!simmac::writeDiskImage(*contents, target)) return fail("convert", "Permission denied");
    std::cout << "Reading whole disk…\n"
              << "Elapsed Time:  0.012s\n"
              << "created: " << output << "\n";
    return 0;
}

// A plain volume name, else the image's own name (as Finder would show it).
std::string volumeNameFor(const simmac::DiskImage& image, const fs::path& imageFile) {
    // The name becomes a single folder under Volumes, so a slash, a NUL or a dot name would point
    // somewhere else or be cut short.
    const std::string& name = image.volumeName;
    if (!name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
        name.find('\0') == std::string::npos)
        return name;
    // Extensions are stripped until none is left: "Tools.tar.gz" gives "Tools", and "App 1.2.dmg"
    // gives "App 1".
    std::string stem = imageFile.filename().string();
    while (!fs::path(stem).extension().empty()) stem = fs::path(stem).stem().string();
    return stem.empty() ? "Untitled" : stem;
}

// hdiutil attach IMAGE
int attach(const std::vector<std::string>& args) {
    std::string image;
    for (size_t i = 1; i < args.size(); ++i) {
        // These options are accepted in any position and have no effect here.
        if (args[i] == "-nobrowse" || args[i] == "-quiet" || args[i] == "-noverify") continue;
        // A second image name is refused as well as an unknown option.
        if (!image.empty() || args[i].empty() || args[i][0] == '-') return fail("attach", "invalid argument");
        image = args[i];
    }
    if (image.empty()) {
        std::cerr << "Usage: hdiutil attach [options] <image>\n";
        return 1;
    }
    fs::path imageFile = platform::Paths::resolve(image);
    std::error_code ec;
    if (!fs::exists(imageFile, ec)) return fail("attach", "No such file or directory");
    auto contents = simmac::readDiskImage(imageFile);
    if (!contents) return fail("attach", "image not recognized");

    const std::string name = volumeNameFor(*contents, imageFile);
    fs::path volumes = simmac::root() / "Volumes";
    fs::create_directories(volumes, ec);
    std::string mountName = name;
    // A taken name gets a counter: "Data", then "Data 1", then "Data 2". The is_symlink test is
    // needed because exists follows links and reports a dangling one as absent.
    for (int n = 1; fs::exists(volumes / mountName, ec) || fs::is_symlink(volumes / mountName, ec); ++n)
        mountName = name + " " + std::to_string(n);
    fs::path mountFolder = volumes / mountName;
    // This call sets ec afresh, so a failure to create the Volumes folder above shows up here too.
    fs::create_directory(mountFolder, ec);
    if (ec) return fail("attach", "Permission denied");
    std::string why;
    if (!simmac::unpackDiskImage(*contents, mountFolder, &why)) {
        // Removes whatever was unpacked before the failure, so a failed attach leaves neither a
        // volume folder nor a mount record.
        fs::remove_all(mountFolder, ec);
        return fail("attach", "image not recognized");
    }

    const std::string mountPoint = "/Volumes/" + mountName;
    // Disk numbers start at 2 and go one above the highest recorded: with 2 and 5 mounted the new
    // one is 6. The number is chosen in the same update that stores it, and the output below
    // relies on it.
    int disk = 2;
    simmac::updateMachine([&](json& m) {
        if (!m.contains("mountedImages") || !m["mountedImages"].is_array()) m["mountedImages"] = json::array();
        for (const auto& mounted : m["mountedImages"])
            if (mounted.is_object() && mounted.value("disk", 0) >= disk) disk = mounted.value("disk", 0) + 1;
        // The image is recorded as it was given on the command line, not as the resolved path.
        m["mountedImages"].push_back({{"mountPoint", mountPoint}, {"image", image}, {"disk", disk}});
    });
    char line[256];
    const std::string device = "/dev/disk" + std::to_string(disk);
    // The whole-disk row ends with an empty third column, because only the partition row has a
    // mount point.
    std::snprintf(line, sizeof line, "%-20s\t%-32s\t\n", device.c_str(), "GUID_partition_scheme");
    std::cout << line;
    // The mount point is streamed after the buffer rather than formatted into it, so a long volume
    // name is not cut at the buffer's size.
    std::snprintf(line, sizeof line, "%-20s\t%-32s\t", (device + "s1").c_str(), "Apple_HFS");
    std::cout << line << mountPoint << "\n";
    return 0;
}

// The verb stays in args[0], which is why convert and attach start reading at index 1.
int hdiutilMain(const std::vector<std::string>& args) {
    if (!args.empty() && args[0] == "convert") return convert(args);
    if (!args.empty() && args[0] == "attach") return attach(args);
    std::cerr << "Usage: hdiutil <verb> <options>\n<verb> is one of the following:\nattach\nconvert\n";
    return 1;
}

}  // namespace

SIMMAC_TOOL("hdiutil", hdiutilMain);
