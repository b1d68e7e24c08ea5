# Turns the assembled viewer and boot (GEN/viewer.bin, GEN/rom.bin) and their
# symbol tables into GEN/viewer_image.h and .cpp.
function(symbols sym namespace out)
  file(STRINGS ${sym} lines)
  set(text "namespace ${namespace} {\n")
  foreach(line ${lines})
    if(line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)[ \t]+EQU[ \t]+([0-9A-Fa-f]+)H$")
      set(text "${text}constexpr uint32_t ${CMAKE_MATCH_1} = 0x${CMAKE_MATCH_2};\n")
    endif()
  endforeach()
  set(${out} "${text}}  // namespace ${namespace}\n" PARENT_SCOPE)
endfunction()

function(bytes bin out)
  file(READ ${bin} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

symbols(${GEN}/viewer.sym viewer_sym viewer_text)
symbols(${GEN}/rom.sym boot_sym boot_text)
bytes(${GEN}/viewer.bin viewer_bytes)
bytes(${GEN}/rom.bin boot_bytes)
symbols(${GEN}/slideshow.sym slides_sym slides_text)
symbols(${GEN}/slides_rom.sym slides_boot_sym slides_boot_text)
bytes(${GEN}/slideshow.bin slides_bytes)
bytes(${GEN}/slides_rom.bin slides_boot_bytes)
symbols(${GEN}/slides_disk.sym slides_disk_sym slides_disk_text)
symbols(${GEN}/view_com.sym view_com_sym view_com_text)
bytes(${GEN}/slides_disk.bin slides_disk_bytes)
bytes(${GEN}/view_com.bin view_com_bytes)

file(WRITE ${GEN}/viewer_image.h
"// Made by the build from msx/viewer.asm and msx/rom.asm (msx/embed.cmake); do not edit.
// The labels of both, map.asm's among them, and the assembled bytes.
#pragma once

#include <cstdint>
#include <span>

${viewer_text}
${boot_text}
${slides_text}
${slides_boot_text}
${slides_disk_text}
${view_com_text}
// The viewer, to be placed at viewer_sym::VIEWER_START.
std::span<const uint8_t> msx_viewer_code();
// The cartridge's header and boot, the first bytes of ROM bank 0.
std::span<const uint8_t> msx_boot_code();
// The viewer with the slideshow after it (msx/slideshow.asm), from viewer_sym::VIEWER_START on.
std::span<const uint8_t> msx_slides_code();
// The slideshow cartridge's header and boot, the first bytes of its bank 0.
std::span<const uint8_t> msx_slides_boot_code();
// The viewer with the disk's slideshow after it (msx/slides_disk.asm), from viewer_sym::VIEWER_START on.
std::span<const uint8_t> msx_slides_disk_code();
// VIEW.COM's start (msx/view_com.asm), which the disk's slideshow image follows.
std::span<const uint8_t> msx_view_com_code();
")
file(WRITE ${GEN}/viewer_image.cpp
"// Made by the build from msx/viewer.asm and msx/rom.asm; do not edit.
#include \"msx/viewer_image.h\"

namespace {
const uint8_t VIEWER[] = {${viewer_bytes}};
const uint8_t BOOT[] = {${boot_bytes}};
const uint8_t SLIDES[] = {${slides_bytes}};
const uint8_t SLIDES_BOOT[] = {${slides_boot_bytes}};
const uint8_t SLIDES_DISK[] = {${slides_disk_bytes}};
const uint8_t VIEW_COM[] = {${view_com_bytes}};
}  // namespace

std::span<const uint8_t> msx_viewer_code() { return VIEWER; }
std::span<const uint8_t> msx_boot_code() { return BOOT; }
std::span<const uint8_t> msx_slides_code() { return SLIDES; }
std::span<const uint8_t> msx_slides_boot_code() { return SLIDES_BOOT; }
std::span<const uint8_t> msx_slides_disk_code() { return SLIDES_DISK; }
std::span<const uint8_t> msx_view_com_code() { return VIEW_COM; }
")
