; The picture viewer: shows a picture of SCREEN 5, 6, 7 or 8, one page of 212
; lines or two interlaced pages, with each line's own palette (SCREEN 8: its
; fixed colours) until a key is pressed. map.asm says where everything sits;
; the packer sets the screen's VDP values in mode_settings below.
;
; Per field, with interrupts off and status register 2 selected for polling:
;   - wait for the start of the vertical blanking; the even/odd bit still names
;     the field just shown, so the coming field is the other one;
;   - load the coming field's first-line palette (16 registers), look at the keys;
;   - wait for the end of the vertical blanking, which comes one line above the
;     picture, and let that line go by;
;   - at the end of every field line n (n = 0..209) write the change record of
;     field line n + 2: the writes land in the horizontal blanking and in line
;     n + 1, which does not use the two registers they change.
; Lines 0 and 1 of a field both show with the first-line palette: it is the
; second line's palette with the first line's own colours in the registers that
; the second line does not use.

        include "map.asm"

VDP_DATA        equ 098h
VDP_CTRL        equ 099h        ; register writes, status reads
VDP_PAL         equ 09Ah
PPI_ROWS        equ 0A9h        ; keyboard row, a key down reads 0
PPI_C           equ 0AAh        ; low 4 bits select the keyboard row
KEY_ROWS        equ 11          ; rows 0-10, keypad included

REG             equ 080h        ; second byte of a register write: 80h + register

; The BIOS's copies of the VDP registers (MSX2 system area).
RG0SAV          equ 0F3DFh      ; R#0 to R#7
RG8SAV          equ 0FFE7h      ; R#8 to R#23
RG9SAV          equ 0FFE8h
RG23SAV         equ 0FFF6h
RG25SAV         equ 0FFFAh      ; R#25 (MSX2+)
MSXVER          equ 0002Dh      ; in the BIOS: 0 MSX1, 1 MSX2, 2 MSX2+, 3 turbo R

S2_EO           equ 002h        ; status register 2: field just shown / being shown
S2_HR           equ 020h        ; horizontal blanking
S2_VR           equ 040h        ; vertical blanking
R9_NT           equ 002h        ; R#9: 50 Hz

; The per-line writes only need the horizontal blanking, and a line is 1368 VDP
; cycles (228 Z80 cycles) in every bitmap screen, so one loop serves them all.

        org VIEWER_START
        jp show
        jp rom_start

; What the packer sets for the screen (sc7rom/images.cpp); SCREEN 7 interlaced here.
mode_settings:
ms_r0:          db 00Ah         ; R#0: the screen's mode bits
ms_r2:          db 03Fh         ; R#2: page 1 (both fields) or page 0 (one page)
ms_r7:          db 000h         ; R#7: border; register 0, or SCREEN 8's colour byte
ms_r9:          db 08Ch         ; R#9 less NT: 212 lines, interlace and even/odd in turn
ms_pages:       db 2            ; 1 or 2 pages, each its table
ms_palette:     db 1            ; 0: SCREEN 8, no palette and no tables
ms_page1_at:    db 4            ; page 1's VRAM address / 4000h
ms_page_bytes:  dw PAGE_BYTES   ; picture bytes of one page
ms_r25:         db 0            ; R#25 on an MSX2+: YJK and YAE bits of the screen
ms_machine:     db 1            ; least MSX version (002Dh) that shows the screen

; show: the picture until a key goes down, then the display as the BIOS had it.
; Called from BASIC (DEFUSR) or from rom_start; returns with interrupts on.
show:
        di
        call set_display
        xor a                   ; the border's register 0 as both fields hold it,
        out (VDP_CTRL), a       ; before the first field's palette comes in
        ld a, REG + 16
        out (VDP_CTRL), a
        ld hl, FIRST_PALETTES
        ld bc, 2 * 256 + VDP_PAL
        otir
        ld a, 040h              ; display on
        out (VDP_CTRL), a
        ld a, REG + 1
        out (VDP_CTRL), a
keys_up:
        call key_down           ; a key still held from starting does not count
        jr nz, keys_up
frame:
        call next_field
        push hl
        call key_down
        pop hl
        jr nz, done
        ld a, (ms_palette)
        or a
        call nz, show_lines
        jr frame
done:
        call restore_display
        ei
        ret

; set_display: the screen of mode_settings with the display off; the machine
; keeps its own 50 or 60 Hz.
set_display:
        ld hl, display_registers
        ld b, DISPLAY_REGISTER_COUNT
sd_next:
        ld a, (hl)
        inc hl
        out (VDP_CTRL), a
        ld a, (hl)
        inc hl
        out (VDP_CTRL), a
        djnz sd_next
        ld a, (ms_r0)           ; the screen, no line interrupt
        out (VDP_CTRL), a
        ld a, REG + 0
        out (VDP_CTRL), a
        ld a, (ms_r2)           ; interlaced: page 0 in the even field, page 1 in the odd
        out (VDP_CTRL), a
        ld a, REG + 2
        out (VDP_CTRL), a
        ld a, (ms_r7)
        out (VDP_CTRL), a
        ld a, REG + 7
        out (VDP_CTRL), a
        ld a, (RG9SAV)
        and R9_NT
        ld hl, ms_r9
        or (hl)
        out (VDP_CTRL), a
        ld a, REG + 9
        out (VDP_CTRL), a
        ld a, (ms_r25)
        jr write_r25

; write_r25: A into R#25 (YJK, YAE) on an MSX2+ or later; an MSX2's VDP has none.
write_r25:
        ld b, a
        ld a, (MSXVER)
        cp 2
        ret c
        ld a, b
        out (VDP_CTRL), a
        ld a, REG + 25
        out (VDP_CTRL), a
        ret

display_registers:
        db 000h, REG + 1          ; display off, no frame interrupt
        db 02Ah, REG + 8          ; colour 0 from the palette (TP), 64K VRAM, no sprites
        db 000h, REG + 23         ; no vertical scroll
        db 002h, REG + 15         ; status register 2 for the polling
DISPLAY_REGISTER_COUNT equ ($ - display_registers) / 2

; next_field: waits for the start of the vertical blanking and loads the coming
; field's first-line palette; one page is field 0 in every frame. Out: HL = that
; field's first change record.
next_field:
        in a, (VDP_CTRL)
        and S2_VR
        jr nz, next_field       ; still in a blanking: wait for the picture
nf_display:
        in a, (VDP_CTRL)
        and S2_VR
        jr z, nf_display
        ld a, (ms_palette)
        or a
        ret z                   ; SCREEN 8: nothing to load
        ld a, (ms_pages)
        dec a
        jr z, nf_even           ; one page: its palette every frame
        in a, (VDP_CTRL)
        and S2_EO
        jr z, nf_odd            ; field 0 just shown: field 1 comes
nf_even:
        ld hl, FIRST_PALETTES
        ld de, TABLE0 + 32
        jr nf_load
nf_odd:
        ld hl, FIRST_PALETTES + 32
        ld de, TABLE1 + 32
nf_load:
        xor a                   ; palette pointer R#16 = register 0
        out (VDP_CTRL), a
        ld a, REG + 16
        out (VDP_CTRL), a
        ld bc, 32 * 256 + VDP_PAL
        otir
        ex de, hl
        ret

; show_lines: the field's change records (HL) in step with the lines. The loop
; from one horizontal blanking to the next must stay below a line (228 cycles):
; at most 34 to see the blanking start, 156 for the writes, 18 to loop.
show_lines:
        ld c, VDP_CTRL
        ld d, REG + 16
        ld e, RECORDS
sl_blank:
        in a, (c)
        and S2_VR
        jr nz, sl_blank         ; the line above the picture begins
lead_edges:
        ld b, 1                 ; horizontal blankings before field line 0 begins
sl_lead_low:
        in a, (c)
        and S2_HR
        jr nz, sl_lead_low
sl_lead_high:
        in a, (c)
        and S2_HR
        jr z, sl_lead_high
        djnz sl_lead_low
sl_in_line:
        in a, (c)
        and S2_HR
        jr nz, sl_in_line       ; field line 0 is being drawn
sl_line:
        in a, (c)
        and S2_HR
        jr z, sl_line           ; end of field line n
        outi                    ; register of the first entry -> R#16
        out (c), d
        inc c
        outi                    ; red * 16 + blue
        outi                    ; green
        dec c
        outi                    ; the second entry
        out (c), d
        inc c
        outi
        outi
        dec c                   ; the writes end in field line n + 1, out of
        dec e                   ; its blanking: the wait above sees the next one
        jr nz, sl_line
        ret

; key_down: NZ when a key of rows 0-10 is down. Keeps the PPI's other bits.
key_down:
        in a, (PPI_C)
        and 0F0h
        ld c, a
        ld b, KEY_ROWS
kd_row:
        ld a, c
        out (PPI_C), a
        in a, (PPI_ROWS)
        inc a                   ; FF (no key down) gives 0
        ret nz
        inc c
        djnz kd_row
        xor a                   ; Z: no key
        ret

; restore_display: the VDP registers from the BIOS's copies, status register 0
; for the BIOS's interrupt routine, and the MSX2's power-on palette.
restore_display:
        ld hl, RG0SAV
        ld b, 0
rd_low:
        ld a, (hl)              ; R#0 to R#7
        inc hl
        out (VDP_CTRL), a
        ld a, b
        or REG
        out (VDP_CTRL), a
        inc b
        ld a, b
        cp 8
        jr nz, rd_low
        ld a, (RG8SAV)
        out (VDP_CTRL), a
        ld a, REG + 8
        out (VDP_CTRL), a
        ld a, (RG9SAV)
        out (VDP_CTRL), a
        ld a, REG + 9
        out (VDP_CTRL), a
        ld a, (RG23SAV)
        out (VDP_CTRL), a
        ld a, REG + 23
        out (VDP_CTRL), a
        ld a, (RG25SAV)
        call write_r25
        xor a
        out (VDP_CTRL), a
        ld a, REG + 15
        out (VDP_CTRL), a
        xor a
        out (VDP_CTRL), a
        ld a, REG + 16
        out (VDP_CTRL), a
        ld hl, power_on_palette
        ld bc, 32 * 256 + VDP_PAL
        otir
        ret

power_on_palette:
        db 000h, 0, 000h, 0, 011h, 6, 033h, 7, 017h, 1, 027h, 3, 051h, 1, 027h, 6
        db 071h, 1, 073h, 3, 061h, 6, 064h, 6, 011h, 4, 065h, 2, 055h, 5, 077h, 7

; rom_start: called by the cartridge's INIT (rom.asm) once the RAM image is in
; place, with the cartridge in page 1 and bank 0 there. Copies the pages from
; banks 1-7 into VRAM (page 1 right after page 0 in the ROM), shows the picture
; and returns with bank 0 selected again and the BIOS's text screen, for
; whatever the BIOS starts next.
ASCII16_PAGE1   equ 06000h      ; a write here selects the bank seen at 4000-7FFF
INITXT          equ 0006Ch      ; BIOS: SCREEN 0 with the font loaded

rom_start:
        di
        call set_display
        ld bc, 3000             ; about 20 ms for the mode change
rs_settle:
        dec bc
        ld a, b
        or c
        jr nz, rs_settle
        ld a, ROM_PAGES / ROM_BANK_SIZE
        ld (rom_bank), a
        ld (ASCII16_PAGE1), a
        ld hl, 04000h + ROM_PAGES % ROM_BANK_SIZE
        xor a                   ; page 0 at VRAM 00000
        call vram_write_at
        ld de, (ms_page_bytes)
        call rom_to_vram
        ld a, (ms_pages)
        dec a
        jr z, rs_shown
        ld a, (ms_page1_at)     ; page 1 at VRAM 8000 or 10000
        call vram_write_at
        ld de, (ms_page_bytes)
        call rom_to_vram
rs_shown:
        xor a
        ld (ASCII16_PAGE1), a
        call show
        jp INITXT               ; text screen with its font: VRAM held the picture

; vram_write_at: sets the VDP to write from VRAM address A x 4000h on.
vram_write_at:
        out (VDP_CTRL), a
        ld a, REG + 14
        out (VDP_CTRL), a
        xor a
        out (VDP_CTRL), a
        ld a, 040h
        out (VDP_CTRL), a
        ret

; rom_to_vram: DE bytes from the cartridge at HL (4000-7FFF, bank in rom_bank)
; to VRAM, moving to the next bank at the end of each.
rom_to_vram:
        ld c, VDP_DATA
rv_byte:
        outi
        bit 7, h
        jr z, rv_same_bank
        ld h, 040h
        ld a, (rom_bank)
        inc a
        ld (rom_bank), a
        ld (ASCII16_PAGE1), a
rv_same_bank:
        dec de
        ld a, d
        or e
        jr nz, rv_byte
        ret

rom_bank:
        db 0

VIEWER_END      equ $
        if VIEWER_END > RAM_IMAGE_END
        .error "the viewer does not fit below RAM_IMAGE_END"
        endif
