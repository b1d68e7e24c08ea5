; unpack: a packed stream (sc7rom/packing.cpp states the format) written into
; VRAM as it is read. A copy reads its string back from VRAM into a small
; buffer and writes it again, so no window is kept in RAM; a copy that
; overlaps what it writes repeats its first `offset` bytes.
;
; The includer gives the input: HL walks a window of memory that ends at
; IN_END_HIGH x 100h, and `refill` (keeping BC and DE) puts HL at the start of
; the window again with the next bytes there (the next ROM bank, the next
; block of a file); and the VDP's ports and REG. Interrupts must be off.

; NEXT_BYTE: A = the input byte at HL, HL on.
NEXT_BYTE macro
        ld a, h
        cp IN_END_HIGH
        call z, refill
        ld a, (hl)
        inc hl
        endm

; unpack: the stream at HL into VRAM from A x 4000h on (a page's start).
; Out: HL past the end token. Uses every register but IX and IY.
unpack:
        ld (up_read_base + 1), a
        ld (up_write_base + 1), a
        push hl
        ld hl, 0
        call up_write_at
        pop hl
        ld de, 0                ; bytes written: the VRAM offset from the page's start
up_token:
        NEXT_BYTE
        or a
        ret z                   ; 00: the end
        jp m, up_copy
        ld b, a                 ; 01-7F: literals
        add a, e
        ld e, a
        jr nc, up_counted
        inc d
up_counted:
        ld a, h                 ; 256 input bytes or more before the window's end:
        cp IN_END_HIGH - 1      ; the whole run in one go
        jr nc, up_literal
        ld c, VDP_DATA
        otir
        jp up_token
up_literal:
        NEXT_BYTE
        out (VDP_DATA), a
        djnz up_literal
        jp up_token

up_copy:
        cp 0C0h
        jr nc, up_far
        sub 080h - 2            ; 80-BF: 2 to 65 bytes, one offset byte o
        ld b, a
        NEXT_BYTE
        push hl                 ; the input
        cpl
        ld l, a
        ld h, 0FFh              ; HL = -(o + 1)
        jr up_from
up_far:
        sub 0C0h - 3            ; C0-FF: 3 to 66 bytes, two offset bytes
        ld b, a
        NEXT_BYTE
        ld c, a
        NEXT_BYTE
        push hl
        cpl
        ld h, a
        ld a, c
        cpl
        ld l, a
        inc hl                  ; HL = -offset
up_from:                        ; B = length, HL = -offset, DE = written
        ld a, b
        ld (up_length), a
        ld a, h
        inc a
        jr nz, up_apart         ; 256 back or more
        ld a, l
        add a, b
        jr nc, up_apart
        jr nz, up_overlap       ; offset below the length
up_apart:
        add hl, de              ; the string's first byte
        call up_read_at
        ld hl, up_buffer
        ld c, VDP_DATA
        inir
        ex de, hl
        call up_write_at        ; on from the end of what is written
        ex de, hl
        ld a, (up_length)
        ld b, a
        ld hl, up_buffer
        otir
up_done:                        ; DE on by the length, the input back
        ld a, (up_length)
        add a, e
        ld e, a
        jr nc, up_next
        inc d
up_next:
        pop hl
        jp up_token

; The last `offset` bytes (fewer than the length) over and over.
up_overlap:
        push hl
        add hl, de
        call up_read_at
        pop hl
        xor a
        sub l                   ; the offset, 1 to 65
        ld (up_cycle), a
        ld b, a
        ld hl, up_buffer
        ld c, VDP_DATA
        inir
        ex de, hl
        call up_write_at
        push hl                 ; written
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
        pop de
        jr up_done

; up_read_at, up_write_at: the VDP set to read from, or write to, VRAM
; page start + HL. Keep BC, DE and HL. The page start is patched in by unpack.
up_read_at:
        ld a, h
        rlca
        rlca
        and 3
up_read_base:
        add a, 0
        out (VDP_CTRL), a
        ld a, REG + 14
        out (VDP_CTRL), a
        ld a, l
        out (VDP_CTRL), a
        ld a, h
        and 03Fh
        out (VDP_CTRL), a
        ret

up_write_at:
        ld a, h
        rlca
        rlca
        and 3
up_write_base:
        add a, 0
        out (VDP_CTRL), a
        ld a, REG + 14
        out (VDP_CTRL), a
        ld a, l
        out (VDP_CTRL), a
        ld a, h
        and 03Fh
        or 040h
        out (VDP_CTRL), a
        ret

up_length:      db 0
up_cycle:       db 0
up_buffer:      ds 66
