; The slideshow cartridge: slides_show.asm's show with the pictures streamed
; through the ROM's banks, seen at 4000-7FFF; its directory in bank 0 says
; where each picture starts (slides_map.asm).

        include "viewer.asm"
        include "slides_map.asm"

        org SLIDES_START
        jp slides_rom_start

; What the packer sets.
slide_count:    dw 1            ; pictures in the show
slide_seconds:  db 0            ; each picture's time; 0: until a key
slide_directory: dw 04000h + ROM_DIRECTORY % ROM_BANK_SIZE

IN_END_HIGH     equ 080h        ; the pictures are read through 4000-7FFF

        include "slides_show.asm"

; slides_rom_start: from the boot, bank 0 in page 1; the show, then back to
; the BIOS with its text screen.
slides_rom_start:
        di
        call run_show
        xor a
        ld (ASCII16_PAGE1), a   ; bank 0 again, as the BIOS found the cartridge
        jp INITXT               ; text screen with its font: VRAM held the pictures

; open_slide: HL at the start of picture (slide_at), its bank selected.
open_slide:
        xor a
        ld (ASCII16_PAGE1), a   ; the directory is in bank 0
        ld hl, (slide_at)
        ld d, h
        ld e, l
        add hl, hl
        add hl, de
        ld de, (slide_directory)
        add hl, de
        ld a, (hl)
        inc hl
        ld e, (hl)
        inc hl
        ld d, (hl)
        ld (slide_bank), a
        ld (ASCII16_PAGE1), a
        ex de, hl
        or a                    ; no carry: a ROM's picture is always there
        ret

; refill: HL at 4000h with the next bank there.
refill:
        ld h, 040h
        ld a, (slide_bank)
        inc a
        ld (slide_bank), a
        ld (ASCII16_PAGE1), a
        ret

; close_slide: nothing to close in a ROM.
close_slide:
        or a
        ret

slide_bank:     db 0

SLIDES_CODE_END equ $
        if SLIDES_CODE_END > SLIDES_END
        .error "the slideshow does not fit below SLIDES_END"
        endif
        if VIEWER_END > SLIDES_START
        .error "the viewer runs into the slideshow"
        endif
