// Zip extraction of raw bytes into a scratch folder: every archive is either extracted wholly
// inside the folder or refused with nothing left in it, and nothing ever appears beside it.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>

#include "FuzzTargets.h"
#include "Utils/ZVZipArchive.h"

namespace fs = std::filesystem;

namespace {

// scratch/archive.zip, extracted into scratch/outer/inner/out; removed when the program ends.
class Scratch {
public:
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "zv-fuzz-zip-XXXXXX").string();
        // mkdtemp replaces the X's inside pattern itself, so root_ must be taken from it only
        // after this call.
        if (!::mkdtemp(pattern.data())) __builtin_trap();
        root_ = pattern;
        fs::create_directories(destination());
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    fs::path root() const { return root_; }
    fs::path archive() const { return root_ / "archive.zip"; }
    // Three levels deep, so an entry climbing by one to three "../" still lands under root_, where
    // besideTheDestination finds it.
    fs::path destination() const { return root_ / "outer/inner/out"; }

private:
    fs::path root_;
};

bool isInside(const fs::path& folder, const fs::path& path) {
    const std::string inside = path.lexically_relative(folder).generic_string();
    // The comparison is on text alone, so links must be resolved beforehand. "../x" is outside,
    // while "..x" is an ordinary name inside; an empty result means no relative path exists.
    return !inside.empty() && inside != ".." && inside.rfind("../", 0) != 0;
}

// Everything in the scratch folder but what the extraction made.
std::set<std::string> besideTheDestination(const Scratch& scratch) {
    std::set<std::string> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(scratch.root(), ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // The destination itself is listed but not entered, so its absence would show too.
        if (it->path() == scratch.destination()) it.disable_recursion_pending();
        found.insert(it->path().lexically_relative(scratch.root()).generic_string());
    }
    return found;
}

}  // namespace

int fuzz_zip_extraction(const uint8_t* data, size_t size) {
    static Scratch scratch;
    static const std::set<std::string> expected = {"archive.zip", "outer", "outer/inner", "outer/inner/out"};
    {
        // The inner block closes the stream, so the whole archive is on disk before it is opened
        // for extraction.
        std::ofstream out(scratch.archive(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    ZVZipExtractionLimits limits;
    limits.maxTotalBytes = 8 << 20;
    ZVErrorPtr error = ZVZipArchive::unzipFileAtPath(scratch.archive().string(), scratch.destination().string(), limits);

    if (besideTheDestination(scratch) != expected) __builtin_trap();
    std::error_code ec;
    // The temporary folder's own path may run through a link; both sides of the later comparison
    // must be resolved.
    const fs::path destination = fs::canonical(scratch.destination(), ec);
    if (ec) __builtin_trap();
    if (error) {
        if (!fs::is_empty(destination, ec)) __builtin_trap();
    } else {
        for (auto it = fs::recursive_directory_iterator(destination, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            std::error_code resolveError;
            // Follows links even to targets that don't exist: out/a pointing to ../../x resolves
            // to outer/x, which is "../../x" from the destination, and traps.
            const fs::path resolved = fs::weakly_canonical(it->path(), resolveError);
            if (!resolveError && !isInside(destination, resolved)) __builtin_trap();
        }
    }
    // The folder is shared by all runs; leftovers would make the next refused archive fail the
    // emptiness check.
    for (const auto& entry : fs::directory_iterator(destination, ec)) fs::remove_all(entry.path(), ec);
    return 0;
}
