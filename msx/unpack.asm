; unpack: a packed stream (sc7rom/packing.cpp states the format) written into
; VRAM as it is read. A copy reads its string back from VRAM into a small
; buffer and writes it again, so no window is kept in RAM; a copy that
; overlaps what it writes repeats its first `offset` bytes.
;
; The includer gives get_byte (A = the byte at HL, HL on to the next, across
; ROM banks or file blocks; keeps BC and DE) and the VDP's ports and REG.
; Interrupts must be off.

; unpack: the stream at HL into VRAM from A x 4000h on (a page's start).
; Out: HL past the end token. Uses every register but IX and IY.
unpack:
        ld (up_base), a
        push hl
        ld hl, 0
        ld b, 040h
        call up_vram_at
        pop hl
        ld de, 0                ; bytes written, VRAM offset from the page's start
up_token:
        call get_byte
        or a
        ret z                   ; 00: the end
        jp m, up_copy
        ld b, a                 ; 01-7F: literals
        ld a, e
        add a, b
        ld e, a
        jr nc, up_counted
        inc d
up_counted:
        ld a, (in_end)          ; at least 256 input bytes before the window's end:
        dec a                   ; the whole run in one go
        cp h
        jr z, up_literal
        ld c, VDP_DATA
        otir
        jr up_token
up_literal:
        call get_byte
        out (VDP_DATA), a
        djnz up_literal
        jr up_token

up_copy:
        cp 0C0h
        jr nc, up_far
        sub 080h - 2            ; 80-BF: 2 to 65 bytes, one offset byte
        ld b, a
        call get_byte
        push hl                 ; the input
        ld l, a
        ld h, 0
        inc hl                  ; 1 to 256 back
        jr up_from
up_far:
        sub 0C0h - 3            ; C0-FF: 3 to 66 bytes, two offset bytes
        ld b, a
        call get_byte
        ld c, a
        call get_byte
        push hl
        ld h, a
        ld l, c
up_from:                        ; B = length, HL = offset, DE = written
        ld a, b
        ld (up_length), a
        ld a, h
        or a
        jr nz, up_whole
        ld a, l
        cp b
        jr c, up_cycle_set      ; offset below the length: its bytes repeat
up_whole:
        ld a, b
up_cycle_set:
        ld (up_cycle), a
        push de
        ex de, hl
        or a
        sbc hl, de              ; the string's first byte
        ld b, 0
        call up_vram_at         ; read from there
        ld a, (up_cycle)
        ld b, a
        ld hl, up_buffer
        ld c, VDP_DATA
        inir
        pop hl
        push hl
        ld b, 040h
        call up_vram_at         ; write from the end of what is written
        ld a, (up_length)
        ld d, a                 ; bytes still to write
up_round:
        ld hl, up_buffer
        ld a, (up_cycle)
        cp d
        jr c, up_round_whole
        ld a, d
up_round_whole:
        ld b, a
        ld e, a
        otir
        ld a, d
        sub e
        ld d, a
        jr nz, up_round
        pop hl                  ; written before the copy
        ld a, (up_length)
        ld e, a
        ld d, 0
        add hl, de
        ex de, hl
        pop hl                  ; the input
        jp up_token

; up_vram_at: the VDP set to VRAM (up_base) x 4000h + HL, to write (B = 40h) or
; to read (B = 0). Keeps BC, DE and HL.
up_vram_at:
        ld a, h
        rlca
        rlca
        and 3
        push hl
        ld hl, up_base
        add a, (hl)
        pop hl
        out (VDP_CTRL), a
        ld a, REG + 14
        out (VDP_CTRL), a
        ld a, l
        out (VDP_CTRL), a
        ld a, h
        and 03Fh
        or b
        out (VDP_CTRL), a
        ret

up_base:        db 0
up_length:      db 0
up_cycle:       db 0
up_buffer:      ds 66
