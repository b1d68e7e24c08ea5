; The slideshow cartridge's header and boot, the first bytes of bank 0 of the
; ASCII16 MegaROM that sc7rom packs (slides_map.asm shows the whole ROM).
; INIT copies the slideshow's RAM image to A000 and starts it there.

        include "map.asm"
        include "slides_map.asm"

        org 04000h
        db "AB"                 ; cartridge ID
        dw init                 ; INIT
        dw 0                    ; STATEMENT
        dw 0                    ; DEVICE
        dw 0                    ; TEXT
        ds 6, 0                 ; reserved

init:
        di
        ld a, 1                 ; page 2 away from bank 0: a bank without "AB"
page2_bank      equ $ - 1       ; (the packer sets it)
        ld (07000h), a
        ld hl, 04000h + ROM_RAM_IMAGE
        ld de, RAM_IMAGE_START
        ld bc, SLIDES_IMAGE_SIZE
        ldir
        jp SLIDES_START         ; returns to the BIOS when the show ends

BOOT_END        equ $
        if BOOT_END > 04000h + ROM_RAM_IMAGE
        .error "the boot code runs into the RAM image"
        endif
