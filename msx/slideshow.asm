; The slideshow: many pictures, each shown by the viewer's `show` until a key
; (or, when the packer sets slide_seconds, until its time is up), then the
; next: left arrow or BS goes back one, ESC ends the show, any other key goes
; on; after the last comes the first again. Each picture brings its own
; mode_settings, so the screens may differ from one picture to the next.
;
; A picture (slides_map.asm) is read as one stream through NEXT_BYTE (unpack.asm): the
; viewer's mode_settings, its tables and first-line palettes into the RAM
; image, then its pages, packed, through unpack straight into VRAM, with the
; display off. This file is the cartridge's: the pictures stream through the
; ROM's banks, seen at 4000-7FFF.

        include "viewer.asm"
        include "slides_map.asm"

        org SLIDES_START
        jp slides_rom_start

; What the packer sets.
slide_count:    dw 1            ; pictures in the show
slide_seconds:  db 0            ; each picture's time; 0: until a key
slide_directory: dw 04000h + ROM_DIRECTORY % ROM_BANK_SIZE

MODE_SETTINGS_BYTES equ show - mode_settings
IN_END_HIGH     equ 080h            ; the pictures are read through 4000-7FFF

        include "unpack.asm"

KEY_NEXT        equ 0
KEY_PREVIOUS    equ 1
KEY_END         equ 2

slides_rom_start:
        di
        ld hl, 0
        ld (slide_at), hl
ss_picture:
        call load_slide
        call slide_fields
        ld (ms_fields), hl
        call show
        di
        call slide_key
        cp KEY_END
        jr z, ss_end
        push af
        call set_display        ; display off while the next one loads
        pop af
        ld hl, (slide_at)
        cp KEY_PREVIOUS
        jr z, ss_back
        inc hl
        ld de, (slide_count)
        or a
        sbc hl, de
        add hl, de
        jr c, ss_go
        ld hl, 0                ; after the last, the first
        jr ss_go
ss_back:
        ld a, h
        or l
        jr nz, ss_one_back
        ld hl, (slide_count)    ; before the first, the last
ss_one_back:
        dec hl
ss_go:
        ld (slide_at), hl
        jr ss_picture
ss_end:
        xor a
        ld (ASCII16_PAGE1), a   ; bank 0 again, as the BIOS found the cartridge
        jp INITXT               ; text screen with its font: VRAM held the pictures

; slide_fields: HL = fields that slide_seconds lasts at the machine's 50 or 60 Hz.
slide_fields:
        ld a, (slide_seconds)
        ld e, a
        ld d, 0
        ld hl, 0
        ld b, 50
        ld a, (RG9SAV)
        and R9_NT
        jr nz, sf_add
        ld b, 60
sf_add:
        add hl, de
        djnz sf_add
        ret

; slide_key: which key ended the picture (still down), as KEY_NEXT, KEY_PREVIOUS
; or KEY_END in A; none (the time was up) goes on.
slide_key:
        in a, (PPI_C)
        and 0F0h
        ld c, a
        or 7                    ; row 7: bit 2 ESC, bit 5 BS
        out (PPI_C), a
        in a, (PPI_ROWS)
        bit 2, a
        jr z, sk_end
        bit 5, a
        jr z, sk_previous
        ld a, c
        or 8                    ; row 8: bit 4 left arrow
        out (PPI_C), a
        in a, (PPI_ROWS)
        bit 4, a
        jr z, sk_previous
        ld a, KEY_NEXT
        ret
sk_previous:
        ld a, KEY_PREVIOUS
        ret
sk_end:
        ld a, KEY_END
        ret

; load_slide: picture (slide_at) into the RAM image and VRAM.
load_slide:
        call open_slide
        ld de, mode_settings
        ld bc, MODE_SETTINGS_BYTES
        call copy_in
        ld a, (ms_palette)
        or a
        jr z, ls_pages
        ld de, TABLE0
        ld bc, TABLE_BYTES
        call copy_in
        ld a, (ms_pages)
        dec a
        jr z, ls_palettes
        ld de, TABLE1
        ld bc, TABLE_BYTES
        call copy_in
ls_palettes:
        ld de, FIRST_PALETTES
        ld bc, 64
        call copy_in
ls_pages:
        push hl
        call set_display        ; the picture's screen with the display off
        ld bc, 3000             ; about 20 ms for the mode change
ls_settle:
        dec bc
        ld a, b
        or c
        jr nz, ls_settle
        pop hl
        xor a
        call unpack             ; page 0 at VRAM 00000
        ld a, (ms_pages)
        dec a
        ret z
        ld a, (ms_page1_at)     ; page 1 at VRAM 8000 or 10000
        jp unpack

; copy_in: BC bytes of the stream to DE.
copy_in:
        NEXT_BYTE
        ld (de), a
        inc de
        dec bc
        ld a, b
        or c
        jr nz, copy_in
        ret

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
        ret

; refill: HL at 4000h with the next bank there.
refill:
        ld h, 040h
        ld a, (slide_bank)
        inc a
        ld (slide_bank), a
        ld (ASCII16_PAGE1), a
        ret

slide_at:       dw 0
slide_bank:     db 0

SLIDES_CODE_END equ $
        if SLIDES_CODE_END > SLIDES_END
        .error "the slideshow does not fit below SLIDES_END"
        endif
        if VIEWER_END > SLIDES_START
        .error "the viewer runs into the slideshow"
        endif
