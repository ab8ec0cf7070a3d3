// Seeds of the fuzz targets whose inputs are binary: zip archives (made of the project's fixture
// documents, as a Mac's archiver writes them, plus the kinds of entries extraction must refuse)
// and property lists shaped like the system preference files the app edits, each as XML and
// binary. scripts/fuzz runs it:  fuzz-seeds <seeds folder> <fixture documents...>
#include <plist/plist.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "Utils/ZVPropertyList.h"
#include "ZipTestArchive.h"

namespace fs = std::filesystem;

namespace {

// The stream's state is not checked, so a path that cannot be opened yields an empty string, and a
// missing fixture document becomes an empty entry in the kit archive.
std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The temporary stream closes at the end of the statement, so the seed is flushed before the call
// returns. It replaces an earlier seed of the same name but does not create folders.
void writeFile(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

void zipSeeds(const fs::path& folder, const std::vector<fs::path>& documents) {
    using K = ZipTestEntry::Kind;
    std::vector<ZipTestEntry> kit = {{"Kit/", "", K::directory, 0755}};
    // Only the file name is kept: docs/a/x.xml becomes Kit/x.xml, so fixtures from different
    // folders need distinct names to get distinct entries.
    for (const auto& document : documents)
        kit.push_back({"Kit/" + document.filename().string(), readFile(document), K::file, 0644});
    // Unlike the documents, this entry carries the executable bits, and the folders above it have
    // no directory entries of their own in the list.
    kit.push_back({"Kit/Agent.pkg/Contents/Resources/postinstall", "#!/bin/sh\nexit 0\n", K::file, 0755});
    // In framework.zip the links chain: Contents/lib leads to Versions/Current/lib, and Current to
    // A, which ends at Versions/A/lib inside the bundle. The next two leave the destination:
    // up/escaped would be written through the link to ../.., and a/../../escaped reduces to
    // ../escaped. zeros.zip unpacks to 2,097,152 bytes, and empty.zip covers an archive without
    // entries.
    const std::vector<std::pair<std::string, std::vector<ZipTestEntry>>> archives = {
        {"kit.zip", kit},
        {"framework.zip",
         {{"Kit.app/Contents/Versions/A/lib", "code"},
          {"Kit.app/Contents/Versions/Current", "A", K::symlink},
          {"Kit.app/Contents/lib", "Versions/Current/lib", K::symlink}}},
        {"link-outside.zip", {{"Agent.pkg", "ok"}, {"up", "../..", K::symlink}, {"up/escaped", "x"}}},
        {"parent-name.zip", {{"Agent.pkg", "ok"}, {"a/../../escaped", "x"}}},
        {"zeros.zip", {{"zeros", std::string(2 * 1024 * 1024, '\0')}}},
        {"empty.zip", {}},
    };
    for (const auto& [name, entries] : archives) writeZipTestArchive(folder / name, entries);
}

ZVPropertyList dictionaryOf(const std::vector<std::pair<std::string, ZVPropertyList>>& entries) {
    ZVPropertyList dictionary = ZVPropertyList::dictionary();
    for (const auto& [key, value] : entries) dictionary.setValue(key, value);
    return dictionary;
}

void propertyListSeeds(const fs::path& folder) {
    using P = ZVPropertyList;
    const P profile = dictionaryOf({{"UniqueIdentifier", P::string("6F1C8A9E-2B4D-4E61-9C0A-3D5B7E9F1A2C")},
                                    {"UserDefinedName", P::string("WPA: Tornvale Secure")},
                                    {"Wireless Network", P::string("Tornvale Secure")},
                                    {"EAPClientConfiguration",
                                     dictionaryOf({{"AcceptEAPTypes", P::array({P::integer(13), P::integer(25)})},
                                                   {"UserName", P::string("alice@corp")},
                                                   {"TLSTrustedServerNames", P::array({P::string("radius.corp")})}})}});
    // Together the lists hold strings, integers, a boolean, a date, raw data, arrays and nested
    // dictionaries. The text outside ASCII is UTF-8 in the XML form and UTF-16 in the binary one.
    // The known network's key spells its SSID bytes in hex: 54 72 6e 76 is "Trnv", and
    // PreferredOrder refers to the network by that same key.
    const P lists[] = {
        dictionaryOf({{"Profiles", P::array({profile})}}),
        dictionaryOf({{"00:1C:B3:09:85:15", P::array({dictionaryOf({{"Wireless Network", P::string("Tornvale Secure")},
                                                                    {"UniqueIdentifier", P::string("6F1C8A9E")},
                                                                    {"Hardware Address", P::string("00:1c:b3:09:85:15")}})})}}),
        dictionaryOf({{"CurrentSet", P::string("/Sets/0")},
                      {"Sets", dictionaryOf({{"0", dictionaryOf({{"UserDefinedName", P::string("Automatic \xE2\x80\x93 caf\xC3\xA9")}})}})}}),
        dictionaryOf({{"KnownNetworks",
                       dictionaryOf({{"wifi.ssid.<54726e76>",
                                      dictionaryOf({{"SSIDString", P::string("Tornvale Guest")},
                                                    {"LastConnected", P::date(std::chrono::system_clock::from_time_t(1500000000))},
                                                    {"Disabled", P::boolean(false)},
                                                    {"SSID", P::adopt(plist_new_data("Trnv", 4))}})}})},
                      {"PreferredOrder", P::array({P::string("wifi.ssid.<54726e76>")})},
                      {"Version", P::integer(-1)}}),
    };
    int index = 0;
    for (const P& list : lists) {
        // Raised before use, so numbering starts at 1 and both forms of a list share a number:
        // list-1.xml and list-1.bplist.
        ++index;
        writeFile(folder / ("list-" + std::to_string(index) + ".xml"), list.xmlData());
        char* binary = nullptr;
        uint32_t length = 0;
        // libplist allocates the buffer and reports its size. Binary lists contain zero bytes, so
        // the string is built from the explicit length, and it copies the bytes before the buffer
        // goes back to the library's own release function.
        plist_to_bin(list.node(), &binary, &length);
        writeFile(folder / ("list-" + std::to_string(index) + ".bplist"), std::string(binary, length));
        plist_to_bin_free(binary);
    }
}

}  // namespace

// Without a seeds folder it prints the usage and returns 2. The fixtures are optional: with none,
// the range from argv + 2 is empty and kit.zip holds just its fixed entries.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: fuzz-seeds <seeds folder> <fixture documents...>\n";
        return 2;
    }
    const fs::path seeds = argv[1];
    // Both folders must exist before any seed is written. Existing ones are accepted, so a
    // repeated run refreshes the seeds in place.
    fs::create_directories(seeds / "fuzz_zip_extraction");
    fs::create_directories(seeds / "fuzz_property_list");
    zipSeeds(seeds / "fuzz_zip_extraction", std::vector<fs::path>(argv + 2, argv + argc));
    propertyListSeeds(seeds / "fuzz_property_list");
    return 0;
}
