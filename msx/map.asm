; Where the picture viewer, its tables and the two pages sit, in memory, in the
; cartridge ROM and in VRAM. Included by viewer.asm and rom.asm; the build turns
; these labels into C++ constants for sc7rom, so this is their only statement.
;
; Z80 memory while the picture shows (both the cartridge and the boot disk):
;
;   A000 +----------------------+  page 0's table: paldump0 without its BLOAD header
;        | full palette (32)    |  (the second line's palette; the viewer does not
;        | 210 x change (6)     |  read it, it loads the first-line palette instead)
;   A50C +----------------------+
;   A800 +----------------------+  page 1's table: paldump1 without its header
;   AD0C +----------------------+
;   B000 +----------------------+  first-line palettes: field 0, then field 1,
;        | 2 x 16 x 2 bytes     |  each 16 registers of red*16+blue, green
;   B040 +----------------------+  viewer code: B040 show, B043 rom_start, then
;        |                      |  mode_settings, the screen's VDP values
;        |                      |  (one page: no table 1; SCREEN 8: no tables and
;        |                      |  no palettes, zeros in their place)
;        | viewer.asm           |
;   B800 +----------------------+  end of what the viewer uses
;
; Cartridge ROM, ASCII16 mapper, 8 banks of 16 KB (128 KB):
;
;   bank 0  0000 header "AB" and boot (rom.asm), seen at 4000 at power-on
;           0100 the RAM image A000-B7FF above, copied to RAM by the boot
;   bank 1  4000 FF FF: no cartridge header where the boot puts bank 1 in page 2
;           4002 page 0's picture lines, then page 1's when interlaced, one
;   ...          stream through banks 1 to 7; the rest is FF. A page is
;   bank 7       212 x 256 bytes in SCREEN 7 and 8, 212 x 128 in SCREEN 5 and 6
;
; VRAM (interlaced: even/odd pages shown in turn, page 0 in the even field):
;
;   SCREEN 7, 8: 00000-0D3FF page 0 (picture lines 0, 2, 4, ...), 10000-1D3FF page 1
;   SCREEN 5, 6: 00000-069FF page 0, 08000-0E9FF page 1
;   SCREEN 2, 4: 00000-037FF the tile tables, one page (its 3800h bytes in the ROM)
;   (BASIC's copy of the palette, FA80 or 7680, is not written: the viewer
;   loads each line's palette itself)

TABLE0          equ 0A000h      ; body of paldump0
TABLE1          equ 0A800h      ; body of paldump1
FIRST_PALETTES  equ 0B000h      ; 64 bytes
VIEWER_START    equ 0B040h      ; jp show
VIEWER_ROM_START equ 0B043h     ; jp rom_start
RAM_IMAGE_START equ 0A000h
RAM_IMAGE_END   equ 0B800h      ; first address past the image
RAM_IMAGE_SIZE  equ RAM_IMAGE_END - RAM_IMAGE_START

ROM_BANK_SIZE   equ 04000h
ROM_BANKS       equ 8
ROM_RAM_IMAGE   equ 00100h      ; offset of the RAM image in the ROM (bank 0)
ROM_PAGES       equ 04002h      ; offset of page 0 in the ROM; page 1 follows it
PAGE_BYTES      equ 212 * 256   ; the largest page's picture bytes (SCREEN 7 and 8)
TABLE_BYTES     equ 32 + 210 * 6
RECORDS         equ 210         ; change records per field
