; The slideshow on a disk: slides_show.asm's show with each picture read from
; its own file (NAME.SLD, the record of slides_map.asm) through the BDOS, a
; block at a time, into a buffer at 9000-9FFF. Two ways in:
;   B800 from Disk BASIC (AUTOEXEC.BAS: BLOAD"SLIDES.BIN", then USR), the
;        BDOS at F37Dh; returns to BASIC, which puts its text screen back;
;   B803 from VIEW.COM under MSX-DOS (view_com.asm has copied this image
;        here), the BDOS at 0005h; `VIEW HOLIDAY` shows HOLIDAY.SLD alone,
;        `VIEW` the whole show; back at the prompt with the text screen.
; A picture that cannot be opened ends the show, and MSX-DOS, or the BASIC
; loader from slide_missing and slide_fcb, says which.

        include "viewer.asm"
        include "slides_map.asm"

BASIC_BDOS      equ 0F37Dh
DOS_BDOS        equ 00005h
DOS_FCB         equ 0005Ch      ; MSX-DOS puts the command line's first name here
F_OPEN          equ 00Fh
F_CLOSE         equ 010h
F_PRINT         equ 009h
F_SET_DTA       equ 01Ah
F_BLOCK_READ    equ 027h
SLIDE_BUFFER    equ 09000h
IN_END_HIGH     equ 0A0h        ; the buffer ends at A000h
SLIDE_BUFFER_BYTES equ IN_END_HIGH * 256 - SLIDE_BUFFER

        org SLIDES_START
        jp slides_basic_start
        jp slides_dos_start

; What the packer sets.
slide_count:    dw 1            ; pictures in the show; their names at slide_names
slide_seconds:  db 0            ; each picture's time; 0: until a key

        include "slides_show.asm"

slides_basic_start:
        ld hl, BASIC_BDOS
        ld (bdos + 1), hl
        di
        call run_show
        sbc a, a                ; FFh when a picture could not be opened:
        ld (slide_missing), a   ; the loader says which (slide_fcb)
        ei
        ret

slides_dos_start:
        ld (dos_stack), sp
        ld hl, DOS_BDOS
        ld (bdos + 1), hl
        ld a, (DOS_FCB + 1)
        cp ' '
        jr z, sd_show           ; no name: the whole show
        ld hl, DOS_FCB + 1      ; NAME: NAME.SLD alone, on the drive named
        ld de, slide_names
        ld bc, 8
        ldir
        ld hl, slide_extension
        ld bc, 3
        ldir
        ld hl, 1
        ld (slide_count), hl
        ld a, (DOS_FCB)
        ld (slide_drive), a
sd_show:
        di
        call run_show
        push af
        ld iy, (EXPTBL - 1)     ; the text screen through the main ROM's INITXT
        ld ix, INITXT
        call CALSLT
        ei
        pop af
        jr nc, sd_back
        ld de, not_found
        ld c, F_PRINT
        call DOS_BDOS
        ld hl, slide_fcb + 1    ; NAME.EXT of the picture
        ld b, 11
sd_name:
        ld e, (hl)
        inc hl
        push hl
        push bc
        ld c, 2                 ; console output
        call DOS_BDOS
        pop bc
        pop hl
        djnz sd_name
        ld de, end_of_line
        ld c, F_PRINT
        call DOS_BDOS
sd_back:
        ld sp, (dos_stack)
        ret

; open_slide: the file of picture slide_at open, HL at the end of the buffer
; so that the first byte reads the first block; carry when it is not there.
open_slide:
        ld hl, (slide_at)
        ld d, h
        ld e, l
        add hl, hl
        add hl, hl
        add hl, de
        add hl, hl
        add hl, de              ; 11 x slide_at
        ld de, slide_names
        add hl, de
        ld de, slide_fcb + 1
        ld bc, 11
        ldir
        ld hl, slide_fcb + 12
        ld b, FCB_BYTES - 12
os_zero:
        ld (hl), 0
        inc hl
        djnz os_zero
        ld a, (slide_drive)
        ld (slide_fcb), a
        ld de, slide_fcb
        ld c, F_OPEN
        call bdos
        di
        inc a                   ; FFh: not there
        scf
        ret z
        ld hl, 1
        ld (slide_fcb + 14), hl ; records of one byte
        dec hl
        ld (slide_fcb + 33), hl ; from the first
        ld (slide_fcb + 35), hl
        ld hl, IN_END_HIGH * 256
        or a
        ret

; close_slide: the file closed. No carry.
close_slide:
        ld de, slide_fcb
        ld c, F_CLOSE
        call bdos
        di
        or a
        ret

; refill: the next block of the file in the buffer, HL at its start.
refill:
        push bc
        push de
        ld de, SLIDE_BUFFER
        ld c, F_SET_DTA
        call bdos
        ld de, slide_fcb
        ld hl, SLIDE_BUFFER_BYTES
        ld c, F_BLOCK_READ
        call bdos
        di
        pop de
        pop bc
        ld hl, SLIDE_BUFFER
        ret

bdos:           jp 0            ; F37Dh or 0005h
dos_stack:      dw 0
slide_missing:  db 0            ; FFh: the picture in slide_fcb could not be opened
slide_drive:    db 0            ; 0: the current drive
slide_extension: db "SLD"
not_found:      db "VIEW: cannot open $"
end_of_line:    db 13, 10, "$"
FCB_BYTES       equ 37
slide_fcb:      ds FCB_BYTES
slide_names:                    ; the packer puts 11 bytes a picture here (NAME    SLD)

SLIDES_CODE_END equ $
        if SLIDES_CODE_END > SLIDES_END
        .error "the slideshow does not fit below SLIDES_END"
        endif
        if VIEWER_END > SLIDES_START
        .error "the viewer runs into the slideshow"
        endif
