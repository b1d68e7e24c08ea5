// Writing the results whole or not at all: a temporary name beside the target,
// then a rename. The disk image itself is made in memory (disk_image.cpp).
#include <string>

#include "common/platform/output_files.h"
#include "sc7rom/sc7rom.h"

Status write_file_replacing(const std::string& path, const MsxBytes& bytes) {
    std::string error;
    if (write_whole_file(path, bytes, error)) return {};
    return Failure{path, "cannot write (" + error + ")"};
}

Status write_disk_image(const std::string& path, const std::vector<DiskFile>& files, DiskSize size) {
    MsxBytes image;
    if (Status made = disk_image(files, image, size); !made.ok()) return failure_under(path, made.failure());
    return write_file_replacing(path, image);
}
