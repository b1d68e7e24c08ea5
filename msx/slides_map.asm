; Where the slideshow sits, beside map.asm's viewer: its code right after the
; viewer's RAM image, and in the slideshow cartridge (ASCII16 MegaROM):
;
;   A000 +----------------------+  the viewer's RAM image (map.asm): tables,
;        | viewer               |  first-line palettes and viewer, filled in
;   B800 +----------------------+  for each picture as it comes
;        | slideshow.asm        |  the show: which picture, its loading, the keys
;   C000 +----------------------+
;
;   bank 0  0000 header "AB" and boot (slides_rom.asm)
;           0100 the RAM image A000-BFFF above, copied to RAM by the boot
;           2100 the directory: per picture its bank and address (4000-7FFF)
;                then the pictures, one stream through the banks; each:
;                  mode_settings of the viewer (mode_settings_end - mode_settings bytes)
;                  palette screens: table 0, table 1 (interlaced), the
;                  first-line palettes (64 bytes), as map.asm places them
;                  page 0 packed, page 1 packed (interlaced)
;   bank n  seen at 4000-7FFF after a write of n to 6000h; the boot puts a
;           bank that does not start with "AB" in page 2 (its number is
;           patched into the boot), so that the BIOS does not start it twice

SLIDES_START    equ RAM_IMAGE_END   ; right after the viewer
SLIDES_END      equ 0C000h
SLIDES_IMAGE_SIZE equ SLIDES_END - RAM_IMAGE_START
ROM_DIRECTORY   equ ROM_RAM_IMAGE + SLIDES_IMAGE_SIZE
DIRECTORY_ENTRY equ 3
ROM_MAX_BANKS   equ 256             ; the mapper's bank register is 8 bits
