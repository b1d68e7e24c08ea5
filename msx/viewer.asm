; The picture viewer: shows a picture of SCREEN 5, 6, 7 or 8, one page of 212
; lines or two interlaced pages, with each line's own palette (SCREEN 8: its
; fixed colours) until a key is pressed. map.asm says where everything sits;
; the packer sets the screen's VDP values in mode_settings below.
;
; Before the picture: a machine below the screen's least MSX version or with
; too little VRAM gets a message on its own text screen instead (nothing of a
; V9938 is touched there, so an MSX1 shows it); a turbo R goes to its Z80, since
; in R800 mode it holds VDP accesses 8 us apart; the VDP's own line time
; measures the CPU's clock, to keep the V9958's 2 us between VDP accesses at
; any clock.
;
; Per field, with interrupts off and status register 2 selected for polling:
;   - wait for the start of the vertical blanking; the even/odd bit still names
;     the field just shown, so the coming field is the other one (SELECT swaps
;     the fields' palettes, for a machine whose fields come the other way round);
;   - load the coming field's first-line palette (16 registers), look at the keys;
;   - wait for the line match at the end of field line 0 (R#19 = 0, FH of
;     status register 1), which the VDP places by its own line count, whatever
;     the moment its vertical blanking ends; then write the change record of
;     field line 2 and, at the end of every field line n (n = 1..209), the
;     record of field line n + 2, each from the start of a horizontal blanking
;     seen as a rising HR edge: the writes land in the blanking and in line
;     n + 1, which does not use the two registers they change.
; Lines 0 and 1 of a field both show with the first-line palette: it is the
; second line's palette with the first line's own colours in the registers that
; the second line does not use. A record's register goes to R#16 through the
; indirect register port (R#17 = 16, no increment): one byte, no byte pair.
;
; A key other than SELECT ends the picture: the VDP as the BIOS had it, the
; turbo R's CPU mode again, and a return only once every key is up, with the
; keyboard buffer and INTFLG empty (so that STOP does not leave BASIC paused).
; The floppy drives' motors are stopped first, through the main disk ROM, as
; the disk ROM's own timer cannot while interrupts are off.

        include "map.asm"

VDP_DATA        equ 098h
VDP_CTRL        equ 099h        ; register writes, status reads
VDP_PAL         equ 09Ah
VDP_INDIRECT    equ 09Bh        ; the register R#17 names
PPI_ROWS        equ 0A9h        ; keyboard row, a key down reads 0
PPI_C           equ 0AAh        ; low 4 bits select the keyboard row
KEY_ROWS        equ 11          ; rows 0-10, keypad included
SELECT_ROW      equ 7
SELECT_BIT      equ 040h        ; SELECT: swaps the fields' palettes

REG             equ 080h        ; second byte of a register write: 80h + register

; The BIOS and its system area.
RDSLT           equ 0000Ch      ; A = the byte at HL in slot A
CALSLT          equ 0001Ch      ; call IX in slot IYh
EXPTBL          equ 0FCC1h      ; the main ROM's slot
INITXT          equ 0006Ch      ; SCREEN 0 with the font loaded
CHPUT           equ 000A2h      ; print the character in A
KILBUF          equ 00156h      ; empty the keyboard buffer
CHGCPU          equ 00180h      ; turbo R: A = 0 Z80, 1 R800 ROM, 2 R800 DRAM; +80h the LED too
GETCPU          equ 00183h      ; turbo R: A = the CPU mode as CHGCPU takes it
MSXVER          equ 0002Dh      ; 0 MSX1, 1 MSX2, 2 MSX2+, 3 turbo R
RG0SAV          equ 0F3DFh      ; R#0 to R#7
MASTERS         equ 0F348h      ; slot of the main disk ROM
INTFLG          equ 0FC9Bh      ; STOP (4) or CTRL+STOP (3) seen by the interrupt
MODE            equ 0FAFCh      ; bits 1-2: VRAM 0 16 KB, 1 64 KB, 2 128 KB
RG8SAV          equ 0FFE7h      ; R#8 to R#23
RG9SAV          equ 0FFE8h
RG23SAV         equ 0FFF6h
RG25SAV         equ 0FFFAh      ; MSX2+: R#25
H_PHYD          equ 0FFA7h      ; C9 (ret) when no disk ROM is installed
DISK_MOTORS_OFF equ 04029h      ; main disk ROM: stops the motors of every drive

S1_FH           equ 001h        ; status register 1: the line match (R#19) came
S2_EO           equ 002h        ; status register 2: field just shown / being shown
S2_HR           equ 020h        ; horizontal blanking
S2_VR           equ 040h        ; vertical blanking
S0_F            equ 080h        ; status register 0: a vertical blanking began
R9_NT           equ 002h        ; R#9: 50 Hz
R0_IE1          equ 010h        ; R#0: the line match is latched in FH

; A line is 1368 VDP cycles in every bitmap screen (228 Z80 cycles at 3.58 MHz).
; Clock rounds (38 cycles with the MSX's M1 wait, see measure_clock) a line:
; ROUNDS_QUICK from which a blanking may end before a record's writes do (about
; 5.4 MHz), ROUNDS_FAST from which the byte-for-byte writes come less than 2 us
; apart (about 8.4 MHz).
ROUNDS_QUICK    equ 9
ROUNDS_FAST     equ 14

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
ms_vram:        db 2            ; least VRAM, as MODE's bits 1-2: 0 16 KB, 1 64 KB, 2 128 KB
ms_late_look:   db 0            ; 0; n: look for the line match only once the vertical
                                ; blanking has ended (one line above the picture) and
                                ; n - 1 more HR falls have come (shows that the viewer
                                ; does not count lines from the blanking's end)
ms_records:     db RECORDS      ; change records per field: its lines less two
ms_tiles:       db 0            ; 0 bitmap; tiles (tiles.asm): 1 on the TMS9918, 2 V9938
ms_r3:          db 0            ; R#3 to R#6: a tile screen's tables
ms_r4:          db 0
ms_r5:          db 0
ms_r6:          db 0
ms_fields:      dw 0            ; fields to show before going on unasked (slideshow); 0: until a key
mode_settings_end:

; Measured by measure_clock; until then a gap long enough for any clock.
gap:            db 40           ; djnz rounds that make 2 us between VDP accesses
fast:           db 2            ; 0 a 3.58 MHz Z80, 1 quicker, 2 the gap needed in every loop
cpu_mode:       db 0            ; turbo R: the CPU mode to return to
field_swap:     db 0            ; 1: each field shows with the other field's palettes
select_held:    db 0            ; SELECT was down at the last look

; show: the picture until a key goes down, then the display as the BIOS had it.
; Called from BASIC (DEFUSR); returns with interrupts on and no key down.
show:
        call motors_off
        call screen_fits
        jp nz, cannot_show
        ld a, (ms_tiles)
        dec a
        jp z, tms_show          ; SCREEN 2: an MSX1's VDP
        di
        call to_z80
        call set_display
        call show_prepared
        jp finish

; show_prepared: the picture on the screen that set_display made, until a key
; other than SELECT; then the BIOS's display again. Interrupts off.
show_prepared:
        xor a                   ; the border's register 0 as both fields hold it,
        ld e, REG + 16          ; before the first field's palette comes in
        call write_register
        ld hl, FIRST_PALETTES
        ld e, 1
        call palette_out
        ld a, 040h              ; display on
        ld e, REG + 1
        call write_register
keys_up:
        call read_keys          ; a key still held from starting does not count
        jr nz, keys_up
frame:
        call next_field
        push hl
        call read_keys
        pop hl
        jr z, fr_no_key
        jr nc, done             ; a key other than SELECT
        ld a, (select_held)
        or a
        jr nz, fr_lines         ; still the same press
        ld a, (field_swap)
        xor 1
        ld (field_swap), a
        ld a, 1
        jr fr_select
fr_no_key:
        xor a
fr_select:
        ld (select_held), a
fr_lines:
        call count_field        ; a slideshow's time for the picture
        jr z, done
        ld a, (ms_palette)
        or a
        call nz, show_lines
        jr frame
done:
        jp restore_display

; finish: the CPU the turbo R had, no key down any more (so that none lands in
; the keyboard buffer, and STOP does not leave BASIC paused), interrupts on.
finish:
        call restore_cpu
finish_keys:
        call keys_released
        ld ix, KILBUF
        call bios
        xor a
        ld (INTFLG), a
        ei
        ret

; bios: the main ROM's entry IX, through the interslot call, so that it is
; reached with page 0 in RAM too (MSX-DOS); AF, BC, DE, HL as the entry leaves them.
bios:
        ld iy, (EXPTBL - 1)
        jp CALSLT

; msx_version: A = the main ROM's MSX version byte (002Dh), read the same way.
; Keeps BC, DE, HL; interrupts off afterwards.
msx_version:
        push bc
        push de
        push hl
        ld a, (EXPTBL)
        ld hl, MSXVER
        call RDSLT
        pop hl
        pop de
        pop bc
        ret

; motors_off: the floppy drives stop, through the main disk ROM's entry for it,
; while interrupts still run (the disk ROM stops them itself only on interrupts).
motors_off:
        ld a, (H_PHYD)
        cp 0C9h
        ret z                   ; no disk ROM
        ld iy, (MASTERS - 1)    ; IYh: its slot
        ld ix, DISK_MOTORS_OFF
        jp CALSLT

; screen_fits: Z when the machine shows the screen: its MSX version and, from
; the MSX2 on, its VRAM. Reads memory only, so an MSX1 is safe here.
screen_fits:
        ld a, (ms_machine)
        ld b, a
        call msx_version
        cp b
        jr c, sf_no             ; an older machine
        or a
        ret z                   ; an MSX1 for an MSX1 screen
        ld a, (ms_vram)
        ld b, a
        ld a, (MODE)
        rrca
        and 3
        cp b
        jr c, sf_no
        xor a
        ret
sf_no:
        or 1                    ; NZ
        ret

; cannot_show: says on the text screen what the screen needs, until a key
; goes down and up again; returns with interrupts on.
cannot_show:
        ld ix, INITXT
        call bios
        ld hl, needs_text
        call print
        ld a, (ms_machine)
        ld hl, needs_msx2
        dec a
        jr z, cs_machine
        ld hl, needs_msx2plus
        dec a
        jr z, cs_machine
        ld hl, needs_turbo_r
cs_machine:
        call print
        ld a, (ms_vram)
        cp 2
        ld hl, needs_128k
        call z, print
        ld hl, needs_key
        call print
        di
message_shown:
        call read_keys
        jr z, message_shown
        jp finish_keys

print:
        ld a, (hl)
        or a
        ret z
        push hl
        ld ix, CHPUT
        call bios
        pop hl
        inc hl
        jr print

needs_text:     db "This picture needs an ", 0
needs_msx2:     db "MSX2", 0
needs_msx2plus: db "MSX2+", 0
needs_turbo_r:  db "MSX turbo R", 0
needs_128k:     db 13, 10, "with 128 KB of video RAM", 0
needs_key:      db ".", 13, 10, "Press a key.", 13, 10, 0

; to_z80 / restore_cpu: on a turbo R, the Z80 for the picture and afterwards the
; CPU mode it had. Interrupts off after both.
to_z80:
        call msx_version
        cp 3
        ret c
        ld ix, GETCPU
        call bios
        ld (cpu_mode), a
        ld a, 080h              ; Z80, the LED along
        ld ix, CHGCPU
        call bios
        di
        ret
restore_cpu:
        call msx_version
        cp 3
        ret c
        ld a, (cpu_mode)
        or 080h
        ld ix, CHGCPU
        call bios
        di
        ret

; pause: at least 2 us, as measured (none at 3.58 MHz); keeps A.
pause:
        push af
        ld a, (gap)
        or a
        jr z, pa_done
        ld b, a
pa_wait:
        djnz pa_wait
pa_done:
        pop af
        ret

; write_register: A to the register E names (REG + n), 2 us after each byte
; (at 3.58 MHz the instructions between the bytes take 12 us already).
write_register:
        out (VDP_CTRL), a
        ld a, (gap)
        or a
        jr nz, wr_paced
        ld a, e
        out (VDP_CTRL), a
        ret
wr_paced:
        call pause
        ld a, e
        out (VDP_CTRL), a
        jr pause

; palette_out: E registers' colours from HL to the palette, 2 us apart.
palette_out:
        ld a, (hl)
        inc hl
        out (VDP_PAL), a
        call pause
        ld a, (hl)
        inc hl
        out (VDP_PAL), a
        call pause
        dec e
        jr nz, palette_out
        ret

; set_display: the screen of mode_settings with the display off; the machine
; keeps its own 50 or 60 Hz. Then the clock measured against the VDP's lines.
set_display:
        ld hl, display_registers
        ld d, DISPLAY_REGISTER_COUNT
sd_next:
        ld a, (hl)
        inc hl
        ld e, (hl)
        inc hl
        call write_register
        dec d
        jr nz, sd_next
        ld a, (ms_r0)           ; the screen, the line match latched in FH
        or R0_IE1
        ld e, REG + 0
        call write_register
        ld a, (ms_r2)           ; interlaced: page 0 in the even field, page 1 in the odd
        ld e, REG + 2
        call write_register
        call tile_tables
        ld a, (ms_r7)
        ld e, REG + 7
        call write_register
        ld a, (RG9SAV)
        and R9_NT
        ld hl, ms_r9
        or (hl)
        ld e, REG + 9
        call write_register
        ld a, (ms_r25)          ; an MSX2+ screen's YJK and YAE (a V9938 has no R#25)
        call write_r25
        jp measure_clock

; write_r25: R#25 = A on an MSX2+ or turbo R; nothing on an MSX2.
write_r25:
        ld e, a
        call msx_version
        cp 2
        ret c
        ld a, e
        ld e, REG + 25
        jp write_register

display_registers:
        db 000h, REG + 1          ; display off, no frame interrupt
        db 02Ah, REG + 8          ; colour 0 from the palette (TP), 64K VRAM, no sprites
        db 000h, REG + 23         ; no vertical scroll
line_match:
        db 000h, REG + 19         ; the line match at the end of field line 0
        db 090h, REG + 17         ; port 9Bh writes R#16, no increment
        db 002h, REG + 15         ; status register 2 for the polling
DISPLAY_REGISTER_COUNT equ ($ - display_registers) / 2

; measure_clock: the rounds of 38 cycles in one line (1368 VDP cycles: 6 at
; 3.58 MHz, 36 at 21.48), from one rising HR edge to the next; gives the gap
; (rounds / 16 + 1 rounds of djnz: 2 us and more with the instructions around it)
; and which loops the clock needs.
measure_clock:
        call hr_rises
        ld hl, 0
mc_blank:
        inc hl                  ; 6
        in a, (VDP_CTRL)        ; 11
        and S2_HR               ; 7
        jp nz, mc_blank         ; 10
mc_line:
        inc hl
        in a, (VDP_CTRL)
        and S2_HR
        jp z, mc_line
        ld a, h
        or a
        ld a, 255
        jr nz, mc_slowest       ; beyond any clock: keep within a byte
        ld a, l
mc_slowest:
        ld b, 0
        cp ROUNDS_QUICK
        jr c, mc_slow
        inc b
        cp ROUNDS_FAST
        jr c, mc_slow
        inc b
mc_slow:
        ld hl, fast
        ld (hl), b
        inc b
        dec b
        ld hl, gap
        ld (hl), b
        ret z                   ; 3.58 MHz: the instructions alone take 2 us
        rrca
        rrca
        rrca
        rrca
        and 00Fh
        inc a
        ld (hl), a
        ret

; hr_rises: returns at the start of a horizontal blanking.
hr_rises:
        in a, (VDP_CTRL)
        and S2_HR
        jr nz, hr_rises
hr_wait:
        in a, (VDP_CTRL)
        and S2_HR
        jr z, hr_wait
        ret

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
        rrca                    ; 1: field 0 just shown, field 1 comes
        ld hl, field_swap
        xor (hl)
        jr z, nf_odd            ; (swapped: the even field's palettes)
nf_even:
        ld hl, FIRST_PALETTES
        ld de, TABLE0 + 32
        jr nf_load
nf_odd:
        ld hl, FIRST_PALETTES + 32
        ld de, TABLE1 + 32
nf_load:
        push de
        xor a                   ; palette pointer R#16 = register 0
        ld e, REG + 16
        call write_register
        ld e, 16
        call palette_out
        pop hl
        ret

; show_lines: the field's change records (HL) in step with the lines. After the
; line match the record of field line 2 goes at once; then each HR rise.
; At 3.58 MHz a line (228 cycles) holds up to 33 to see HR rise, 128 for the
; writes and 18 to loop; a quicker Z80 also waits for HR low first, in case
; its writes end within the blanking.
show_lines:
        ld a, 1                 ; status register 1
        ld e, REG + 15
        call write_register
        in a, (VDP_CTRL)        ; a match still latched from before goes: the
        ld a, (ms_late_look)   ; next is field line 0's, however late we look
        or a
        call nz, late_look
        ld c, VDP_PAL
        ld a, (ms_records)
        ld e, a
        ld a, (fast)
        cp 2
        jp z, show_lines_paced
        or a
        jr nz, sl_match         ; quicker than 3.58 MHz: the loop below
sl3_match:
        in a, (VDP_CTRL)
        rrca
        jr nc, sl3_match
        call record_out
        ld a, 2
        out (VDP_CTRL), a
        ld a, REG + 15
        out (VDP_CTRL), a
        dec e
sl3_end:                        ; the loop of a 3.58 MHz Z80: its writes
        in a, (VDP_CTRL)        ; outlast a blanking, and waiting for HR low
        and S2_HR               ; as well would not fit a line
        jr z, sl3_end
        inc c
        outi
        dec c
        outi
        outi
        inc c
        outi
        dec c
        outi
        outi
        dec e
        jr nz, sl3_end
        ret

sl_match:
        in a, (VDP_CTRL)
        rrca
        jr nc, sl_match         ; field line 0 is drawn: its blanking begins
        call record_out
        ld a, 2                 ; status register 2 again (18 cycles apart)
        out (VDP_CTRL), a
        ld a, REG + 15
        out (VDP_CTRL), a
        dec e                   ; now in field line 1 or the blanking after it
        jr sl_end               ; (the writes take longer than a blanking)
sl_line:
        in a, (VDP_CTRL)
        and S2_HR
        jr nz, sl_line          ; the next line is being drawn
sl_end:
        in a, (VDP_CTRL)
        and S2_HR
        jr z, sl_end            ; end of field line n
        inc c                   ; record_out, here without the call
        outi
        dec c
        outi
        outi
        inc c
        outi
        dec c
        outi
        outi
        dec e                   ; the writes end in field line n + 1, out of
        jr nz, sl_line          ; its blanking: the wait above sees the next one
        ret

; record_out: one change record (HL), two entries of register, red * 16 + blue,
; green, as fast as the Z80 goes (16 cycles apart: 2 us up to 8 MHz). C = 9Ah.
record_out:
        inc c
        outi                    ; register of the first entry -> R#16
        dec c
        outi                    ; red * 16 + blue
        outi                    ; green
        inc c
        outi                    ; the second entry
        dec c
        outi
        outi
        ret

; count_field: Z when ms_fields, counting down, reaches 0; never when it was 0.
; Keeps HL.
count_field:
        push hl
        ld hl, (ms_fields)
        ld a, h
        or l
        jr z, cf_forever
        dec hl
        ld (ms_fields), hl
        ld a, h
        or l
        pop hl
        ret
cf_forever:
        pop hl
        inc a                   ; NZ
        ret

; paced_out: the next byte of HL to port C, after D rounds of djnz.
paced_out MACRO
        ld b, d
        djnz $
        ld a, (hl)
        inc hl
        out (c), a
        ENDM

; record_paced: record_out with the measured gap before every access.
record_paced MACRO
        inc c
        paced_out
        dec c
        paced_out
        paced_out
        inc c
        paced_out
        dec c
        paced_out
        paced_out
        ENDM

; show_lines_paced: show_lines for a fast clock. The record after the match and
; the switch to status register 2 take 8 gaps (16 us, more than a blanking),
; so the HR wait that follows sees field line 1 end.
show_lines_paced:
        ld a, (gap)
        ld d, a
slp_match:
        in a, (VDP_CTRL)
        rrca
        jr nc, slp_match
        record_paced
        ld b, d
        djnz $
        ld a, 2
        out (VDP_CTRL), a
        ld b, d
        djnz $
        ld a, REG + 15
        out (VDP_CTRL), a
        dec e
slp_line:
        in a, (VDP_CTRL)
        and S2_HR
        jr nz, slp_line
slp_end:
        in a, (VDP_CTRL)
        and S2_HR
        jr z, slp_end
        record_paced
        dec e
        jr nz, slp_line
        ret

; late_look: lets the vertical blanking end and A - 1 falls of HR go by
; (status register 2 meanwhile).
late_look:
        push hl
        push af
        ld a, 2
        ld e, REG + 15
        call write_register
        pop bc
ll_blank:
        in a, (VDP_CTRL)
        and S2_VR
        jr nz, ll_blank
        dec b
        jr z, ll_done
ll_high:
        in a, (VDP_CTRL)
        and S2_HR
        jr z, ll_high
ll_low:
        in a, (VDP_CTRL)
        and S2_HR
        jr nz, ll_low
        djnz ll_high
ll_done:
        pop hl
        ld a, 1
        ld e, REG + 15
        jp write_register

; read_keys: Z when no key of rows 0-10 is down; NZ with carry when SELECT is
; the only one, NZ without carry for any other. Keeps the PPI's other bits.
read_keys:
        in a, (PPI_C)
        and 0F0h
        ld c, a
        ld b, KEY_ROWS
        ld de, 0                ; D: other keys, E: SELECT
rk_row:
        ld a, c
        out (PPI_C), a
        in a, (PPI_ROWS)
        cpl
        ld h, a
        ld a, c
        and 00Fh
        cp SELECT_ROW
        ld a, h
        jr nz, rk_other
        and SELECT_BIT
        ld e, a
        ld a, h
        and 0FFh - SELECT_BIT
rk_other:
        or d
        ld d, a
        inc c
        djnz rk_row
        ld a, d
        or a
        ret nz                  ; another key (or clears the carry)
        ld a, e
        or a
        ret z
        scf
        ret

; keys_released: returns once no key has been down for three frames (the
; vertical blanking flag F of status register 0, which every VDP has).
keys_released:
        ld l, 3
kr_frame:
        call read_keys
        jr nz, keys_released
        in a, (VDP_CTRL)
        and S0_F
        jr z, kr_frame
        dec l
        jr nz, kr_frame
        ret

; restore_display: the VDP registers from the BIOS's copies, no line match
; left pending, status register 0 for the BIOS's interrupt routine, and the
; MSX2's power-on palette.
restore_display:
        call restore_low_registers
        ld a, (RG8SAV)
        ld e, REG + 8
        call write_register
        ld a, (RG9SAV)
        ld e, REG + 9
        call write_register
        ld a, (RG23SAV)
        ld e, REG + 23
        call write_register
        ld a, (RG25SAV)
        call write_r25
        ld a, 1
        ld e, REG + 15
        call write_register
        in a, (VDP_CTRL)        ; FH read: no line interrupt waits for the BIOS
        call pause
        xor a
        ld e, REG + 15
        call write_register
        xor a
        ld e, REG + 16
        call write_register
        ld hl, power_on_palette
        ld e, 16
        jp palette_out

; restore_low_registers: R#0 to R#7 from the BIOS's copies, the registers
; every VDP has.
restore_low_registers:
        ld hl, RG0SAV
        ld d, REG
rd_low:
        ld a, (hl)
        inc hl
        ld e, d
        call write_register
        inc d
        ld a, d
        cp REG + 8
        jr nz, rd_low
        ret

power_on_palette:
        db 000h, 0, 000h, 0, 011h, 6, 033h, 7, 017h, 1, 027h, 3, 051h, 1, 027h, 6
        db 071h, 1, 073h, 3, 061h, 6, 064h, 6, 011h, 4, 065h, 2, 055h, 5, 077h, 7

; rom_start: called by the cartridge's INIT (rom.asm) once the RAM image is in
; place, with the cartridge in page 1 and bank 0 there. Copies the pages from
; banks 1-7 into VRAM (page 1 right after page 0 in the ROM), shows the picture
; and returns with bank 0 selected again and the BIOS's text screen, for
; whatever the BIOS starts next. A machine that cannot show the screen says so.
ASCII16_PAGE1   equ 06000h      ; a write here selects the bank seen at 4000-7FFF

rom_start:
        call screen_fits
        jp nz, cannot_show
        ld a, (ms_tiles)
        dec a
        jp z, tms_rom_start
        di
        call to_z80
        call set_display
        ld bc, 3000             ; about 20 ms at 3.58 MHz for the mode change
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
        call show_prepared
        call finish
        jp INITXT               ; text screen with its font: VRAM held the picture

; vram_write_at: sets the VDP to write from VRAM address A x 4000h on.
vram_write_at:
        push hl
        push de
        ld e, REG + 14
        call write_register
        xor a
        ld e, 040h              ; address bits 8-13 (0) and "write"
        call write_register
        pop de
        pop hl
        ret

; rom_to_vram: DE bytes from the cartridge at HL (4000-7FFF, bank in rom_bank)
; to VRAM, moving to the next bank at the end of each; on a fast clock 2 us
; and more between bytes (the display is off, so the VDP takes them at that pace).
rom_to_vram:
        ld c, VDP_DATA
rv_byte:
        outi
        ld a, (fast)
        or a
        call nz, pause          ; (quicker than 3.58 MHz)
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

        include "tiles.asm"

VIEWER_END      equ $
        if VIEWER_END > RAM_IMAGE_END
        .error "the viewer does not fit below RAM_IMAGE_END"
        endif
