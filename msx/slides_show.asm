; The show itself, shared by the cartridge (slideshow.asm) and the disk
; (slides_disk.asm): each picture shown by the viewer's `show` until a key (or,
; when the packer sets slide_seconds, until its time is up), then the next:
; left arrow or BS goes back one, ESC ends the show, any other key goes on;
; after the last comes the first again. Each picture brings its own
; mode_settings, so the screens may differ from one picture to the next.
;
; A picture (slides_map.asm) is one stream read through NEXT_BYTE
; (unpack.asm): the viewer's mode_settings, its tables and first-line palettes
; into the viewer's RAM image, then its pages, packed, through unpack straight
; into VRAM, with the display off.
;
; The includer gives slide_count and slide_seconds, IN_END_HIGH and refill
; (unpack.asm), open_slide (HL at the start of picture slide_at, carry when it
; cannot be had) and close_slide.

MODE_SETTINGS_BYTES equ mode_settings_end - mode_settings
YJK_BIT         equ 008h        ; R#25: YJK
KEY_NEXT        equ 0
KEY_PREVIOUS    equ 1
KEY_END         equ 2

        include "unpack.asm"

; run_show: the pictures from the first on until ESC. Returns with the display
; as the viewer leaves it (the BIOS's), a turbo R's CPU mode again, no key down
; and interrupts on; carry when a picture could not be opened. A turbo R shows
; the whole show with its Z80 (the viewer's clock measure runs in set_display).
run_show:
        ld hl, 0
        ld (slide_at), hl
        di
        call to_z80
rs_picture:
        call load_slide
        jr c, rs_missing
        call slide_fields
        ld (ms_fields), hl
        call motors_off         ; a disk's motors stop before interrupts go off
        di
        call show_prepared      ; returns with the key still down
        di
        call slide_key
        cp KEY_END
        jp z, finish            ; no carry
        push af
        call set_display        ; display off while the next one loads
        pop af
        ld hl, (slide_at)
        cp KEY_PREVIOUS
        jr z, rs_back
        inc hl
        ld de, (slide_count)
        or a
        sbc hl, de
        add hl, de
        jr c, rs_go
        ld hl, 0                ; after the last, the first
        jr rs_go
rs_back:
        ld a, h
        or l
        jr nz, rs_one_back
        ld hl, (slide_count)    ; before the first, the last
rs_one_back:
        dec hl
rs_go:
        ld (slide_at), hl
        jr rs_picture
rs_missing:
        or a
        jr nz, rs_cannot
        call restore_display    ; the BIOS's screen again, as after a picture
        call finish
        scf
        ret
rs_cannot:
        call restore_cpu
        jp cannot_show          ; this machine cannot show the picture's screen; no carry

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

; load_slide: picture (slide_at) into the RAM image and VRAM; carry when it
; cannot be opened (A = 0) or the machine cannot show its screen (A = 1, the
; VDP untouched, as an MSX1's must be).
load_slide:
        call open_slide
        ld a, 0
        ret c
        ld de, mode_settings
        ld bc, MODE_SETTINGS_BYTES
        call copy_in
        ld a, (ms_palette)
        or a
        jr z, ls_no_tables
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
        jr ls_pages
ls_no_tables:
        ld a, (ms_r25)          ; a YJK screen's border is register 0 of its first palettes
        and YJK_BIT
        jr nz, ls_palettes
ls_pages:
        call screen_fits
        jr nz, ls_cannot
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
        jp z, close_slide
        ld a, (ms_page1_at)     ; page 1 at VRAM 8000 or 10000
        call unpack
        jp close_slide          ; no carry
ls_cannot:
        call close_slide
        ld a, 1
        scf
        ret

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

slide_at:       dw 0
