// The boot disk image, written here byte by byte: a 720 KB double-sided MSX
// disk (FAT12, media F9h) or a 360 KB single-sided one (80 tracks of 9 sectors
// on one side, media F8h), whose boot sector hands over to Disk BASIC, so that
// AUTOEXEC.BAS runs. Plain code on bytes, without files or processes, and the
// same files always give the same image (no serial number, fixed dates).
#include <algorithm>
#include <array>
#include <cstring>
#include <set>

#include "sc7rom/sc7rom.h"

namespace {

constexpr size_t SECTOR = 512;
constexpr size_t SECTORS_PER_CLUSTER = 2;
constexpr size_t CLUSTER = SECTOR * SECTORS_PER_CLUSTER;
constexpr size_t FATS = 2;
constexpr size_t ROOT_ENTRIES = 112;
constexpr size_t ENTRY = 32;
constexpr size_t FIRST_FAT = 1;  // sector 0 is the boot sector
constexpr size_t SECTORS_PER_TRACK = 9;

// What differs between the two disks: sides (80 tracks each), FAT length, media byte.
struct Geometry {
    size_t sides;
    size_t fat_sectors;
    uint8_t media;
    size_t sectors() const { return 80 * sides * SECTORS_PER_TRACK; }
    size_t first_root() const { return FIRST_FAT + FATS * fat_sectors; }
    size_t first_data() const { return first_root() + ROOT_ENTRIES * ENTRY / SECTOR; }
    size_t clusters() const { return (sectors() - first_data()) / SECTORS_PER_CLUSTER; }  // numbered from 2
};

Geometry geometry(DiskSize size) {
    return size == DiskSize::SingleSided360 ? Geometry{1, 2, 0xF8} : Geometry{2, 3, 0xF9};
}
constexpr uint16_t END_OF_CHAIN = 0xFFF;
// 1 January 2000, 00:00, in the FAT's packing: (year - 1980) << 9 | month << 5 | day.
constexpr uint16_t FILE_DATE = (2000 - 1980) << 9 | 1 << 5 | 1;
constexpr uint16_t FILE_TIME = 0;
constexpr uint8_t ARCHIVE = 0x20;

void put16(MsxBytes& image, size_t at, uint32_t value) {
    image[at] = static_cast<uint8_t>(value);
    image[at + 1] = static_cast<uint8_t>(value >> 8);
}

void put32(MsxBytes& image, size_t at, uint32_t value) {
    put16(image, at, value & 0xFFFF);
    put16(image, at + 2, value >> 16);
}

// The disk ROM reads sector 0 to C000h and calls C01Eh twice: at its start
// with carry reset, then with carry set to boot. A first byte of EBh marks the
// sector as having boot code; the jump itself is never taken (EB FE is jr $).
// The code at 1Eh returns from the first call; on the second there is no
// MSX-DOS to load, so it goes to 4022h, the disk ROM's start of Disk BASIC, as
// an MSX-DOS boot sector does when MSXDOS.SYS is missing; Disk BASIC then runs
// AUTOEXEC.BAS.
constexpr uint8_t BOOT_CODE[] = {
    0xD0,              // ret nc
    0xC3, 0x22, 0x40,  // jp 4022h
};

void write_boot_sector(MsxBytes& image, const Geometry& disk) {
    const uint8_t jump[] = {0xEB, 0xFE, 0x90};
    std::memcpy(&image[0], jump, sizeof jump);
    std::memcpy(&image[3], "SC7 MSX2", 8);  // OEM name
    put16(image, 0x0B, SECTOR);
    image[0x0D] = SECTORS_PER_CLUSTER;
    put16(image, 0x0E, FIRST_FAT);  // reserved sectors
    image[0x10] = FATS;
    put16(image, 0x11, ROOT_ENTRIES);
    put16(image, 0x13, static_cast<uint32_t>(disk.sectors()));
    image[0x15] = disk.media;
    put16(image, 0x16, static_cast<uint32_t>(disk.fat_sectors));
    put16(image, 0x18, SECTORS_PER_TRACK);
    put16(image, 0x1A, static_cast<uint32_t>(disk.sides));
    put16(image, 0x1C, 0);  // hidden sectors
    std::memcpy(&image[0x1E], BOOT_CODE, sizeof BOOT_CODE);
}

// FAT12: two entries in three bytes, in every copy of the FAT.
void set_fat_entry(MsxBytes& image, const Geometry& disk, size_t cluster, uint16_t value) {
    for (size_t copy = 0; copy < FATS; ++copy) {
        const size_t at = (FIRST_FAT + copy * disk.fat_sectors) * SECTOR + cluster * 3 / 2;
        if (cluster % 2 == 0) {
            image[at] = static_cast<uint8_t>(value);
            image[at + 1] = static_cast<uint8_t>((image[at + 1] & 0xF0) | (value >> 8 & 0x0F));
        } else {
            image[at] = static_cast<uint8_t>((image[at] & 0x0F) | (value << 4 & 0xF0));
            image[at + 1] = static_cast<uint8_t>(value >> 4);
        }
    }
}

bool name_character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

// NAME.EXT (upper case, 1 to 8 and 0 to 3 characters) as the directory's 11 bytes.
std::optional<std::array<char, 11>> directory_name(const std::string& name) {
    const size_t dot = name.find('.');
    const std::string stem = name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (stem.empty() || stem.size() > 8 || extension.size() > 3) return std::nullopt;
    for (char c : stem + extension)
        if (!name_character(c)) return std::nullopt;
    std::array<char, 11> field;
    field.fill(' ');
    std::memcpy(field.data(), stem.data(), stem.size());
    std::memcpy(field.data() + 8, extension.data(), extension.size());
    return field;
}

Status refusal(const std::vector<DiskFile>& files, const Geometry& disk) {
    const size_t CLUSTERS = disk.clusters();
    if (files.size() > ROOT_ENTRIES)
        return Failure{"", std::to_string(files.size()) + " files do not fit the disk's " + std::to_string(ROOT_ENTRIES) +
                               " directory entries"};
    std::set<std::array<char, 11>> names;
    size_t clusters = 0;
    for (const DiskFile& file : files) {
        const auto name = directory_name(file.name);
        if (!name) return Failure{"", "'" + file.name + "' is not an MSX-DOS name (NAME.EXT, upper case)"};
        if (!names.insert(*name).second) return Failure{"", "'" + file.name + "' is on the disk twice"};
        if (file.bytes.size() > CLUSTERS * CLUSTER)
            return Failure{"", file.name + " (" + std::to_string(file.bytes.size()) + " bytes) does not fit the disk"};
        clusters += (file.bytes.size() + CLUSTER - 1) / CLUSTER;
    }
    if (clusters > CLUSTERS)
        return Failure{"", "the files need " + std::to_string(clusters * CLUSTER) + " bytes; the disk holds " +
                               std::to_string(CLUSTERS * CLUSTER)};
    return {};
}

// One file's bytes from `first` on, cluster after cluster, its chain and its directory entry.
size_t place_file(MsxBytes& image, const Geometry& disk, const DiskFile& file, size_t index, size_t first) {
    const size_t count = (file.bytes.size() + CLUSTER - 1) / CLUSTER;
    for (size_t k = 0; k < count; ++k) {
        const size_t cluster = first + k;
        const size_t from = k * CLUSTER;
        const size_t length = std::min(CLUSTER, file.bytes.size() - from);
        std::memcpy(&image[(disk.first_data() + (cluster - 2) * SECTORS_PER_CLUSTER) * SECTOR], file.bytes.data() + from, length);
        set_fat_entry(image, disk, cluster, k + 1 == count ? END_OF_CHAIN : static_cast<uint16_t>(cluster + 1));
    }
    const size_t entry = disk.first_root() * SECTOR + index * ENTRY;
    const auto name = directory_name(file.name);  // checked by refusal()
    std::memcpy(&image[entry], name->data(), name->size());
    image[entry + 11] = ARCHIVE;
    put16(image, entry + 22, FILE_TIME);
    put16(image, entry + 24, FILE_DATE);
    put16(image, entry + 26, count == 0 ? 0 : static_cast<uint32_t>(first));
    put32(image, entry + 28, static_cast<uint32_t>(file.bytes.size()));
    return first + count;
}

}  // namespace

Status disk_image(const std::vector<DiskFile>& files, MsxBytes& image, DiskSize size) {
    const Geometry disk = geometry(size);
    if (Status refused = refusal(files, disk); !refused.ok()) return refused;
    image.assign(disk.sectors() * SECTOR, 0);
    write_boot_sector(image, disk);
    set_fat_entry(image, disk, 0, static_cast<uint16_t>(0xF00 | disk.media));
    set_fat_entry(image, disk, 1, 0xFFF);
    size_t next = 2;
    for (size_t index = 0; index < files.size(); ++index) next = place_file(image, disk, files[index], index, next);
    return {};
}
