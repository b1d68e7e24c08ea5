; The cartridge's header and boot: the first bytes of bank 0 of the ASCII16 ROM
; that sc7rom packs (map.asm shows the whole ROM). The BIOS calls INIT with the
; cartridge in page 1 only; INIT copies the RAM image (tables, first-line
; palettes, viewer) to A000 and lets the viewer do the rest from RAM, since the
; pages' banks are switched in page 1, under the code that reads them.

        include "map.asm"

        org 04000h
        db "AB"                 ; cartridge ID
        dw init                 ; INIT
        dw 0                    ; STATEMENT
        dw 0                    ; DEVICE
        dw 0                    ; TEXT
        ds 6, 0                 ; reserved

init:
        di
        ld a, 1                 ; page 2 away from bank 0, so that the BIOS does not
        ld (07000h), a          ; find this header there too and start it twice
        ld hl, 04000h + ROM_RAM_IMAGE
        ld de, RAM_IMAGE_START
        ld bc, RAM_IMAGE_SIZE
        ldir
        jp VIEWER_ROM_START     ; returns to the BIOS when a key ends the picture

BOOT_END        equ $
        if BOOT_END > 04000h + ROM_RAM_IMAGE
        .error "the boot code runs into the RAM image"
        endif
